// The byte sink of a run's GIF file: bytes are buffered and written in large
// pieces, and a write that fails ends the run instead of leaving a short
// file behind a success message.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>

#include "support/files.h"

namespace verix {

class GifFileSink {
 public:
  // `handle` is the open output file, still owned by the caller;
  // `outputName` names it in the fatal message.
  GifFileSink(int handle, std::string outputName) : output_(handle), outputName_(std::move(outputName)) {}
  // Flushes what is still buffered, so the bytes handed over before a key
  // abort or a fatal error reach the file, and no more than they; a failure
  // is ignored here.
  ~GifFileSink();
  GifFileSink(const GifFileSink&) = delete;
  GifFileSink& operator=(const GifFileSink&) = delete;

  // A failed write ends the run with "Can't write %s!".
  void byteSink(std::span<const uint8_t> bytes);
  // Writes out the rest; call once the file is complete. A failed write
  // ends the run with "Can't write %s!".
  void finish();

 private:
  // Ends the run, saying why (`errorNumber`, an errno) on standard error.
  [[noreturn]] void writeFailed(int errorNumber) const;

  BufferedOutput output_;
  std::string outputName_;
};

}  // namespace verix

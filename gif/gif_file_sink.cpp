/*
 * Passes non-empty pieces through a buffer to the output file and ends the run when writing or
 * finishing fails.
 */
#include "gif/gif_file_sink.h"

#include <cerrno>

#include "support/termination.h"

namespace verix {

GifFileSink::~GifFileSink() { (void)output_.flush(); }

void GifFileSink::byteSink(std::span<const uint8_t> bytes) {
  if (bytes.empty()) return;
  if (!writtenOver_) writtenOver_.emplace(handle_);
  if (!output_.write(bytes)) writeFailed(output_.errorNumber());
}

void GifFileSink::finish() {
  if (!output_.flush()) writeFailed(output_.errorNumber());
  // The cut follows the flush; when no byte ever arrived there is nothing to cut and an old file
  // stays.
  if (writtenOver_ && !writtenOver_->cut()) writeFailed(errno);
}

void GifFileSink::writeFailed(int errorNumber) const {
  fatalSystemError(errorNumber, outputName_, "Can't write %s!", outputName_.c_str());
}

}  // namespace verix

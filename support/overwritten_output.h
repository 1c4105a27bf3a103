// An existing output file written over from its start, in place, instead of
// being emptied first. Emptying a file costs the file system more than a
// small picture's whole GIF: its blocks are freed, new ones are taken, and
// after an emptied file is written its blocks are sent to the disk at close.
// Bytes written over old ones cost a copy into pages already there.
//
// Whatever way the writing ends, the file is cut back to what was written,
// so that no byte of the old file is left behind the new ones: at the end,
// when the run fails or is stopped (by unwinding), and when a signal ends
// the program (SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGXFSZ).
#pragma once

#include <cstdint>

namespace verix {

class OverwrittenOutput {
 public:
  // `handle` is open for writing, at its start, and nothing has been
  // written to it yet. Only a regular file that holds bytes has anything
  // to cut; for it, until cut() the signals above first cut the file, then
  // go the way they went before. One file at a time is written over.
  explicit OverwrittenOutput(int handle);
  // Cuts the file, if cut() was not called; a failure is ignored here.
  ~OverwrittenOutput();
  OverwrittenOutput(const OverwrittenOutput&) = delete;
  OverwrittenOutput& operator=(const OverwrittenOutput&) = delete;

  // Cuts the file at its position, which is what was written, once all of
  // it has been written. False, with errno saying why, when the file could
  // not be cut. Later calls do nothing.
  [[nodiscard]] bool cut();

 private:
  int handle_;
  int64_t oldLength_;  // 0 when there is nothing to cut
  bool armed_ = false;
};

}  // namespace verix

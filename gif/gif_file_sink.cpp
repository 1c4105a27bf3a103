/*
 * Passes the GIF's bytes to a BufferedOutput and turns a false result from its write or flush into
 * a fatal error with its errno.
 */
#include "gif/gif_file_sink.h"

#include "support/termination.h"

namespace verix {

// The fatal error is thrown as a Termination, which must not leave a destructor, so the result is
// dropped.
GifFileSink::~GifFileSink() { (void)output_.flush(); }

void GifFileSink::byteSink(std::span<const uint8_t> bytes) {
  if (!output_.write(bytes)) writeFailed(output_.errorNumber());
}

void GifFileSink::finish() {
  if (!output_.flush()) writeFailed(output_.errorNumber());
}

void GifFileSink::writeFailed(int errorNumber) const {
  fatalSystemError(errorNumber, outputName_, "Can't write %s!", outputName_.c_str());
}

}  // namespace verix

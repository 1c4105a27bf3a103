#include "gif/gif_file_sink.h"

#include <cerrno>

#include "support/termination.h"

namespace verix {

GifFileSink::~GifFileSink() { (void)output_.flush(); }

void GifFileSink::byteSink(uint8_t byte) {
  if (!begun_) {
    begun_ = true;
    if (!truncateOutput(handle_)) writeFailed(errno);
  }
  if (!output_.put(byte)) writeFailed(output_.errorNumber());
}

void GifFileSink::finish() {
  if (!output_.flush()) writeFailed(output_.errorNumber());
}

void GifFileSink::writeFailed(int errorNumber) const {
  fatalSystemError(errorNumber, outputName_, "Can't write %s!", outputName_.c_str());
}

}  // namespace verix

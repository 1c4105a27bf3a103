#include "gif/gif_file_sink.h"

#include "support/termination.h"

namespace verix {

GifFileSink::~GifFileSink() { (void)output_.flush(); }

void GifFileSink::byteSink(uint8_t byte) {
  if (!begun_) {
    begun_ = true;
    if (!truncateOutput(handle_)) writeFailed();
  }
  if (!output_.put(byte)) writeFailed();
}

void GifFileSink::finish() {
  if (!output_.flush()) writeFailed();
}

void GifFileSink::writeFailed() const { fatalError("Can't write %s!", outputName_.c_str()); }

}  // namespace verix

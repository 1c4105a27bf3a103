#include "gif/gif_file_sink.h"

#include "support/termination.h"

namespace verix {

GifFileSink::~GifFileSink() { (void)output_.flush(); }

void GifFileSink::byteSink(std::span<const uint8_t> bytes) {
  if (bytes.empty()) return;
  if (!begun_) {
    begun_ = true;
    if (!truncateOutput(handle_)) writeFailed();
  }
  if (!output_.write(bytes)) writeFailed();
}

void GifFileSink::finish() {
  if (!output_.flush()) writeFailed();
}

void GifFileSink::writeFailed() const { fatalError("Can't write %s!", outputName_.c_str()); }

}  // namespace verix

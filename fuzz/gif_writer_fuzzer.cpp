// libFuzzer entry: the GIF writer against giflib.
#include <cstddef>
#include <cstdint>

#include "fuzz/fault_report.h"
#include "fuzz/gif_writer_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return verix::fuzz::stopOnFault(verix::fuzz::gifWriterFault({data, size}));
}

// libFuzzer entry: the TARGA reader on any file.
#include <cstddef>
#include <cstdint>

#include "fuzz/fault_report.h"
#include "fuzz/targa_reader_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return verix::fuzz::stopOnFault(verix::fuzz::targaReaderFault({data, size}));
}

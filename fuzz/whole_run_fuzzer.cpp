// libFuzzer entry: the whole run on the emulated PC.
#include <cstddef>
#include <cstdint>

#include "fuzz/fault_report.h"
#include "fuzz/whole_run_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return verix::fuzz::stopOnFault(verix::fuzz::wholeRunFault({data, size}));
}

// Adapter detection: one probe after another, in a fixed order, the first
// match wins. Probes for chips that are not there read open bus (FFh) or
// find the BIOS function missing (registers unchanged) and fail. Each probe
// stands in its chip's file.
#include "display/display.h"

namespace verix {

int16_t Display::detectAdapter() {
  for (const ChipFamily* family : probeOrder()) {
    if (std::optional<AdapterType> found = family->probe(chip_)) return adapterCode(*found);
  }
  return adapterCode(AdapterType::StandardVga);
}

}  // namespace verix

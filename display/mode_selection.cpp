// Mode selection: report the adapter, reduce its type to what the picture
// needs, and enter a 256-colour mode by BIOS request, then finish by hand
// what the BIOS does not do. Each chip's modes stand in its chip's file.
#include "display/display.h"

namespace verix {

void Display::selectDisplayMode(int16_t width, int16_t height) {
  DisplayGeometry& g = chip_.geometry;
  g.adapterType = detectAdapter();
  const ChipRow& found = chipRow(static_cast<AdapterType>(g.adapterType));
  chip_.services.print("Display detected: (%c) %s Adapter", found.letter, found.name);
  chip_.services.print(", with %s 512K RAM\n", g.has512K ? ">=" : "<");

  AdapterType type = found.type;
  if (g.has512K == 0 || found.drawsSimulatedSvga) type = AdapterType::SimulatedSvga;
  if (height <= 200 && width <= 320) type = AdapterType::StandardVga;
  g.adapterType = adapterCode(type);
  mode_ = &chipRow(type);

  chip_.callBios(mode_->chooseMode(chip_, width, height));
  inGraphicsMode_ = true;
  if (mode_->finishMode != nullptr) mode_->finishMode(chip_);
}

}  // namespace verix

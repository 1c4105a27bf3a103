// The Video 7 Vega, a Cirrus chip: found by the way it opens its
// extensions; its BIOS has no 256-colour mode the program uses, so it
// draws in the unchained 360 x 480 mode.
#include "display/chips.h"
#include "display/vga_ports.h"

namespace verix {

namespace {

using namespace ports;

constexpr uint8_t swapNibbles(uint8_t v) { return static_cast<uint8_t>((v & 0x0F) << 4 | v >> 4); }

// The Cirrus chip opens its extensions to its ID and closes them to the ID
// with its nibbles exchanged.
bool probeCirrus(ChipContext& chip) {
  chip.machine.out(kCrtcIndex, kCrtcStartAddressHigh);
  uint8_t saved = chip.machine.in(kCrtcData);
  chip.machine.out(kCrtcData, 0x00);
  chip.machine.out(kCrtcIndex, kCrtcCirrusId);
  uint8_t id = chip.machine.in(kCrtcData);

  chip.writeIndexed(kSequencerIndex, kSeqExtensionGate, swapNibbles(id));
  bool result = false;
  if (chip.machine.in(kSequencerData) == 0) {
    chip.writeIndexed(kSequencerIndex, kSeqExtensionGate, id);
    if (chip.machine.in(kSequencerData) == 1) result = true;
  }
  chip.writeIndexed(kCrtcIndex, kCrtcStartAddressHigh, saved);
  return result;
}

std::optional<AdapterType> probeVega(ChipContext& chip) {
  if (!probeCirrus(chip)) return std::nullopt;
  return AdapterType::Video7Vega;
}

constexpr ChipRow kRows[] = {
    {.type = AdapterType::Video7Vega,
     .letter = '8',
     .name = "Video 7 Vega (Cirrus) VGA",
     .chooseMode = nullptr,
     .drawsSimulatedSvga = true},
};

}  // namespace

// Declared where the probe order stands (chips.cpp).
extern const ChipFamily kVegaChips{probeVega, kRows};

}  // namespace verix

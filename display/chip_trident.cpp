// Trident: sequencer 0Bh answers with the chip's version (and selects its
// new mode, where sequencer 0Eh is the bank).
#include "display/bank_registers.h"
#include "display/chips.h"
#include "display/vga_ports.h"

namespace verix {

namespace {

using namespace ports;

constexpr uint8_t kTridentFirstVersion = 0x02;
constexpr uint8_t kTridentLastVersion = 0x0F;
constexpr uint16_t kTrident640x480 = 0x005D;

std::optional<AdapterType> probeTrident(ChipContext& chip) {
  chip.machine.out(kSequencerIndex, kSeqTridentVersion);
  const uint8_t version = chip.machine.in(kSequencerData);
  if (version < kTridentFirstVersion || version > kTridentLastVersion) return std::nullopt;
  chip.geometry.has512K = 1;
  chip.services.print("\nT0000\n");
  return AdapterType::Trident;
}

pc::Registers chooseTridentMode(ChipContext&, int16_t, int16_t) { return ChipContext::biosRequest(kTrident640x480); }

void selectTridentBank(ChipContext& chip, uint8_t b) {
  using banks::TridentBank;
  chip.machine.out(kGraphicsIndex, kGcTridentMisc);
  const uint8_t graphics06 = chip.machine.in(kGraphicsData);
  chip.writeIndexed(kGraphicsIndex, kGcTridentMisc, TridentBank::graphics06h(graphics06));
  // Reading the version register keeps the chip in its new mode, where 0Eh
  // is the bank.
  chip.machine.out(kSequencerIndex, kSeqTridentVersion);
  chip.machine.in(kSequencerData);
  chip.writeIndexed(kSequencerIndex, kSeqTridentModeControl1, TridentBank::sequencer0Eh(b));
}

constexpr ChipRow kRows[] = {
    {.type = AdapterType::Trident,
     .letter = 'F',
     .name = "Trident SVGA",
     .chooseMode = chooseTridentMode,
     .selectBank = selectTridentBank},
};

}  // namespace

// Declared where the probe order stands (chips.cpp).
extern const ChipFamily kTridentChips{probeTrident, kRows};

}  // namespace verix

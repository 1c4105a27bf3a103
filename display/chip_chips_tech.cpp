// Chips & Technologies: its BIOS answers function 5Fh; the extension
// registers 3D6h/3D7h answer after a set-up sequence, and register 10h is
// the bank in 16 KB units.
#include "display/bank_registers.h"
#include "display/chips.h"
#include "display/vga_ports.h"

namespace verix {

namespace {

using namespace ports;

constexpr uint16_t kChipsInquire = 0x5F00;
constexpr uint8_t kChipsAnswer = 0x5F;
constexpr uint16_t kChips640x400 = 0x0078;
constexpr uint16_t kChips640x480 = 0x0079;
// The words that open the extension registers.
constexpr uint16_t kChipsSetupMode = 0x001E;
constexpr uint16_t kChipsEnable = 0x0080;
constexpr uint16_t kChipsSetupDone = 0x000E;

std::optional<AdapterType> probeChipsTech(ChipContext& chip) {
  const pc::Registers answer = chip.callBios(kChipsInquire);
  if (answer.al() != kChipsAnswer) return std::nullopt;
  if (answer.bh() >= 1) chip.geometry.has512K = 1;
  return AdapterType::ChipsTech;
}

pc::Registers chooseChipsTechMode(ChipContext& chip, int16_t, int16_t height) {
  if (height > 400) return ChipContext::biosRequest(kChips640x480);
  chip.geometry.screenHeight = 400;
  return ChipContext::biosRequest(kChips640x400);
}

void setUpChipsTech(ChipContext& chip) {
  chip.machine.outWord(kChipsSetupControl, kChipsSetupMode);
  chip.machine.outWord(kChipsGlobalEnable, kChipsEnable);
  chip.machine.outWord(kChipsSetupControl, kChipsSetupDone);
  // The bank switch writes the data port only.
  chip.machine.out(kChipsIndex, kChipsBankRegister);
}

void selectChipsTechBank(ChipContext& chip, uint8_t b) {
  chip.machine.out(kChipsData, banks::ChipsBank::register10h(b));
}

constexpr ChipRow kRows[] = {
    {.type = AdapterType::ChipsTech,
     .letter = 'C',
     .name = "Chips & Technologies SVGA",
     .chooseMode = chooseChipsTechMode,
     .finishMode = setUpChipsTech,
     .selectBank = selectChipsTechBank},
};

}  // namespace

// Declared where the probe order stands (chips.cpp).
extern const ChipFamily kChipsTechChips{probeChipsTech, kRows};

}  // namespace verix

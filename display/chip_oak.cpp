// Oak Technologies: the extension index at 3DEh reads 011b in bits 5-7;
// extension 0Dh tells 512 KB and 11h holds both banks.
#include "display/bank_registers.h"
#include "display/chips.h"
#include "display/vga_ports.h"

namespace verix {

namespace {

using namespace ports;

constexpr uint16_t kOak640x480 = 0x0053;

std::optional<AdapterType> probeOak(ChipContext& chip) {
  if ((chip.machine.in(kOakIndex) & kOakIdMask) != kOakId) return std::nullopt;
  chip.machine.out(kOakIndex, kOakMemory);
  if (chip.machine.in(kOakData) & kOakMemory512K) chip.geometry.has512K = 1;
  return AdapterType::Oak;
}

pc::Registers chooseOakMode(ChipContext&, int16_t, int16_t) { return ChipContext::biosRequest(kOak640x480); }

void selectOakBank(ChipContext& chip, uint8_t b) {
  using banks::SplitBanks;
  chip.machine.out(kOakData, SplitBanks::bothBanks(b & SplitBanks::kBankMask));
}

constexpr ChipRow kRows[] = {
    {.type = AdapterType::Oak,
     .letter = '6',
     .name = "Oak Technologies SVGA",
     .chooseMode = chooseOakMode,
     .selectBank = selectOakBank},
};

}  // namespace

// Declared where the probe order stands (chips.cpp).
extern const ChipFamily kOakChips{probeOak, kRows};

}  // namespace verix

// ATI: found by "31" in its video ROM; extended register BBh tells 512 KB
// and B2h holds the bank.
#include "display/bank_registers.h"
#include "display/chips.h"
#include "display/vga_ports.h"

namespace verix {

namespace {

using namespace ports;

constexpr uint16_t kAtiSignature = 0x40;  // "31"
constexpr uint16_t kAti640x480 = 0x0062;

std::optional<AdapterType> probeAti(ChipContext& chip) {
  if (!chip.romBytesAre(kAtiSignature, '3', '1')) return std::nullopt;
  chip.machine.out(kAtiIndex, kAtiMemory);
  if (chip.machine.in(kAtiData) & kAtiMemory512K) chip.geometry.has512K = 1;
  return AdapterType::Ati;
}

pc::Registers chooseAtiMode(ChipContext&, int16_t, int16_t) { return ChipContext::biosRequest(kAti640x480); }

void selectAtiBank(ChipContext& chip, uint8_t b) {
  chip.machine.out(kAtiIndex, kAtiBank);
  const uint8_t b2 = chip.machine.in(kAtiData);
  chip.writeIndexed(kAtiIndex, kAtiBank, banks::AtiBank::registerB2h(b, b2));
}

constexpr ChipRow kRows[] = {
    {.type = AdapterType::Ati, .letter = 'D', .name = "ATI SVGA", .chooseMode = chooseAtiMode, .selectBank = selectAtiBank},
};

}  // namespace

// Declared where the probe order stands (chips.cpp).
extern const ChipFamily kAtiChips{probeAti, kRows};

}  // namespace verix

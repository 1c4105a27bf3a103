// Ahead Systems, versions A and B: graphics controller 0Fh enables the
// extensions and reads back the enable value on A, one more on B. Version
// A keeps bank bit 0 in the page select and the rest in port 3D0h;
// version B keeps both banks in extension 0Dh.
#include "display/bank_registers.h"
#include "display/chips.h"
#include "display/vga_ports.h"

namespace verix {

namespace {

using namespace ports;

constexpr uint16_t kAhead640x480 = 0x0061;

// Version A reads back the enable value, version B one more.
std::optional<AdapterType> probeAhead(ChipContext& chip) {
  chip.writeIndexed(kGraphicsIndex, kGcAheadEnable, kAheadEnable);
  const uint8_t version = chip.machine.in(kGraphicsData);
  if (version != kAheadEnable && version != kAheadVersionB) return std::nullopt;
  chip.geometry.has512K = 1;
  return version == kAheadVersionB ? AdapterType::AheadB : AdapterType::AheadA;
}

pc::Registers chooseAheadMode(ChipContext&, int16_t, int16_t) { return ChipContext::biosRequest(kAhead640x480); }

void selectAheadABank(ChipContext& chip, uint8_t b) {
  const banks::AheadABank bank(b);
  chip.writeIndexed(kGraphicsIndex, kGcAheadEnable, kAheadEnable);
  chip.writePageSelect(bank.page());
  chip.machine.out(kGraphicsData, 0x00);
  const uint8_t port3D0 = chip.machine.in(kAheadBank);
  // One word to 3CFh: 00h there, the bank bits to 3D0h.
  chip.machine.outWord(kGraphicsData, indexed(0x00, bank.port3D0(port3D0)));
}

void selectAheadBBank(ChipContext& chip, uint8_t b) {
  chip.writeIndexed(kGraphicsIndex, kGcAheadEnable, kAheadEnable);
  chip.machine.outWord(kGraphicsData, indexed(kAheadBBankIndex, banks::SplitBanks::bothBanks(b)));
}

constexpr ChipRow kRows[] = {
    {.type = AdapterType::AheadA,
     .letter = 'A',
     .name = "Ahead Systems Ver. A SVGA",
     .chooseMode = chooseAheadMode,
     .selectBank = selectAheadABank},
    {.type = AdapterType::AheadB,
     .letter = 'B',
     .name = "Ahead Systems Ver. B SVGA",
     .chooseMode = chooseAheadMode,
     .selectBank = selectAheadBBank},
};

}  // namespace

// Declared where the probe order stands (chips.cpp).
extern const ChipFamily kAheadChips{probeAhead, kRows};

}  // namespace verix

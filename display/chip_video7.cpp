// Video 7: its BIOS answers function 6Fh with "V7" and tells its memory;
// bank bits 0 to 3 lie in three registers.
#include "display/bank_registers.h"
#include "display/chips.h"
#include "display/vga_ports.h"

namespace verix {

namespace {

using namespace ports;

constexpr uint16_t kVideo7Inquire = 0x6F00;
constexpr uint16_t kVideo7Memory = 0x6F07;
constexpr uint16_t kVideo7Signature = 'V' << 8 | '7';
constexpr uint8_t kVideo7MemoryUnits = 0x7F;  // AH: 256 KB units, bit 7 DRAM/VRAM
constexpr uint16_t kVideo7SetMode = 0x6F05;   // mode in BL
constexpr uint8_t kVideo7640x480 = 0x67;

std::optional<AdapterType> probeVideo7(ChipContext& chip) {
  if (chip.callBios(kVideo7Inquire).bx != kVideo7Signature) return std::nullopt;
  if ((chip.callBios(kVideo7Memory).ah() & kVideo7MemoryUnits) > 1) chip.geometry.has512K = 1;
  return AdapterType::Video7;
}

pc::Registers chooseVideo7Mode(ChipContext&, int16_t, int16_t) {
  return ChipContext::biosRequest(kVideo7SetMode, kVideo7640x480);
}

void selectVideo7Bank(ChipContext& chip, uint8_t b) {
  const banks::Video7Bank bank(b);
  chip.writeIndexed(kSequencerIndex, kSeqExtensionGate, kVideo7EnableExtensions);
  chip.writeIndexed(kSequencerIndex, kSeqVideo7BankBit0, bank.sequencerF9());
  chip.writeIndexed(kSequencerIndex, kSeqVideo7Bank, bank.sequencerF6());
  const uint8_t f6 = chip.machine.in(kSequencerData);
  chip.writeIndexed(kSequencerIndex, kSeqVideo7Bank, bank.sequencerF6(f6));
  chip.writePageSelect(bank.page());
}

constexpr ChipRow kRows[] = {
    {.type = AdapterType::Video7,
     .letter = '7',
     .name = "Video 7 SVGA",
     .chooseMode = chooseVideo7Mode,
     .selectBank = selectVideo7Bank},
};

}  // namespace

// Declared where the probe order stands (chips.cpp).
extern const ChipFamily kVideo7Chips{probeVideo7, kRows};

}  // namespace verix

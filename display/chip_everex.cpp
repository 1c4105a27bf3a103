// Everex: its BIOS answers function 70h with the board number, which
// decides the chip and is printed; the T boards are Trident chips behind an
// Everex BIOS. Two bank bits: sequencer 08h and the page select.
#include "display/bank_registers.h"
#include "display/chips.h"
#include "display/vga_ports.h"

namespace verix {

namespace {

using namespace ports;

constexpr uint16_t kEverexInquire = 0x7000;
constexpr uint8_t kEverexAnswer = 0x70;
constexpr uint8_t kEverexMemory512K = 0xC0;  // CH bits 6-7
constexpr uint16_t kEverexSetMode = 0x0070;  // mode in BL
constexpr uint8_t kEverex640x480 = 0x30;

// Everex boards by number (DX, low nibble is the revision), with the line
// the probe prints.
constexpr uint16_t kEverexBoardMask = 0xFFF0;
struct EverexBoard {
  uint16_t number;
  const char* line;
  AdapterType type;
};
constexpr EverexBoard kEverexBoards[] = {
    {0x6780, "\nT6780\n", AdapterType::Trident},
    {0x2360, "\nT2360\n", AdapterType::Trident},
    {0x6730, "\nE6730\n", AdapterType::Everex},
};
constexpr EverexBoard kOtherEverexBoard = {0x0000, "\nE0000\n", AdapterType::Everex};

// The board number decides the chip, and is printed.
std::optional<AdapterType> probeEverex(ChipContext& chip) {
  const pc::Registers answer = chip.callBios(kEverexInquire);
  if (answer.al() != kEverexAnswer) return std::nullopt;
  if (answer.ch() & kEverexMemory512K) chip.geometry.has512K = 1;
  EverexBoard board = kOtherEverexBoard;
  for (const EverexBoard& known : kEverexBoards) {
    if (known.number == (answer.dx & kEverexBoardMask)) board = known;
  }
  chip.services.print("%s", board.line);
  return board.type;
}

pc::Registers chooseEverexMode(ChipContext&, int16_t, int16_t) {
  return ChipContext::biosRequest(kEverexSetMode, kEverex640x480);
}

void selectEverexBank(ChipContext& chip, uint8_t b) {
  const banks::EverexBank bank(b);
  chip.machine.out(kSequencerIndex, kSeqEverexBank);
  const uint8_t sequencer08 = chip.machine.in(kSequencerData);
  chip.writeIndexed(kSequencerIndex, kSeqEverexBank, bank.sequencer08(sequencer08));
  chip.writePageSelect(bank.page());
}

constexpr ChipRow kRows[] = {
    {.type = AdapterType::Everex,
     .letter = 'E',
     .name = "Everex SVGA",
     .chooseMode = chooseEverexMode,
     .selectBank = selectEverexBank},
};

}  // namespace

// Declared where the probe order stands (chips.cpp).
extern const ChipFamily kEverexChips{probeEverex, kRows};

}  // namespace verix

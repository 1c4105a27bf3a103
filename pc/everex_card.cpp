/*
 * Answers a board query, offers one banked 640 x 480 mode and turns a two-bit bank number, split
 * between sequencer 08h and the misc output, into a byte offset for writes. The card on the VGA
 * core does all of this itself; the Trident-based one only puts the query in front of its base
 * class's interrupt 10h. Setting the banked mode brings both bank bits back to 0.
 */
#include "pc/everex_card.h"

namespace pc {

namespace {
constexpr uint16_t kBoardQuery = 0x7000;
constexpr uint8_t kBoardQueryAnswer = 0x70;
constexpr uint8_t kExtendedModeCall = 0x70;  // AL of a set-mode call; BL names the mode
constexpr uint8_t kMode640x480 = 0x30;
constexpr uint8_t kBankRegister = 0x08;
constexpr uint8_t kBankBit0 = 0x80;  // sequencer 08h bit 7
constexpr uint8_t kMiscPage = 0x20;  // misc bit 5, clear for bank bit 1
constexpr uint8_t kModeMisc = 0xE3;  // bit 5 set: bank 0
constexpr uint32_t kBankUnit = 64 * 1024;

// The memory field of CH, bits 6-7.
uint8_t memoryCode(int memoryKb) {
  switch (memoryKb) {
    case 256:
      return 0x00;
    case 512:
      return 0x40;
    case 1024:
      return 0x80;
    default:
      // Any size not listed above, 2048 KB among them, reports the highest code.
      return 0xC0;
  }
}

// The Everex BIOS's board query; false for any other call.
bool answerBoardQuery(Registers& regs, int memoryKb, uint16_t board) {
  if (regs.ax != kBoardQuery || regs.bx != 0) return false;
  regs.setAl(kBoardQueryAnswer);
  regs.setCh(memoryCode(memoryKb));
  regs.dx = board;
  return true;
}
}  // namespace

EverexCard::EverexCard(int memoryKb, const InterruptFlag& interruptFlag, uint16_t board)
    : VgaCard(memoryKb, interruptFlag), board_(board) {
  writeOptionRom({{kRomNameOffset, "EVEREX VIEWPOINT VGA"}});
}

std::optional<uint8_t> EverexCard::chipRegisterIn(RegisterFile file, uint8_t index) {
  if (file == RegisterFile::kSequencer && index == kBankRegister) return sequencer08_;
  return std::nullopt;
}

bool EverexCard::chipRegisterOut(RegisterFile file, uint8_t index, uint8_t value) {
  if (file != RegisterFile::kSequencer || index != kBankRegister) return false;
  sequencer08_ = value;
  return true;
}

bool EverexCard::chipInt10(Registers& regs, MemoryBus&) { return answerBoardQuery(regs, memoryKb(), board_); }

std::optional<DisplayMode> EverexCard::chipMode(uint8_t modeNumber, const Registers& regs) const {
  constexpr BankedModeSize kModes[] = {{kExtendedModeCall, 640, 480}};
  // AL = 70h alone names no mode, so BL is checked before the table, which knows only AL.
  if (regs.bl() != kMode640x480) return std::nullopt;
  return findBankedMode(kModes, modeNumber);
}

void EverexCard::chipModeSet(const DisplayMode& mode) {
  // The other seven bits of the register keep what the program wrote.
  sequencer08_ &= ~kBankBit0;
  if (mode.banked) setMiscOutput(kModeMisc);
}

uint32_t EverexCard::chipWriteBase() const {
  // Bit 5 of misc counts when clear: sequencer 80h with misc E3h is bank 1, offset 10000h; with
  // misc C3h it is 1 | 2 = 3, offset 30000h.
  uint32_t bank = ((sequencer08_ & kBankBit0) ? 1 : 0) | ((miscOutput() & kMiscPage) ? 0 : 2);
  return bank * kBankUnit;
}

EverexTridentCard::EverexTridentCard(int memoryKb, const InterruptFlag& interruptFlag, uint16_t board)
    : TridentCard(memoryKb, interruptFlag), board_(board) {
  writeRom(kRomNameOffset, "EVEREX VIEWPOINT TRIDENT VGA  ");
}

bool EverexTridentCard::chipInt10(Registers& regs, MemoryBus& memory) {
  return answerBoardQuery(regs, memoryKb(), board_) || TridentCard::chipInt10(regs, memory);
}

}  // namespace pc

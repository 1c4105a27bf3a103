/*
 * Adds the chip's own sequencer registers, int 10h functions and 64 KB banking to the VGA core.
 * Writing EAh to sequencer 06h opens the registers from 80h up; F6h and F9h among them, together
 * with misc output bit 5, feed the bank that chipReadBase and chipWriteBase work out. A mode set
 * clears F6h and F9h again.
 */
#include "pc/video7_card.h"

namespace pc {

namespace {
constexpr uint16_t kIdentify = 0x6F00;
constexpr uint16_t kSetMode = 0x6F05;
constexpr uint16_t kMemoryConfiguration = 0x6F07;
constexpr uint16_t kV7 = 0x5637;
constexpr uint8_t kKeepMemory = 0x80;
constexpr uint8_t kExtensionGate = 0x06;
constexpr uint8_t kEnableKey = 0xEA;
constexpr uint8_t kBankHigh = 0xF6;  // bits 0-1 read bank 2-3, bits 2-3 write bank 2-3
constexpr uint8_t kBankLow = 0xF9;   // bit 0 bank bit 0
constexpr uint8_t kMiscPage = 0x20;  // misc bit 5 bank bit 1
constexpr uint8_t kModeMisc = 0xC3;  // bit 5 clear: bank 0
constexpr uint32_t kBankUnit = 64 * 1024;
constexpr uint32_t k256Kb = 256 * 1024;

constexpr BankedModeSize kModes[] = {{0x66, 640, 400}, {0x67, 640, 480}, {0x69, 800, 600}};
}  // namespace

Video7Card::Video7Card(int memoryKb, const InterruptFlag& interruptFlag) : VgaCard(memoryKb, interruptFlag) {
  writeOptionRom({{kRomNameOffset, "VIDEO SEVEN VGA"}});
}

std::optional<uint8_t> Video7Card::chipRegisterIn(RegisterFile file, uint8_t index) {
  if (file != RegisterFile::kSequencer) return std::nullopt;
  if (index == kExtensionGate) return extensionsEnabled_ ? 0x01 : 0x00;
  if (index >= kFirstExtended) return extensionsEnabled_ ? extended(index) : 0xFF;
  return std::nullopt;
}

bool Video7Card::chipRegisterOut(RegisterFile file, uint8_t index, uint8_t value) {
  if (file != RegisterFile::kSequencer) return false;
  if (index == kExtensionGate) {
    extensionsEnabled_ = value == kEnableKey;
    return true;
  }
  if (index < kFirstExtended) return false;
  // A write while the gate is closed is dropped but still claimed with true; values stored earlier
  // survive the closing.
  if (extensionsEnabled_) extended(index) = value;
  return true;
}

bool Video7Card::chipInt10(Registers& regs, MemoryBus&) {
  switch (regs.ax) {
    case kIdentify:
      regs.bx = kV7;
      return true;
    case kMemoryConfiguration:
      regs.setAl(0x6F);
      // 1024 KB gives 1048576 / 262144 = 4.
      regs.setAh(static_cast<uint8_t>(memoryKb() * 1024u / k256Kb));
      return true;
    case kSetMode:
      // BL = E7h masks to 67h and keeps memory. An unlisted mode sets nothing yet counts as
      // handled.
      if (auto mode = findBankedMode(kModes, regs.bl() & ~kKeepMemory)) setMode(*mode, !(regs.bl() & kKeepMemory));
      return true;
    default:
      return false;
  }
}

void Video7Card::chipModeSet(const DisplayMode& mode) {
  extended(kBankHigh) = 0;
  extended(kBankLow) = 0;
  if (mode.banked) setMiscOutput(kModeMisc);
}

uint32_t Video7Card::bankBase(uint8_t highBits) const {
  // F9h = 01h, misc bit 5 set and F6h = 0Ch give 1 | 2 | 12 = bank 15, base F0000h, for writes.
  // Reads pass F6h shifted left by two, so the same values give them bank 3.
  uint32_t bank = (extended(kBankLow) & 0x01) | ((miscOutput() & kMiscPage) ? 0x02 : 0x00) | (highBits & 0x0C);
  return bank * kBankUnit;
}

uint32_t Video7Card::chipWriteBase() const { return bankBase(extended(kBankHigh)); }

uint32_t Video7Card::chipReadBase() const { return bankBase(static_cast<uint8_t>(extended(kBankHigh) << 2)); }

}  // namespace pc

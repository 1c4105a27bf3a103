#include "pc/ct_card.h"

namespace pc {

namespace {
constexpr uint16_t kSetupControl = 0x46E8;
constexpr uint16_t kExtensionEnable = 0x103;
constexpr uint16_t kIndexPort = 0x3D6;
constexpr uint16_t kDataPort = 0x3D7;
constexpr uint8_t kSetupBit = 0x10;       // 46E8h bit 4
constexpr uint8_t kExtensionsBit = 0x80;  // 103h bit 7
constexpr uint8_t kBankRegister = 0x10;
constexpr uint16_t kQuery = 0x5F00;
constexpr uint8_t kQueryAnswer = 0x5F;
constexpr uint32_t kBankUnit = 16 * 1024;

constexpr BankedModeSize kModes[] = {{0x78, 640, 400}, {0x79, 640, 480}};
}  // namespace

ChipsTechCard::ChipsTechCard(int memoryKb, const InterruptFlag& interruptFlag) : VgaCard(memoryKb, interruptFlag) {
  writeOptionRom({{kRomNameOffset, "CHIPS AND TECHNOLOGIES 82C452"}});
}

std::optional<uint8_t> ChipsTechCard::chipIn(uint16_t port) {
  switch (port) {
    case kExtensionEnable:
      if (!setupMode_) return std::nullopt;
      return enableRegister_;
    case kIndexPort:
      if (!extensionsAnswer()) return std::nullopt;
      return index_;
    case kDataPort:
      if (!extensionsAnswer()) return std::nullopt;
      return index_ < kExtendedCount ? extended_[index_] : 0xFF;
    default:
      return std::nullopt;
  }
}

bool ChipsTechCard::chipOut(uint16_t port, uint8_t value) {
  switch (port) {
    case kSetupControl:
      setupMode_ = value & kSetupBit;
      return true;
    case kExtensionEnable:
      if (!setupMode_) return false;
      enableRegister_ = value;
      extensionsOn_ = value & kExtensionsBit;
      return true;
    case kIndexPort:
      if (!extensionsAnswer()) return false;
      index_ = value;
      return true;
    case kDataPort:
      if (!extensionsAnswer()) return false;
      if (index_ < kExtendedCount) extended_[index_] = value;
      return true;
    default:
      return false;
  }
}

bool ChipsTechCard::chipInt10(Registers& regs, MemoryBus&) {
  if (regs.ax != kQuery) return false;
  regs.setAl(kQueryAnswer);
  regs.setBh(memoryKb() >= 1024 ? 2 : memoryKb() >= 512 ? 1 : 0);
  return true;
}

std::optional<DisplayMode> ChipsTechCard::chipMode(uint8_t modeNumber, const Registers&) const {
  return findBankedMode(kModes, modeNumber);
}

void ChipsTechCard::chipModeSet(const DisplayMode&) { extended_[kBankRegister] = 0; }

uint32_t ChipsTechCard::chipWriteBase() const { return extended_[kBankRegister] * kBankUnit; }

}  // namespace pc

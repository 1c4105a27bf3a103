#include "pc/ati_card.h"

namespace pc {

namespace {
constexpr uint16_t kIndexPort = 0x1CE;
constexpr uint16_t kDataPort = 0x1CF;
constexpr uint8_t kMode640x480 = 0x62;
constexpr uint8_t kAtLeast512Kb = 0x20;   // BBh bit 5
constexpr uint8_t kWriteBankBits = 0x1E;  // B2h bits 1-4
constexpr uint32_t kBankUnit = 64 * 1024;
}  // namespace

AtiCard::AtiCard(int memoryKb, const InterruptFlag& interruptFlag) : VgaCard(memoryKb, interruptFlag) {
  writeOptionRom({{0x31, "761295520"}, {0x40, "31"}, {kRomNameOffset, "ATI VGA Wonder"}});
  extended_[kMemorySize - kFirstExtended] = memoryKb >= 512 ? kAtLeast512Kb : 0x00;
}

std::optional<uint8_t> AtiCard::chipIn(uint16_t port) {
  if (port == kIndexPort) return index_;
  if (port != kDataPort) return std::nullopt;
  if (index_ < kFirstExtended || index_ >= kFirstExtended + kExtendedCount) return 0xFF;
  return extended_[index_ - kFirstExtended];
}

bool AtiCard::chipOut(uint16_t port, uint8_t value) {
  if (port == kIndexPort) {
    index_ = value;
    return true;
  }
  if (port != kDataPort) return false;
  if (index_ >= kFirstExtended && index_ < kFirstExtended + kExtendedCount && index_ != kMemorySize) {
    extended_[index_ - kFirstExtended] = value;
  }
  return true;
}

std::optional<DisplayMode> AtiCard::chipMode(uint8_t modeNumber, const Registers&) const {
  constexpr BankedModeSize kModes[] = {{kMode640x480, 640, 480}};
  return findBankedMode(kModes, modeNumber);
}

void AtiCard::chipModeSet(const DisplayMode&) { extended_[kBankSelect - kFirstExtended] = 0; }

uint32_t AtiCard::chipWriteBase() const {
  return ((extended_[kBankSelect - kFirstExtended] & kWriteBankBits) >> 1) * kBankUnit;
}

}  // namespace pc

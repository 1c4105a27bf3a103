#include "pc/paradise_card.h"

namespace pc {

namespace {
constexpr uint8_t kUnlockBits = 0x07;
constexpr uint8_t kUnlockKey = 0x05;
constexpr uint8_t kBankBits = 0x7F;
constexpr uint32_t kBankUnit = 4 * 1024;

constexpr BankedModeSize kModes[] = {{0x5E, 640, 400}, {0x5F, 640, 480}};
}  // namespace

ParadiseCard::ParadiseCard(int memoryKb, const InterruptFlag& interruptFlag) : VgaCard(memoryKb, interruptFlag) {
  writeOptionRom({{0x7D, "VGA="}, {0x90, "WESTERN DIGITAL PARADISE PVGA1A"}});
}

std::optional<uint8_t> ParadiseCard::chipRegisterIn(RegisterFile file, uint8_t index) {
  if (file != RegisterFile::kGraphics) return std::nullopt;
  if (index == kLock) return unlocked_ ? kUnlockKey : 0x00;
  if (index >= kFirstParadise && index < kLock) return paradise_[index - kFirstParadise];
  return std::nullopt;
}

bool ParadiseCard::chipRegisterOut(RegisterFile file, uint8_t index, uint8_t value) {
  if (file != RegisterFile::kGraphics) return false;
  if (index == kLock) {
    unlocked_ = (value & kUnlockBits) == kUnlockKey;
    return true;
  }
  if (index < kFirstParadise || index > kLock) return false;
  if (unlocked_) paradise_[index - kFirstParadise] = value;
  return true;
}

std::optional<DisplayMode> ParadiseCard::chipMode(uint8_t modeNumber, const Registers&) const {
  return findBankedMode(kModes, modeNumber);
}

void ParadiseCard::chipModeSet(const DisplayMode&) {
  paradise_.fill(0);
  unlocked_ = false;
}

uint32_t ParadiseCard::chipWriteBase() const { return (paradise_[0] & kBankBits) * kBankUnit; }

}  // namespace pc

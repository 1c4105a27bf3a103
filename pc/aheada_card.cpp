#include "pc/aheada_card.h"

namespace pc {

namespace {
constexpr uint16_t kBankPort = 0x3D0;
constexpr uint8_t kEnableRegister = 0x0F;  // graphics controller
constexpr uint8_t kEnableKey = 0x20;
constexpr uint8_t kMode640x480 = 0x61;
constexpr uint8_t kMiscPage = 0x20;  // misc bit 5: bank bit 0
constexpr uint8_t kModeMisc = 0xC3;  // bit 5 clear: bank 0
constexpr uint32_t kBankUnit = 64 * 1024;
}  // namespace

AheadACard::AheadACard(int memoryKb, const InterruptFlag& interruptFlag) : VgaCard(memoryKb, interruptFlag) {
  writeOptionRom({{kRomNameOffset, "AHEAD SYSTEMS V5000"}});
}

std::optional<uint8_t> AheadACard::chipIn(uint16_t port) {
  if (port == kBankPort) return bankRegister_;
  return std::nullopt;
}

bool AheadACard::chipOut(uint16_t port, uint8_t value) {
  if (port != kBankPort) return false;
  bankRegister_ = value;
  return true;
}

std::optional<uint8_t> AheadACard::chipRegisterIn(RegisterFile file, uint8_t index) {
  if (file != RegisterFile::kGraphics || index != kEnableRegister) return std::nullopt;
  return extensionsEnabled_ ? versionId() : 0x00;
}

bool AheadACard::chipRegisterOut(RegisterFile file, uint8_t index, uint8_t value) {
  if (file != RegisterFile::kGraphics || index != kEnableRegister) return false;
  extensionsEnabled_ = value == kEnableKey;
  return true;
}

std::optional<DisplayMode> AheadACard::chipMode(uint8_t modeNumber, const Registers&) const {
  constexpr BankedModeSize kModes[] = {{kMode640x480, 640, 480}};
  return findBankedMode(kModes, modeNumber);
}

void AheadACard::chipModeSet(const DisplayMode& mode) {
  bankRegister_ = 0;
  if (mode.banked) setMiscOutput(kModeMisc);
}

uint32_t AheadACard::chipWriteBase() const {
  uint32_t bank = ((miscOutput() & kMiscPage) ? 1 : 0) | ((bankRegister_ & 0x07) << 1);
  return bank * kBankUnit;
}

}  // namespace pc

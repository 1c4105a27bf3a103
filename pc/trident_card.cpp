#include "pc/trident_card.h"

namespace pc {

namespace {
constexpr uint8_t kVersionRegister = 0x0B;
constexpr uint8_t kChipVersion = 0x03;
constexpr uint8_t kModeControl2 = 0x0D;
constexpr uint8_t kModeControl1 = 0x0E;
constexpr uint8_t kBankInvertedBit = 0x02;
constexpr uint8_t kBankBits = 0x0F;
constexpr uint8_t kPairedBankBits = 0x0E;
constexpr uint8_t kGcMiscellaneous = 0x06;
constexpr uint8_t kWindow64Kb = 0x04;  // graphics 06h bit 2
constexpr uint8_t kMap128KbGraphics = 0x01;
constexpr uint8_t kMode640x480 = 0x5D;
constexpr uint32_t kBankUnit = 64 * 1024;
}  // namespace

TridentCard::TridentCard(int memoryKb, const InterruptFlag& interruptFlag) : VgaCard(memoryKb, interruptFlag) {
  writeOptionRom({{kRomNameOffset, "TRIDENT MICROSYSTEMS TVGA 8900"}});
}

std::optional<uint8_t> TridentCard::chipRegisterIn(RegisterFile file, uint8_t index) {
  if (file != RegisterFile::kSequencer) return std::nullopt;
  switch (index) {
    case kVersionRegister:
      newMode_ = true;
      return kChipVersion;
    case kModeControl2:
      return modeControl2_[newMode_ ? kNew : kOld];
    case kModeControl1:
      return newMode_ ? bank_ : modeControl1Old_;
    default:
      return std::nullopt;
  }
}

bool TridentCard::chipRegisterOut(RegisterFile file, uint8_t index, uint8_t value) {
  if (file != RegisterFile::kSequencer) return false;
  switch (index) {
    case kVersionRegister:
      newMode_ = false;
      return true;
    case kModeControl2:
      modeControl2_[newMode_ ? kNew : kOld] = value;
      return true;
    case kModeControl1:
      if (newMode_) {
        bank_ = value ^ kBankInvertedBit;
      } else {
        modeControl1Old_ = value;
      }
      return true;
    default:
      return false;
  }
}

std::optional<DisplayMode> TridentCard::chipMode(uint8_t modeNumber, const Registers&) const {
  constexpr BankedModeSize kModes[] = {{kMode640x480, 640, 480}};
  return findBankedMode(kModes, modeNumber);
}

void TridentCard::chipModeSet(const DisplayMode& mode) {
  bank_ = 0;
  if (mode.banked) setGraphicsRegister(kGcMiscellaneous, kMap128KbGraphics);
}

uint32_t TridentCard::chipWriteBase() const {
  bool window64Kb = graphicsRegister(kGcMiscellaneous) & kWindow64Kb;
  return (bank_ & (window64Kb ? kBankBits : kPairedBankBits)) * kBankUnit;
}

}  // namespace pc

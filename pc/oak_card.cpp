#include "pc/oak_card.h"

namespace pc {

namespace {
constexpr uint16_t kIndexPort = 0x3DE;
constexpr uint16_t kDataPort = 0x3DF;
constexpr uint8_t kIndexBits = 0x1F;
constexpr uint8_t kIndexSignature = 0x60;  // 011b in bits 5-7
constexpr uint8_t kMode640x480 = 0x53;
constexpr uint32_t kBankUnit = 64 * 1024;

uint8_t memoryCode(int memoryKb) {
  if (memoryKb >= 1024) return 0xC0;
  return memoryKb >= 512 ? 0x80 : 0x00;
}
}  // namespace

OakCard::OakCard(int memoryKb, const InterruptFlag& interruptFlag) : VgaCard(memoryKb, interruptFlag) {
  writeOptionRom({{kRomNameOffset, "OAK TECHNOLOGY OTI-067"}});
  extended_[kMemoryRegister] = memoryCode(memoryKb);
}

std::optional<uint8_t> OakCard::chipIn(uint16_t port) {
  if (port == kIndexPort) return static_cast<uint8_t>(kIndexSignature | index_);
  if (port == kDataPort) return extended_[index_];
  return std::nullopt;
}

bool OakCard::chipOut(uint16_t port, uint8_t value) {
  if (port == kIndexPort) {
    index_ = value & kIndexBits;
    return true;
  }
  if (port != kDataPort) return false;
  if (index_ != kMemoryRegister) extended_[index_] = value;
  return true;
}

std::optional<DisplayMode> OakCard::chipMode(uint8_t modeNumber, const Registers&) const {
  constexpr BankedModeSize kModes[] = {{kMode640x480, 640, 480}};
  return findBankedMode(kModes, modeNumber);
}

void OakCard::chipModeSet(const DisplayMode&) {
  extended_[kBankRegister] = 0;
  index_ = kBankRegister;
}

uint32_t OakCard::chipWriteBase() const { return (extended_[kBankRegister] & 0x0F) * kBankUnit; }

uint32_t OakCard::chipReadBase() const { return (extended_[kBankRegister] >> 4) * kBankUnit; }

}  // namespace pc

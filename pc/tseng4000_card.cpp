#include "pc/tseng4000_card.h"

namespace pc {

namespace {
constexpr uint16_t kSegmentSelect = 0x3CD;
constexpr uint16_t kHerculesCompatibility = 0x3BF;  // key, first half
constexpr uint16_t kModeControl = 0x3D8;            // key, second half
constexpr uint8_t kExtendedStart = 0x33;
constexpr uint8_t kConfiguration = 0x37;
// CR37h: bits 0-1 memory bus width, bit 3 memory type. 256 KB boards have a
// 16-bit bus (01b), larger ones 32 bits (11b).
constexpr uint8_t kConfiguration256Kb = 0x09;
constexpr uint8_t kConfigurationLarger = 0x0B;
constexpr uint32_t kBankUnit = 64 * 1024;

constexpr BankedModeSize kModes[] = {
    {0x2D, 640, 350}, {0x2E, 640, 480}, {0x2F, 640, 400}, {0x30, 800, 600}, {0x38, 1024, 768}};
}  // namespace

Tseng4000Card::Tseng4000Card(int memoryKb, const InterruptFlag& interruptFlag)
    : VgaCard(memoryKb, interruptFlag), configuration_(memoryKb >= 512 ? kConfigurationLarger : kConfiguration256Kb) {
  writeOptionRom({{kRomNameOffset, "TSENG LABS ET4000"}});
}

std::optional<uint8_t> Tseng4000Card::chipIn(uint16_t port) {
  if (port == kSegmentSelect) return segmentSelect_;
  return std::nullopt;
}

bool Tseng4000Card::chipOut(uint16_t port, uint8_t value) {
  if (port == kSegmentSelect) {
    segmentSelect_ = value;
    return true;
  }
  return port == kHerculesCompatibility || port == kModeControl;
}

std::optional<uint8_t> Tseng4000Card::chipRegisterIn(RegisterFile file, uint8_t index) {
  if (file != RegisterFile::kCrtc) return std::nullopt;
  if (index == kExtendedStart) return extendedStart_;
  if (index == kConfiguration) return configuration_;
  return std::nullopt;
}

bool Tseng4000Card::chipRegisterOut(RegisterFile file, uint8_t index, uint8_t value) {
  if (file != RegisterFile::kCrtc) return false;
  if (index == kExtendedStart) {
    extendedStart_ = value & 0x0F;
    return true;
  }
  return index == kConfiguration;
}

std::optional<DisplayMode> Tseng4000Card::chipMode(uint8_t modeNumber, const Registers&) const {
  return findBankedMode(kModes, modeNumber);
}

void Tseng4000Card::chipModeSet(const DisplayMode&) {
  segmentSelect_ = 0;
  extendedStart_ = 0;
}

uint32_t Tseng4000Card::chipWriteBase() const { return (segmentSelect_ & 0x0F) * kBankUnit; }

uint32_t Tseng4000Card::chipReadBase() const { return (segmentSelect_ >> 4) * kBankUnit; }

}  // namespace pc

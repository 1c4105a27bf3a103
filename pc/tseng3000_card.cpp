#include "pc/tseng3000_card.h"

namespace pc {

namespace {
constexpr uint16_t kSegmentSelect = 0x3CD;
constexpr uint8_t kSegmentSizeBits = 0xC0;
constexpr uint8_t kSegments64Kb = 0x40;

constexpr BankedModeSize kModes[] = {{0x2D, 640, 350}, {0x2E, 640, 480}, {0x30, 800, 600}};
}  // namespace

Tseng3000Card::Tseng3000Card(int memoryKb, const InterruptFlag& interruptFlag) : VgaCard(memoryKb, interruptFlag) {
  writeOptionRom({{kRomNameOffset, "TSENG LABS ET3000"}});
}

std::optional<uint8_t> Tseng3000Card::chipIn(uint16_t port) {
  if (port == kSegmentSelect) return segmentSelect_;
  return std::nullopt;
}

bool Tseng3000Card::chipOut(uint16_t port, uint8_t value) {
  if (port != kSegmentSelect) return false;
  segmentSelect_ = value;
  return true;
}

std::optional<DisplayMode> Tseng3000Card::chipMode(uint8_t modeNumber, const Registers&) const {
  return findBankedMode(kModes, modeNumber);
}

void Tseng3000Card::chipModeSet(const DisplayMode&) { segmentSelect_ = kModeSegmentSelect; }

uint32_t Tseng3000Card::segmentBytes() const {
  return (segmentSelect_ & kSegmentSizeBits) == kSegments64Kb ? 64 * 1024 : 128 * 1024;
}

uint32_t Tseng3000Card::chipWriteBase() const { return (segmentSelect_ & 0x07) * segmentBytes(); }

uint32_t Tseng3000Card::chipReadBase() const { return ((segmentSelect_ >> 3) & 0x07) * segmentBytes(); }

}  // namespace pc

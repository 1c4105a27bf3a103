// Tseng Labs 3000 and 4000: both keep what is written to the segment select
// port 3CDh, which holds the bank; the 4000 also keeps the low nibble of
// CR33h and reports 512 KB in CR37h.
#include "display/bank_registers.h"
#include "display/chips.h"
#include "display/vga_ports.h"

namespace verix {

namespace {

using namespace ports;

constexpr uint16_t kTseng640x350 = 0x002D;
constexpr uint16_t kTseng640x480 = 0x002E;
constexpr uint16_t kTseng640x400 = 0x002F;
constexpr uint16_t kTseng800x600 = 0x0030;
constexpr uint16_t kTseng1024x768 = 0x0038;

// Read-back tests.
constexpr uint8_t kTsengLowNibble = 0x0F;
constexpr uint8_t kTsengPatternA = 0x0A;
constexpr uint8_t kTsengPatternB = 0x05;
constexpr uint8_t kSegmentPatternA = 0xAA;
constexpr uint8_t kSegmentPatternB = 0x55;
constexpr uint8_t kHerculesFullCompatibility = 0x03;
constexpr uint8_t kTsengKeyFirst = 0xA0;
constexpr uint8_t kTsengKeySecond = 0x29;

// A Tseng Labs 4000 keeps the low nibble of CR33h; both chips keep what is
// written to the segment select port. A 4000 that fails the segment test is
// dropped, but keeps the has512K its CR37h gave.
std::optional<AdapterType> probeTseng(ChipContext& chip) {
  pc::DosMachine& m = chip.machine;
  auto extendedStartKeeps = [&chip, &m](uint8_t pattern) {
    chip.writeIndexed(kCrtcIndex, kCrtcTsengExtendedStart, pattern);
    m.out(kCrtcIndex, kCrtcTsengExtendedStart);
    return (m.in(kCrtcData) & kTsengLowNibble) == pattern;
  };
  auto segmentSelectKeeps = [&m](uint8_t pattern) {
    m.out(kTsengSegmentSelect, pattern);
    return m.in(kTsengSegmentSelect) == pattern;
  };

  bool is4000 = false;
  m.out(kCrtcIndex, kCrtcTsengExtendedStart);
  const uint8_t saved = m.in(kCrtcData);
  if (extendedStartKeeps(kTsengPatternA) && extendedStartKeeps(kTsengPatternB)) {
    is4000 = true;
    chip.writeIndexed(kCrtcIndex, kCrtcTsengExtendedStart, saved);
    m.out(kCrtcIndex, kCrtcTsengVideoConfig);
    if ((m.in(kCrtcData) & kTsengMemory512K) == kTsengMemory512K) chip.geometry.has512K = 1;
    m.out(kHerculesCompatibility, kHerculesFullCompatibility);
    m.out(kTsengModeControl, kTsengKeyFirst);
    m.out(kTsengModeControl, kTsengKeySecond);
    m.out(kTsengModeControl, kTsengKeyFirst);
  }

  const uint8_t segment = m.in(kTsengSegmentSelect);
  if (!segmentSelectKeeps(kSegmentPatternA) || !segmentSelectKeeps(kSegmentPatternB)) return std::nullopt;
  m.out(kTsengSegmentSelect, segment);
  chip.geometry.has512K = 1;
  return is4000 ? AdapterType::Tseng4000 : AdapterType::Tseng3000;
}

// A Tseng Labs 3000 has no 640 x 400 mode and nothing above 800 x 600.
pc::Registers chooseTsengMode(ChipContext& chip, int16_t width, int16_t height, bool is4000) {
  DisplayGeometry& g = chip.geometry;
  pc::Registers regs;
  if (height <= 350 && width <= 640) {
    regs = ChipContext::biosRequest(kTseng640x350);
    g.screenHeight = 350;
  } else if (height <= 400 && width <= 640 && is4000) {
    regs = ChipContext::biosRequest(kTseng640x400);
    g.screenHeight = 400;
  } else if (height <= 480 && width <= 640) {
    regs = ChipContext::biosRequest(kTseng640x480);
  } else {
    regs = ChipContext::biosRequest(kTseng800x600);
    g.screenWidth = 800;
    g.screenHeight = 600;
  }
  if (is4000 && (height > 600 || width > 800)) {
    regs = ChipContext::biosRequest(kTseng1024x768);
    g.screenWidth = 1024;
    g.screenHeight = 768;
  }
  return regs;
}

pc::Registers chooseTseng3000Mode(ChipContext& chip, int16_t width, int16_t height) {
  return chooseTsengMode(chip, width, height, false);
}

pc::Registers chooseTseng4000Mode(ChipContext& chip, int16_t width, int16_t height) {
  return chooseTsengMode(chip, width, height, true);
}

void selectTseng3000Bank(ChipContext& chip, uint8_t b) {
  chip.machine.out(kTsengSegmentSelect, banks::Tseng3000SegmentSelect::bothBanks(b));
}

void selectTseng4000Bank(ChipContext& chip, uint8_t b) {
  using banks::SplitBanks;
  chip.machine.out(kTsengSegmentSelect, SplitBanks::bothBanks(b & SplitBanks::kBankMask));
}

constexpr ChipRow kRows[] = {
    {.type = AdapterType::Tseng3000,
     .letter = '3',
     .name = "Tseng Labs 3000 SVGA",
     .chooseMode = chooseTseng3000Mode,
     .selectBank = selectTseng3000Bank},
    {.type = AdapterType::Tseng4000,
     .letter = '4',
     .name = "Tseng Labs 4000 SVGA",
     .chooseMode = chooseTseng4000Mode,
     .selectBank = selectTseng4000Bank},
};

}  // namespace

// Declared where the probe order stands (chips.cpp).
extern const ChipFamily kTsengChips{probeTseng, kRows};

}  // namespace verix

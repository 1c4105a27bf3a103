// The standard VGA: mode 13h, 320 x 200 with one byte a pixel, and the
// unchained 360 x 480 mode built by hand from it for the cards that have
// no 256-colour mode of their own, or too little memory for one.
#include <array>

#include "display/chips.h"
#include "display/vga_ports.h"

namespace verix {

namespace {

using namespace ports;

constexpr uint16_t kSetMode13h = 0x0013;  // 320 x 200, chain 4

// The unchained 360 x 480 mode.
constexpr uint8_t kMemoryModeUnchained = 0x06;  // chain 4 off, odd/even off, extended memory
constexpr uint8_t kAllPlanes = 0x0F;
constexpr uint16_t kUnchainedBytes = kPlanarPitch * 480;
constexpr uint8_t kSequencerSynchronousReset = 0x01;
constexpr uint8_t kSequencerRunning = 0x03;
constexpr uint8_t kMisc28MHzNegativeSync = 0xE7;  // 480 lines, 28 MHz dot clock

// CRT controller pairs for 360 x 480, index in the low byte, value in the
// high byte.
constexpr std::array<uint16_t, 17> tweakCrtcTable = {
    0x6B00, 0x5901, 0x5A02, 0x8E03, 0x5E04, 0x8A05, 0x0D06, 0x3E07, 0x4009,
    0xEA10, 0xAC11, 0xDF12, 0x2D13, 0x0014, 0xE715, 0x0616, 0xE317,
};

pc::Registers chooseStandardMode(ChipContext& chip, int16_t, int16_t) {
  chip.geometry.screenWidth = 320;
  chip.geometry.screenHeight = 200;
  return ChipContext::biosRequest(kSetMode13h);
}

// 360 wide; the height stays what the mode selection started from (480).
pc::Registers chooseSimulatedMode(ChipContext& chip, int16_t, int16_t) {
  chip.geometry.screenWidth = 360;
  return ChipContext::biosRequest(kSetMode13h);
}

void setUpUnchainedMode(ChipContext& chip) {
  chip.writeIndexed(kSequencerIndex, kSeqMemoryMode, kMemoryModeUnchained);
  chip.writeIndexed(kSequencerIndex, kSeqMapMask, kAllPlanes);
  // Cleared a row at a time, all four planes at once.
  static constexpr std::array<uint8_t, kPlanarPitch> kBlankRow{};
  for (uint16_t offset = 0; offset < kUnchainedBytes; offset += kPlanarPitch) {
    chip.machine.pokeBlock(kWindowSegment, offset, kBlankRow);
  }

  chip.writeIndexed(kSequencerIndex, kSeqReset, kSequencerSynchronousReset);
  chip.machine.out(kMiscOutputWrite, kMisc28MHzNegativeSync);
  chip.writeIndexed(kSequencerIndex, kSeqReset, kSequencerRunning);

  chip.machine.out(kCrtcIndex, kCrtcVerticalRetraceEnd);
  uint8_t retraceEnd = chip.machine.in(kCrtcData);
  chip.machine.out(kCrtcData, retraceEnd & ~kCrtcProtectBit);
  for (uint16_t pair : tweakCrtcTable) chip.machine.outWord(kCrtcIndex, pair);
}

constexpr ChipRow kRows[] = {
    {.type = AdapterType::StandardVga,
     .letter = '1',
     .name = "Standard VGA",
     .chooseMode = chooseStandardMode,
     .addressing = Addressing::kLinear},
    {.type = AdapterType::SimulatedSvga,
     .letter = '2',
     .name = "Simulated SVGA",
     .chooseMode = chooseSimulatedMode,
     .finishMode = setUpUnchainedMode,
     .addressing = Addressing::kPlanar},
};

}  // namespace

// Declared where the probe order stands (chips.cpp).
extern const ChipFamily kStandardVgaChips{nullptr, kRows};

}  // namespace verix

// Mode selection: report the adapter, reduce its type to what the picture
// needs, and enter a 256-colour mode by BIOS request, then finish by hand
// what the BIOS does not do (the unchained 360 x 480 mode, the Chips &
// Technologies extension registers).
#include "display/display.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "display/vga_ports.h"

namespace verix {

namespace {

using namespace ports;

// BIOS mode requests (AX; AH = 00h sets the mode in AL), by chip.
constexpr uint16_t kSetMode13h = 0x0013;  // 320 x 200, chain 4
constexpr uint16_t kAtt640x400 = 0x005E;
constexpr uint16_t kOak640x480 = 0x0053;
constexpr uint16_t kVideo7SetMode = 0x6F05;  // mode in BL
constexpr uint8_t kVideo7640x480 = 0x67;
constexpr uint16_t kParadise640x480 = 0x005F;
constexpr uint16_t kAhead640x480 = 0x0061;
constexpr uint16_t kChips640x400 = 0x0078;
constexpr uint16_t kChips640x480 = 0x0079;
constexpr uint16_t kAti640x480 = 0x0062;
constexpr uint16_t kEverexSetMode = 0x0070;  // mode in BL
constexpr uint8_t kEverex640x480 = 0x30;
constexpr uint16_t kTrident640x480 = 0x005D;
constexpr uint16_t kTseng640x350 = 0x002D;
constexpr uint16_t kTseng640x480 = 0x002E;
constexpr uint16_t kTseng640x400 = 0x002F;
constexpr uint16_t kTseng800x600 = 0x0030;
constexpr uint16_t kTseng1024x768 = 0x0038;

// VESA BIOS functions and fields.
constexpr uint16_t kVbeModeInfo = 0x4F01;
constexpr uint16_t kVbeSetMode = 0x4F02;
constexpr uint16_t kVbeModeListOffset = 0x0E;  // controller block: far pointer
constexpr uint16_t kVbeModeListSegment = 0x10;
constexpr uint16_t kVbeWinGranularity = 0x04;  // mode block: KB
constexpr uint16_t kVbeListEnd = 0xFFFF;
// The list is searched to its end, but a list that never ends is cut here.
constexpr int kMaxVesaModes = 1024;
constexpr uint16_t kVbeMaxGranularityKb = 64;

// The VBE 256-colour modes the program climbs through. A step is needed
// when the picture is taller or wider than the sizes named; 640 x 480 is
// needed for height alone, as 640 x 400 is already as wide.
struct VesaStep {
  uint16_t mode;
  int16_t width;
  int16_t height;
  int16_t neededAboveHeight;
  int16_t neededAboveWidth;
};
constexpr uint16_t kVesa640x400 = 0x100;
constexpr std::array<VesaStep, 4> kVesaClimb = {{
    {0x101, 640, 480, 400, INT16_MAX},
    {0x103, 800, 600, 480, 640},
    {0x105, 1024, 768, 600, 800},
    {0x107, 1280, 1024, 768, 1024},
}};

// The unchained 360 x 480 mode: 4 planes of 90 bytes a row.
constexpr uint8_t kMemoryModeUnchained = 0x06;  // chain 4 off, odd/even off, extended memory
constexpr uint8_t kAllPlanes = 0x0F;
constexpr uint16_t kUnchainedBytes = 360 / 4 * 480;
constexpr uint8_t kSequencerSynchronousReset = 0x01;
constexpr uint8_t kSequencerRunning = 0x03;
constexpr uint8_t kMisc28MHzNegativeSync = 0xE7;  // 480 lines, 28 MHz dot clock

// CRT controller pairs for 360 x 480, index in the low byte, value in the
// high byte.
constexpr std::array<uint16_t, 17> tweakCrtcTable = {
    0x6B00, 0x5901, 0x5A02, 0x8E03, 0x5E04, 0x8A05, 0x0D06, 0x3E07, 0x4009,
    0xEA10, 0xAC11, 0xDF12, 0x2D13, 0x0014, 0xE715, 0x0616, 0xE317,
};

// Chips & Technologies: the words that open the extension registers.
constexpr uint16_t kChipsSetupMode = 0x001E;
constexpr uint16_t kChipsEnable = 0x0080;
constexpr uint16_t kChipsSetupDone = 0x000E;

}  // namespace

void Display::selectDisplayMode(int16_t width, int16_t height) {
  geometry_.adapterType = detectAdapter();
  int16_t type = geometry_.adapterType;
  services_.print("Display detected: (%c) %s Adapter", static_cast<char>('0' + type), adapterNames[type]);
  services_.print(", with %s 512K RAM\n", geometry_.has512K ? ">=" : "<");

  if (geometry_.has512K == 0) type = adapterCode(AdapterType::SimulatedSvga);
  if (type == adapterCode(AdapterType::Video7Vega)) type = adapterCode(AdapterType::SimulatedSvga);
  if (height <= 200 && width <= 320) type = adapterCode(AdapterType::StandardVga);
  geometry_.adapterType = type;

  callBios(chooseMode(width, height));
  inGraphicsMode_ = true;

  if (type == adapterCode(AdapterType::SimulatedSvga)) setUpUnchainedMode();
  if (type == adapterCode(AdapterType::ChipsTech)) setUpChipsTech();
}

// The BIOS request for the adapter type; sets the screen size it gives.
pc::Registers Display::chooseMode(int16_t width, int16_t height) {
  DisplayGeometry& g = geometry_;
  switch (static_cast<AdapterType>(g.adapterType)) {
    case AdapterType::SimulatedSvga:
      g.screenWidth = 360;
      return biosRequest(kSetMode13h);
    case AdapterType::AttVdc600:
      g.screenHeight = 400;
      return biosRequest(kAtt640x400);
    case AdapterType::Oak:
      return biosRequest(kOak640x480);
    case AdapterType::Video7:
      return biosRequest(kVideo7SetMode, kVideo7640x480);
    case AdapterType::Paradise:
      return biosRequest(kParadise640x480);
    case AdapterType::AheadA:
    case AdapterType::AheadB:
      return biosRequest(kAhead640x480);
    case AdapterType::ChipsTech:
      if (height > 400) return biosRequest(kChips640x480);
      g.screenHeight = 400;
      return biosRequest(kChips640x400);
    case AdapterType::Ati:
      return biosRequest(kAti640x480);
    case AdapterType::Everex:
      return biosRequest(kEverexSetMode, kEverex640x480);
    case AdapterType::Trident:
      return biosRequest(kTrident640x480);
    case AdapterType::Tseng3000:
    case AdapterType::Tseng4000:
      return chooseTsengMode(width, height);
    case AdapterType::Vesa:
      return chooseVesaMode(width, height);
    default:
      g.screenWidth = 320;
      g.screenHeight = 200;
      return biosRequest(kSetMode13h);
  }
}

// A Tseng Labs 3000 has no 640 x 400 mode and nothing above 800 x 600.
pc::Registers Display::chooseTsengMode(int16_t width, int16_t height) {
  DisplayGeometry& g = geometry_;
  bool is4000 = g.adapterType == adapterCode(AdapterType::Tseng4000);
  pc::Registers regs;
  if (height <= 350 && width <= 640) {
    regs = biosRequest(kTseng640x350);
    g.screenHeight = 350;
  } else if (height <= 400 && width <= 640 && is4000) {
    regs = biosRequest(kTseng640x400);
    g.screenHeight = 400;
  } else if (height <= 480 && width <= 640) {
    regs = biosRequest(kTseng640x480);
  } else {
    regs = biosRequest(kTseng800x600);
    g.screenWidth = 800;
    g.screenHeight = 600;
  }
  if (is4000 && (height > 600 || width > 800)) {
    regs = biosRequest(kTseng1024x768);
    g.screenWidth = 1024;
    g.screenHeight = 768;
  }
  return regs;
}

// Climbs from 640 x 400 through the larger modes while the picture needs
// them and the BIOS lists them; the first needed mode that is missing ends
// the climb. Reads the window granularity of the chosen mode into bankSize.
pc::Registers Display::chooseVesaMode(int16_t width, int16_t height) {
  DisplayGeometry& g = geometry_;

  std::array<uint16_t, kMaxVesaModes> modes{};
  int count = 0;
  uint16_t listOffset = machine_.peekWord(kDataSegment, kVbeBufferOffset + kVbeModeListOffset);
  uint16_t listSegment = machine_.peekWord(kDataSegment, kVbeBufferOffset + kVbeModeListSegment);
  while (count < kMaxVesaModes) {
    uint16_t mode = machine_.peekWord(listSegment, static_cast<uint16_t>(listOffset + 2 * count));
    if (mode == kVbeListEnd) break;
    modes[count++] = mode;
  }
  auto listed = [&](uint16_t mode) {
    return std::find(modes.begin(), modes.begin() + count, mode) != modes.begin() + count;
  };

  // 640 x 400 is asked for whether listed or not.
  uint16_t vesaMode = kVesa640x400;
  g.screenHeight = 400;
  for (const VesaStep& step : kVesaClimb) {
    if (height <= step.neededAboveHeight && width <= step.neededAboveWidth) continue;
    if (!listed(step.mode)) break;
    vesaMode = step.mode;
    g.screenWidth = step.width;
    g.screenHeight = step.height;
  }

  callBios(vbeBufferRequest(kVbeModeInfo, vesaMode));

  uint32_t granularityKb = machine_.peekWord(kDataSegment, kVbeBufferOffset + kVbeWinGranularity);
  granularityKb = std::clamp<uint32_t>(granularityKb, 1, kVbeMaxGranularityKb);
  bankSize_ = granularityKb * 1024;

  return biosRequest(kVbeSetMode, vesaMode);
}

void Display::setUpUnchainedMode() {
  writeIndexed(kSequencerIndex, kSeqMemoryMode, kMemoryModeUnchained);
  writeIndexed(kSequencerIndex, kSeqMapMask, kAllPlanes);
  // Cleared a row at a time, all four planes at once.
  static constexpr std::array<uint8_t, kPlanarPitch> kBlankRow{};
  for (uint16_t offset = 0; offset < kUnchainedBytes; offset += kPlanarPitch) {
    machine_.pokeBlock(kWindowSegment, offset, kBlankRow);
  }

  writeIndexed(kSequencerIndex, kSeqReset, kSequencerSynchronousReset);
  machine_.out(kMiscOutputWrite, kMisc28MHzNegativeSync);
  writeIndexed(kSequencerIndex, kSeqReset, kSequencerRunning);

  machine_.out(kCrtcIndex, kCrtcVerticalRetraceEnd);
  uint8_t retraceEnd = machine_.in(kCrtcData);
  machine_.out(kCrtcData, retraceEnd & ~kCrtcProtectBit);
  for (uint16_t pair : tweakCrtcTable) machine_.outWord(kCrtcIndex, pair);
}

void Display::setUpChipsTech() {
  machine_.outWord(kChipsSetupControl, kChipsSetupMode);
  machine_.outWord(kChipsGlobalEnable, kChipsEnable);
  machine_.outWord(kChipsSetupControl, kChipsSetupDone);
  // The bank switch writes the data port only.
  machine_.out(kChipsIndex, kChipsBankRegister);
}

}  // namespace verix

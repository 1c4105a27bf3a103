// A VESA BIOS: found by the signature it writes into the controller block;
// its modes climb from 640 x 400 as far as the picture needs and the BIOS
// lists; its window moves through the BIOS, by the whole bank number.
#include <algorithm>
#include <array>
#include <string_view>

#include "display/chips.h"

namespace verix {

namespace {

constexpr uint16_t kVbeControllerInfo = 0x4F00;
constexpr uint16_t kVbeSuccess = 0x004F;
constexpr std::string_view kVbeSignature = "VESA";  // offset 0 of the controller block
constexpr uint16_t kVbeModeInfo = 0x4F01;
constexpr uint16_t kVbeSetMode = 0x4F02;
constexpr uint16_t kVbeWindowControl = 0x4F05;
constexpr uint16_t kVbeSetWindowA = 0x0000;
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

bool hasVesaSignature(ChipContext& chip) {
  for (uint16_t i = 0; i < kVbeSignature.size(); ++i) {
    if (chip.machine.peek(kDataSegment, static_cast<uint16_t>(kVbeBufferOffset + i)) !=
        static_cast<uint8_t>(kVbeSignature[i]))
      return false;
  }
  return true;
}

// A BIOS that fills the controller block with its signature.
std::optional<AdapterType> probeVesa(ChipContext& chip) {
  if (chip.callBios(ChipContext::vbeBufferRequest(kVbeControllerInfo)).ax != kVbeSuccess || !hasVesaSignature(chip))
    return std::nullopt;
  chip.geometry.has512K = 1;
  return AdapterType::Vesa;
}

// Climbs from 640 x 400 through the larger modes while the picture needs
// them and the BIOS lists them; the first needed mode that is missing ends
// the climb. Reads the window granularity of the chosen mode into bankSize.
pc::Registers chooseVesaMode(ChipContext& chip, int16_t width, int16_t height) {
  DisplayGeometry& g = chip.geometry;

  std::array<uint16_t, kMaxVesaModes> modes{};
  int count = 0;
  uint16_t listOffset = chip.machine.peekWord(kDataSegment, kVbeBufferOffset + kVbeModeListOffset);
  uint16_t listSegment = chip.machine.peekWord(kDataSegment, kVbeBufferOffset + kVbeModeListSegment);
  while (count < kMaxVesaModes) {
    uint16_t mode = chip.machine.peekWord(listSegment, static_cast<uint16_t>(listOffset + 2 * count));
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

  chip.callBios(ChipContext::vbeBufferRequest(kVbeModeInfo, vesaMode));

  uint32_t granularityKb = chip.machine.peekWord(kDataSegment, kVbeBufferOffset + kVbeWinGranularity);
  granularityKb = std::clamp<uint32_t>(granularityKb, 1, kVbeMaxGranularityKb);
  chip.bankSize = granularityKb * 1024;

  return ChipContext::biosRequest(kVbeSetMode, vesaMode);
}

void selectVesaWindow(ChipContext& chip, uint32_t position) {
  pc::Registers regs = ChipContext::biosRequest(kVbeWindowControl, kVbeSetWindowA);
  regs.dx = static_cast<uint16_t>(position);
  chip.callBios(regs);
}

constexpr ChipRow kRows[] = {
    {.type = AdapterType::Vesa,
     .letter = 'G',
     .name = "VESA Standard SVGA",
     .chooseMode = chooseVesaMode,
     .selectWindow = selectVesaWindow},
};

}  // namespace

// Declared where the probe order stands (chips.cpp).
extern const ChipFamily kVesaChips{probeVesa, kRows};

}  // namespace verix

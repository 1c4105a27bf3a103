#include "display/display.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "display/display_rig.h"
#include "display/vga_ports.h"

namespace verix {
namespace {

// Loads 256 distinct colours, so that the screenshot tells every index apart.
// Returns what the screenshot shows for each index (6-bit value x 255 / 63).
std::array<std::array<uint8_t, 3>, 256> loadDistinctPalette(Display& display) {
  std::array<std::array<uint8_t, 3>, 256> shown{};
  for (int i = 0; i < 256; ++i) {
    const int red = i & 0x3F, green = i >> 6, blue = (i * 7) & 0x3F;
    display.setDacColor(static_cast<int16_t>(i), static_cast<int16_t>(red), static_cast<int16_t>(green),
                        static_cast<int16_t>(blue));
    shown[i] = {static_cast<uint8_t>(red * 255 / 63), static_cast<uint8_t>(green * 255 / 63),
                static_cast<uint8_t>(blue * 255 / 63)};
  }
  return shown;
}

// A picture that does not repeat at any bank size, so a pixel in the wrong
// bank shows.
uint8_t testIndex(int x, int y) { return static_cast<uint8_t>(x * 7 + y * 13 + (x >> 3) * (y >> 2)); }

struct CardUnderTest {
  std::string label;
  pc::CardConfig card;
  int16_t width = 1280;  // the picture asked for: the card's largest mode
  int16_t height = 1024;
  // The Everex bank register has two bits: banks 4 to 7 reach 0 to 3.
  uint32_t banksReached = 0;  // 0: every bank
};

std::vector<CardUnderTest> everyCard() {
  std::vector<CardUnderTest> cards;
  for (const std::string& name : pc::cardNames()) {
    CardUnderTest target{name, {.name = name, .memoryKb = pc::defaultMemoryKb(name)}};
    if (name == "everex" || name == "everex-e6730") target.banksReached = 4;
    cards.push_back(target);
  }
  cards.push_back({"vga mode 13h", {.name = "vga", .memoryKb = 256}, 320, 200});
  // 4 KB steps: 320 banks, past what 8 bits hold.
  cards.push_back({"vesa 4 KB granularity", {.name = "vesa", .vesaGranularityKb = 4}});
  // A step that does not divide 64 KB.
  cards.push_back({"vesa 3 KB granularity", {.name = "vesa", .vesaGranularityKb = 3}});
  return cards;
}

// Draws a picture over the whole screen of the largest mode, row by row, and
// expects the screenshot to show it exactly. On the way, each pixel may
// switch the bank only when it lies in another bank than the pixel before,
// and then the window must start where its bank does.
TEST(FrameBuffer, WholeScreenOnEveryCard) {
  for (const CardUnderTest& target : everyCard()) {
    SCOPED_TRACE(target.label);
    DisplayRig rig(target.card);
    Display& display = rig.display;
    display.selectDisplayMode(target.width, target.height);
    const auto shown = loadDistinctPalette(display);

    const DisplayGeometry& g = display.geometry();
    const int width = g.screenWidth, height = g.screenHeight;
    const bool banked = g.adapterType != adapterCode(AdapterType::StandardVga) &&
                        g.adapterType != adapterCode(AdapterType::SimulatedSvga);
    const bool vesa = g.adapterType == adapterCode(AdapterType::Vesa);
    const uint32_t bankSize = display.bankSize();
    const auto& switches = rig.machine->card().bankSwitches();
    const size_t switchesBefore = switches.size();

    // Display memory as the card should hold it afterwards (mode set clears
    // it to index 0).
    std::vector<uint8_t> memory(static_cast<size_t>(width) * height, 0);
    uint32_t previousBank = 255;
    std::string firstBankFault;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const uint32_t linear = static_cast<uint32_t>(y * width + x);
        const uint32_t bank = linear / bankSize;
        const uint32_t windowBase = (target.banksReached ? bank % target.banksReached : bank) * bankSize;
        const size_t logged = switches.size();
        const uint32_t baseBefore = logged ? switches.back().base : 0;

        display.writeScreenPixel(static_cast<int16_t>(x), static_cast<int16_t>(y), testIndex(x, y));
        memory[banked ? windowBase + linear % bankSize : linear] = testIndex(x, y);

        if (!banked || !firstBankFault.empty()) continue;
        const size_t added = switches.size() - logged;
        const uint32_t baseAfter = switches.empty() ? 0 : switches.back().base;
        const auto fault = [&](const std::string& what) {
          firstBankFault = "pixel (" + std::to_string(x) + ", " + std::to_string(y) + "): " + what;
        };
        if (bank == previousBank && added != 0) {
          fault("switched within one bank");
        } else if (bank != previousBank) {
          if (baseAfter != windowBase) fault("window at " + std::to_string(baseAfter));
          if (added == 0 && baseBefore != windowBase) fault("no switch");
          if (vesa && added > 1) fault(std::to_string(added) + " BIOS switches");
        }
        previousBank = bank;
      }
    }
    EXPECT_EQ(firstBankFault, "");
    EXPECT_TRUE(rig.machine->interruptsEnabled());
    if (banked) {
      EXPECT_GT(switches.size(), switchesBefore);
      for (size_t i = switchesBefore; i < switches.size(); ++i) {
        // The BIOS switch runs with interrupts on; a register-level one
        // with them masked.
        if (switches[i].interruptsEnabled == vesa) continue;
        ADD_FAILURE() << "switch " << i << " with interrupts " << (vesa ? "masked" : "enabled");
        break;
      }
    } else {
      EXPECT_EQ(switches.size(), switchesBefore);
    }

    const pc::Screenshot screen = rig.machine->screenshot();
    ASSERT_EQ(screen.width, width);
    ASSERT_EQ(screen.height, height);
    int wrong = 0;
    std::string firstWrong;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const size_t at = static_cast<size_t>(y) * width + x;
        const auto& want = shown[memory[at]];
        if (screen.rgb[at * 3] == want[0] && screen.rgb[at * 3 + 1] == want[1] && screen.rgb[at * 3 + 2] == want[2])
          continue;
        if (wrong++ == 0) firstWrong = "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
      }
    }
    EXPECT_EQ(wrong, 0) << "first wrong pixel " << firstWrong;
  }
}

struct Probe {
  int16_t x;
  int16_t y;
  uint32_t bank;
  uint32_t windowBase;
};

void drawAndCheck(DisplayRig& rig, const std::vector<Probe>& probes) {
  rig.display.setDacColor(15, 63, 63, 63);
  for (const Probe& p : probes) {
    SCOPED_TRACE("pixel (" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")");
    rig.display.writeScreenPixel(p.x, p.y, 15);
    EXPECT_EQ(rig.display.currentBank(), p.bank);
    const auto& switches = rig.machine->card().bankSwitches();
    EXPECT_EQ(switches.empty() ? 0 : switches.back().base, p.windowBase);
    const pc::Screenshot screen = rig.machine->screenshot();
    const size_t at = (static_cast<size_t>(p.y) * screen.width + p.x) * 3;
    EXPECT_EQ(screen.rgb[at], 255);
  }
}

// 640 pixels a row, 64 KB banks: linear 65280 is the last row that starts
// in bank 0, linear 65536 the first pixel of bank 1.
TEST(FrameBuffer, BankBoundaryAt64K) {
  DisplayRig rig({.name = "paradise", .memoryKb = 512});
  rig.display.selectDisplayMode(640, 480);
  EXPECT_EQ(rig.display.currentBank(), 255u);
  drawAndCheck(rig, {{0, 102, 0, 0}, {255, 102, 0, 0}, {256, 102, 1, 65536}});
}

// 4 KB steps: pixel (0, 7) is linear 4480, bank 1 at offset 384; the BIOS
// is asked for window position 1. Bank 2 begins at linear 8192, (512, 12).
TEST(FrameBuffer, VesaBankInGranularitySteps) {
  DisplayRig rig({.name = "vesa", .vesaGranularityKb = 4});
  rig.display.selectDisplayMode(640, 480);
  drawAndCheck(rig, {{0, 7, 1, 4096}, {511, 12, 1, 4096}, {512, 12, 2, 8192}});
}

// Unchained: pixel (5, 1) is plane 1 (Map Mask 02h) at offset 1 x 90 + 5 / 4.
TEST(FrameBuffer, UnchainedPixelPlaneAndOffset) {
  DisplayRig rig({.name = "vga", .memoryKb = 256});
  rig.display.selectDisplayMode(640, 480);
  rig.display.setDacColor(15, 63, 63, 63);
  rig.display.writeScreenPixel(5, 1, 15);

  rig.machine->out(ports::kSequencerIndex, ports::kSeqMapMask);
  EXPECT_EQ(rig.machine->in(ports::kSequencerData), 0x02);
  const pc::Screenshot screen = rig.machine->screenshot();
  ASSERT_EQ(screen.width, 360);
  int lit = 0;
  for (size_t i = 0; i < screen.rgb.size(); i += 3) {
    if (screen.rgb[i] == 0) continue;
    ++lit;
    EXPECT_EQ(i / 3, 1u * 360 + 5);
  }
  EXPECT_EQ(lit, 1);
}

// Each component reaches its own DAC field, 6 bits of it: 64, 65 and 127
// show as 0, 1 and 3Fh.
TEST(FrameBuffer, DacComponentsKeepSixBits) {
  DisplayRig rig({.name = "vga", .memoryKb = 256});
  rig.display.selectDisplayMode(320, 200);
  rig.display.setDacColor(7, 64, 65, 127);
  rig.display.writeScreenPixel(10, 20, 7);
  const pc::Screenshot screen = rig.machine->screenshot();
  const size_t at = (20 * 320 + 10) * 3;
  EXPECT_EQ(screen.rgb[at], 0);        // 64 -> 0
  EXPECT_EQ(screen.rgb[at + 1], 4);    // 65 -> 1, shown as 1 x 255 / 63
  EXPECT_EQ(screen.rgb[at + 2], 255);  // 127 -> 3Fh
}

}  // namespace
}  // namespace verix

#include "display/display.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "display/display_rig.h"
#include "tests/card_coverage.h"

namespace verix {
namespace {

pc::CardConfig card(const char* name, int memoryKb) { return {.name = name, .memoryKb = memoryKb}; }

pc::CardConfig vesa(std::vector<uint16_t> modes, int granularityKb = 64) {
  return {.name = "vesa", .memoryKb = 2048, .vesaModes = std::move(modes), .vesaGranularityKb = granularityKb};
}

const std::vector<uint16_t> kAllVesaModes = {0x100, 0x101, 0x103, 0x105, 0x107};

// A list longer than 32 entries with the wanted mode at its end.
std::vector<uint16_t> longVesaList() {
  std::vector<uint16_t> modes;
  for (uint16_t mode = 0x110; mode < 0x110 + 40; ++mode) modes.push_back(mode);
  modes.push_back(0x100);
  modes.push_back(0x101);
  return modes;
}

struct Case {
  std::string label;
  pc::CardConfig card;
  int16_t width;
  int16_t height;
  AdapterType scheme;  // adapterType after the selection
  int16_t screenWidth;
  int16_t screenHeight;
  uint32_t bankSize = 64 * 1024;
};

// Each row enters its mode on a fresh card: the geometry must say what the
// card shows.
TEST(ModeSelection, PicksTheModeForAdapterAndPicture) {
  const std::vector<Case> cases = {
      {"tseng4000 321x200", card("tseng4000", 512), 321, 200, AdapterType::Tseng4000, 640, 350},
      {"tseng3000 640x400", card("tseng3000", 512), 640, 400, AdapterType::Tseng3000, 640, 480},
      {"tseng4000 640x400", card("tseng4000", 512), 640, 400, AdapterType::Tseng4000, 640, 400},
      {"tseng4000 640x401", card("tseng4000", 512), 640, 401, AdapterType::Tseng4000, 640, 480},
      {"tseng4000 800x600", card("tseng4000", 1024), 800, 600, AdapterType::Tseng4000, 800, 600},
      {"tseng4000 801x600", card("tseng4000", 1024), 801, 600, AdapterType::Tseng4000, 1024, 768},
      {"tseng3000 1280x1024", card("tseng3000", 1024), 1280, 1024, AdapterType::Tseng3000, 800, 600},
      {"ct 640x400", card("ct", 512), 640, 400, AdapterType::ChipsTech, 640, 400},
      {"ct 640x401", card("ct", 512), 640, 401, AdapterType::ChipsTech, 640, 480},
      {"att600", card("att600", 512), 640, 480, AdapterType::AttVdc600, 640, 400},
      {"oak", card("oak", 512), 640, 480, AdapterType::Oak, 640, 480},
      {"video7", card("video7", 512), 640, 480, AdapterType::Video7, 640, 480},
      {"paradise", card("paradise", 512), 640, 480, AdapterType::Paradise, 640, 480},
      {"aheada", card("aheada", 512), 640, 480, AdapterType::AheadA, 640, 480},
      {"aheadb", card("aheadb", 512), 640, 480, AdapterType::AheadB, 640, 480},
      {"ati", card("ati", 512), 640, 480, AdapterType::Ati, 640, 480},
      {"everex", card("everex", 512), 640, 480, AdapterType::Everex, 640, 480},
      {"everex-e6730", card("everex-e6730", 512), 640, 480, AdapterType::Everex, 640, 480},
      {"everex-t6780", card("everex-t6780", 512), 640, 480, AdapterType::Trident, 640, 480},
      {"everex-t2360", card("everex-t2360", 512), 640, 480, AdapterType::Trident, 640, 480},
      {"trident", card("trident", 512), 640, 480, AdapterType::Trident, 640, 480},
      {"vesa 640x400", vesa(kAllVesaModes), 640, 400, AdapterType::Vesa, 640, 400},
      {"vesa 641x400", vesa(kAllVesaModes), 641, 400, AdapterType::Vesa, 800, 600},
      {"vesa 700x300", vesa(kAllVesaModes), 700, 300, AdapterType::Vesa, 800, 600},
      {"vesa 700x300 without 103h", vesa({0x100, 0x101, 0x105}), 700, 300, AdapterType::Vesa, 640, 400},
      {"vesa 1024x768 without 103h", vesa({0x100, 0x101, 0x105, 0x107}), 1024, 768, AdapterType::Vesa, 640, 480},
      {"vesa 1024x768", vesa(kAllVesaModes), 1024, 768, AdapterType::Vesa, 1024, 768},
      {"vesa 1025x768", vesa(kAllVesaModes), 1025, 768, AdapterType::Vesa, 1280, 1024},
      {"vesa 640x480, 101h past entry 32", vesa(longVesaList()), 640, 480, AdapterType::Vesa, 640, 480},
      // Without 512 KB every card, a plain VGA too, gets the unchained mode.
      {"paradise 256 KB", card("paradise", 256), 640, 480, AdapterType::SimulatedSvga, 360, 480},
      {"ati 256 KB", card("ati", 256), 1024, 768, AdapterType::SimulatedSvga, 360, 480},
      {"vga", card("vga", 256), 321, 200, AdapterType::SimulatedSvga, 360, 480},
      {"vega", card("vega", 256), 640, 480, AdapterType::SimulatedSvga, 360, 480},
      {"vga 320x200", card("vga", 256), 320, 200, AdapterType::StandardVga, 320, 200},
  };
  std::vector<std::string> cards;
  for (const Case& c : cases) cards.push_back(c.card.name);
  verix::testing::expectEveryCardIn(cards, {});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    DisplayRig rig(c.card);
    EXPECT_FALSE(rig.display.inGraphicsMode());
    rig.display.selectDisplayMode(c.width, c.height);

    const DisplayGeometry& g = rig.display.geometry();
    EXPECT_EQ(g.adapterType, adapterCode(c.scheme));
    EXPECT_EQ(g.screenWidth, c.screenWidth);
    EXPECT_EQ(g.screenHeight, c.screenHeight);
    EXPECT_EQ(rig.display.bankSize(), c.bankSize);
    EXPECT_TRUE(rig.display.inGraphicsMode());
    const pc::Screenshot screen = rig.machine->screenshot();
    EXPECT_EQ(screen.width, c.screenWidth);
    EXPECT_EQ(screen.height, c.screenHeight);

    rig.display.restoreTextMode();
    EXPECT_FALSE(rig.display.inGraphicsMode());
    EXPECT_EQ(rig.machine->screenshot().width, 0);
  }
}

// The bank size is the window granularity of the chosen mode, in whole KB,
// 0 taken as 1.
TEST(ModeSelection, BankSizeFollowsVesaGranularity) {
  struct Row {
    int granularityKb;
    uint32_t bankSize;
  };
  constexpr Row rows[] = {{64, 65536}, {4, 4096}, {0, 1024}, {1, 1024}, {3, 3072}, {48, 49152}};
  for (const Row& row : rows) {
    SCOPED_TRACE("granularity " + std::to_string(row.granularityKb) + " KB");
    DisplayRig rig(vesa(kAllVesaModes, row.granularityKb));
    rig.display.selectDisplayMode(640, 480);
    EXPECT_EQ(rig.display.bankSize(), row.bankSize);
  }
}

}  // namespace
}  // namespace verix

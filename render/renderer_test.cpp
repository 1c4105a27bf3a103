#include "render/renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "display/display.h"
#include "gif/compression_beside.h"
#include "pc/machine.h"
#include "render/nearest_entry_reference.h"
#include "support/services.h"
#include "support/shared_tables.h"

namespace verix {
namespace {

struct Rgb {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  bool operator==(const Rgb&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Rgb& c) {
  return out << "(" << int{c.red} << ", " << int{c.green} << ", " << int{c.blue} << ")";
}

// A machine whose display has entered the mode chosen for a picture of
// `width` x `height`, and the tables a renderer reads.
struct RenderRig {
  RenderRig(int16_t width, int16_t height, const pc::CardConfig& card = {})
      : machine(pc::Machine::forTest(card)), services(*machine), display(*machine, services) {
    display.selectDisplayMode(width, height);
  }

  void setEntry(int k, int16_t red6, int16_t green6, int16_t blue6) {
    tables.Palette.red[k] = red6;
    tables.Palette.green[k] = green6;
    tables.Palette.blue[k] = blue6;
    tables.GifColorMap.red[k] = static_cast<int16_t>(red6 * 255 / 63);
    tables.GifColorMap.green[k] = static_cast<int16_t>(green6 * 255 / 63);
    tables.GifColorMap.blue[k] = static_cast<int16_t>(blue6 * 255 / 63);
  }

  // How the screen shows palette entry k once its DAC register is loaded.
  Rgb shown(int k) const {
    return {static_cast<uint8_t>(tables.GifColorMap.red[k]), static_cast<uint8_t>(tables.GifColorMap.green[k]),
            static_cast<uint8_t>(tables.GifColorMap.blue[k])};
  }

  std::unique_ptr<pc::Machine> machine;
  Services services;
  Display display;
  SharedTables tables;
};

Rgb screenAt(const pc::Screenshot& shot, int x, int y) {
  const size_t at = (static_cast<size_t>(y) * shot.width + x) * 3;
  return {shot.rgb[at], shot.rgb[at + 1], shot.rgb[at + 2]};
}

using PictureFn = std::function<Rgb(int x, int y)>;

// Renders one row in serpentine order, as the run does.
void renderRow(Renderer& renderer, int16_t width, int16_t y, const PictureFn& picture) {
  for (int i = 0; i < width; ++i) {
    const auto x = static_cast<int16_t>(y % 2 == 0 ? i : width - 1 - i);
    const Rgb c = picture(x, y);
    renderer.renderPixel(x, y, c.red, c.green, c.blue);
  }
}

std::vector<uint8_t> indexRow(const Renderer& renderer, int count) {
  return std::vector<uint8_t>(renderer.IndexRow(), renderer.IndexRow() + count);
}

constexpr int kRed = 0;
constexpr int kChannels = 3;

TEST(RendererArithmeticTest, ErrorIsSharedInEighthsRoundedDown) {
  struct Case {
    int16_t err;
    int16_t eighth;
    int16_t carry;
  };
  // Worked by hand: err = 8 x eighth + remainder, eighth rounded toward
  // minus infinity; carry = err - 5 x eighth.
  const Case cases[] = {{-26, -4, -6}, {7, 0, 7}, {-3, -1, 2}, {100, 12, 40}, {-1, -1, 4}, {0, 0, 0}, {-255, -32, -95}};
  for (const Case& c : cases) {
    SCOPED_TRACE("err " + std::to_string(c.err));
    const ErrorShare share = shareError(c.err);
    EXPECT_EQ(share.eighth, c.eighth);
    EXPECT_EQ(share.carry, c.carry);
  }
  EXPECT_EQ(greyOf(255, 255, 255), 229);
  EXPECT_EQ(greyOf(100, 60, 30), 60);
}

TEST(RendererArithmeticTest, TheRemainderOf4IsTheDivisionsForEveryTerm) {
  for (int term = INT16_MIN; term <= INT16_MAX; ++term) {
    ASSERT_EQ(remainderOf4(static_cast<int16_t>(term)), term % 4) << term;
  }
}

TEST(RendererArithmeticTest, NextRowTermsEnterWholeOnlyFromMode3Up) {
  struct Case {
    int16_t mode;
    int16_t term;
    int16_t entering;
  };
  const Case cases[] = {
      {0, -7, -3}, {1, -7, -3}, {2, -7, -3}, {-1, -7, -3}, {-300, -7, -3}, {2, 7, 3},     {2, -4, 0},
      {2, -3, -3}, {3, -7, -7}, {5, -7, -7}, {7, -7, -7},  {8, -7, -7},    {300, -7, -7}, {3, 7, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode) + ", term " + std::to_string(c.term));
    EXPECT_EQ(carriedIntoRow(c.term, c.mode), c.entering);
  }
}

TEST(RendererTest, FirstCallSeedsTheColumnsFromTheRandomSequence) {
  // Mode 0 adds nothing to the seeds, so row 0's targets are the pixel plus
  // the seed. A component of 4 reaches 6-bit level 1 unless the seed is -1;
  // one of 3 only with a seed of 1. Entry k has 6-bit components (bit 0,
  // bit 1, bit 2) of k, so each index shows one bit per channel.
  auto firstRow = [](uint8_t component) {
    RenderRig rig(320, 200);
    rig.tables.DitherMode = 0;
    rig.tables.paletteSize = 8;
    for (int k = 0; k < 8; ++k) rig.setEntry(k, k & 1, (k >> 1) & 1, (k >> 2) & 1);
    Renderer renderer(rig.tables, rig.display, 3, 1, false);
    renderer.renderPixel(0, 0, 0, 0, 0);
    renderRow(renderer, 3, 0, [component](int, int) { return Rgb{component, component, component}; });
    return indexRow(renderer, 3);
  };
  const std::vector<uint8_t> notMinusOne = firstRow(4);
  const std::vector<uint8_t> plusOne = firstRow(3);
  // From the seed 1, as worked from the first nextRandom values.
  const int expected[3][kChannels] = {{0, -1, -1}, {0, 1, -1}, {1, -1, 0}};
  for (int x = 0; x < 3; ++x) {
    for (int c = 0; c < kChannels; ++c) {
      SCOPED_TRACE("column " + std::to_string(x) + ", channel " + std::to_string(c));
      const int seed = (plusOne[x] >> c & 1) ? 1 : (notMinusOne[x] >> c & 1) ? 0 : -1;
      EXPECT_EQ(seed, expected[x][c]);
    }
  }
}

TEST(RendererTest, WhitePixelInBlackAndWhiteMode) {
  RenderRig rig(320, 200);
  rig.tables.DitherMode = 7;
  rig.tables.paletteSize = 2;
  rig.setEntry(0, 0, 0, 0);
  rig.setEntry(1, 63, 63, 63);
  Renderer renderer(rig.tables, rig.display, 3, 2, false);
  renderer.renderPixel(0, 0, 0, 0, 0);
  // A black row leaves errors below 8 and so nothing for row 1, which
  // starts with zero terms.
  renderRow(renderer, 3, 0, [](int, int) { return Rgb{0, 0, 0}; });
  renderer.renderPixel(2, 1, 0, 0, 0);
  renderer.renderPixel(1, 1, 255, 255, 255);

  // Grey 229, 6-bit 57: white (distance 18) beats black (171); err = 229 -
  // 255 = -26, an eighth of -4.
  EXPECT_EQ(renderer.IndexRow()[1], 1);
  EXPECT_EQ(renderer.IndexRow()[2], 0);
  for (int c = 0; c < kChannels; ++c) {
    SCOPED_TRACE("channel " + std::to_string(c));
    const std::vector<int16_t> nextRow = {renderer.errorTerm(c, 0), renderer.errorTerm(c, 1), renderer.errorTerm(c, 2)};
    EXPECT_EQ(nextRow, (std::vector<int16_t>{-4, -12, -4}));
    EXPECT_EQ(renderer.carry(c), -6);
  }
  EXPECT_EQ(screenAt(rig.machine->screenshot(), 1, 1), (Rgb{255, 255, 255}));
}

TEST(RendererTest, LastColumnLosesTheEighthBeyondTheRowEnd) {
  // Column W - 1 has no right-hand neighbour in the next row: that 1/8 is
  // lost. Entry W just past the next-row terms is the current row's term
  // of column 0, which an odd row reads at its last pixel.
  struct Case {
    const char* name;
    int16_t y;
    std::array<int16_t, kChannels> column0Term;  // entry W, red, green, blue
  };
  // Worked by hand: row 0 holds the seeds of columns 0 to W - 1, column 0's
  // being (0, -1, -1); a black row 0 leaves errors below 8, so row 1 starts
  // from zero terms. Either way the white pixel at column 2 has err -25 or
  // -26, an eighth of -4.
  const Case cases[] = {
      {"even row, at its last pixel", 0, {0, -1, -1}},
      {"odd row, at its first pixel", 1, {0, 0, 0}},
  };
  constexpr int16_t kWidth = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RenderRig rig(320, 200);
    rig.tables.DitherMode = 7;
    rig.tables.paletteSize = 2;
    rig.setEntry(0, 0, 0, 0);
    rig.setEntry(1, 63, 63, 63);
    Renderer renderer(rig.tables, rig.display, kWidth, 2, false);
    renderer.renderPixel(0, 0, 0, 0, 0);
    for (int16_t x = 0; x < kWidth - 1; ++x) renderer.renderPixel(x, 0, 0, 0, 0);
    if (c.y == 1) renderer.renderPixel(kWidth - 1, 0, 0, 0, 0);
    renderer.renderPixel(kWidth - 1, c.y, 255, 255, 255);
    ASSERT_EQ(renderer.IndexRow()[kWidth - 1], 1);
    for (int channel = 0; channel < kChannels; ++channel) {
      SCOPED_TRACE("channel " + std::to_string(channel));
      EXPECT_EQ(renderer.errorTerm(channel, kWidth - 2), -4);
      EXPECT_EQ(renderer.errorTerm(channel, kWidth - 1), -12);
      EXPECT_EQ(renderer.errorTerm(channel, kWidth), c.column0Term[channel]);
    }
  }
}

TEST(RendererTest, EveryDitherModeFormsAndCarriesItsError) {
  struct Case {
    int16_t mode;
    int16_t carry;       // red, after the pixel
    int16_t below;       // red term for the next row's column 0 (3/8)
    int16_t belowRight;  // red term for the next row's column 1 (1/8)
    int16_t entering;    // the term below as it enters row 1
  };
  // Pixel (100, 60, 30) on entry 1, (20, 20, 20), shown as 80. Row 0's red
  // seed of column 0 is 0 and the first call leaves no error, so red's
  // target is the pixel itself.
  const Case cases[] = {
      {0, 0, 0, 0, 0},      // no error spread
      {1, 11, 6, 2, 2},     // 6-bit 25 shown as 101: err 21
      {2, 10, 6, 2, 2},     // err 100 - 80 = 20, remainder of 4 into the row
      {-1, 10, 6, 2, 2},    // as mode 2
      {3, 10, 6, 2, 6},     // whole
      {8, 10, 6, 2, 6},     // adaptive palette, whole terms
      {7, -5, -9, -3, -9},  // grey 60: err -20
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode));
    RenderRig rig(320, 200);
    rig.tables.DitherMode = c.mode;
    rig.tables.paletteSize = 3;
    rig.setEntry(0, 0, 0, 0);
    rig.setEntry(1, 20, 20, 20);
    rig.setEntry(2, 63, 63, 63);
    Renderer renderer(rig.tables, rig.display, 3, 2, false);
    renderer.renderPixel(0, 0, 0, 0, 0);
    renderer.renderPixel(0, 0, 100, 60, 30);
    EXPECT_EQ(renderer.IndexRow()[0], 1);
    EXPECT_EQ(renderer.carry(kRed), c.carry);
    EXPECT_EQ(renderer.errorTerm(kRed, 0), c.below);
    EXPECT_EQ(renderer.errorTerm(kRed, 1), c.belowRight);
    EXPECT_EQ(renderer.errorTerm(kRed, 2), 0);
    // Row 1 begins at its right end; the row change moves the terms.
    renderer.renderPixel(2, 1, 0, 0, 0);
    EXPECT_EQ(renderer.errorTerm(kRed, 3 + 0), c.entering);
  }
}

TEST(RendererTest, LoneEntriesPassNothingOnInMode1Only) {
  struct Case {
    const char* name;
    int16_t mode;
    bool flagged;
    int16_t carry;
    int16_t below;
    int16_t belowRight;
  };
  // Pixel 128 on entry 1, (40, 40, 40), shown as 161. Mode 1: 6-bit 32
  // shown as 129, err -32; mode 2: err 128 - 161 = -33.
  const Case cases[] = {
      {"mode 1, flagged", 1, true, 0, 0, 0},
      {"mode 1, not flagged", 1, false, -12, -12, -4},
      {"mode 2 ignores the flag", 2, true, -8, -15, -5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RenderRig rig(320, 200);
    rig.tables.DitherMode = c.mode;
    rig.tables.paletteSize = 2;
    rig.setEntry(0, 0, 0, 0);
    rig.setEntry(1, 40, 40, 40);
    rig.tables.OrphanFlags[1] = c.flagged ? 1 : 0;
    Renderer renderer(rig.tables, rig.display, 2, 1, false);
    renderer.renderPixel(0, 0, 0, 0, 0);
    renderer.renderPixel(0, 0, 128, 128, 128);
    ASSERT_EQ(renderer.IndexRow()[0], 1);
    EXPECT_EQ(renderer.carry(kRed), c.carry);
    EXPECT_EQ(renderer.errorTerm(kRed, 0), c.below);
    EXPECT_EQ(renderer.errorTerm(kRed, 1), c.belowRight);
    if (c.flagged && c.mode == 1) {
      for (int channel = 0; channel < kChannels; ++channel) {
        EXPECT_EQ(renderer.carry(channel), 0);
        EXPECT_EQ(renderer.errorTerm(channel, 0), 0);
        EXPECT_EQ(renderer.errorTerm(channel, 1), 0);
      }
    }
  }
}

TEST(RendererTest, TargetsAreClampedToTheByteRange) {
  struct Case {
    const char* name;
    int16_t only;  // 6-bit grey of the one palette entry
    uint8_t pixel;
    int16_t carry;
  };
  // Past the first pixel the target would be far outside 0..255; clamped,
  // the error is the same every time and so is the carry.
  const Case cases[] = {
      {"white over black: 255 + 100 counts as 255", 0, 255, 100},  // err 255
      {"black over white: 0 - 95 counts as 0", 63, 0, -95},        // err -255
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RenderRig rig(320, 200);
    rig.tables.DitherMode = 3;
    rig.tables.paletteSize = 1;
    rig.setEntry(0, c.only, c.only, c.only);
    Renderer renderer(rig.tables, rig.display, 4, 1, false);
    renderer.renderPixel(0, 0, 0, 0, 0);
    for (int16_t x = 0; x < 4; ++x) {
      renderer.renderPixel(x, 0, c.pixel, c.pixel, c.pixel);
      if (x == 0) continue;  // the first still sees the small errors of the start
      for (int channel = 0; channel < kChannels; ++channel) EXPECT_EQ(renderer.carry(channel), c.carry) << x;
    }
  }
}

TEST(RendererTest, FirstCallLoadsTheDacOfTheEntryNearestBlack) {
  RenderRig rig(320, 200);
  rig.tables.DitherMode = 2;
  rig.tables.paletteSize = 3;
  rig.setEntry(0, 50, 50, 50);
  rig.setEntry(1, 0, 0, 10);
  rig.setEntry(2, 1, 2, 3);  // distance 6 from black
  Renderer renderer(rig.tables, rig.display, 4, 4, false);
  renderer.renderPixel(0, 0, 0, 0, 0);
  EXPECT_EQ(renderer.IndexRow()[0], 2);
  EXPECT_EQ(screenAt(rig.machine->screenshot(), 0, 0), (Rgb{4, 8, 12}));
}

using testing::nearestByFullSearch;

TEST(RendererTest, RememberedMatchesAgreeWithTheFullSearch) {
  // Mode 0 passes nothing on, so from row 1 every pixel is matched by its
  // own 6-bit value; colours come from a small pool so targets repeat.
  constexpr int16_t kWidth = 300;
  constexpr int16_t kHeight = 30;
  std::mt19937 random(99);
  const int sizes[] = {1, 2, 3, 16, 100, 255, 256, 256};
  for (int size : sizes) {
    SCOPED_TRACE("palette of " + std::to_string(size));
    RenderRig rig(kWidth, kHeight);
    rig.tables.DitherMode = 0;
    rig.tables.paletteSize = static_cast<int16_t>(size);
    std::uniform_int_distribution<int> component(0, 63);
    for (int k = 0; k < size; ++k) {
      if (k > 0 && random() % 5 == 0) {  // some twins, for ties
        const int twin = static_cast<int>(random() % k);
        rig.setEntry(k, rig.tables.Palette.red[twin], rig.tables.Palette.green[twin], rig.tables.Palette.blue[twin]);
      } else {
        rig.setEntry(k, component(random), component(random), component(random));
      }
    }
    std::vector<Rgb> pool(2000);
    for (Rgb& c : pool)
      c = {static_cast<uint8_t>(random()), static_cast<uint8_t>(random()), static_cast<uint8_t>(random())};
    std::vector<Rgb> picture(kWidth * kHeight);
    for (Rgb& c : picture) c = pool[random() % pool.size()];
    const PictureFn pixel = [&](int x, int y) { return picture[y * kWidth + x]; };

    Renderer renderer(rig.tables, rig.display, kWidth, kHeight, false);
    renderer.renderPixel(0, 0, 0, 0, 0);
    for (int16_t y = 0; y < kHeight; ++y) {
      renderRow(renderer, kWidth, y, pixel);
      if (y == 0) continue;  // row 0 carries the seeds
      for (int x = 0; x < kWidth; ++x) {
        const Rgb c = pixel(x, y);
        ASSERT_EQ(renderer.IndexRow()[x],
                  nearestByFullSearch(rig.tables.Palette, size, c.red >> 2, c.green >> 2, c.blue >> 2))
            << "pixel " << x << ", " << y;
      }
    }
  }
}

// 256 different entries; pixels at the middle of their 6-bit step, so the
// seeds of row 0 do not move them.
void distinctPalette(RenderRig& rig) {
  rig.tables.paletteSize = 256;
  for (int k = 0; k < 256; ++k) rig.setEntry(k, k & 63, static_cast<int16_t>((k >> 6) * 21), 0);
}
Rgb pixelOfEntry(const RenderRig& rig, int k) {
  return {static_cast<uint8_t>(rig.tables.Palette.red[k] * 4 + 2),
          static_cast<uint8_t>(rig.tables.Palette.green[k] * 4 + 2), 2};
}

TEST(RendererTest, PictureTwiceAsWideAsTheScreen) {
  constexpr int16_t kWidth = 640;
  constexpr int16_t kHeight = 4;
  auto entryAt = [](int x, int y) { return (x + 3 * y) % 256; };
  for (bool fullSize : {false, true}) {
    SCOPED_TRACE(fullSize ? "full-size index row" : "screen columns");
    RenderRig rig(320, 200);
    ASSERT_EQ(rig.display.geometry().screenWidth, 320);
    rig.tables.DitherMode = 0;
    distinctPalette(rig);
    Renderer renderer(rig.tables, rig.display, kWidth, kHeight, fullSize);
    renderer.renderPixel(0, 0, 0, 0, 0);
    for (int16_t y = 0; y < kHeight; ++y) {
      renderRow(renderer, kWidth, y, [&](int x, int row) { return pixelOfEntry(rig, entryAt(x, row)); });
      // Even rows draw columns 0, 2, ... 638, odd rows 639, 637, ... 1: the
      // first of each pair in the order of the row.
      auto drawnColumn = [y](int screenX) { return y % 2 == 0 ? 2 * screenX : 2 * screenX + 1; };
      if (fullSize) {
        for (int x = 0; x < kWidth; ++x) ASSERT_EQ(renderer.IndexRow()[x], entryAt(x, y)) << x << ", " << y;
      } else {
        for (int k = 0; k < 320; ++k) ASSERT_EQ(renderer.IndexRow()[k], entryAt(drawnColumn(k), y)) << k << ", " << y;
      }
      const pc::Screenshot shot = rig.machine->screenshot();
      for (int k = 0; k < 320; ++k)
        ASSERT_EQ(screenAt(shot, k, y), rig.shown(entryAt(drawnColumn(k), y))) << k << ", " << y;
    }
  }
}

TEST(RendererTest, PictureTwiceAsTallAsTheScreen) {
  constexpr int16_t kWidth = 4;
  constexpr int16_t kHeight = 400;
  auto entryAt = [](int x, int y) { return (5 + x + y) % 256; };
  for (bool fullSize : {false, true}) {
    SCOPED_TRACE(fullSize ? "full-size index row" : "screen rows");
    RenderRig rig(320, 200);
    ASSERT_EQ(rig.display.geometry().screenHeight, 200);
    rig.tables.DitherMode = 0;
    distinctPalette(rig);
    Renderer renderer(rig.tables, rig.display, kWidth, kHeight, fullSize);
    renderer.renderPixel(0, 0, 0, 0, 0);
    std::vector<uint8_t> lastDrawn = indexRow(renderer, kWidth);
    for (int16_t y = 0; y < kHeight; ++y) {
      renderRow(renderer, kWidth, y, [&](int x, int row) { return pixelOfEntry(rig, entryAt(x, row)); });
      // Rows 2k and 2k + 1 fall on screen row k; row 2k is drawn, except
      // that the first call has already drawn screen row 0.
      const bool drawn = y % 2 == 0 && y > 0;
      std::vector<uint8_t> full(kWidth);
      for (int x = 0; x < kWidth; ++x) full[x] = static_cast<uint8_t>(entryAt(x, y));
      if (drawn) lastDrawn = full;
      EXPECT_EQ(indexRow(renderer, kWidth), fullSize ? full : lastDrawn) << "row " << y;
    }
    const pc::Screenshot shot = rig.machine->screenshot();
    for (int x = 0; x < kWidth; ++x) {
      ASSERT_EQ(screenAt(shot, x, 0), rig.shown(0)) << "screen row 0 holds only the first call's black";
      for (int k = 1; k < 200; ++k) ASSERT_EQ(screenAt(shot, x, k), rig.shown(entryAt(x, 2 * k))) << x << ", " << k;
    }
  }
}

TEST(RendererTest, DroppedRowSwallowsTheTermsLeftForIt) {
  RenderRig rig(320, 200);
  rig.tables.DitherMode = 3;
  rig.tables.paletteSize = 2;
  rig.setEntry(0, 0, 0, 0);
  rig.setEntry(1, 63, 63, 63);
  constexpr int16_t kWidth = 4;
  Renderer renderer(rig.tables, rig.display, kWidth, 400, false);
  renderer.renderPixel(0, 0, 0, 0, 0);
  const PictureFn grey = [](int, int) { return Rgb{100, 100, 100}; };
  for (int16_t y = 0; y <= 2; ++y) renderRow(renderer, kWidth, y, grey);
  // Row 2 was drawn and left terms for row 3, which is dropped.
  bool leftSome = false;
  for (int16_t i = 0; i < kWidth; ++i) leftSome = leftSome || renderer.errorTerm(kRed, i) != 0;
  ASSERT_TRUE(leftSome);
  renderRow(renderer, kWidth, 3, grey);
  renderer.renderPixel(0, 4, 100, 100, 100);
  for (int c = 0; c < kChannels; ++c)
    for (int16_t i = 0; i < kWidth; ++i) EXPECT_EQ(renderer.errorTerm(c, kWidth + i), 0) << c << ", " << i;
}

// 64 entries, four levels a channel, for DitherMode `mode`.
void gridPalette(RenderRig& rig, int16_t mode) {
  rig.tables.DitherMode = mode;
  rig.tables.paletteSize = 64;
  for (int k = 0; k < 64; ++k) {
    rig.setEntry(k, static_cast<int16_t>((k & 3) * 21), static_cast<int16_t>((k >> 2 & 3) * 21),
                 static_cast<int16_t>((k >> 4) * 21));
  }
}

// A photograph-like picture: smooth gradients with a little noise.
Rgb photoPixel(int x, int y) {
  const uint32_t noise = (static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u) % 23;
  return {static_cast<uint8_t>((x * 255 / 640 + noise) % 256), static_cast<uint8_t>((y * 255 / 480 + 2 * noise) % 256),
          static_cast<uint8_t>(((x + y) * 128 / 1120 + 64 + noise) % 256)};
}

// A poster: rings of flat colours, some on the grid palette's entries,
// some between them, white and black, over a lower third of photograph,
// so that rows of long runs of one entry and rows of many entries meet.
Rgb posterPixel(int x, int y) {
  static constexpr Rgb kColors[] = {{0, 0, 0},   {255, 255, 255}, {85, 170, 255}, {128, 64, 200},
                                    {255, 0, 0}, {40, 40, 40},    {170, 85, 0},   {100, 220, 30}};
  if (y >= 2 * 140) return photoPixel(x, y);
  const int ring = static_cast<int>(std::hypot(x - 100, y - 90) / 17);
  return kColors[(ring + x / 70) % 8];
}

TEST(RendererTest, FullSizeRowIsThePictureAsALargeScreenShowsIt) {
  struct Case {
    int16_t width;
    int16_t height;
  };
  const Case cases[] = {{640, 400}, {500, 300}};  // ratios 2 and 1.5625 by 1.5
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " on 320x200");
    RenderRig large(c.width, c.height);
    ASSERT_GE(large.display.geometry().screenWidth, c.width);
    ASSERT_GE(large.display.geometry().screenHeight, c.height);
    RenderRig small(320, 200);
    gridPalette(large, 2);
    gridPalette(small, 2);
    Renderer onLarge(large.tables, large.display, c.width, c.height, false);
    Renderer onSmall(small.tables, small.display, c.width, c.height, true);
    onLarge.renderPixel(0, 0, 0, 0, 0);
    onSmall.renderPixel(0, 0, 0, 0, 0);
    for (int16_t y = 0; y < c.height; ++y) {
      renderRow(onLarge, c.width, y, photoPixel);
      renderRow(onSmall, c.width, y, photoPixel);
      ASSERT_EQ(indexRow(onSmall, c.width), indexRow(onLarge, c.width)) << "row " << y;
    }
  }
}

// The row as the file stores it: blue, green, red for each column.
std::vector<uint8_t> fileRow(int16_t width, int16_t y, const PictureFn& picture) {
  std::vector<uint8_t> bytes;
  for (int x = 0; x < width; ++x) {
    const Rgb c = picture(x, y);
    bytes.insert(bytes.end(), {c.blue, c.green, c.red});
  }
  return bytes;
}

// Every error term and the carries.
// The next row's terms as it will take them in DitherMode `mode`: a row
// rendered whole hands them on so already.
std::vector<int16_t> diffusionState(const Renderer& renderer, int16_t width, int16_t mode) {
  std::vector<int16_t> state;
  for (int channel = 0; channel < kChannels; ++channel) {
    for (int16_t i = 0; i < width; ++i) state.push_back(carriedIntoRow(renderer.errorTerm(channel, i), mode));
    for (int16_t i = width; i < 2 * width; ++i) state.push_back(renderer.errorTerm(channel, i));
    state.push_back(renderer.carry(channel));
  }
  return state;
}

TEST(RendererTest, WholeRowsAreThePixelsInSerpentineOrder) {
  struct Case {
    const char* name;
    int16_t width, height;
    pc::CardConfig card;
    int16_t screenWidth, screenHeight;  // the mode entered for a picture of that size
  };
  pc::CardConfig smallBanks;
  smallBanks.vesaGranularityKb = 4;
  const pc::CardConfig vga{.name = "vga", .memoryKb = 256};
  const Case cases[] = {
      {"fits, banks of 64 KB", 220, 210, {}, 640, 400},
      {"fits, banks of 4 KB", 220, 210, smallBanks, 640, 400},
      {"fits, four planes", 220, 210, vga, 360, 480},
      {"wider than the screen", 400, 60, vga, 320, 200},
      {"taller than the screen", 40, 450, vga, 320, 200},
      {"larger both ways", 340, 230, vga, 320, 200},
      {"larger both ways, four planes", 370, 490, vga, 360, 480},
  };
  for (const Case& c : cases) {
    struct Picture {
      const char* name;
      PictureFn pixel;
    };
    for (const Picture& kind : {Picture{"photograph", photoPixel}, Picture{"poster", posterPixel}}) {
      std::vector<std::vector<uint8_t>> picture;
      for (int16_t y = 0; y < c.height; ++y) picture.push_back(fileRow(c.width, y, kind.pixel));
      for (int16_t mode : {0, 1, 2, 3, 7}) {
        for (bool fullSize : {false, true}) {
          // Only a reduced picture has pixels that the screen does not show.
          if (fullSize && c.width <= c.screenWidth && c.height <= c.screenHeight) continue;
          SCOPED_TRACE(std::string(c.name) + ", " + kind.name + ", mode " + std::to_string(mode) +
                       (fullSize ? ", full size" : ""));
          // The mode of a picture no larger than the screen.
          const auto modeWidth = std::min(c.width, c.screenWidth);
          const auto modeHeight = std::min(c.height, c.screenHeight);
          auto setUp = [&](RenderRig& rig) {
            ASSERT_EQ(rig.display.geometry().screenWidth, c.screenWidth);
            ASSERT_EQ(rig.display.geometry().screenHeight, c.screenHeight);
            gridPalette(rig, mode);
            // Entries close to the poster's black, white and blue, whose
            // neighbours bound their sure boxes.
            rig.setEntry(1, 3, 1, 0);
            rig.setEntry(62, 61, 63, 59);
            rig.setEntry(40, 23, 40, 63);
            for (int k = 0; k < 64; ++k) rig.tables.OrphanFlags[k] = k % 3 == 0 ? 1 : 0;
          };
          RenderRig byPixel(modeWidth, modeHeight, c.card);
          RenderRig byRow(modeWidth, modeHeight, c.card);
          setUp(byPixel);
          setUp(byRow);
          Renderer pixels(byPixel.tables, byPixel.display, c.width, c.height, fullSize);
          Renderer rows(byRow.tables, byRow.display, c.width, c.height, fullSize);
          pixels.renderPixel(0, 0, 0, 0, 0);
          rows.renderPixel(0, 0, 0, 0, 0);
          // With the full-size row (a GIF run), rows are also dithered with
          // the row before compressed beside them, a pixel at a time.
          RenderRig byRowBeside(modeWidth, modeHeight, c.card);
          setUp(byRowBeside);
          Renderer compressing(byRowBeside.tables, byRowBeside.display, c.width, c.height, fullSize);
          compressing.renderPixel(0, 0, 0, 0, 0);
          std::vector<uint8_t> indices, stream, rowBefore;
          auto sink = [&stream](std::span<const uint8_t> bytes) {
            stream.insert(stream.end(), bytes.begin(), bytes.end());
          };
          const ByteSink byteSink = sink;
          LzwEncoder encoder;
          encoder.startImage(9, byteSink);
          for (int16_t y = 0; y < c.height; ++y) {
            const uint8_t* row = picture[y].data();
            for (int i = 0; i < c.width; ++i) {
              const auto x = static_cast<int16_t>(y % 2 == 0 ? i : c.width - 1 - i);
              pixels.renderPixel(x, y, row[3 * x + 2], row[3 * x + 1], row[3 * x]);
            }
            rows.renderRow(y, row);
            ASSERT_EQ(indexRow(rows, c.width), indexRow(pixels, c.width)) << "row " << y;
            if (!fullSize) continue;
            if (y == 0) {
              compressing.ditherRow(y, row);
            } else {
              CompressionBeside compression{encoder.imageState(), rowBefore.data()};
              compressing.ditherRow(y, row, compression);
              encoder.imageState() = compression.image;
            }
            compressing.drawDitheredRow();
            rowBefore = indexRow(compressing, c.width);
            ASSERT_EQ(rowBefore, indexRow(rows, c.width)) << "row " << y << ", compressing the row before";
            indices.insert(indices.end(), rowBefore.begin(), rowBefore.end());
          }
          // What a row leaves for the next shows in that row's indices; the
          // last row's, here.
          EXPECT_EQ(diffusionState(rows, c.width, mode), diffusionState(pixels, c.width, mode));
          EXPECT_EQ(byRow.machine->screenshot().rgb, byPixel.machine->screenshot().rgb);
          EXPECT_EQ(byRow.display.currentBank(), byPixel.display.currentBank());
          if (fullSize) {
            EXPECT_EQ(diffusionState(compressing, c.width, mode), diffusionState(rows, c.width, mode));
            EXPECT_EQ(byRowBeside.machine->screenshot().rgb, byRow.machine->screenshot().rgb);
            // The last row on its own, and the image is through: the bytes
            // of all the rows compressed at once.
            encoder.imageState() = [&] {
              LzwState image = encoder.imageState();
              for (const uint8_t index : rowBefore) encodePixel(image, index);
              return image;
            }();
            encoder.finishImage();
            std::vector<uint8_t> expected;
            bool given = false;
            LzwEncoder().lzwEncode(
                9,
                [&expected](std::span<const uint8_t> bytes) {
                  expected.insert(expected.end(), bytes.begin(), bytes.end());
                },
                [&]() -> std::span<const uint8_t> {
                  if (given) return {};
                  given = true;
                  return indices;
                });
            EXPECT_EQ(stream, expected);
          }
        }
      }
    }
  }
}

// The largest errors there are, whole rows against pixel by pixel: every
// target far outside 0..255, every error, eighth, carry and term at its
// end of the range, for rows of a few columns and of many.
TEST(RendererTest, WholeRowsCarryTheLargestErrorsAsPixelsDo) {
  struct Case {
    const char* name;
    uint8_t (*pixel)(int x);
    std::vector<int16_t> greys;  // the 6-bit greys of the palette
    int16_t carry, term;         // in mode 3, after the last row, red, in the row's middle
  };
  const Case cases[] = {
      {"white, only black shown", [](int) -> uint8_t { return 255; }, {0}, 100, 155},
      {"black, only white shown", [](int) -> uint8_t { return 0; }, {63}, -95, -160},
      {"black and white columns", [](int x) -> uint8_t { return x % 2 == 0 ? 0 : 255; }, {0, 63}, 0, 0},
  };
  constexpr int16_t kRows = 6;
  for (const Case& c : cases) {
    for (int16_t mode : {2, 3, 7}) {
      for (int16_t width : {5, 37}) {
        SCOPED_TRACE(std::string(c.name) + ", mode " + std::to_string(mode) + ", " + std::to_string(width) +
                     " columns");
        RenderRig byPixel(320, 200);
        RenderRig byRow(320, 200);
        for (RenderRig* rig : {&byPixel, &byRow}) {
          rig->tables.DitherMode = mode;
          rig->tables.paletteSize = static_cast<int16_t>(c.greys.size());
          for (size_t k = 0; k < c.greys.size(); ++k)
            rig->setEntry(static_cast<int>(k), c.greys[k], c.greys[k], c.greys[k]);
        }
        Renderer pixels(byPixel.tables, byPixel.display, width, kRows, false);
        Renderer rows(byRow.tables, byRow.display, width, kRows, false);
        pixels.renderPixel(0, 0, 0, 0, 0);
        rows.renderPixel(0, 0, 0, 0, 0);
        const PictureFn picture = [&c](int x, int) {
          const uint8_t v = c.pixel(x);
          return Rgb{v, v, v};
        };
        for (int16_t y = 0; y < kRows; ++y) {
          renderRow(pixels, width, y, picture);
          rows.renderRow(y, fileRow(width, y, picture).data());
          ASSERT_EQ(indexRow(rows, width), indexRow(pixels, width)) << "row " << y;
          ASSERT_EQ(diffusionState(rows, width, mode), diffusionState(pixels, width, mode)) << "row " << y;
        }
        if (mode == 3 && c.greys.size() == 1) {
          EXPECT_EQ(rows.carry(kRed), c.carry);
          EXPECT_EQ(rows.errorTerm(kRed, 2), c.term);
        }
      }
    }
  }
}

}  // namespace
}  // namespace verix

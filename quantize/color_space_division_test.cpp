#include "quantize/color_space_division.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "quantize/color_map.h"
#include "quantize/quantizer_test_rig.h"
#include "support/termination.h"

namespace verix {
namespace {

using testing::QuantizerRig;
using testing::Rgb;
using testing::sixBitPixel;

struct Color {
  int red, green, blue;
  bool operator==(const Color&) const = default;
};

TEST(ColorSpaceDivisionTest, BaseBoxesWidenWithThePass) {
  struct Case {
    int16_t pass;
    BoxOffsets offsets;
  } cases[] = {
      {0, {{0, 0}, {0, 0}, {0, 0}}},     {1, {{0, 0}, {0, 0}, {0, 1}}},     {2, {{0, 1}, {0, 0}, {0, 0}}},
      {3, {{0, 1}, {0, 0}, {0, 1}}},     {4, {{0, 0}, {0, 1}, {0, 0}}},     {5, {{0, 0}, {0, 1}, {0, 1}}},
      {6, {{0, 1}, {0, 1}, {0, 0}}},     {7, {{0, 1}, {0, 1}, {0, 1}}},     {8, {{0, 1}, {0, 1}, {0, 1}}},
      {9, {{0, 1}, {0, 1}, {-1, 1}}},    {10, {{-1, 1}, {0, 1}, {0, 1}}},   {15, {{-1, 1}, {-1, 1}, {-1, 1}}},
      {16, {{-1, 1}, {-1, 1}, {-1, 1}}}, {17, {{-1, 1}, {-1, 1}, {-1, 2}}}, {20, {{-1, 1}, {-1, 2}, {-1, 1}}},
      {23, {{-1, 2}, {-1, 2}, {-1, 2}}}, {31, {{-2, 2}, {-2, 2}, {-2, 2}}}, {40, {{-2, 3}, {-2, 3}, {-2, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pass);
    EXPECT_EQ(baseOffsets(c.pass), c.offsets);
  }
  // The last pass of each eight and the first of the next are alike.
  for (int16_t pass = 7; pass < 100; pass += 8) {
    SCOPED_TRACE(pass);
    EXPECT_EQ(baseOffsets(pass), baseOffsets(static_cast<int16_t>(pass + 1)));
    EXPECT_NE(baseOffsets(pass), baseOffsets(static_cast<int16_t>(pass - 1)));
  }
}

TEST(ColorSpaceDivisionTest, ThresholdWeighsRemainingPixelsByBrightnessAndFreeSlots) {
  struct Case {
    const char* name;
    int32_t remaining;
    Color color;
    int32_t freeSlots;
    int32_t threshold;
  } cases[] = {
      // Worked by hand: floor(floor(J x w / 960) / n).
      {"320 x 200, black", 64000, {0, 0, 0}, 256, 750},
      {"320 x 200, white", 64000, {63, 63, 63}, 256, 602},
      {"1024 x 768, black (J x w passes 32 bits)", 786432, {0, 0, 0}, 256, 9216},
      {"1500 x 1500, white, last free slot", 2250000, {63, 63, 63}, 2, 2710546},
      {"a few pixels left", 1, {10, 20, 30}, 200, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(divisionThreshold(c.remaining, c.color.red, c.color.green, c.color.blue, c.freeSlots), c.threshold);
  }
}

TEST(ColorSpaceDivisionTest, ShrinkLevelGrowsAsTheCountNearsTheThreshold) {
  struct Case {
    int32_t count, threshold;
    int level;
  } cases[] = {{100, 750, 0}, {149, 750, 0}, {150, 750, 1},
               {400, 750, 2}, {700, 750, 4}, {750, 750, 5},
               {1, 1, 5},     {1, 9216, 0},  {900000000, 1000000000, 4},
               {0, 0, 0}};  // no pixels at no threshold: nothing to divide by
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.count << " of " << c.threshold);
    EXPECT_EQ(shrinkLevel(c.count, c.threshold), c.level);
  }
}

// The colours clearBox takes out of a full map.
std::vector<Color> clearedBy(const Color& color, const BoxOffsets& box) {
  std::vector<uint8_t> map(kColorMapBytes, 0xFF);
  clearBox(map.data(), color.red, color.green, color.blue, box);
  std::vector<Color> cleared;
  for (int r = 0; r < 64; ++r) {
    for (int g = 0; g < 64; ++g) {
      for (int b = 0; b < 64; ++b) {
        if (!colorPresent(map.data(), r, g, b)) cleared.push_back({r, g, b});
      }
    }
  }
  return cleared;
}

std::vector<Color> cube(int low, int high) {
  std::vector<Color> colors;
  for (int r = low; r <= high; ++r) {
    for (int g = low; g <= high; ++g) {
      for (int b = low; b <= high; ++b) colors.push_back({r, g, b});
    }
  }
  return colors;
}

TEST(ColorSpaceDivisionTest, BoxShrinksForBrightComponentsAndFullCountsAndIsClipped) {
  struct Case {
    const char* name;
    int16_t pass;
    Color color;
    int shrink;
    std::vector<Color> covered;
  } cases[] = {
      // Worked by hand: red 9 to 11, green 30 to 31, blue 50 only.
      {"pass 20, (10, 30, 50), N = 0",
       20,
       {10, 30, 50},
       0,
       {{9, 30, 50}, {9, 31, 50}, {10, 30, 50}, {10, 31, 50}, {11, 30, 50}, {11, 31, 50}}},
      {"pass 20, (10, 30, 50), N = 3", 20, {10, 30, 50}, 3, {{10, 30, 50}}},
      {"pass 40, black: the part below 0 clipped", 40, {0, 0, 0}, 0, cube(0, 3)},
      {"pass 40, mid grey", 40, {32, 32, 32}, 0, cube(31, 34)},
      {"pass 40, white", 40, {63, 63, 63}, 0, {{63, 63, 63}}},
      {"pass 0, black", 0, {0, 0, 0}, 0, {{0, 0, 0}}},
      // Pass 200: every channel -12 to 13; N = 5 takes 2 off below and 3 above.
      {"pass 200, black, N = 5: clipped, never wrapping", 200, {0, 0, 0}, 5, cube(0, 10)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BoxOffsets box = colorBox(baseOffsets(c.pass), c.color.red, c.color.green, c.color.blue, c.shrink);
    EXPECT_EQ(clearedBy(c.color, box), c.covered);
  }
}

// A picture of the given colours, each as often as its count, the pixels
// spread so that neighbours differ.
std::function<Rgb(int, int)> pictureOf(const std::vector<ColorCount>& colors, int width, int height) {
  std::vector<Rgb> pixels;
  for (const ColorCount& c : colors) pixels.insert(pixels.end(), c.count, sixBitPixel(c.red, c.green, c.blue));
  EXPECT_EQ(pixels.size(), static_cast<size_t>(width) * height);
  std::vector<Rgb> spread(pixels.size());
  for (size_t i = 0; i < pixels.size(); ++i) spread[i * 3001 % pixels.size()] = pixels[i];
  return [spread, width](int x, int y) { return spread[y * width + x]; };
}

std::vector<Color> paletteOf(const SharedTables& tables) {
  std::vector<Color> entries;
  for (int i = 0; i < tables.paletteSize; ++i) {
    entries.push_back({tables.Palette.red[i], tables.Palette.green[i], tables.Palette.blue[i]});
  }
  return entries;
}

TEST(ColorSpaceDivisionTest, FewColoursAllGetEntriesInPassZero) {
  struct Case {
    const char* name;
    int width, height;
    std::vector<ColorCount> colors;
    std::vector<Color> palette;
    std::vector<int16_t> flags;  // of entries 0 on; not checked when empty
  } cases[] = {
      // 35 pixels: M = floor(floor(35 x 2660 / 960) / 256) = 0, so the colour stands alone.
      {"one colour", 7, 5, {{40, 20, 10, 35}}, {{0, 0, 0}, {40, 20, 10}}, {0, 1}},
      {"black, as entry 0 and as its own",
       3,
       1,
       {{9, 9, 9, 1}, {0, 0, 0, 2}},
       {{0, 0, 0}, {0, 0, 0}, {9, 9, 9}},
       {0, 1, 1}},
      {"254 colours", 127, 3, {}, {}, {}},
  };
  // The 254: two pixels each for the even ones, one for the odd; the sort
  // keeps colour order among equal counts.
  Case& many = cases[2];
  many.palette.push_back({0, 0, 0});
  for (int odd = 0; odd < 2; ++odd) {
    for (int j = odd; j < 254; j += 2) many.palette.push_back({j / 16 * 4, j % 16 * 4, 10});
  }
  for (int j = 0; j < 254; ++j) many.colors.push_back({uint8_t(j / 16 * 4), uint8_t(j % 16 * 4), 10, 2 - j % 2});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QuantizerRig rig(c.width, c.height, pictureOf(c.colors, c.width, c.height));
    rig.adaptivePalette();
    EXPECT_EQ(rig.division().divisionPass(), 0);
    EXPECT_EQ(paletteOf(rig.tables), c.palette);
    for (size_t entry = 0; entry < c.flags.size(); ++entry) {
      EXPECT_EQ(rig.tables.OrphanFlags[entry], c.flags[entry]) << "entry " << entry;
    }
    EXPECT_TRUE(rig.console().ends_with(" * Dividing Color Space: %  0Done!\n")) << rig.console();
  }
}

// 255 kept colours, so pass 0 fills entry 255 and is abandoned. Pass 1's
// boxes reach one blue step up: each of 126 leaders (4 pixels, blue below
// 26) covers its follower (3 pixels, blue one higher). Black, with most of
// the picture, stands alone and leaves its neighbour (0, 0, 1) uncovered.
// 3000 colours of one pixel are pruned but stay in the remaining count, so
// every leader's threshold is far above 5 x 4 and its box full size.
struct TwoPassPicture {
  static constexpr int kWidth = 100, kHeight = 70;
  std::vector<ColorCount> colors;
  std::vector<Color> leaders;
  TwoPassPicture() {
    std::vector<ColorCount> followers;
    for (int p = 0; p < 126; ++p) {
      uint8_t red = static_cast<uint8_t>(2 + p / 13), blue = static_cast<uint8_t>(2 * (p % 13));
      colors.push_back({red, 0, blue, 4});
      leaders.push_back({red, 0, blue});
      followers.push_back({red, 0, static_cast<uint8_t>(blue + 1), 3});
    }
    colors.insert(colors.end(), followers.begin(), followers.end());
    colors.push_back({0, 0, 1, 3});
    colors.push_back({20, 20, 20, 3});
    for (int j = 0; j < 3000; ++j)
      colors.push_back({40, static_cast<uint8_t>(j / 64), static_cast<uint8_t>(j % 64), 1});
    int32_t others = 0;
    for (const ColorCount& c : colors) others += c.count;
    colors.push_back({0, 0, 0, kWidth * kHeight - others});
  }
};

TEST(ColorSpaceDivisionTest, TwoHundredFiftyFiveColoursForceASecondPass) {
  TwoPassPicture picture;
  QuantizerRig rig(picture.kWidth, picture.kHeight, pictureOf(picture.colors, picture.kWidth, picture.kHeight));
  rig.adaptivePalette();
  EXPECT_EQ(rig.tables.distinctColors, 255);
  EXPECT_EQ(rig.division().divisionPass(), 1);
  std::vector<Color> expected = {{0, 0, 0}, {0, 0, 0}};
  expected.insert(expected.end(), picture.leaders.begin(), picture.leaders.end());
  expected.push_back({0, 0, 1});
  expected.push_back({20, 20, 20});
  EXPECT_EQ(paletteOf(rig.tables), expected);
  for (int entry = 0; entry < rig.tables.paletteSize; ++entry) {
    EXPECT_EQ(rig.tables.OrphanFlags[entry], entry == 1 ? 1 : 0) << "entry " << entry;
  }
  EXPECT_TRUE(rig.console().ends_with(" * Dividing Color Space: %  0%  1Done!\n")) << rig.console();
  EXPECT_EQ(rig.keyboard().polls(), 2 * picture.kHeight + 2);  // the census's rows, then each pass
}

// A division over chosen records, the rest of the picture's pixels being
// in colours that pruning dropped.
struct ChosenRecords {
  static constexpr int kWidth = 640, kHeight = 400;
  std::vector<ColorCount> records;

  // The division reads no pixels: the header alone.
  static std::vector<uint8_t> file() { return testing::targaHeader(kWidth, kHeight); }
  void divide(QuantizerRig& rig) const {
    for (const ColorCount& c : records) setColor(rig.PresenceMap.data(), c.red, c.green, c.blue);
    rig.loadCountArray(records);
    rig.division().divideColorSpace();
  }
};

TEST(ColorSpaceDivisionTest, EachThresholdSeesThePixelsAndSlotsLeft) {
  // Counts alternately equal to the colour's threshold (a box) and one
  // above it (alone), each threshold taken with the pixels not yet walked
  // and the slots still free.
  ChosenRecords chosen;
  int32_t remaining = ChosenRecords::kWidth * ChosenRecords::kHeight;
  int32_t freeSlots = 256;
  for (int i = 0; i < 20; ++i) {
    ColorCount c{static_cast<uint8_t>(3 * i), static_cast<uint8_t>(i), static_cast<uint8_t>(60 - i), 0};
    c.count = divisionThreshold(remaining, c.red, c.green, c.blue, freeSlots) + i % 2;
    if (i > 0) {
      ASSERT_LE(c.count, chosen.records.back().count) << "walked most frequent first";
    }
    chosen.records.push_back(c);
    remaining -= c.count;
    --freeSlots;
  }
  QuantizerRig rig(ChosenRecords::kWidth, ChosenRecords::kHeight, ChosenRecords::file());
  chosen.divide(rig);
  ASSERT_EQ(rig.tables.paletteSize, 21);
  for (int entry = 1; entry <= 20; ++entry) EXPECT_EQ(rig.tables.OrphanFlags[entry], (entry - 1) % 2) << entry;
}

TEST(ColorSpaceDivisionTest, AColourOfNoPixelsAtAThresholdOfNoneDividesNothingByZero) {
  // The census never hands over a count of 0; whatever reaches the division,
  // a one-pixel picture gives M = 0 and the colour still gets its entry.
  QuantizerRig rig(1, 1, testing::targaHeader(1, 1));
  const std::vector<ColorCount> records = {{40, 20, 10, 0}};
  setColor(rig.PresenceMap.data(), 40, 20, 10);
  rig.loadCountArray(records);
  rig.division().divideColorSpace();
  EXPECT_EQ(paletteOf(rig.tables), (std::vector<Color>{{0, 0, 0}, {40, 20, 10}}));
}

TEST(ColorSpaceDivisionTest, CoveredColoursLeaveTheRemainingCount) {
  // Worked by hand for pass 1 (blue reaches one step up), of 640 x 400 = 256000 pixels:
  //  (2, 0, 0), 598: M = floor(floor(256000 x 2874 / 960) / 256) = 2993, N = 0: covers (2, 0, 1).
  //  (2, 0, 1), 598: covered; 256000 - 1196 = 254804 pixels are left.
  //  (10, 0, 0), 594: M = floor(floor(254804 x 2850 / 960) / 255) = 2966, N = 1: its box is itself,
  //    so (10, 0, 1) gets an entry. Had the covered 598 stayed in the count, M would be 2973,
  //    N = 0, and (10, 0, 1) covered.
  // 251 more colours of one pixel, two blue steps apart, make pass 0 fill entry 255.
  ChosenRecords chosen;
  chosen.records = {{2, 0, 0, 598}, {2, 0, 1, 598}, {10, 0, 0, 594}, {10, 0, 1, 500}};
  std::vector<Color> expected = {{0, 0, 0}, {2, 0, 0}, {10, 0, 0}, {10, 0, 1}};
  for (int j = 0; j < 251; ++j) {
    ColorCount filler{40, static_cast<uint8_t>(j / 32), static_cast<uint8_t>(j % 32 * 2), 1};
    chosen.records.push_back(filler);
    expected.push_back({filler.red, filler.green, filler.blue});
  }
  QuantizerRig rig(ChosenRecords::kWidth, ChosenRecords::kHeight, ChosenRecords::file());
  chosen.divide(rig);
  EXPECT_EQ(rig.division().divisionPass(), 1);
  EXPECT_EQ(paletteOf(rig.tables), expected);
}

TEST(ColorSpaceDivisionTest, AWaitingKeyEndsTheRunBeforeThePassBegins) {
  TwoPassPicture picture;
  const long censusPolls = 2 * picture.kHeight;
  struct Case {
    long keyAtPoll;
    const char* progress;
  } cases[] = {{censusPolls, ""}, {censusPolls + 1, "%  0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keyAtPoll);
    QuantizerRig rig(picture.kWidth, picture.kHeight, pictureOf(picture.colors, picture.kWidth, picture.kHeight),
                     c.keyAtPoll);
    try {
      rig.adaptivePalette();
      ADD_FAILURE() << "the division ran on with a key waiting";
    } catch (const Termination& end) {
      EXPECT_EQ(end.status, 0);
      EXPECT_FALSE(end.fatal);
    }
    EXPECT_TRUE(rig.console().ends_with(std::string(" * Sorting.\n * Dividing Color Space: ") + c.progress))
        << rig.console();
  }
}

}  // namespace
}  // namespace verix

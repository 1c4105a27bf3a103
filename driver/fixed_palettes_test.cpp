#include "driver/fixed_palettes.h"

#include <gtest/gtest.h>

#include <tuple>

namespace verix {
namespace {

using Entry = std::tuple<int, int, int>;

Entry entry(const ColorTable& table, int i) { return {table.red[i], table.green[i], table.blue[i]}; }

SharedTables fixedPalette(int16_t mode) {
  SharedTables tables;
  tables.DitherMode = mode;
  buildFixedPalette(tables);
  return tables;
}

TEST(FixedPalettesTest, EachModeHasItsSize) {
  const std::pair<int16_t, int16_t> sizes[] = {{3, 256}, {4, 16}, {5, 16}, {6, 8}, {7, 2}};
  for (const auto& [mode, size] : sizes) {
    SCOPED_TRACE(mode);
    SharedTables tables = fixedPalette(mode);
    EXPECT_EQ(tables.paletteSize, size);
    // Entries behind the size stay as they were: zero.
    for (int i = size; i < 256; ++i) ASSERT_EQ(entry(tables.Palette, i), Entry(0, 0, 0)) << i;
  }
}

TEST(FixedPalettesTest, EntriesMatchTheirRules) {
  struct Case {
    int16_t mode;
    int index;
    Entry rgb;
  } cases[] = {
      {3, 0, {0, 0, 0}},     {3, 255, {63, 63, 63}}, {3, 0x1F, {0, 63, 63}}, {3, 0xE0, {63, 0, 0}},
      {3, 0x25, {9, 9, 21}},  // red, green and blue level 1
      {4, 6, {47, 47, 0}},   {4, 8, {16, 16, 16}},   {4, 13, {63, 16, 63}},  {4, 1, {0, 0, 47}},
      {5, 0, {0, 0, 0}},     {5, 7, {31, 31, 31}},   {5, 8, {15, 15, 15}},   {5, 9, {0, 0, 63}},
      {5, 14, {63, 63, 0}},  {6, 3, {0, 63, 63}},    {6, 4, {63, 0, 0}},     {6, 7, {63, 63, 63}},
      {7, 0, {0, 0, 0}},     {7, 1, {63, 63, 63}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " index " << c.index);
    EXPECT_EQ(entry(fixedPalette(c.mode).Palette, c.index), c.rgb);
  }
}

TEST(FixedPalettesTest, ColorMapScalesEntriesInUseOnly) {
  // The 6-bit values the fixed palettes use and their 8-bit images.
  const std::pair<int16_t, int16_t> levels[] = {{0, 0},    {9, 36},   {15, 60},  {16, 64},  {18, 72},
                                                {21, 85},  {27, 109}, {31, 125}, {36, 145}, {42, 170},
                                                {45, 182}, {47, 190}, {54, 218}, {63, 255}};
  SharedTables tables;
  tables.paletteSize = static_cast<int16_t>(std::size(levels));
  for (size_t i = 0; i < std::size(levels); ++i) {
    tables.Palette.red[i] = levels[i].first;
    tables.Palette.green[i] = levels[i].first;
    tables.Palette.blue[i] = 63 - levels[i].first;
  }
  tables.Palette.red[200] = 63;  // not in use: never mapped
  buildGifColorMap(tables);
  for (size_t i = 0; i < std::size(levels); ++i) {
    SCOPED_TRACE(levels[i].first);
    EXPECT_EQ(tables.GifColorMap.red[i], levels[i].second);
    EXPECT_EQ(tables.GifColorMap.green[i], levels[i].second);
    EXPECT_EQ(tables.GifColorMap.blue[i], (63 - levels[i].first) * 255 / 63);
  }
  EXPECT_EQ(tables.GifColorMap.red[200], 0);

  SharedTables mono = fixedPalette(7);
  buildGifColorMap(mono);
  EXPECT_EQ(entry(mono.GifColorMap, 1), Entry(255, 255, 255));
  for (int i = 2; i < 256; ++i) ASSERT_EQ(entry(mono.GifColorMap, i), Entry(0, 0, 0)) << i;
}

}  // namespace
}  // namespace verix

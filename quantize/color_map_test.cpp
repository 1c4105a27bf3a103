/*
 * Checks the bit map helpers on whole maps, so that a change to a wrong byte shows as well as a
 * missing one. Single colours go to their bit and back, runs are cleared from a full map, and the
 * count table behind countColors is compared with std::popcount.
 */
#include "quantize/color_map.h"

#include <gtest/gtest.h>

#include <bit>
#include <tuple>
#include <vector>

namespace verix {
namespace {

TEST(ColorMapTest, EachColourHasOneBitOfItsRedPlaneGreenRowAndBlueByte) {
  struct Case {
    int red, green, blue;
    int32_t byte;
    uint8_t bit;
  } cases[] = {
      {1, 2, 10, 1 * 512 + 2 * 8 + 1, 4},  // worked by hand: byte 529, bit value 4
      {0, 0, 0, 0, 1},
      {0, 0, 8, 1, 1},
      {0, 1, 0, 8, 1},
      {1, 0, 0, 512, 1},
      {63, 63, 63, 32767, 128},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.red << "," << c.green << "," << c.blue);
    std::vector<uint8_t> map(kColorMapBytes, 0);
    setColor(map.data(), c.red, c.green, c.blue);
    for (int32_t i = 0; i < kColorMapBytes; ++i) ASSERT_EQ(map[i], i == c.byte ? c.bit : 0) << "byte " << i;
    EXPECT_TRUE(colorPresent(map.data(), c.red, c.green, c.blue));
    // The key names the same byte and bit, and gives the colour back.
    const int32_t key = colorKey(c.red, c.green, c.blue);
    EXPECT_EQ(colorMapByte(key), c.byte);
    EXPECT_EQ(colorMapBit(key), c.bit);
    // countr_zero turns the bit value into its index: 4 gives 2, and 529 << 3 | 2 is 4234, the key
    // of (1, 2, 10).
    EXPECT_EQ(colorMapKey(c.byte, std::countr_zero(c.bit)), key);
    EXPECT_EQ(std::tuple(keyRed(key), keyGreen(key), keyBlue(key)), std::tuple(c.red, c.green, c.blue));
    clearColor(map.data(), c.red, c.green, c.blue);
    EXPECT_EQ(map[c.byte], 0);
  }
}

TEST(ColorMapTest, BlueRunClearsExactlyItsBitsOfItsRow) {
  // Runs within one byte, across byte borders (7 to 8, 6 to 17), and over a whole byte or row.
  struct Case {
    int low, high;
  } cases[] = {{0, 0}, {5, 5}, {3, 6}, {7, 8}, {6, 17}, {0, 63}, {8, 15}, {63, 63}, {1, 62}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.low << " to " << c.high);
    std::vector<uint8_t> map(kColorMapBytes, 0xFF);
    clearBlueRun(map.data(), 7, 9, c.low, c.high);
    for (int blue = 0; blue < kChannelLevels; ++blue) {
      EXPECT_EQ(colorPresent(map.data(), 7, 9, blue), blue < c.low || blue > c.high) << "blue " << blue;
    }
    // The total shows bits lost in other rows: 3 to 6 must leave 262144 - 4.
    EXPECT_EQ(countColors(map.data()), kColorMapBytes * 8 - (c.high - c.low + 1));
  }
}

TEST(ColorMapTest, BitCountsMatchEveryByteValue) {
  for (int value = 0; value < 256; ++value) {
    ASSERT_EQ(kBitCounts[value], std::popcount(static_cast<unsigned>(value))) << value;
  }
  std::vector<uint8_t> map(kColorMapBytes, 0);
  EXPECT_EQ(countColors(map.data()), 0);
  // Reds 0, 3, ... 63 give 22 colours; red 0 sets its bit in byte 7, clear of byte 100.
  for (int red = 0; red < kChannelLevels; red += 3) setColor(map.data(), red, red / 2, 63 - red);
  map[100] = 0xFF;  // eight colours of red 0, green 12
  EXPECT_EQ(countColors(map.data()), 22 + 8);
  map[101] = 0b1011'0110;
  // Bits 1, 2, 4, 5 and 7 are set; a bit never counts itself, so bit 7 gives 4.
  const int below[] = {0, 0, 1, 2, 2, 3, 4, 4};
  for (int bit = 0; bit < 8; ++bit) EXPECT_EQ(colorsSetBelow(map.data(), colorMapKey(101, bit)), below[bit]) << bit;
}

}  // namespace
}  // namespace verix

/*
 * Checks the bytes that targaPrologue, packRle and writeFileBytes produce. The prologue and the
 * short packet streams are compared with bytes worked out by hand. Where stb_image is built in, a
 * prologue and its packets are also joined into one file and decoded by that outside reader. The
 * last test goes to the disk and covers success as well as failure.
 */
#include "support/targa_writer.h"

#include <gtest/gtest.h>

#include "tests/reference_decoder.h"
#include "tests/test_files.h"

namespace verix {
namespace {

TEST(TargaWriterTest, PrologueHoldsEachFieldAtItsOffsetThenTheIdAndTheMap) {
  TargaLayout layout;
  layout.imageType = kColorMapped + kRleType;
  layout.pixelDepth = kDepth8;
  // Both sizes have two unlike bytes, so a swapped order shows: 0x1234 must come out as 0x34,
  // 0x12.
  layout.width = 0x1234;
  layout.height = 0x0102;
  layout.descriptor = kTopRowFirstBit | kRightToLeftBit;
  layout.imageId = {'i', 'd'};
  layout.colorMapType = kWithColorMap;
  layout.firstEntry = 39;
  layout.colorMapLength = 2;
  layout.colorMapEntrySize = kDepth15;
  layout.colorMap = {0xAA, 0xBB, 0xCC, 0xDD};
  // Worked by hand from the header layout.
  const std::vector<uint8_t> expected = {2,    1,    9, 39, 0, 2,    0,   15,  0,    0,    0,    0,
                                         0x34, 0x12, 2, 1,  8, 0x30, 'i', 'd', 0xAA, 0xBB, 0xCC, 0xDD};
  EXPECT_EQ(targaPrologue(layout), expected);
}

// A packet's first byte is its pixel count less one, with the top bit set for a run: three 7s give
// 0x80 | 2 = 0x82, and 130 equal pixels split into 128 (0xFF) and 2 (0x81).
TEST(TargaWriterTest, PacketsTakeRunsOfTwoOrMoreAndAtMost128Pixels) {
  struct Case {
    const char* name;
    std::vector<uint8_t> pixels;  // one byte a pixel
    std::vector<uint8_t> stream;  // worked by hand
  } cases[] = {
      {"run then raw", {7, 7, 7, 1, 2}, {0x82, 7, 0x01, 1, 2}},
      {"raw stops before a pair", {1, 2, 3, 3}, {0x01, 1, 2, 0x81, 3}},
      {"one pixel", {5}, {0x00, 5}},
      {"130 equal pixels", std::vector<uint8_t>(130, 9), {0xFF, 9, 0x81, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(packRle(c.pixels, 1), c.stream);
  }
  // The values wrap from 255 to 0, yet no two neighbours are equal, so no run forms. The header
  // bytes fall at 0, 129 and 258.
  std::vector<uint8_t> distinct(300);
  for (size_t i = 0; i < distinct.size(); ++i) distinct[i] = static_cast<uint8_t>(i);
  std::vector<uint8_t> stream = packRle(distinct, 1);
  ASSERT_EQ(stream.size(), 300u + 3);
  EXPECT_EQ(stream[0], 0x7F);    // 128 raw
  EXPECT_EQ(stream[129], 0x7F);  // 128 raw
  EXPECT_EQ(stream[258], 0x2B);  // the last 44
}

#ifdef VERIX_HAVE_STB
// stb_image reads the packed stream back to the pixels that went in, runs
// and raw packets running across row ends included.
TEST(TargaWriterTest, AnIndependentReaderDecodesPackedPicturesToTheirPixels) {
  constexpr int kWidth = 7, kHeight = 5;
  auto pixel = [](int x, int y) {
    // Runs of 3 to 10 pixels that cross the row ends, a stretch of distinct
    // pixels, and one run over the last two rows.
    if (y >= 3) return testing::Rgb{1, 2, 3};
    if (y == 2) return testing::Rgb{uint8_t(x * 30), uint8_t(y), 200};
    // The colour changes where i reaches a multiple of 3 or 5, so pixels 6 to 8 are alike and lie
    // across the end of the first row.
    int i = y * kWidth + x;
    return testing::Rgb{uint8_t(i / 5 * 40), 10, uint8_t(i / 3 * 20)};
  };
  std::vector<uint8_t> stored;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const testing::Rgb p = pixel(x, y);
      stored.insert(stored.end(), {p.blue, p.green, p.red});
    }
  }
  TargaLayout layout;
  layout.imageType = kTrueColor + kRleType;
  layout.width = kWidth;
  layout.height = kHeight;
  std::vector<uint8_t> file = targaPrologue(layout);
  const std::vector<uint8_t> packets = packRle(stored, 3);
  file.insert(file.end(), packets.begin(), packets.end());

  const auto picture = testing::decodeWithStb(file);
  ASSERT_TRUE(picture.has_value());
  ASSERT_EQ(picture->width, kWidth);
  ASSERT_EQ(picture->height, kHeight);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) EXPECT_EQ(picture->at(x, y), pixel(x, y)) << x << "," << y;
  }
}
#endif

TEST(TargaWriterTest, WritesTheBytesOrSaysItCouldNot) {
  testing::TempDir dir;
  const std::vector<uint8_t> bytes = {1, 2, 3};
  EXPECT_TRUE(writeFileBytes(dir.file("a.tga"), bytes));
  EXPECT_EQ(testing::readFile(dir.file("a.tga")), bytes);
  EXPECT_FALSE(writeFileBytes(dir.file("missing/a.tga"), bytes));
  // /dev/full opens like any file and fails only when bytes reach it, so this covers a failed
  // write rather than a failed open.
  EXPECT_FALSE(writeFileBytes("/dev/full", bytes));
}

}  // namespace
}  // namespace verix

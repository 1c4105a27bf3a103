/*
 * Checks the pixel conversion against rows worked out by hand. The tests go through decoded(),
 * which derives the pixel count from the stored bytes and decodes into a row filled beforehand
 * with 0xEE, so that pixels left unwritten can be told from black ones. Map tests build a
 * ColorLookup first and read it back through MapIndex pixels.
 */
#include "driver/targa_pixels.h"

#include <gtest/gtest.h>

#include <vector>

namespace verix {
namespace {

using Bytes = std::vector<uint8_t>;

// The default map is a temporary that lives until the caller's full expression ends, so the
// reference the decoder holds stays valid throughout.
Bytes decoded(StoredPixel kind, const Bytes& stored, int32_t width, bool rightToLeft = false,
              const ColorLookup& map = ColorLookup()) {
  PixelDecoder decoder(kind, map);
  Bytes row(static_cast<size_t>(width) * 3, 0xEE);  // what the row held before
  decoder.decode(stored.data(), static_cast<int32_t>(stored.size()) / decoder.storedBytes(), row.data(), width,
                 rightToLeft);
  return row;
}

// Words are stored low byte first: {0x1F, 0x86} is 0x861F, which differs from the first case only
// in bit 15 and so gives the same colour. {0x84, 0x10} is 0x1084, 4 in each channel, widened to 32
// | 1 = 33.
TEST(TargaPixelsTest, EachStoredKindBecomesBlueGreenRed) {
  struct Case {
    const char* name;
    StoredPixel kind;
    Bytes stored;
    Bytes bgr;
  } cases[] = {
      // Word 0x061F: red 1, green 16, blue 31; each widened as v << 3 | v >> 2.
      {"five bits", StoredPixel::FiveBit, {0x1F, 0x06}, {255, 132, 8}},
      {"five bits, attribute bit set", StoredPixel::FiveBit, {0x1F, 0x86}, {255, 132, 8}},
      {"five bits, white", StoredPixel::FiveBit, {0xFF, 0x7F}, {255, 255, 255}},
      {"five bits, 4 in each", StoredPixel::FiveBit, {0x84, 0x10}, {33, 33, 33}},
      {"24 bits", StoredPixel::Bgr, {1, 2, 3}, {1, 2, 3}},
      {"32 bits, alpha dropped", StoredPixel::Bgra, {1, 2, 3, 200}, {1, 2, 3}},
      {"grey", StoredPixel::Grey, {77}, {77, 77, 77}},
      {"grey and alpha", StoredPixel::GreyAlpha, {77, 9}, {77, 77, 77}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decoded(c.kind, c.stored, 1), c.bgr);
  }
}

TEST(TargaPixelsTest, ColumnsGoLeftToRightOrBackFromTheLastAndTheRestKeepsItsBytes) {
  // The alphas differ from the greys, so a decoder stepping by one byte instead of two would show.
  const Bytes stored = {10, 11, 20, 21};  // two grey and alpha pixels
  EXPECT_EQ(decoded(StoredPixel::GreyAlpha, stored, 3), (Bytes{10, 10, 10, 20, 20, 20, 0xEE, 0xEE, 0xEE}));
  // Backward, the first stored pixel lands in column 2 and the second in column 1, which leaves
  // column 0 untouched.
  EXPECT_EQ(decoded(StoredPixel::GreyAlpha, stored, 3, true), (Bytes{0xEE, 0xEE, 0xEE, 20, 20, 20, 10, 10, 10}));
}

TEST(TargaPixelsTest, IndicesPickEntriesFromTheFirstEntryOnAndBlackOutsideTheMap) {
  // Three 24-bit entries, the first of them index 39.
  const ColorLookup map(Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9}, StoredPixel::Bgr, 39);
  // 39 and 41 are the map's first and last entries, 38 and 42 their neighbours just outside, 0 and
  // 255 the ends of the index range.
  EXPECT_EQ(decoded(StoredPixel::MapIndex, {39, 41, 38, 42, 0, 255}, 6, false, map),
            (Bytes{1, 2, 3, 7, 8, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

// The short map's five bytes hold one whole entry, so index 1 stays black instead of showing 4 and
// 5. A first entry of 255 fills just the last place in the table, and 256 fills none.
TEST(TargaPixelsTest, MapEntriesOfEverySizeAndMapsCutShort) {
  struct Case {
    const char* name;
    Bytes entries;
    StoredPixel entryKind;
    int firstEntry;
    uint8_t index;
    Bytes bgr;
  } cases[] = {
      {"15/16-bit entry", {0x1F, 0x06}, StoredPixel::FiveBit, 0, 0, {255, 132, 8}},
      {"32-bit entry", {1, 2, 3, 4}, StoredPixel::Bgra, 0, 0, {1, 2, 3}},
      {"second 32-bit entry", {1, 2, 3, 4, 5, 6, 7, 8}, StoredPixel::Bgra, 0, 1, {5, 6, 7}},
      {"entry cut short", {1, 2, 3, 4, 5}, StoredPixel::Bgr, 0, 1, {0, 0, 0}},
      {"last index", {1, 2, 3}, StoredPixel::Bgr, 255, 255, {1, 2, 3}},
      {"first entry beyond the indices", {1, 2, 3}, StoredPixel::Bgr, 256, 0, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ColorLookup map(c.entries, c.entryKind, c.firstEntry);
    EXPECT_EQ(decoded(StoredPixel::MapIndex, {c.index}, 1, false, map), c.bgr);
  }
}

}  // namespace
}  // namespace verix

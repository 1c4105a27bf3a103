#include "driver/rle_row_index.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "support/files.h"
#include "support/targa_writer.h"
#include "tests/test_files.h"

namespace verix {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr int32_t kPrefixBytes = 5;  // the stream starts after these

// A packet stream in a file of its own, its row index, and its rows as
// read through the index.
class RleRowIndexTest : public ::testing::Test {
 protected:
  void open(const Bytes& stream, int32_t width, int32_t rows, int pixelBytes) {
    Bytes file(kPrefixBytes, 0xAA);
    file.insert(file.end(), stream.begin(), stream.end());
    testing::writeFile(dir_.file("rle"), file);
    handle_ = openInput(dir_.file("rle").c_str());
    ASSERT_GE(handle_, 0);
    width_ = width;
    pixelBytes_ = pixelBytes;
    index_.emplace(handle_, kPrefixBytes, width, rows, pixelBytes);
  }
  ~RleRowIndexTest() override { closeFile(handle_); }

  // Row k's stored pixels, as many as the stream holds.
  Bytes row(int32_t k) {
    Bytes span(static_cast<size_t>(index_->spanBytes(k)));
    seekTo(handle_, index_->start(k).offset);
    span.resize(static_cast<size_t>(std::max(0, readBytes(handle_, span.data(), static_cast<int32_t>(span.size())))));
    Bytes pixels(static_cast<size_t>(width_) * pixelBytes_);
    int32_t count = expandRleRow(index_->start(k), span, width_, pixelBytes_, pixels.data());
    pixels.resize(static_cast<size_t>(count) * pixelBytes_);
    return pixels;
  }

  testing::TempDir dir_;
  int handle_ = -1;
  int32_t width_ = 0;
  int pixelBytes_ = 1;
  std::optional<RleRowIndex> index_;
};

TEST_F(RleRowIndexTest, PacketsRunningAcrossRowEndsAreTakenUpWhereTheyLeftOff) {
  // 3 x 3 pixels of one byte: a run of 5 'a' fills row 0 and starts row 1,
  // a raw packet of 4 ends row 1 with 'b' and fills row 2.
  Bytes stream;
  appendRunPacket(stream, 5, Bytes{'a'});
  appendRawPacket(stream, Bytes{'b', 'c', 'd', 'e'}, 1);
  open(stream, 3, 3, 1);
  // Worked by hand: row 1 starts at the run's pixel, 2 copies to come; row 2
  // inside the raw packet, 3 pixels to come.
  struct Expected {
    int32_t offset, carriedPixels;
    bool carriedRun;
    int32_t spanBytes;
    Bytes pixels;
  } rows[] = {
      {kPrefixBytes + 0, 0, false, 2, {'a', 'a', 'a'}},
      {kPrefixBytes + 1, 2, true, 3, {'a', 'a', 'b'}},
      {kPrefixBytes + 4, 3, false, 3, {'c', 'd', 'e'}},
  };
  for (int32_t k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    ASSERT_TRUE(index_->reaches(k));
    EXPECT_EQ(index_->start(k).offset, rows[k].offset);
    EXPECT_EQ(index_->start(k).carriedPixels, rows[k].carriedPixels);
    EXPECT_EQ(index_->start(k).carriedRun, rows[k].carriedRun);
    EXPECT_EQ(index_->spanBytes(k), rows[k].spanBytes);
    EXPECT_EQ(row(k), rows[k].pixels);
  }
  EXPECT_FALSE(index_->reaches(3));
  EXPECT_EQ(index_->wholeRows(), 3);
}

TEST_F(RleRowIndexTest, ARunLongerThanSeveralRowsAndOneGoingOnPastTheLastRow) {
  // Width 2, pixels of two bytes: a run of 5 covers rows 0, 1 and half of
  // row 2; a run of 128 covers the rest and more than the picture has.
  Bytes stream;
  appendRunPacket(stream, 5, Bytes{1, 2});
  appendRunPacket(stream, 128, Bytes{3, 4});
  open(stream, 2, 4, 2);
  EXPECT_EQ(row(0), (Bytes{1, 2, 1, 2}));
  EXPECT_EQ(row(1), (Bytes{1, 2, 1, 2}));
  EXPECT_EQ(row(2), (Bytes{1, 2, 3, 4}));
  EXPECT_EQ(row(3), (Bytes{3, 4, 3, 4}));
  // Row 3 starts at the second run's pixel, which it still needs.
  EXPECT_EQ(index_->start(3).offset, kPrefixBytes + 4);
  EXPECT_EQ(index_->spanBytes(3), 2);
  EXPECT_EQ(index_->wholeRows(), 4);
}

TEST_F(RleRowIndexTest, AStreamThatEndsEarlyGivesTheWholePixelsItHasAndReachesNoFurther) {
  struct Case {
    const char* name;
    Bytes stream;
    std::vector<Bytes> rows;  // the rows reached, and the pixels each gets
    int32_t wholeRows;
  } cases[] = {
      // Width 2, one byte a pixel, 4 rows.
      {"inside a raw packet", {0x04, 1, 2, 3}, {{1, 2}, {3}}, 1},
      // The run's header is there, its pixel is not: rows 1 and 2 get none.
      {"run pixel missing", {0x01, 1, 2, 0x83}, {{1, 2}, {}, {}}, 1},
      {"run over rows 0 to 2, pixel missing", {0x85}, {{}, {}, {}}, 0},
      // Row 3 begins a run of 128 that has no pixel.
      {"run going on past the last row, pixel missing",
       {0x05, 1, 2, 3, 4, 5, 6, 0xFF},
       {{1, 2}, {3, 4}, {5, 6}, {}},
       3},
      {"at a row end", {0x01, 1, 2}, {{1, 2}, {}}, 1},
      {"no stream at all", {}, {{}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open(c.stream, 2, 4, 1);
    for (int32_t k = 0; k < static_cast<int32_t>(c.rows.size()); ++k) {
      ASSERT_TRUE(index_->reaches(k)) << k;
      EXPECT_EQ(row(k), c.rows[k]) << k;
    }
    EXPECT_FALSE(index_->reaches(static_cast<int32_t>(c.rows.size())));
    EXPECT_EQ(index_->wholeRows(), c.wholeRows);
    EXPECT_FALSE(index_->complete());
    closeFile(handle_);
    handle_ = -1;
  }
}

TEST_F(RleRowIndexTest, APixelCutInHalfIsNotTaken) {
  open(Bytes{0x01, 1, 2, 3, 4, 5}, 2, 1, 3);  // a raw packet of two 3-byte pixels, one byte short
  EXPECT_EQ(row(0), (Bytes{1, 2, 3}));
}

TEST_F(RleRowIndexTest, EveryRowOfALargePackedPictureComesBackAsStored) {
  // More than the reader's 64 KB pieces: 500 x 60 pixels of 3 bytes, in
  // stretches of equal and of varied pixels that cross the row ends.
  constexpr int32_t kWidth = 500, kRows = 60;
  Bytes stored;
  for (int32_t i = 0; i < kWidth * kRows; ++i) {
    const uint32_t value = (i / 700) % 2 == 0 ? static_cast<uint32_t>(i) * 2654435761u : static_cast<uint32_t>(i / 300);
    stored.insert(stored.end(), {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16)});
  }
  open(packRle(stored, 3), kWidth, kRows, 3);
  for (int32_t k = 0; k < kRows; ++k) {
    const Bytes expected(stored.begin() + k * kWidth * 3, stored.begin() + (k + 1) * kWidth * 3);
    ASSERT_EQ(row(k), expected) << "row " << k;
  }
}

}  // namespace
}  // namespace verix

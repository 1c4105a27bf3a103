#include "gif/threaded_gif_writer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace verix {
namespace {

// Rows of indices that the LZW table fills and resets on.
std::vector<uint8_t> indexRow(int16_t y, int16_t width) {
  std::vector<uint8_t> row(static_cast<size_t>(width));
  // The index mixes x and y so that neighbouring rows differ: x = 3, y = 2 gives 21 + 26 + 1 = 48.
  for (int16_t x = 0; x < width; ++x) row[x] = static_cast<uint8_t>((x * 7 + y * 13 + (x * y) % 5) & 0xFF);
  return row;
}

ColorTable greyTable() {
  ColorTable table{};
  for (int i = 0; i < kPaletteEntries; ++i) table.red[i] = table.green[i] = table.blue[i] = static_cast<int16_t>(i);
  return table;
}

// One thread's file, and how much of it was written when each row was
// asked for.
struct LoneFile {
  std::vector<uint8_t> bytes;
  std::vector<size_t> writtenAtRequest;
};

LoneFile writeAlone(int16_t width, int16_t height, const ColorTable& table) {
  LoneFile file;
  std::vector<uint8_t> row;
  gifWrite([&](std::span<const uint8_t> bytes) { file.bytes.insert(file.bytes.end(), bytes.begin(), bytes.end()); },
           width, height, 0, 8, table, [&](int16_t y) {
             file.writtenAtRequest.push_back(file.bytes.size());
             row = indexRow(y, width);
             return row.data();
           });
  return file;
}

TEST(ThreadedGifWriterTest, HandsOverEveryRowsBytesBeforeTheRowGoesIn) {
  const ColorTable table = greyTable();
  constexpr int16_t kHeight = 60;
  // The writer's thread throughout, or the caller alone from a row on (at
  // the latest where the writer kept it waiting too long).
  struct Case {
    int16_t width;
    int16_t aloneFrom;
  } cases[] = {{1, kHeight}, {37, kHeight}, {300, kHeight}, {300, 0}, {300, 1}, {300, 17}, {37, kHeight - 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE("width " + std::to_string(c.width) + ", alone from row " + std::to_string(c.aloneFrom));
    const LoneFile alone = writeAlone(c.width, kHeight, table);
    std::vector<uint8_t> threaded;
    auto sink = [&](std::span<const uint8_t> bytes) { threaded.insert(threaded.end(), bytes.begin(), bytes.end()); };
    StandbyThread thread;
    ThreadedGifWriter writer(thread, c.width, kHeight, 0, 8, table);
    std::vector<uint8_t> row;
    bool finished = false;
    for (int16_t y = 0; y < kHeight && !finished; ++y) {
      if (y >= c.aloneFrom || !writer.awaitRequest(y, sink)) {
        // The rest here, a row at a time and a pixel at a time by turns.
        GifWriter& rest = writer.takeOver(y, sink);
        for (int16_t r = y; r < kHeight; ++r) {
          EXPECT_EQ(threaded.size(), alone.writtenAtRequest[r]) << "row " << r;
          row = indexRow(r, c.width);
          if (r % 2 == 0) {
            rest.encodeRow(row.data());
          } else {
            LzwState image = rest.imageState();
            for (const uint8_t index : row) encodePixel(image, index);
            rest.imageState() = image;
          }
        }
        rest.finishFile();
        finished = true;
        continue;
      }
      ASSERT_EQ(threaded.size(), alone.writtenAtRequest[y]) << "row " << y;
      row = indexRow(y, c.width);
      writer.handRow(row.data());
    }
    if (!finished) writer.finish(sink);
    EXPECT_EQ(threaded, alone.bytes);
  }
}

TEST(ThreadedGifWriterTest, AnAbandonedFileEndsItsThreadAndHandsNothingMore) {
  const ColorTable table = greyTable();
  std::vector<uint8_t> threaded;
  auto sink = [&](std::span<const uint8_t> bytes) { threaded.insert(threaded.end(), bytes.begin(), bytes.end()); };
  {
    StandbyThread thread;
    // Patient: the writer's thread writes every row handed to it.
    ThreadedGifWriter writer(thread, 200, 1000, 0, 8, table, std::chrono::hours(1));
    const std::vector<uint8_t> row = indexRow(0, 200);
    ASSERT_TRUE(writer.awaitRequest(0, sink));
    writer.handRow(row.data());
    (void)writer.awaitRequest(1, sink);
  }  // as a key abort after row 1 leaves it
  EXPECT_GT(threaded.size(), size_t{13});
  EXPECT_NE(threaded.back(), kTrailer);
}

}  // namespace
}  // namespace verix

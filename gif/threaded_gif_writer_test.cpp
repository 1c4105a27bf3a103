/*
 * Checks the threaded writer against gifWrite called directly on one thread. The direct run
 * records the file and its length at each row request; the threaded run must have delivered the
 * same length at the same request and the same file at the end. A second test drops a writer
 * partway and looks at what had come out by then.
 */
#include "gif/threaded_gif_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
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

TEST(ThreadedGifWriterTest, HandsOverEveryRowsBytesBeforeTheRowGoesIn) {
  const ColorTable table = greyTable();
  for (int16_t width : {1, 37, 300}) {
    SCOPED_TRACE(width);
    constexpr int16_t kHeight = 60;
    // One thread: the file, and how much of it was written when each row
    // was asked for.
    std::vector<uint8_t> alone;
    std::vector<size_t> writtenAtRequest;
    std::vector<uint8_t> row;
    gifWrite([&](std::span<const uint8_t> bytes) { alone.insert(alone.end(), bytes.begin(), bytes.end()); }, width,
             kHeight, 0, 8, table,
             [&](int16_t y) {
               writtenAtRequest.push_back(alone.size());
               row = indexRow(y, width);
               return row.data();
             });

    std::vector<uint8_t> threaded;
    auto sink = [&](std::span<const uint8_t> bytes) { threaded.insert(threaded.end(), bytes.begin(), bytes.end()); };
    StandbyThread thread;
    // Declared after the thread, so it is destroyed first and can still join it.
    ThreadedGifWriter writer(thread, width, kHeight, 0, 8, table);
    for (int16_t y = 0; y < kHeight; ++y) {
      writer.awaitRequest(y, sink);
      // Compared before row y is handed in, while the writer waits for it, so the length cannot
      // grow in between.
      ASSERT_EQ(threaded.size(), writtenAtRequest[y]) << "row " << y;
      row = indexRow(y, width);
      writer.handRow(row.data());
    }
    writer.finish(sink);
    EXPECT_EQ(threaded, alone);
  }
}

TEST(ThreadedGifWriterTest, AnAbandonedFileEndsItsThreadAndHandsNothingMore) {
  const ColorTable table = greyTable();
  std::vector<uint8_t> threaded;
  auto sink = [&](std::span<const uint8_t> bytes) { threaded.insert(threaded.end(), bytes.begin(), bytes.end()); };
  {
    StandbyThread thread;
    // Only row 0 of 1000 is handed in, so the writer is still waiting for row 1 when the block
    // ends and its destructor has to wake it.
    ThreadedGifWriter writer(thread, 200, 1000, 0, 8, table);
    const std::vector<uint8_t> row = indexRow(0, 200);
    writer.awaitRequest(0, sink);
    writer.handRow(row.data());
    writer.awaitRequest(1, sink);
  }  // as a key abort after row 1 leaves it
  EXPECT_GT(threaded.size(), size_t{13});
  // A complete GIF ends with the trailer. The check comes after the writer is destroyed, so it
  // would notice an end handed over by the destructor.
  EXPECT_NE(threaded.back(), kTrailer);
}

}  // namespace
}  // namespace verix

// The GIF writer on a thread of its own, so that a row is compressed while
// the next one is dithered and drawn. The rows go in and the bytes come out
// on the caller's thread, in the order the writer would use them alone: the
// bytes written before the writer asks for row y are handed over before row
// y goes in, so a key abort after row y leaves the file that one thread
// leaves.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <vector>

#include "gif/gif_stream.h"
#include "support/standby_thread.h"

namespace verix {

class ThreadedGifWriter {
 public:
  // Starts gifWrite on `thread` with these arguments (`thread` and
  // `colorTable` must outlive the writer); its rows come from handRow.
  ThreadedGifWriter(StandbyThread& thread, int16_t width, int16_t height, uint8_t background, int16_t bitsPerPixel,
                    const ColorTable& colorTable);
  // Abandons an unfinished file: nothing more comes out of it.
  ~ThreadedGifWriter();
  ThreadedGifWriter(const ThreadedGifWriter&) = delete;
  ThreadedGifWriter& operator=(const ThreadedGifWriter&) = delete;

  // Waits until the writer asks for row y, then hands `sink` the bytes it
  // wrote since the last row, in the pieces it wrote them. A failure of
  // the writer (no memory for its table) comes out here, after its bytes.
  // REQUIRES: y is the row after the last one handed in, 0 at first.
  void awaitRequest(int16_t y, ByteSink sink);
  // Row y's `width` indices, copied. REQUIRES: awaitRequest(y).
  void handRow(const uint8_t* indices);
  // Waits for the writer to end and hands `sink` the rest of the file.
  // REQUIRES: every row handed in.
  void finish(ByteSink sink);

 private:
  // The writer's state as the caller waits on it: the rows it asked for,
  // plus kEnded once gifWrite is through.
  static constexpr int32_t kEnded = 1 << 30;
  void write(int16_t background, int16_t bitsPerPixel);
  const uint8_t* nextRow(int16_t y);
  // Hands over the bytes written so far.
  void handBytes(ByteSink sink);

  const int16_t width_;
  const int16_t height_;
  const ColorTable& colorTable_;
  std::atomic<int32_t> asked_{0};
  std::atomic<int32_t> handed_{0};  // rows handed in
  std::atomic<bool> abandoned_{false};
  // Written by the writer between two requests, read by the caller while
  // the writer waits for a row.
  std::vector<uint8_t> bytes_;
  std::vector<size_t> pieceEnds_;
  std::vector<uint8_t> row_;
  std::exception_ptr failure_;
  StandbyThread& thread_;
};

}  // namespace verix

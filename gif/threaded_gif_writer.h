// The GIF writer on a thread of its own, so that a row is compressed while
// the next one is dithered and drawn. The rows go in and the bytes come out
// on the caller's thread, in the order the writer would use them alone: the
// bytes written before the writer asks for row y are handed over before row
// y goes in, so a key abort after row y leaves the file that one thread
// leaves.
//
// Where other programs keep the processors busy, a thread woken for each
// row waits for one most of a time slice at a time: once the writer has
// kept the caller waiting too long, the caller writes the rest of the file
// itself, from the rows the writer kept, with the same bytes.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "gif/gif_stream.h"
#include "support/standby_thread.h"

namespace verix {

class ThreadedGifWriter {
 public:
  // The caller's waits for the writer, all told, that make it write alone:
  // on free processors they come to far less, and a time slice lost to a
  // busy processor to far more.
  static constexpr std::chrono::microseconds kPatience{3000};

  // Starts gifWrite on `thread`, which must have started, with these
  // arguments (`thread` and `colorTable` must outlive the writer); its rows
  // come from handRow.
  ThreadedGifWriter(StandbyThread& thread, int16_t width, int16_t height, uint8_t background, int16_t bitsPerPixel,
                    const ColorTable& colorTable, std::chrono::microseconds patience = kPatience);
  // Abandons an unfinished file: nothing more comes out of it.
  ~ThreadedGifWriter();
  ThreadedGifWriter(const ThreadedGifWriter&) = delete;
  ThreadedGifWriter& operator=(const ThreadedGifWriter&) = delete;

  // Waits until the writer asks for row y, then hands `sink` the bytes it
  // wrote since the last row, in the pieces it wrote them, and returns
  // true. A failure of the writer (no memory for its table) comes out
  // here, after its bytes. False, with nothing handed, once the writer has
  // kept the caller waiting longer than it saves: then takeOver(y).
  // REQUIRES: y is the row after the last one handed in, 0 at first.
  [[nodiscard]] bool awaitRequest(int16_t y, ByteSink sink);
  // Row y's `width` indices, copied. REQUIRES: awaitRequest(y).
  void handRow(const uint8_t* indices);
  // Waits for the writer to end and hands `sink` the rest of the file.
  // REQUIRES: every row handed in.
  void finish(ByteSink sink);
  // Ends the writer's thread and goes on with the file on this one, as
  // one writer would: rows 0 to y - 1 are compressed again from the
  // writer's copies, and the returned writer takes row y on, row by row
  // (GifWriter::encodeRow, or encodePixel on its imageState()), then
  // finishFile. `sink` is handed only the bytes not handed yet, and must
  // outlive this writer. REQUIRES: rows 0 to y - 1 handed in, and
  // awaitRequest(y) false (or the writer's patience spent otherwise).
  GifWriter& takeOver(int16_t y, ByteSink sink);

 private:
  // The writer's state as the caller waits on it: the rows it asked for,
  // plus kEnded once gifWrite is through.
  static constexpr int32_t kEnded = 1 << 30;
  // Stops the writer and waits for its thread to end.
  void abandon();
  // Waits for the writer to ask for row y, or to end; false once the
  // waits so far come to patience_.
  bool awaitAsk(int16_t y);
  void write();
  const uint8_t* nextRow(int16_t y);
  // Hands over the bytes written so far.
  void handBytes(ByteSink sink);

  const int16_t width_;
  const int16_t height_;
  const uint8_t background_;
  const int16_t bitsPerPixel_;
  const ColorTable& colorTable_;
  std::atomic<int32_t> asked_{0};
  std::atomic<int32_t> handed_{0};  // rows handed in
  std::atomic<bool> abandoned_{false};
  // Written by the writer between two requests, read by the caller while
  // the writer waits for a row.
  std::vector<uint8_t> bytes_;
  std::vector<size_t> pieceEnds_;
  // Every row handed in, the writer's copies; where there is no memory for
  // them, row_ holds only the last, and the caller always waits.
  std::unique_ptr<uint8_t[]> rows_;
  std::vector<uint8_t> row_;
  const std::chrono::nanoseconds patience_;
  std::chrono::nanoseconds waited_{0};
  // The caller asleep on asked_, woken through asker_.
  std::atomic<bool> callerAsleep_{false};
  std::mutex askMutex_;
  std::condition_variable asker_;
  size_t bytesHanded_ = 0;
  std::exception_ptr failure_;
  StandbyThread& thread_;
  // The file again on the caller's thread, from takeOver on: its bytes go
  // to the caller's sink once those already handed are past.
  struct SkippingSink {
    size_t skip;
    ByteSink sink;
    void operator()(std::span<const uint8_t> bytes);
  };
  std::optional<SkippingSink> skipping_;
  std::optional<GifWriter> alone_;
};

}  // namespace verix

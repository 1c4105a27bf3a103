/*
 * Runs gifWrite on a second thread and passes rows and bytes between it and the caller through two
 * counters. The writer raises asked_ and sleeps until handed_ passes the row it wants; the caller
 * sleeps until asked_ passes the row it is about to give. The plain buffers therefore belong to
 * one side at a time, and each release store on a counter publishes what was put in them before
 * it. The caller's order is awaitRequest and handRow for each row, then finish.
 */
#include "gif/threaded_gif_writer.h"

#include <algorithm>
#include <cassert>
#include <limits>

namespace verix {

namespace {
// Ends the writing of an abandoned file.
struct Abandoned {};
}  // namespace

ThreadedGifWriter::ThreadedGifWriter(StandbyThread& thread, int16_t width, int16_t height, uint8_t background,
                                     int16_t bitsPerPixel, const ColorTable& colorTable)
    : width_(width),
      height_(height),
      colorTable_(colorTable),
      row_(static_cast<size_t>(std::max<int16_t>(width, 0))),
      thread_(thread) {
  assert(VERIX_HAS_THREADS && "a writer of its own needs a thread");
  // Started in the constructor's body, when the members that write uses have been initialised.
  thread_.run([this, background, bitsPerPixel] { write(background, bitsPerPixel); });
}

ThreadedGifWriter::~ThreadedGifWriter() {
  abandoned_ = true;
  // The maximum exceeds any int16_t row, so a writer waiting for a row wakes. abandoned_ is set
  // before this store, so the writer that sees the maximum also sees the flag.
  handed_.store(std::numeric_limits<int32_t>::max(), std::memory_order_release);
  handed_.notify_all();
  thread_.join();
}

void ThreadedGifWriter::write(int16_t background, int16_t bitsPerPixel) {
  try {
    gifWrite(
        [this](std::span<const uint8_t> bytes) {
          bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
          pieceEnds_.push_back(bytes_.size());
        },
        width_, height_, static_cast<uint8_t>(background), bitsPerPixel, colorTable_,
        [this](int16_t y) { return nextRow(y); });
  } catch (...) {
    // Abandoned ends up here too, but the destructor only joins and does not rethrow it.
    failure_ = std::current_exception();
  }
  // Rows asked for stay far below 1 << 30, so adding kEnded leaves the count readable: an end
  // after 60 requests gives kEnded + 60. Coming last, it publishes failure_ and the final bytes.
  asked_.fetch_add(kEnded, std::memory_order_release);
  asked_.notify_all();
}

const uint8_t* ThreadedGifWriter::nextRow(int16_t y) {
  asked_.store(y + 1, std::memory_order_release);
  asked_.notify_all();
  for (int32_t handed = handed_.load(std::memory_order_acquire); handed <= y;
       handed = handed_.load(std::memory_order_acquire)) {
    awaitChange(handed_, handed);
  }
  if (abandoned_) throw Abandoned{};
  return row_.data();
}

void ThreadedGifWriter::handBytes(ByteSink sink) {
  size_t start = 0;
  // Pieces of 5 and 3 bytes are stored as ends 5 and 8, and go out as bytes 0 to 4 and 5 to 7.
  for (size_t end : pieceEnds_) {
    sink(std::span<const uint8_t>(bytes_.data() + start, end - start));
    start = end;
  }
  bytes_.clear();
  pieceEnds_.clear();
}

void ThreadedGifWriter::awaitRequest(int16_t y, ByteSink sink) {
  assert(handed_.load() == y && "rows in order");
  int32_t asked = asked_.load(std::memory_order_acquire);
  while ((asked & kEnded) == 0 && asked <= y) {
    awaitChange(asked_, asked);
    asked = asked_.load(std::memory_order_acquire);
  }
  handBytes(sink);
  if (failure_ && (asked & kEnded)) std::rethrow_exception(failure_);
}

void ThreadedGifWriter::handRow(const uint8_t* indices) {
  // The copy precedes the increment, which lets the writer read row_.
  std::copy_n(indices, row_.size(), row_.begin());
  handed_.fetch_add(1, std::memory_order_release);
  handed_.notify_all();
}

void ThreadedGifWriter::finish(ByteSink sink) {
  assert(handed_.load() == height_ && "every row handed in");
  int32_t asked = asked_.load(std::memory_order_acquire);
  while ((asked & kEnded) == 0) {
    awaitChange(asked_, asked);
    asked = asked_.load(std::memory_order_acquire);
  }
  handBytes(sink);
  if (failure_) std::rethrow_exception(failure_);
}

}  // namespace verix

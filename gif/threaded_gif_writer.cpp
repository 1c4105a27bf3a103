/*
 * Runs gifWrite on a second thread, with two counters passing rows in and bytes out. The writer
 * sets asked_ to y + 1 when it needs row y, then waits until handed_ exceeds y; during that wait
 * the caller has the byte buffers to itself, so they need no lock. For each row the caller uses
 * awaitRequest, then handRow, and finish after the last. When awaitRequest returns false, takeOver
 * stops the thread and encodes again from the kept rows.
 */
#include "gif/threaded_gif_writer.h"

#include <algorithm>
#include <cassert>
#include <limits>
#include <new>

namespace verix {

namespace {
// Ends the writing of an abandoned file.
struct Abandoned {};
}  // namespace

// A negative size counts as 0, since converted to size_t it would ask for a huge array.
ThreadedGifWriter::ThreadedGifWriter(StandbyThread& thread, int16_t width, int16_t height, uint8_t background,
                                     int16_t bitsPerPixel, const ColorTable& colorTable,
                                     std::chrono::microseconds patience)
    : width_(width),
      height_(height),
      background_(background),
      bitsPerPixel_(bitsPerPixel),
      colorTable_(colorTable),
      rows_(new(std::nothrow) uint8_t[static_cast<size_t>(std::max<int16_t>(width, 0)) *
                                      static_cast<size_t>(std::max<int16_t>(height, 0))]),
      row_(rows_ ? 0 : static_cast<size_t>(std::max<int16_t>(width, 0))),
      patience_(patience),
      thread_(thread) {
  assert(thread.started() && "a writer of its own needs a thread");
  // Started in the body, once every member is initialised, because write() uses them from the
  // other thread.
  thread_.run([this] { write(); });
}

ThreadedGifWriter::~ThreadedGifWriter() { abandon(); }

// Takes effect once: after takeOver, the destructor's call returns at the first line. abandoned_
// is set before handed_, so a writer released by the huge count finds the flag and leaves gifWrite
// by exception.
void ThreadedGifWriter::abandon() {
  if (abandoned_.exchange(true)) return;
  handed_.store(std::numeric_limits<int32_t>::max(), std::memory_order_release);
  handed_.notify_all();
  thread_.join();
}

void ThreadedGifWriter::write() {
  try {
    gifWrite(
        [this](std::span<const uint8_t> bytes) {
          bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
          pieceEnds_.push_back(bytes_.size());
        },
        width_, height_, background_, bitsPerPixel_, colorTable_,
        [this](int16_t y) { return nextRow(y); });
  } catch (...) {
    failure_ = std::current_exception();
  }
  // failure_ is set before this, so a caller that sees kEnded may read it. Adding keeps the row
  // count below the flag.
  asked_.fetch_add(kEnded);
  asked_.notify_all();
  if (callerAsleep_.load()) {
    // Taking the mutex keeps this notice from falling between the caller's last check and its
    // sleep, where it would be lost.
    const std::lock_guard lock(askMutex_);
    asker_.notify_all();
  }
}

const uint8_t* ThreadedGifWriter::nextRow(int16_t y) {
  asked_.store(y + 1);
  asked_.notify_all();
  if (callerAsleep_.load()) {
    const std::lock_guard lock(askMutex_);
    asker_.notify_all();
  }
  for (int32_t handed = handed_.load(std::memory_order_acquire); handed <= y;
       handed = handed_.load(std::memory_order_acquire)) {
    awaitChange(handed_, handed);
  }
  if (abandoned_) throw Abandoned{};
  return rows_ ? rows_.get() + static_cast<size_t>(y) * width_ : row_.data();
}

void ThreadedGifWriter::handBytes(ByteSink sink) {
  size_t start = 0;
  for (size_t end : pieceEnds_) {
    sink(std::span<const uint8_t>(bytes_.data() + start, end - start));
    start = end;
  }
  bytesHanded_ += bytes_.size();
  bytes_.clear();
  pieceEnds_.clear();
}

bool ThreadedGifWriter::awaitAsk(int16_t y) {
  using Clock = std::chrono::steady_clock;
  // Of one order with the writer's store to asked_ and look at
  // callerAsleep_: either it sees the caller asleep, or the caller sees
  // its request before it sleeps.
  auto answered = [this, y] {
    const int32_t asked = asked_.load();
    return (asked & kEnded) != 0 || asked > y;
  };
  if (answered()) return true;
  if (!rows_) {
    // Without the copies the caller cannot write alone: it waits.
    for (int32_t asked = asked_.load(std::memory_order_acquire); !answered(); asked = asked_.load())
      awaitChange(asked_, asked);
    return true;
  }
  const Clock::time_point start = Clock::now();
  // With a patience of 3000 microseconds and 1800 spent on earlier rows, 1200 are left for this
  // one; once none are left, the sleep ends at once.
  const Clock::time_point giveUp = start + (patience_ - waited_);
  // A short look first, as every wait, for asked_ to leave y (its request
  // for row y - 1); then asleep until the writer asks or the patience is
  // spent.
  lookForChange(asked_, y);
  if (!answered()) {
    std::unique_lock lock(askMutex_);
    callerAsleep_.store(true);
    asker_.wait_until(lock, giveUp, answered);
    callerAsleep_.store(false);
  }
  waited_ += Clock::now() - start;
  return answered();
}

bool ThreadedGifWriter::awaitRequest(int16_t y, ByteSink sink) {
  assert(handed_.load() == y && "rows in order");
  if (!awaitAsk(y)) return false;
  handBytes(sink);
  if (failure_ && (asked_.load(std::memory_order_acquire) & kEnded)) std::rethrow_exception(failure_);
  return true;
}

void ThreadedGifWriter::SkippingSink::operator()(std::span<const uint8_t> bytes) {
  // With 100 to skip, pieces of 60 and 70 bytes lose 60 and 40, and the last 30 pass.
  const size_t skipped = std::min(skip, bytes.size());
  skip -= skipped;
  if (skipped < bytes.size()) sink(bytes.subspan(skipped));
}

GifWriter& ThreadedGifWriter::takeOver(int16_t y, ByteSink sink) {
  assert(rows_ && handed_.load() == y && "the rows above y kept");
  // Bytes still in bytes_ are not handed over: bytesHanded_ leaves them out, so the second
  // encoding delivers them.
  abandon();
  // The same file again from its first byte, without what went out.
  skipping_.emplace(SkippingSink{bytesHanded_, sink});
  alone_.emplace();
  alone_->startFile(*skipping_, width_, height_, background_, bitsPerPixel_, colorTable_);
  for (int16_t row = 0; row < y; ++row) alone_->encodeRow(rows_.get() + static_cast<size_t>(row) * width_);
  return *alone_;
}

void ThreadedGifWriter::handRow(const uint8_t* indices) {
  const int32_t y = handed_.load(std::memory_order_relaxed);
  if (rows_) {
    std::copy_n(indices, width_, rows_.get() + static_cast<size_t>(y) * width_);
  } else {
    std::copy_n(indices, row_.size(), row_.begin());
  }
  // Counted after the copy: this release pairs with the acquire in nextRow, so the writer sees the
  // whole row.
  handed_.fetch_add(1, std::memory_order_release);
  handed_.notify_all();
}

// Waits without limit, as patience_ bounds only the waits between rows.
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

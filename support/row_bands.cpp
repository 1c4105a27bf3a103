#include "support/row_bands.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <new>
#include <system_error>
#include <utility>

#include "support/processor_count.h"

namespace verix {

bool lookForChange(const std::atomic<int32_t>& value, int32_t old) {
  using Clock = std::chrono::steady_clock;
  constexpr auto kLook = std::chrono::microseconds(20);
  constexpr int kLooksPerClockReading = 32;
  // The processors are the same for the whole run.
  static const bool alone = usableProcessors() == 1;
  if (alone) return value.load(std::memory_order_acquire) != old;
  const Clock::time_point giveUp = Clock::now() + kLook;
  for (int looks = 1;; ++looks) {
    if (value.load(std::memory_order_acquire) != old) return true;
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
    if (looks % kLooksPerClockReading == 0 && Clock::now() >= giveUp) return false;
  }
}

void awaitChange(const std::atomic<int32_t>& value, int32_t old) {
  if (!lookForChange(value, old)) value.wait(old, std::memory_order_acquire);
}

// Threads on processors that other programs keep busy wait for them far
// longer than they save.
int defaultWorkerThreads() {
  const int free = freeProcessors();
  return std::min({usableProcessors(), kMaxWorkerThreads, free > 0 ? free : kMaxWorkerThreads});
}

int passThreads(int32_t width, int32_t rows, int threads) {
  const int64_t pixels = int64_t{width} * rows;
  if (!VERIX_HAS_THREADS || pixels < kThreadedPixels) return 1;
  return static_cast<int>(
      std::clamp<int64_t>(std::min<int64_t>(rows, pixels / kPixelsPerThread), 1, std::max(threads, 1)));
}

RowBands::RowBands(int workers) : workers_(workers) {
  assert(workers >= 1 && "the caller works");
#if VERIX_HAS_THREADS
  try {
    threads_.reserve(static_cast<size_t>(workers - 1));
    for (int w = 1; w < workers; ++w) threads_.emplace_back([this, w] { serve(w); });
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
  workers_ = 1 + static_cast<int>(threads_.size());
#endif
}

RowBands::~RowBands() {
  retire();
#if VERIX_HAS_THREADS
  for (std::thread& thread : threads_) thread.join();
#endif
}

void RowBands::retire(std::function<void()> farewell) {
  if (quitting_) return;
  endPass();
#if VERIX_HAS_THREADS
  if (!threads_.empty()) std::swap(farewell_, farewell);
#endif
  if (farewell) std::exchange(farewell, {})();
  quitting_ = true;
  passes_.fetch_add(1, std::memory_order_release);
  passes_.notify_all();
}

void RowBands::startPass(int32_t rows, int32_t bandRows, Work work) {
  assert(rows >= 1 && bandRows >= 1 && (entries_.load() & kClosed) && "a pass of rows, none under way");
  rows_ = rows;
  bandRows_ = bandRows;
  bandCount_ = (rows + bandRows - 1) / bandRows;
  work_ = std::move(work);
  bands_ = std::make_unique<Band[]>(bandCount_);
  nextBand_ = 0;
  stopping_ = false;
  entries_ = 0;
  passes_.fetch_add(1, std::memory_order_release);
  passes_.notify_all();
#if !VERIX_HAS_THREADS
  for (int w = 1; w < workers_; ++w) {
    while (workNextBand(w)) {
    }
  }
#endif
}

void RowBands::endPass() {
  stopping_ = true;
  int32_t entries = entries_.fetch_or(kClosed);
  // A thread that has not entered by now stays out: only those inside are
  // waited for.
  while ((entries & ~kClosed) != 0) {
    awaitThreads(entries_, entries);
    entries = entries_.load(std::memory_order_acquire);
  }
}

void RowBands::awaitThreads(const std::atomic<int32_t>& value, int32_t old) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  awaitChange(value, old);
  waited_ += Clock::now() - start;
}

void RowBands::serve(int worker) {
  int32_t seen = 0;
  for (;;) {
    awaitChange(passes_, seen);
    seen = passes_.load(std::memory_order_acquire);
    if (quitting_) {
      if (worker == 1 && farewell_) std::exchange(farewell_, {})();
      return;
    }
    int32_t entries = entries_.load();
    while ((entries & kClosed) == 0 && !entries_.compare_exchange_weak(entries, entries + 1)) {
    }
    if (entries & kClosed) continue;
    while (workNextBand(worker)) {
    }
    entries_.fetch_sub(1, std::memory_order_release);
    entries_.notify_all();
  }
}

bool RowBands::workNextBand(int worker) {
  if (stopping_) return false;
  const int32_t b = nextBand_.fetch_add(1, std::memory_order_relaxed);
  if (b >= bandCount_) return false;
  Band& band = bands_[b];
  const int32_t end = std::min(rows_, (b + 1) * bandRows_);
  try {
    for (int32_t k = b * bandRows_; k < end && !stopping_; ++k) {
      if (!work_(worker, k)) break;
      // A caller asleep on the band is woken at its end, not at each row.
      band.progress.fetch_add(1, std::memory_order_release);
    }
  } catch (...) {
    band.failure = std::current_exception();
  }
  band.progress.fetch_add(kEnded, std::memory_order_release);
  band.progress.notify_all();
  return true;
}

bool RowBands::waitForRow(int32_t k) {
  Band& band = bands_[k / bandRows_];
  const int32_t needed = k % bandRows_ + 1;
  for (;;) {
    const int32_t progress = band.progress.load(std::memory_order_acquire);
    if ((progress & ~kEnded) >= needed) return true;
    if (progress & kEnded) {
      if (band.failure) std::rethrow_exception(band.failure);
      return false;
    }
    // Rather than wait, the caller takes a band of its own.
    if (!workNextBand(0)) awaitThreads(band.progress, progress);
  }
}

}  // namespace verix

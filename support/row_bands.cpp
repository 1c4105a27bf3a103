#include "support/row_bands.h"

#include <algorithm>
#include <cassert>

namespace verix {

int defaultWorkerThreads() {
#if VERIX_HAS_THREADS
  return std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, kMaxWorkerThreads);
#else
  return 1;
#endif
}

int bandsFor(int32_t width, int32_t rows, int threads) {
  if (!VERIX_HAS_THREADS || int64_t{width} * rows < kThreadedPixels) return 1;
  return static_cast<int>(std::clamp<int64_t>(rows, 1, std::max(threads, 1)));
}

RowBands::RowBands(int32_t rows, int bands, Work work)
    : rows_(rows), bands_(bands), work_(std::move(work)), state_(std::make_unique<Band[]>(bands)) {
  assert(bands >= 1 && bands <= rows && "every band holds a row");
#if VERIX_HAS_THREADS
  threads_.reserve(static_cast<size_t>(bands));
  for (int b = 0; b < bands; ++b) threads_.emplace_back([this, b] { workBand(b); });
#else
  for (int b = 0; b < bands; ++b) workBand(b);
#endif
}

RowBands::~RowBands() {
  stopping_ = true;
  join();
}

void RowBands::join() {
#if VERIX_HAS_THREADS
  for (std::thread& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
#endif
}

void RowBands::workBand(int b) {
  Band& band = state_[b];
  try {
    for (int32_t k = first(b); k < first(b + 1) && !stopping_; ++k) {
      if (!work_(b, k)) break;
      band.progress.fetch_add(1, std::memory_order_release);
      band.progress.notify_all();
    }
  } catch (...) {
    band.failure = std::current_exception();
  }
  band.progress.fetch_add(kEnded, std::memory_order_release);
  band.progress.notify_all();
}

bool RowBands::waitForRow(int32_t k) {
  int b = 0;
  while (first(b + 1) <= k) ++b;
  Band& band = state_[b];
  const int32_t needed = k - first(b) + 1;
  for (;;) {
    const int32_t progress = band.progress.load(std::memory_order_acquire);
    if ((progress & ~kEnded) >= needed) return true;
    if (progress & kEnded) {
      if (band.failure) std::rethrow_exception(band.failure);
      return false;
    }
    awaitChange(band.progress, progress);
  }
}

}  // namespace verix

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

int passThreads(int32_t width, int32_t rows, int threads) {
  if (!VERIX_HAS_THREADS || int64_t{width} * rows < kThreadedPixels) return 1;
  return static_cast<int>(std::clamp<int64_t>(rows, 1, std::max(threads, 1)));
}

RowBands::RowBands(int32_t rows, int32_t bandRows, int workers, Work work)
    : rows_(rows),
      bandRows_(bandRows),
      bandCount_((rows + bandRows - 1) / bandRows),
      work_(std::move(work)),
      bands_(std::make_unique<Band[]>(bandCount_)) {
  assert(rows >= 1 && bandRows >= 1 && workers >= 1 && "rows, bands and a worker");
#if VERIX_HAS_THREADS
  threads_.reserve(static_cast<size_t>(workers - 1));
  for (int w = 1; w < workers; ++w) threads_.emplace_back([this, w] { workBands(w); });
#else
  for (int w = 1; w < workers; ++w) workBands(w);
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

bool RowBands::workNextBand(int worker) {
  if (stopping_) return false;
  const int32_t b = nextBand_.fetch_add(1, std::memory_order_relaxed);
  if (b >= bandCount_) return false;
  Band& band = bands_[b];
  const int32_t end = std::min(rows_, (b + 1) * bandRows_);
  try {
    for (int32_t k = b * bandRows_; k < end && !stopping_; ++k) {
      if (!work_(worker, k)) break;
      band.progress.fetch_add(1, std::memory_order_release);
      band.progress.notify_all();
    }
  } catch (...) {
    band.failure = std::current_exception();
  }
  band.progress.fetch_add(kEnded, std::memory_order_release);
  band.progress.notify_all();
  return true;
}

void RowBands::workBands(int worker) {
  while (workNextBand(worker)) {
  }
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
    if (!workNextBand(0)) awaitChange(band.progress, progress);
  }
}

}  // namespace verix

// The stored rows of a pass split into bands, each worked through by a
// thread of its own, while the caller walks the rows in order: it waits
// for each row before it reports the row and polls the keyboard, so what
// it prints and where it polls never depend on the threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

#if !defined(__EMSCRIPTEN__) || defined(__EMSCRIPTEN_PTHREADS__)
#include <thread>
#define VERIX_HAS_THREADS 1
#else
#define VERIX_HAS_THREADS 0
#endif

namespace verix {

// Returns once `value` no longer holds `old`. A row takes microseconds, so
// the wait spins a while before it sleeps: most waits end without a system
// call on either side.
inline void awaitChange(const std::atomic<int32_t>& value, int32_t old) {
  constexpr int kSpins = 1 << 14;
  for (int i = 0; i < kSpins; ++i) {
    if (value.load(std::memory_order_acquire) != old) return;
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  }
  value.wait(old, std::memory_order_acquire);
}

// More threads than this gain nothing on one file's rows.
constexpr int kMaxWorkerThreads = 4;
// Smaller pictures are over before a thread has started.
constexpr int32_t kThreadedPixels = 256 * 1024;

// The threads the machine can run at once, at most kMaxWorkerThreads; 1
// where there are no threads.
int defaultWorkerThreads();
// How many bands a pass over `rows` rows of `width` pixels uses, with at
// most `threads` threads: 1 for pictures too small to pay.
int bandsFor(int32_t width, int32_t rows, int threads);

class RowBands {
 public:
  // Works row k of band b on that band's thread: false ends the band there,
  // with row k not done. It touches nothing but what belongs to its band
  // and what no thread changes.
  using Work = std::function<bool(int band, int32_t k)>;

  // Starts `bands` threads over rows 0 to rows - 1, band b holding rows
  // first(b) to first(b + 1) - 1. REQUIRES: 1 <= bands <= rows.
  RowBands(int32_t rows, int bands, Work work);
  // Stops the bands at their next row and waits for the threads.
  ~RowBands();
  RowBands(const RowBands&) = delete;
  RowBands& operator=(const RowBands&) = delete;

  int32_t first(int band) const { return static_cast<int32_t>(int64_t{rows_} * band / bands_); }
  // Waits until row k is done: true; false when its band ended at it. An
  // exception of the band's work comes out here, at the row where it was
  // thrown.
  bool waitForRow(int32_t k);
  // Waits for every band to end.
  void join();

 private:
  // Set in a band's progress once its thread is through with it.
  static constexpr int32_t kEnded = 1 << 30;
  struct Band {
    // Rows of the band done, from its first; plus kEnded at the end.
    std::atomic<int32_t> progress{0};
    std::exception_ptr failure;  // written before kEnded
  };
  void workBand(int b);

  int32_t rows_;
  int bands_;
  Work work_;
  std::atomic<bool> stopping_{false};
  std::unique_ptr<Band[]> state_;
#if VERIX_HAS_THREADS
  std::vector<std::thread> threads_;
#endif
};

}  // namespace verix

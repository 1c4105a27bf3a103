// The stored rows of a pass split into bands of a few rows, which the
// caller's thread and some threads of their own take in turn, each the
// next band no one has taken, while the caller walks the rows in order: it
// waits for each row, or works a band itself, before it reports the row
// and polls the keyboard, so what it prints and where it polls never
// depend on the threads. The threads stay from one pass to the next.
#pragma once

#include <atomic>
#include <chrono>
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
// where another processor may be making the change, the wait looks for it
// a few microseconds before it sleeps; longer, on a processor shared with
// the thread waited for, it would only keep that thread off it, and with
// one processor it does not look at all.
void awaitChange(const std::atomic<int32_t>& value, int32_t old);
// The look alone: whether `value` left `old` before the wait would sleep.
bool lookForChange(const std::atomic<int32_t>& value, int32_t old);

// More threads than this gain nothing on one file's rows.
constexpr int kMaxWorkerThreads = 8;
// Smaller pictures are over before a thread has started.
constexpr int32_t kThreadedPixels = 256 * 1024;
// A thread takes on at least this many pixels of a pass: each one costs
// memory of its own and a share of the merging.
constexpr int32_t kPixelsPerThread = 64 * 1024;

// The processors this process may use, at most kMaxWorkerThreads, and no
// more than other programs leave free.
int defaultWorkerThreads();
// How many threads, the caller's among them, work a pass over `rows` rows
// of `width` pixels, with at most `threads`: 1 for pictures too small to
// pay, and no more than one for each kPixelsPerThread.
int passThreads(int32_t width, int32_t rows, int threads);

class RowBands {
 public:
  // Works row k on thread `worker` (0 is the caller's): false ends k's
  // band there, with row k not done. Each worker is given the rows of a
  // band one after the other, from its first. It touches nothing but what
  // belongs to its worker and what no thread changes.
  using Work = std::function<bool(int worker, int32_t k)>;

  // Starts up to `workers` - 1 threads, which wait for a pass; a thread
  // the system cannot start (memory, a limit of processes) is done
  // without, and workers() counts those started. REQUIRES: workers >= 1.
  explicit RowBands(int workers);
  // Retires the threads and waits for them to end.
  ~RowBands();
  RowBands(const RowBands&) = delete;
  RowBands& operator=(const RowBands&) = delete;

  int workers() const { return workers_; }
  // The caller's waits for the threads so far, all told: on free
  // processors a small part of a millisecond, and a time slice where a
  // busy processor kept a thread off it.
  std::chrono::nanoseconds waited() const { return waited_; }
  // Splits rows 0 to rows - 1 into bands of `bandRows` rows (the last may
  // be shorter), band b from row b x bandRows on, for the threads to take.
  // REQUIRES: rows, bandRows >= 1; no pass under way.
  void startPass(int32_t rows, int32_t bandRows, Work work);
  // Row k done: true; false when its band ended at or before it. While
  // row k is not done and a band is left to take, the caller works it. An
  // exception of the work comes out here, at the row where it was thrown.
  bool waitForRow(int32_t k);
  // No band is taken any more; returns once no thread works on one.
  void endPass();
  // Ends the pass under way, if any, and tells the threads to end, without
  // waiting for them; no pass follows. One of them does `farewell` on its
  // way out, and lets go of what it holds: memory given back there is not
  // given back on the caller's thread. With no thread, the caller does it
  // here.
  void retire(std::function<void()> farewell = {});

 private:
  // Set in a band's progress once its worker is through with it.
  static constexpr int32_t kEnded = 1 << 30;
  struct Band {
    // Rows of the band done, from its first; plus kEnded at the end.
    std::atomic<int32_t> progress{0};
    std::exception_ptr failure;  // written before kEnded
  };
  // Set in entries_ once the pass takes no more threads.
  static constexpr int32_t kClosed = 1 << 30;

  // awaitChange, the time counted in waited_.
  void awaitThreads(const std::atomic<int32_t>& value, int32_t old);
  // Takes the next band and works it: false when none was left.
  bool workNextBand(int worker);
  // A thread's life: each pass it finds open, it enters and works bands.
  void serve(int worker);

  int workers_;
  std::chrono::nanoseconds waited_{0};
  // The pass under way, written before passes_ counts it.
  int32_t rows_ = 0;
  int32_t bandRows_ = 1;
  int32_t bandCount_ = 0;
  Work work_;
  std::unique_ptr<Band[]> bands_;
  std::atomic<int32_t> nextBand_{0};
  std::atomic<bool> stopping_{false};
  // The threads inside the pass, plus kClosed.
  std::atomic<int32_t> entries_{kClosed};
  std::atomic<int32_t> passes_{0};
  std::atomic<bool> quitting_{false};
  std::function<void()> farewell_;  // written before quitting_
#if VERIX_HAS_THREADS
  std::vector<std::thread> threads_;
#endif
};

}  // namespace verix

// The stored rows of a pass split into bands of a few rows, which wait in a
// queue: the caller's thread and some threads of their own each take the
// next band no one has taken as they come free, while the caller walks the
// rows in order: it waits for each row, or works a band itself, before it
// reports the row and polls the keyboard, so what it prints and where it
// polls never depend on the threads. The caller waits only for a band that
// a thread has taken: a thread that never gets a processor takes none, and
// costs no more than its start. The threads stay from one pass to the next.
#pragma once

#include <atomic>
#include <cstddef>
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
// Smaller pictures are over before threads pay for their start and their
// memory (bench/thread_cutoff.sh times the sizes on either side).
constexpr int32_t kThreadedPixels = 256 * 1024;
// A thread takes on at least this many pixels of a pass: each one costs
// memory of its own and a share of the merging.
constexpr int32_t kPixelsPerThread = 64 * 1024;

// Whether the process may take only so much memory (`ulimit -v`, `-d`).
bool memoryLimited();

// The processors this process may use (processor_count.h), at most
// kMaxWorkerThreads. Busy ones need no guess: a thread that gets none
// takes no band.
int defaultWorkerThreads();
// How many threads, the caller's among them, work a pass over `rows` rows
// of `width` pixels, with at most `threads`: 1 for pictures too small to
// pay, and no more than one for each kPixelsPerThread.
int passThreads(int32_t width, int32_t rows, int threads);

// A thread on a small stack. In a process with a limit of memory the stack
// is one of its own, given back to the system when the thread is joined:
// the system keeps the stacks of threads that ended mapped, in the address
// space a limited run needs for its tables.
class WorkerThread {
 public:
  static constexpr size_t kStackBytes = 256 * 1024;
  // Starts `body`; throws std::system_error (or std::bad_alloc) where the
  // system cannot start a thread or map its stack.
  explicit WorkerThread(std::function<void()> body, size_t stackBytes = kStackBytes);
  // Joins the thread if it was not joined.
  ~WorkerThread();
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  // Returns once `body` has returned, and unmaps the stack.
  void join();
  // Lets the thread end on its own, without waiting for it, where its
  // stack is the system's; one of a process with a limit of memory has a
  // stack of its own, which is given back only by join, and is joined.
  void release();

 private:
  struct Start;
  std::unique_ptr<Start> start_;
  bool joined_ = false;
#if VERIX_HAS_THREADS && !defined(__linux__)
  std::thread thread_;
#endif
};

class RowBands {
 public:
  // Works row k on thread `worker` (0 is the caller's): false ends k's
  // band there, with row k not done. Each worker is given the rows of a
  // band one after the other, from its first. It touches nothing but what
  // belongs to its worker and what no thread changes.
  using Work = std::function<bool(int worker, int32_t k)>;

  // Starts up to `workers` - 1 threads, which wait for a pass; a thread
  // the system cannot start (memory, a limit of processes) is done
  // without, and workers() counts those started. REQUIRES: 1 <= workers
  // <= kMostWorkers.
  explicit RowBands(int workers);
  // Retires the threads and waits for them to end.
  ~RowBands();
  RowBands(const RowBands&) = delete;
  RowBands& operator=(const RowBands&) = delete;

  static constexpr int kMostWorkers = 255;

  // The workers the passes use, the caller's among them.
  int workers() const { return used_; }
  // Workers `workers` on take no band of the passes after, those the memory
  // of their own could not be had for: their threads end, and give back
  // their stacks, before this returns. REQUIRES: 1 <= workers, no pass
  // under way.
  void useWorkers(int workers);
  // Splits rows 0 to rows - 1 into bands of `bandRows` rows (the last may
  // be shorter), band b from row b x bandRows on, for the threads to take.
  // REQUIRES: rows, bandRows >= 1; fewer than kMostBands bands; no pass
  // under way.
  void startPass(int32_t rows, int32_t bandRows, Work work);
  // Row k done: true; false when its band ended at or before it. While
  // row k is not done and a band is left to take, the caller works it. An
  // exception of the work comes out here, at the row where it was thrown.
  bool waitForRow(int32_t k);
  // No band is taken any more; returns once the bands taken are ended.
  void endPass();
  // Ends the pass under way, if any, and tells the threads to end, without
  // waiting for them; no pass follows. One of them does `farewell` on its
  // way out, and lets go of what it holds: memory given back there is not
  // given back on the caller's thread. With no thread, the caller does it
  // here.
  void retire(std::function<void()> farewell = {});

  static constexpr int32_t kMostBands = 1 << 20;

 private:
  // Set in a band's progress once its worker is through with it.
  static constexpr int32_t kEnded = 1 << 30;
  struct Band {
    // Rows of the band done, from its first; plus kEnded at the end.
    std::atomic<int32_t> progress{0};
    std::exception_ptr failure;  // written before kEnded
  };

  // The queue of a pass in one word, so that a band is taken by one
  // exchange that also tells whether the pass is still the one the taker
  // woke for and whether its worker is one the pass uses:
  //   bits 48-63  the pass's number (the low 16 bits of passes_)
  //   bits 40-47  the workers the pass uses
  //   bits 20-39  its bands (0 once closed)
  //   bits  0-19  the next band to take
  struct Queue {
    uint64_t word;
    static constexpr int kBandBits = 20, kWorkerBits = 8, kPassBits = 16;
    static constexpr uint64_t kBandMask = (uint64_t{1} << kBandBits) - 1;
    static constexpr int kCountShift = kBandBits, kWorkersShift = 2 * kBandBits,
                         kPassShift = 2 * kBandBits + kWorkerBits;
    static uint64_t of(int32_t pass, int workers, int32_t bands) {
      return uint64_t(uint16_t(pass)) << kPassShift | uint64_t(workers) << kWorkersShift |
             uint64_t(bands) << kCountShift;
    }
    uint16_t pass() const { return static_cast<uint16_t>(word >> kPassShift); }
    int workers() const { return static_cast<int>(word >> kWorkersShift & ((1u << kWorkerBits) - 1)); }
    int32_t bands() const { return static_cast<int32_t>(word >> kCountShift & kBandMask); }
    int32_t next() const { return static_cast<int32_t>(word & kBandMask); }
  };

  // What the threads share with the caller. The threads hold it too, so
  // that one the caller does not wait for may end after the caller is
  // through with the passes.
  struct Shared {
    // Takes the next band of pass `pass` for `worker` and works it: false
    // when none was left, or the pass is over.
    bool workNextBand(int worker, int32_t pass);
    // The band's rows first to end - 1, outside workNextBand's try: the
    // row loops' rule (termination.h).
    void workRows(int worker, Band& band, int32_t first, int32_t end);
    // A thread's life: each pass it finds open, it takes bands of it.
    void serve(int worker);

    // The pass under way, written before the queue opens it.
    int32_t rows = 0;
    int32_t bandRows = 1;
    Work work;
    std::unique_ptr<Band[]> bands;
    std::atomic<uint64_t> queue{0};
    std::atomic<bool> stopping{false};
    // Counts every band that ended, for a caller asleep on one.
    std::atomic<int32_t> ended{0};
    std::atomic<int32_t> passes{0};
    std::atomic<bool> quitting{false};
    // Threads of workers from this one on end at their next wake.
    std::atomic<int> dismissed{kMostWorkers + 1};
    std::function<void()> farewell;  // written before quitting
  };

  // The caller's wait until band `band` leaves `progress`.
  void awaitBand(const Band& band, int32_t progress);

  int workers_;
  int used_;
  int32_t bandCount_ = 0;
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
  std::vector<std::unique_ptr<WorkerThread>> threads_;
};

}  // namespace verix

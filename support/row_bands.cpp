#include "support/row_bands.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <chrono>
#include <new>
#include <system_error>
#include <utility>

#include "support/processor_count.h"

#if defined(__linux__)
#include <sys/resource.h>
#endif
#if VERIX_HAS_THREADS && defined(__linux__)
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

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

bool memoryLimited() {
#if defined(__linux__)
  for (int resource : {RLIMIT_AS, RLIMIT_DATA}) {
    rlimit limit{};
    if (getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) return true;
  }
#endif
  return false;
}

int defaultWorkerThreads() { return std::min(usableProcessors(), kMaxWorkerThreads); }

int passThreads(int32_t width, int32_t rows, int threads) {
  const int64_t pixels = int64_t{width} * rows;
  if (!VERIX_HAS_THREADS || pixels < kThreadedPixels) return 1;
  return static_cast<int>(
      std::clamp<int64_t>(std::min<int64_t>(rows, pixels / kPixelsPerThread), 1, std::max(threads, 1)));
}

struct WorkerThread::Start {
  explicit Start(std::function<void()> work) : body(std::move(work)) {}
  std::function<void()> body;
  // Set by the thread at its end and by release: the second deletes this.
  std::atomic<bool> ended{false};
#if VERIX_HAS_THREADS && defined(__linux__)
  pthread_t thread{};
  // Null for the system's stack.
  void* stack = nullptr;
  size_t mappedBytes = 0;
#endif
};

#if VERIX_HAS_THREADS && defined(__linux__)
WorkerThread::WorkerThread(std::function<void()> body, size_t stackBytes)
    : start_(std::make_unique<Start>(std::move(body))) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t bytes = (stackBytes + page - 1) / page * page;
  pthread_attr_t attributes;
  int failed = pthread_attr_init(&attributes);
  if (failed != 0) throw std::system_error(failed, std::generic_category(), "thread");
  if (memoryLimited()) {
    // A page below the stack that nothing may touch: an overflow faults
    // there instead of writing into other memory.
    void* stack = mmap(nullptr, bytes + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (stack == MAP_FAILED) {
      pthread_attr_destroy(&attributes);
      throw std::system_error(errno, std::generic_category(), "thread stack");
    }
    mprotect(stack, page, PROT_NONE);
    start_->stack = stack;
    start_->mappedBytes = bytes + page;
    failed = pthread_attr_setstack(&attributes, static_cast<char*>(stack) + page, bytes);
  } else {
    failed = pthread_attr_setstacksize(&attributes, bytes);
  }
  if (failed == 0) {
    // The start outlives this object where the thread is let go.
    failed = pthread_create(
        &start_->thread, &attributes,
        [](void* opaque) -> void* {
          auto* start = static_cast<Start*>(opaque);
          start->body();
          if (start->ended.exchange(true)) delete start;
          return nullptr;
        },
        start_.get());
  }
  pthread_attr_destroy(&attributes);
  if (failed != 0) {
    if (start_->stack != nullptr) munmap(start_->stack, start_->mappedBytes);
    throw std::system_error(failed, std::generic_category(), "thread");
  }
}

void WorkerThread::join() {
  if (joined_) return;
  joined_ = true;
  pthread_join(start_->thread, nullptr);
  if (start_->stack != nullptr) munmap(start_->stack, start_->mappedBytes);
}

void WorkerThread::release() {
  if (joined_) return;
  if (start_->stack != nullptr) return join();
  joined_ = true;
  pthread_detach(start_->thread);
  Start* start = start_.release();
  if (start->ended.exchange(true)) delete start;
}
#elif VERIX_HAS_THREADS
WorkerThread::WorkerThread(std::function<void()> body, size_t)
    : start_(std::make_unique<Start>(std::move(body))), thread_([start = start_.get()] { start->body(); }) {}

void WorkerThread::join() {
  if (joined_) return;
  joined_ = true;
  thread_.join();
}

void WorkerThread::release() { join(); }
#else
WorkerThread::WorkerThread(std::function<void()>, size_t) {
  throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again), "no threads");
}

void WorkerThread::join() { joined_ = true; }
void WorkerThread::release() { joined_ = true; }
#endif

WorkerThread::~WorkerThread() { join(); }

RowBands::RowBands(int workers) : workers_(workers), used_(workers) {
  assert(workers >= 1 && workers <= kMostWorkers && "the caller works");
#if VERIX_HAS_THREADS
  try {
    threads_.reserve(static_cast<size_t>(workers - 1));
    for (int w = 1; w < workers; ++w) {
      threads_.push_back(std::make_unique<WorkerThread>([shared = shared_, w] { shared->serve(w); }));
    }
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
#endif
  workers_ = used_ = 1 + static_cast<int>(threads_.size());
}

RowBands::~RowBands() {
  retire();
  // Told to end, the threads need nothing more of this object; one that
  // waits for a processor is not waited for.
  for (std::unique_ptr<WorkerThread>& thread : threads_) thread->release();
}

void RowBands::useWorkers(int workers) {
  Shared& s = *shared_;
  assert(workers >= 1 && Queue{s.queue.load()}.bands() == 0 && "the caller, between passes");
  used_ = std::min(workers, workers_);
  if (used_ == workers_) return;
  s.dismissed = used_;
  s.passes.fetch_add(1, std::memory_order_release);
  s.passes.notify_all();
  for (size_t t = static_cast<size_t>(used_ - 1); t < threads_.size(); ++t) threads_[t]->join();
  threads_.resize(static_cast<size_t>(used_ - 1));
  workers_ = used_;
}

void RowBands::retire(std::function<void()> farewell) {
  Shared& s = *shared_;
  if (s.quitting) return;
  endPass();
  if (!threads_.empty()) std::swap(s.farewell, farewell);
  if (farewell) std::exchange(farewell, {})();
  // The work of the last pass holds the caller's objects.
  s.work = {};
  s.quitting = true;
  s.passes.fetch_add(1, std::memory_order_release);
  s.passes.notify_all();
}

void RowBands::startPass(int32_t rows, int32_t bandRows, Work work) {
  Shared& s = *shared_;
  assert(rows >= 1 && bandRows >= 1 && Queue{s.queue.load()}.bands() == 0 && "a pass of rows, none under way");
  s.rows = rows;
  s.bandRows = bandRows;
  bandCount_ = (rows + bandRows - 1) / bandRows;
  assert(bandCount_ < kMostBands && "bands the queue can count");
  s.work = std::move(work);
  s.bands = std::make_unique<Band[]>(bandCount_);
  s.stopping = false;
  const int32_t pass = s.passes.load(std::memory_order_relaxed) + 1;
  s.queue.store(Queue::of(pass, used_, bandCount_), std::memory_order_release);
  s.passes.store(pass, std::memory_order_release);
  if (used_ > 1) s.passes.notify_all();
}

void RowBands::endPass() {
  Shared& s = *shared_;
  s.stopping = true;
  const Queue closed{s.queue.load(std::memory_order_relaxed) & ~(Queue::kBandMask << Queue::kCountShift)};
  const Queue queue{s.queue.exchange(closed.word, std::memory_order_acq_rel)};
  // Only the bands taken are waited for: a thread that takes one from now
  // on finds the pass closed.
  const int32_t taken = std::min(queue.next(), queue.bands());
  for (int32_t b = 0; b < taken; ++b) {
    const Band& band = s.bands[b];
    for (int32_t progress = band.progress.load(std::memory_order_acquire); (progress & kEnded) == 0;
         progress = band.progress.load(std::memory_order_acquire)) {
      awaitBand(band, progress);
    }
  }
}

void RowBands::awaitBand(const Band& band, int32_t progress) {
  // Read before the band is looked at: the band's end counts in `ended`
  // after its progress, so a sleep begun on this value wakes at it.
  const std::atomic<int32_t>& ended = shared_->ended;
  const int32_t endedBefore = ended.load(std::memory_order_acquire);
  if (!lookForChange(band.progress, progress) && band.progress.load(std::memory_order_acquire) == progress) {
    ended.wait(endedBefore, std::memory_order_acquire);
  }
}

void RowBands::Shared::serve(int worker) {
  int32_t seen = 0;
  for (;;) {
    awaitChange(passes, seen);
    seen = passes.load(std::memory_order_acquire);
    if (worker >= dismissed.load(std::memory_order_acquire)) return;
    if (quitting) {
      if (worker == 1 && farewell) std::exchange(farewell, {})();
      return;
    }
    while (workNextBand(worker, seen)) {
    }
  }
}

bool RowBands::Shared::workNextBand(int worker, int32_t pass) {
  Queue taken{queue.load(std::memory_order_acquire)};
  do {
    if (taken.pass() != static_cast<uint16_t>(pass) || worker >= taken.workers() || taken.next() >= taken.bands()) {
      return false;
    }
  } while (!queue.compare_exchange_weak(taken.word, taken.word + 1, std::memory_order_acq_rel));
  // Until this band ends, the caller keeps the pass as it stands.
  const int32_t b = taken.next();
  Band& band = bands[b];
  const int32_t end = std::min(rows, (b + 1) * bandRows);
  try {
    workRows(worker, band, b * bandRows, end);
  } catch (...) {
    band.failure = std::current_exception();
  }
  band.progress.fetch_add(kEnded, std::memory_order_release);
  // The band may be gone from here on.
  ended.fetch_add(1, std::memory_order_release);
  ended.notify_all();
  return true;
}

[[gnu::noinline]] void RowBands::Shared::workRows(int worker, Band& band, int32_t first, int32_t end) {
  for (int32_t k = first; k < end && !stopping.load(std::memory_order_relaxed); ++k) {
    if (!work(worker, k)) break;
    // A caller asleep on the band is woken at its end, not at each row.
    band.progress.fetch_add(1, std::memory_order_release);
  }
}

bool RowBands::waitForRow(int32_t k) {
  Shared& s = *shared_;
  Band& band = s.bands[k / s.bandRows];
  const int32_t needed = k % s.bandRows + 1;
  const int32_t pass = s.passes.load(std::memory_order_relaxed);
  for (;;) {
    const int32_t progress = band.progress.load(std::memory_order_acquire);
    if ((progress & ~kEnded) >= needed) return true;
    if (progress & kEnded) {
      if (band.failure) std::rethrow_exception(band.failure);
      return false;
    }
    // Rather than wait, the caller takes a band of its own; it waits only
    // for one a thread has begun.
    if (!s.workNextBand(0, pass)) awaitBand(band, progress);
  }
}

}  // namespace verix

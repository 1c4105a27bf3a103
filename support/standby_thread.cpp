#include "support/standby_thread.h"

#include <cassert>
#include <chrono>
#include <utility>

namespace verix {

StandbyThread::StandbyThread() {
#if VERIX_HAS_THREADS
  thread_ = std::thread([this] { serve(); });
#endif
}

StandbyThread::~StandbyThread() {
  int32_t waiting = kWaiting;
  if (state_.compare_exchange_strong(waiting, kEnding)) state_.notify_all();
#if VERIX_HAS_THREADS
  if (thread_.joinable()) thread_.join();
#endif
}

void StandbyThread::run(std::function<void()> work) {
  assert(state_.load() == kWaiting && "one piece of work");
  work_ = std::move(work);
#if VERIX_HAS_THREADS
  state_.store(kWorking, std::memory_order_release);
  state_.notify_all();
#else
  state_ = kWorking;
  std::exchange(work_, {})();
  done_ = 1;
#endif
}

void StandbyThread::join() {
  assert(state_.load() == kWorking && "work was given");
  for (int32_t done = done_.load(std::memory_order_acquire); done == 0; done = done_.load(std::memory_order_acquire))
    awaitChange(done_, done);
}

void StandbyThread::serve() {
#if VERIX_HAS_THREADS
  using Clock = std::chrono::steady_clock;
  const Clock::time_point sleepAt = Clock::now() + std::chrono::microseconds(kAwakeMicroseconds);
  // Awake, giving way to any other thread that wants the processor.
  for (int spins = 1; state_.load(std::memory_order_acquire) == kWaiting; ++spins) {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
    if (spins % 256 == 0) {
      std::this_thread::yield();
      if (Clock::now() >= sleepAt) state_.wait(kWaiting, std::memory_order_acquire);
    }
  }
  if (state_.load(std::memory_order_acquire) != kWorking) return;
  std::exchange(work_, {})();
  done_.store(1, std::memory_order_release);
  done_.notify_all();
#endif
}

}  // namespace verix

#include "support/standby_thread.h"

#include <cassert>
#include <new>
#include <system_error>
#include <utility>

namespace verix {

StandbyThread::StandbyThread() {
#if VERIX_HAS_THREADS
  try {
    thread_ = std::thread([this] { serve(); });
    started_ = true;
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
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
  assert(started_ && "a thread to run it on");
  assert(state_.load() == kWaiting && "one piece of work");
  work_ = std::move(work);
  state_.store(kWorking, std::memory_order_release);
  state_.notify_all();
}

void StandbyThread::join() {
  assert(state_.load() == kWorking && "work was given");
  for (int32_t done = done_.load(std::memory_order_acquire); done == 0; done = done_.load(std::memory_order_acquire))
    awaitChange(done_, done);
}

void StandbyThread::serve() {
  // Asleep until the work comes, after a short look: the census before it
  // takes far longer than a thread takes to wake.
  for (int32_t state = state_.load(std::memory_order_acquire); state == kWaiting;
       state = state_.load(std::memory_order_acquire))
    awaitChange(state_, state);
  if (state_.load(std::memory_order_acquire) != kWorking) return;
  std::exchange(work_, {})();
  done_.store(1, std::memory_order_release);
  done_.notify_all();
}

}  // namespace verix

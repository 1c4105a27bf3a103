// A thread started before its work is known. The system takes a while to
// start a thread, and as long again to wake one that sleeps, on a processor
// that has gone idle; a thread started early and kept awake takes its work
// at once when it comes.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "support/row_bands.h"

namespace verix {

class StandbyThread {
 public:
  // Starts the thread, which waits for its work.
  StandbyThread();
  // Waits for the work, if given; otherwise the thread ends without it.
  ~StandbyThread();
  StandbyThread(const StandbyThread&) = delete;
  StandbyThread& operator=(const StandbyThread&) = delete;

  // Runs `work` on the thread. REQUIRES: at most once.
  void run(std::function<void()> work);
  // Returns once the work given is done. REQUIRES: run was called.
  void join();

 private:
  // The thread waits awake this long at most, then sleeps until called.
  static constexpr int32_t kAwakeMicroseconds = 200'000;
  enum State : int32_t { kWaiting, kWorking, kEnding };
  void serve();

  std::function<void()> work_;  // written before state_ leaves kWaiting
  std::atomic<int32_t> state_{kWaiting};
  std::atomic<int32_t> done_{0};
#if VERIX_HAS_THREADS
  std::thread thread_;
#endif
};

}  // namespace verix

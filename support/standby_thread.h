// A thread started before its work is known. The system takes a while to
// start a thread; one started early takes its work as soon as it comes.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "support/row_bands.h"

namespace verix {

class StandbyThread {
 public:
  // Starts the thread, which waits for its work; where the system cannot
  // start one (memory, a limit of processes), started() is false.
  StandbyThread();
  // Waits for the work, if given; otherwise the thread ends without it.
  ~StandbyThread();
  StandbyThread(const StandbyThread&) = delete;
  StandbyThread& operator=(const StandbyThread&) = delete;

  // Whether there is a thread to run work on.
  bool started() const { return started_; }
  // Runs `work` on the thread. REQUIRES: started(), and at most once.
  void run(std::function<void()> work);
  // Returns once the work given is done. REQUIRES: run was called.
  void join();

 private:
  enum State : int32_t { kWaiting, kWorking, kEnding };
  void serve();

  std::function<void()> work_;  // written before state_ leaves kWaiting
  std::atomic<int32_t> state_{kWaiting};
  std::atomic<int32_t> done_{0};
  bool started_ = false;
#if VERIX_HAS_THREADS
  std::thread thread_;
#endif
};

}  // namespace verix

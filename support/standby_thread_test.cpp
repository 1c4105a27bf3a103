#include "support/standby_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace verix {
namespace {

TEST(StandbyThreadTest, RunsItsWorkOnAThreadOfItsOwnAndJoinWaitsForIt) {
  // Given at once, and given after the thread has gone to sleep.
  for (auto delay : {std::chrono::milliseconds(0), std::chrono::milliseconds(300)}) {
    SCOPED_TRACE(delay.count());
    StandbyThread thread;
    std::this_thread::sleep_for(delay);
    std::atomic<bool> release{false};
    std::atomic<bool> finished{false};
    std::thread::id ranOn;
    thread.run([&] {
      ranOn = std::this_thread::get_id();
      while (!release) std::this_thread::yield();
      finished = true;
    });
    // The work waits for this thread, so it cannot be running on it.
    release = true;
    thread.join();
    EXPECT_TRUE(finished);
    EXPECT_NE(ranOn, std::this_thread::get_id());
  }
}

TEST(StandbyThreadTest, AThreadGivenNoWorkEndsWithIt) {
  // Awake, and gone to sleep.
  for (auto delay : {std::chrono::milliseconds(0), std::chrono::milliseconds(300)}) {
    SCOPED_TRACE(delay.count());
    auto ended = std::async(std::launch::async, [delay] {
      StandbyThread thread;
      std::this_thread::sleep_for(delay);
    });
    EXPECT_EQ(ended.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  }
}

}  // namespace
}  // namespace verix

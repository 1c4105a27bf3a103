// The BIOS time-of-day count (int 1Ah AH = 00h): about 18.2 ticks a second
// since midnight.
#pragma once

#include <cstdint>
#include <vector>

namespace pc {

// Seconds since the last midnight of `seconds` counted from an earlier
// one (0 or more), exactly as a floating-point remainder gives them.
double secondsOfDay(double seconds);

class Clock {
 public:
  virtual ~Clock() = default;
  virtual uint32_t ticks() = 0;
  // Rests until the count has moved on by one tick from what it reads now:
  // what a halted processor does until the timer's interrupt.
  virtual void sleepUntilNextTick() = 0;
};

// Ticks from the host's time of day. The local midnight is found once; the
// count then runs on the monotonic clock, so reading it in a loop is cheap.
class HostClock : public Clock {
 public:
  HostClock();
  uint32_t ticks() override;
  void sleepUntilNextTick() override;

 private:
  double secondsSinceMidnight() const;

  double secondsAtStart_ = 0;  // since local midnight
  double monotonicAtStart_ = 0;
};

// A clock for tests: starts at `start`, advances by `step` on every read and
// by one tick on every wait, counting the reads and the waits. With a step
// of 0 the count moves only for a wait.
class SteppingClock : public Clock {
 public:
  SteppingClock(uint32_t start = 0, uint32_t step = 1) : now_(start), step_(step) {}
  uint32_t ticks() override;
  void sleepUntilNextTick() override;
  int reads() const { return reads_; }
  int tickWaits() const { return tickWaits_; }

 private:
  uint32_t now_;
  uint32_t step_;
  int reads_ = 0;
  int tickWaits_ = 0;
};

}  // namespace pc

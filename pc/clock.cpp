#include "pc/clock.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <ctime>

namespace pc {

namespace {
// The PC's timer runs at 1193182 Hz and the BIOS counts every 65536th cycle.
constexpr double kTicksPerSecond = 1193182.0 / 65536.0;
constexpr double kSecondsPerDay = 24 * 60 * 60;
// A sleep ends this far past the tick's boundary, so that the count read
// after it has surely moved on.
constexpr double kPastBoundarySeconds = 100e-6;
constexpr double kNanosecondsPerSecond = 1e9;

double monotonicSeconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec + now.tv_nsec / kNanosecondsPerSecond;
}
}  // namespace

HostClock::HostClock() : monotonicAtStart_(monotonicSeconds()) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  secondsAtStart_ = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + now.tv_nsec / kNanosecondsPerSecond;
}

// The whole days are a whole number of seconds, so taking them away is
// exact; without the maths library, which the program then need not load.
double secondsOfDay(double seconds) {
  const auto days = static_cast<double>(static_cast<int64_t>(seconds / kSecondsPerDay));
  const double rest = seconds - days * kSecondsPerDay;
  // The quotient may have come out a day too many.
  return rest < 0 ? rest + kSecondsPerDay : rest;
}

double HostClock::secondsSinceMidnight() const {
  // The BIOS count starts again at midnight.
  return secondsOfDay(secondsAtStart_ + (monotonicSeconds() - monotonicAtStart_));
}

uint32_t HostClock::ticks() { return static_cast<uint32_t>(secondsSinceMidnight() * kTicksPerSecond); }

void HostClock::sleepUntilNextTick() {
  double seconds = secondsSinceMidnight();
  // The last tick of the day ends at midnight, where the count starts at 0.
  const auto tick = static_cast<double>(static_cast<int64_t>(seconds * kTicksPerSecond));
  double boundary = std::min((tick + 1) / kTicksPerSecond, kSecondsPerDay);
  double wait = boundary - seconds + kPastBoundarySeconds;
  timespec duration{};
  duration.tv_sec = static_cast<time_t>(wait);
  duration.tv_nsec = static_cast<long>((wait - static_cast<double>(duration.tv_sec)) * kNanosecondsPerSecond);
  // A signal that interrupts the sleep leaves the rest of it to be slept.
  while (nanosleep(&duration, &duration) != 0 && errno == EINTR) {
  }
}

uint32_t SteppingClock::ticks() {
  ++reads_;
  uint32_t value = now_;
  now_ += step_;
  return value;
}

void SteppingClock::sleepUntilNextTick() {
  ++tickWaits_;
  ++now_;
}

}  // namespace pc

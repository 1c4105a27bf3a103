#include "pc/clock.h"

#include <cmath>
#include <ctime>

namespace pc {

namespace {
// The PC's timer runs at 1193182 Hz and the BIOS counts every 65536th cycle.
constexpr double kTicksPerSecond = 1193182.0 / 65536.0;
}  // namespace

namespace {
constexpr double kSecondsPerDay = 24 * 60 * 60;

double monotonicSeconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec + now.tv_nsec / 1e9;
}
}  // namespace

HostClock::HostClock() : monotonicAtStart_(monotonicSeconds()) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  secondsAtStart_ = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + now.tv_nsec / 1e9;
}

uint32_t HostClock::ticks() {
  // The BIOS count starts again at midnight.
  double seconds = std::fmod(secondsAtStart_ + (monotonicSeconds() - monotonicAtStart_), kSecondsPerDay);
  return static_cast<uint32_t>(seconds * kTicksPerSecond);
}

uint32_t SteppingClock::ticks() {
  ++reads_;
  uint32_t value = now_;
  now_ += step_;
  return value;
}

}  // namespace pc

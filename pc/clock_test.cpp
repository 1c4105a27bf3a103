#include "pc/clock.h"

#include <gtest/gtest.h>

#include <cmath>

namespace pc {
namespace {

TEST(ClockTest, SecondsOfTheDayAreTheRemainderOfWholeDays) {
  constexpr double kDay = 86400;
  for (double seconds : {0.0, 1.5, kDay - 1e-9, kDay, kDay + 0.25, 3 * kDay + 7.125, 2 * kDay - 1e-10,
                         std::nextafter(5 * kDay, 0.0), 123456789.987654}) {
    SCOPED_TRACE(seconds);
    EXPECT_EQ(secondsOfDay(seconds), std::fmod(seconds, kDay));
  }
}

}  // namespace
}  // namespace pc

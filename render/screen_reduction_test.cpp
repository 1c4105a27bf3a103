#include "render/screen_reduction.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>

namespace verix {
namespace {

// The reduction as double arithmetic works it: the ratio first, then the
// quotient, truncated.
int16_t reducedInDoubles(int16_t coordinate, int16_t pictureSize, int16_t screenSize) {
  const double ratio = static_cast<double>(pictureSize) / static_cast<double>(screenSize);
  return static_cast<int16_t>(static_cast<double>(coordinate) / ratio);
}

// Every size a screen mode has, across and down.
constexpr int16_t kScreenSizes[] = {200, 320, 350, 360, 400, 480, 600, 640, 768, 800, 1024, 1280};

TEST(ScreenReductionTest, AgreesWithDoublesForEveryScreenAndEveryPictureCoordinate) {
  for (int16_t screen : kScreenSizes) {
    for (int picture = screen + 1; picture <= kMaxReducedSize; ++picture) {
      for (int c = 0; c < picture; ++c) {
        const auto coordinate = static_cast<int16_t>(c);
        const auto size = static_cast<int16_t>(picture);
        ASSERT_EQ(reducedCoordinate(coordinate, size, screen), reducedInDoubles(coordinate, size, screen))
            << c << " of " << picture << " on " << screen;
      }
    }
  }
}

TEST(ScreenReductionTest, AgreesWithDoublesWhereverTheQuotientIsWhole) {
  // Elsewhere the quotient lies too far from a whole number for the double
  // rounding to matter; here the doubles fall one short at times (135 of
  // 216 rows on 200 is row 124, not 125).
  EXPECT_EQ(reducedCoordinate(135, 216, 200), 124);
  for (int screen = 1; screen < kMaxReducedSize; ++screen) {
    for (int picture = screen + 1; picture <= kMaxReducedSize; ++picture) {
      // Whole quotients come every picture / gcd coordinates.
      const int step = picture / std::gcd(picture, screen);
      for (int c = 0; c < picture; c += step) {
        const auto coordinate = static_cast<int16_t>(c);
        const auto size = static_cast<int16_t>(picture);
        const auto on = static_cast<int16_t>(screen);
        ASSERT_EQ(reducedCoordinate(coordinate, size, on), reducedInDoubles(coordinate, size, on))
            << c << " of " << picture << " on " << screen;
      }
    }
  }
}

TEST(ScreenReductionTest, TableHoldsEveryPositionOnlyWhenThePictureIsLarger) {
  const ScreenReduction half(640, 320);
  ASSERT_TRUE(half.reduces());
  for (int16_t x : {0, 1, 2, 3, 638, 639}) EXPECT_EQ(half.screenPosition(x), x / 2) << x;
  EXPECT_FALSE(ScreenReduction(320, 320).reduces());
  EXPECT_FALSE(ScreenReduction(100, 320).reduces());
}

}  // namespace
}  // namespace verix

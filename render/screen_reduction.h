// The screen position that a picture coordinate falls on when the picture
// is larger than the screen: the coordinate divided by the ratio of picture
// to screen, the ratio formed first, both in double precision, the quotient
// truncated. Worked here in integers, exactly as the double arithmetic
// rounds, once per coordinate into a table.
#pragma once

#include <array>
#include <cstdint>

namespace verix {

// The table has room for this many picture coordinates.
constexpr int16_t kMaxReducedSize = 1500;

// trunc(coordinate / (pictureSize / screenSize)), both quotients rounded to
// the nearest double as IEEE 754 divides.
// REQUIRES: 1 <= screenSize < pictureSize <= kMaxReducedSize,
// 0 <= coordinate < pictureSize.
int16_t reducedCoordinate(int16_t coordinate, int16_t pictureSize, int16_t screenSize);

// The screen position of every coordinate along one direction.
class ScreenReduction {
 public:
  // REQUIRES: 1 <= pictureSize <= kMaxReducedSize, screenSize >= 1.
  ScreenReduction(int16_t pictureSize, int16_t screenSize);

  // True when the picture is larger than the screen this way; otherwise
  // every coordinate is its own screen position and nothing is dropped.
  bool reduces() const { return reduces_; }
  // REQUIRES: reduces(), 0 <= coordinate < pictureSize.
  int16_t screenPosition(int16_t coordinate) const { return positions_[coordinate]; }

 private:
  bool reduces_ = false;
  std::array<int16_t, kMaxReducedSize> positions_{};
};

}  // namespace verix

#include "render/channel_lanes.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "render/renderer.h"

namespace verix {
namespace {

uint64_t offsetWord(int red, int green, int blue, int offset) {
  return lanes::word(static_cast<uint64_t>(red + offset), static_cast<uint64_t>(green + offset),
                     static_cast<uint64_t>(blue + offset));
}

TEST(ChannelLanesTest, CubeAndPlaceAreThoseOfTheSixBitLevels) {
  for (int red = 0; red < 256; red += 3) {
    for (int green = 0; green < 256; green += 5) {
      for (int blue = 0; blue < 256; ++blue) {
        const uint64_t target = offsetWord(red, green, blue, lanes::kTargetOffset);
        const int r6 = red >> 2, g6 = green >> 2, b6 = blue >> 2;
        ASSERT_EQ(lanes::cubeOf(target), (r6 >> 2) << 8 | (g6 >> 2) << 4 | (b6 >> 2))
            << red << " " << green << " " << blue;
        ASSERT_EQ(lanes::inCubeOf(target), (r6 & 3) << 4 | (g6 & 3) << 2 | (b6 & 3))
            << red << " " << green << " " << blue;
      }
    }
  }
}

TEST(ChannelLanesTest, EveryTargetIsClampedAsEachChannelWouldBe) {
  // Each channel of a sum, in turn, from the lowest to the highest, the
  // others at the ends of the byte range.
  for (int value = -255; value <= 510; ++value) {
    for (int channel = 0; channel < 3; ++channel) {
      int sums[3] = {0, 255, 0};
      sums[channel] = value;
      const uint64_t target = offsetWord(sums[0], sums[1], sums[2], lanes::kTargetOffset);
      ASSERT_EQ(lanes::inByteRange(target), value >= 0 && value <= 255) << value;
      const uint64_t clamped = lanes::clamped(target);
      for (int c = 0; c < 3; ++c) {
        ASSERT_EQ(lanes::lane(clamped, c) - lanes::kTargetOffset, std::clamp(sums[c], 0, 255)) << value;
      }
    }
  }
}

TEST(ChannelLanesTest, EveryErrorIsSharedAsEachChannelWould) {
  for (int err = -255; err <= 255; ++err) {
    // Beside it, the errors at either end.
    const uint64_t error = offsetWord(err, -255, 255, lanes::kTargetOffset);
    const uint64_t eighths = lanes::eighthsOf(error);
    const uint64_t carry = lanes::carryOf(error, eighths);
    const int errors[3] = {err, -255, 255};
    for (int c = 0; c < 3; ++c) {
      const ErrorShare share = shareError(static_cast<int16_t>(errors[c]));
      ASSERT_EQ(lanes::lane(eighths, c) - lanes::kEighthOffset, share.eighth) << err;
      ASSERT_EQ(lanes::lane(carry, c) - lanes::kCarryOffset, share.carry) << err;
    }
    ASSERT_EQ(eighths >> 48, 0u);
    ASSERT_EQ(carry >> 48, 0u);
  }
}

}  // namespace
}  // namespace verix

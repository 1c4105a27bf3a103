// A pixel's red, green and blue sums of error diffusion as the 16-bit
// lanes 0, 1 and 2 of one 64-bit word, lane 3 always 0. One addition,
// subtraction or shift of the word does the work of all three channels:
// the pixel loop of the plain and grey DitherModes works on such words, so
// that the way from one pixel's error to the next pixel's target is short.
//
// Each lane holds its value offset so that the lane stays within 0..65535
// whatever the value: no carry or borrow ever passes into the lane above,
// and where a shift moves a lane's low bits into the lane below, a mask
// takes them off again.
//
//   | word            | a lane holds        | the value | the lane  |
//   |-----------------|---------------------|-----------|-----------|
//   | target          | target + 512        | -255..510 | 257..1022 |
//   | error           | error + 512         | -255..255 | 257..767  |
//   | eighths         | eighth + 64         | -32..31   | 32..95    |
//   | carry           | carry + 192         | -95..100  | 97..292   |
//   | pixel and terms | pixel + term + 320  | -160..410 | 160..730  |
//
// A target is pixel + term + carry before it is clamped. The clamped target
// and a shown colour are 0..255, so an error is -255..255, its eighth
// (rounded toward minus infinity) -32..31 and the carry it hands on,
// error - 5 x eighth, -95..100. A term gathers five eighths: -160..155.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "render/palette_match.h"

namespace verix::lanes {

static_assert(std::endian::native == std::endian::little, "a column's terms read as one word, red lowest");

constexpr int kLaneBits = 16;
constexpr uint64_t kLaneMask = 0xFFFF;
// `value` in each of lanes 0, 1 and 2.
constexpr uint64_t inLanes(uint64_t value) { return value | value << kLaneBits | value << (2 * kLaneBits); }
constexpr uint64_t word(uint64_t red, uint64_t green, uint64_t blue) {
  return red | green << kLaneBits | blue << (2 * kLaneBits);
}
// The word of four 16-bit numbers in memory, the first lowest.
inline uint64_t wordAt(const void* lanes) {
  uint64_t word;
  std::memcpy(&word, lanes, sizeof word);
  return word;
}
constexpr int lane(uint64_t word, int channel) { return static_cast<int>(word >> (kLaneBits * channel) & kLaneMask); }

constexpr int kTargetOffset = 512;
constexpr int kCarryOffset = 192;
constexpr int kPixelTermsOffset = kTargetOffset - kCarryOffset;
constexpr int kEighthOffset = kTargetOffset / 8;
// A target's 6-bit level and its high byte read as the value's: the
// offset has no bit below bit 8.
static_assert(kTargetOffset % 256 == 0);

constexpr int kTargetMax = 255;

// Whether every lane of `target` holds 0..255.
constexpr bool inByteRange(uint64_t target) { return (target & inLanes(0xFF00)) == inLanes(kTargetOffset); }
// Each lane clamped to 0..255.
constexpr uint64_t clamped(uint64_t target) {
  uint64_t result = 0;
  for (int c = 0; c < 3; ++c) {
    const int value = std::clamp(lane(target, c) - kTargetOffset, 0, kTargetMax);
    result |= static_cast<uint64_t>(value + kTargetOffset) << (kLaneBits * c);
  }
  return result;
}

// The cube of the target's 6-bit levels and its place in the cube, as
// PaletteMatch numbers them: the high bits of the three levels side by
// side, red's highest, and the low bits likewise. The product gathers the
// three lanes' bits at the top of the word; the other sums it forms lie
// below them and overlap neither them nor each other.
static_assert(PaletteMatch::kCubeShift == 2, "two low bits and four high bits of each 6-bit level");
constexpr uint64_t kCubeGather = uint64_t{1} << 60 | uint64_t{1} << 40 | uint64_t{1} << 20;
constexpr uint64_t kInCubeGather = uint64_t{1} << 62 | uint64_t{1} << 44 | uint64_t{1} << 26;
constexpr int cubeOf(uint64_t target) { return static_cast<int>(((target >> 4) & inLanes(0xF)) * kCubeGather >> 52); }
constexpr int inCubeOf(uint64_t target) {
  return static_cast<int>(((target >> 2) & inLanes(0x3)) * kInCubeGather >> 58);
}

// An error's eighths, rounded toward minus infinity: the offset is a
// multiple of 8.
static_assert(kTargetOffset % 8 == 0);
constexpr uint64_t eighthsOf(uint64_t error) { return (error >> 3) & inLanes(0x1FFF); }
constexpr uint64_t carryOf(uint64_t error, uint64_t eighths) { return error - 5 * eighths; }
static_assert(kTargetOffset - 5 * kEighthOffset == kCarryOffset);

}  // namespace verix::lanes

// The bit maps of the quantiser: one bit for each of the 64 x 64 x 64
// colours at 6 bits a channel, 32 KB whatever the size of the picture.
#pragma once

#include <array>
#include <cstdint>

namespace verix {

// Layout: 64 red planes of 512 bytes, each plane 64 green rows of 8 bytes,
// each row 64 blue bits, the lowest blue in the least significant bit:
//
//   byte = red x 512 + green x 8 + blue / 8      bit value = 1 << (blue AND 7)
//
// The same numbers as a colour key red << 12 | green << 6 | blue: the byte
// is key >> 3 and the bit key AND 7.
constexpr int kChannelLevels = 64;
constexpr int kBitsPerByte = 8;
constexpr int kGreenRowBytes = kChannelLevels / kBitsPerByte;
constexpr int kRedPlaneBytes = kChannelLevels * kGreenRowBytes;
constexpr int32_t kColorMapBytes = kChannelLevels * kRedPlaneBytes;

constexpr int kGreenShift = 6;
constexpr int kRedShift = 2 * kGreenShift;

// The 8-bit component of a file pixel at 6 bits.
constexpr int sixBits(uint8_t component) { return component >> 2; }

constexpr int32_t colorKey(int red, int green, int blue) { return red << kRedShift | green << kGreenShift | blue; }
constexpr int32_t colorMapByte(int red, int green, int blue) { return colorKey(red, green, blue) >> 3; }
constexpr uint8_t colorMapBit(int blue) { return static_cast<uint8_t>(1u << (blue & 7)); }

inline bool colorPresent(const uint8_t* map, int red, int green, int blue) {
  return (map[colorMapByte(red, green, blue)] & colorMapBit(blue)) != 0;
}
inline void setColor(uint8_t* map, int red, int green, int blue) {
  map[colorMapByte(red, green, blue)] |= colorMapBit(blue);
}
inline void clearColor(uint8_t* map, int red, int green, int blue) {
  map[colorMapByte(red, green, blue)] &= static_cast<uint8_t>(~colorMapBit(blue));
}

// Clears the bits of blue `blueLow` to `blueHigh`, both included, in the
// row of (red, green). REQUIRES: 0 <= blueLow <= blueHigh <= 63.
void clearBlueRun(uint8_t* map, int red, int green, int blueLow, int blueHigh);

// The number of set bits of every byte value.
constexpr std::array<uint8_t, 256> kBitCounts = [] {
  std::array<uint8_t, 256> counts{};
  for (int value = 1; value < 256; ++value) counts[value] = static_cast<uint8_t>(counts[value >> 1] + (value & 1));
  return counts;
}();

// The number of colours set in a whole map of kColorMapBytes bytes.
int32_t countColors(const uint8_t* map);

}  // namespace verix

// The bit maps of the quantiser: one bit for each of the 64 x 64 x 64
// colours at 6 bits a channel, 32 KB whatever the size of the picture.
#pragma once

#include <array>
#include <bit>
#include <cassert>
#include <cstdint>
#include <cstring>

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
constexpr int kBitIndexBits = 3;

// The number of set bits of every byte value.
constexpr std::array<uint8_t, 256> kBitCounts = [] {
  std::array<uint8_t, 256> counts{};
  for (int value = 1; value < 256; ++value) counts[value] = static_cast<uint8_t>(counts[value >> 1] + (value & 1));
  return counts;
}();

// The 8-bit component of a file pixel at 6 bits.
constexpr int sixBits(uint8_t component) { return component >> 2; }

// A colour as one number, the key red << 12 | green << 6 | blue, and back.
constexpr int32_t colorKey(int red, int green, int blue) { return red << kRedShift | green << kGreenShift | blue; }
constexpr int keyRed(int32_t key) { return key >> kRedShift; }
constexpr int keyGreen(int32_t key) { return key >> kGreenShift & (kChannelLevels - 1); }
constexpr int keyBlue(int32_t key) { return key & (kChannelLevels - 1); }

constexpr int32_t colorMapByte(int32_t key) { return key >> kBitIndexBits; }
constexpr int32_t colorMapByte(int red, int green, int blue) { return colorMapByte(colorKey(red, green, blue)); }
// The bit value of a key in its byte; blue alone gives the same, its low
// three bits being the key's.
constexpr uint8_t colorMapBit(int32_t key) { return static_cast<uint8_t>(1u << (key & (kBitsPerByte - 1))); }
// The key of bit `bitIndex` (0 = least significant) of map byte `byte`.
constexpr int32_t colorMapKey(int32_t byte, int bitIndex) { return byte << kBitIndexBits | bitIndex; }

inline bool colorPresent(const uint8_t* map, int32_t key) { return (map[colorMapByte(key)] & colorMapBit(key)) != 0; }
inline bool colorPresent(const uint8_t* map, int red, int green, int blue) {
  return colorPresent(map, colorKey(red, green, blue));
}
inline void setColor(uint8_t* map, int32_t key) { map[colorMapByte(key)] |= colorMapBit(key); }
inline void setColor(uint8_t* map, int red, int green, int blue) { setColor(map, colorKey(red, green, blue)); }
inline void clearColor(uint8_t* map, int red, int green, int blue) {
  map[colorMapByte(red, green, blue)] &= static_cast<uint8_t>(~colorMapBit(blue));
}
// The number of colours set in the byte of `key` below it.
inline int colorsSetBelow(const uint8_t* map, int32_t key) {
  return kBitCounts[map[colorMapByte(key)] & (colorMapBit(key) - 1)];
}

// The bits of blue `blueLow` to `blueHigh`, both included, of a green row,
// its eight bytes read as one number, the first byte the lowest.
// REQUIRES: 0 <= blueLow <= blueHigh <= 63.
constexpr uint64_t blueRunBits(int blueLow, int blueHigh) {
  return (~uint64_t{0} >> (kChannelLevels - 1 - blueHigh)) & (~uint64_t{0} << blueLow);
}
// Clears `bits` (blueRunBits) in the row of (red, green).
inline void clearBlueBits(uint8_t* map, int red, int green, uint64_t bits) {
  uint8_t* row = map + colorMapByte(red, green, 0);
  if constexpr (std::endian::native == std::endian::little) {
    uint64_t word;
    std::memcpy(&word, row, sizeof word);
    word &= ~bits;
    std::memcpy(row, &word, sizeof word);
  } else {
    for (int i = 0; i < kGreenRowBytes; ++i) row[i] &= static_cast<uint8_t>(~(bits >> (kBitsPerByte * i)));
  }
}
// Clears the bits of blue `blueLow` to `blueHigh`, both included, in the
// row of (red, green). REQUIRES: 0 <= blueLow <= blueHigh <= 63.
inline void clearBlueRun(uint8_t* map, int red, int green, int blueLow, int blueHigh) {
  assert(0 <= blueLow && blueLow <= blueHigh && blueHigh < kChannelLevels && "blue run inside the row");
  clearBlueBits(map, red, green, blueRunBits(blueLow, blueHigh));
}

// The number of colours set in a whole map of kColorMapBytes bytes.
int32_t countColors(const uint8_t* map);

}  // namespace verix

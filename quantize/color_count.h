// The census's record of one colour and its pixel count, as it lies in the
// count array: seven bytes back to back, no padding.
#pragma once

#include <cstdint>

namespace verix {

// One record of the count array:
//
//   byte   0      1       2      3       4       5       6
//        +------+-------+------+-------------------------------+
//        | red  | green | blue | count, signed 32-bit,         |
//        | 0-63 | 0-63  | 0-63 | least significant byte first  |
//        +------+-------+------+-------------------------------+
constexpr int kRecordRed = 0;
constexpr int kRecordGreen = 1;
constexpr int kRecordBlue = 2;
constexpr int kRecordCount = 3;
constexpr int kCountBytes = 4;
constexpr int kColorCountBytes = kRecordCount + kCountBytes;

struct ColorCount {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  int32_t count = 0;
  bool operator==(const ColorCount&) const = default;
};

inline int32_t loadCount(const uint8_t* record) {
  const uint8_t* c = record + kRecordCount;
  return static_cast<int32_t>(uint32_t{c[0]} | uint32_t{c[1]} << 8 | uint32_t{c[2]} << 16 | uint32_t{c[3]} << 24);
}

inline void storeCount(uint8_t* record, int32_t count) {
  uint8_t* c = record + kRecordCount;
  uint32_t bits = static_cast<uint32_t>(count);
  c[0] = bits & 0xFF;
  c[1] = (bits >> 8) & 0xFF;
  c[2] = (bits >> 16) & 0xFF;
  c[3] = bits >> 24;
}

inline ColorCount loadColorCount(const uint8_t* record) {
  return {record[kRecordRed], record[kRecordGreen], record[kRecordBlue], loadCount(record)};
}

inline void storeColorCount(uint8_t* record, const ColorCount& color) {
  record[kRecordRed] = color.red;
  record[kRecordGreen] = color.green;
  record[kRecordBlue] = color.blue;
  storeCount(record, color.count);
}

}  // namespace verix

#include "quantize/color_map.h"

#include <cassert>

namespace verix {

void clearBlueRun(uint8_t* map, int red, int green, int blueLow, int blueHigh) {
  assert(0 <= blueLow && blueLow <= blueHigh && blueHigh < kChannelLevels && "blue run inside the row");
  uint8_t* row = map + colorMapByte(red, green, 0);
  int firstByte = blueLow / kBitsPerByte;
  int lastByte = blueHigh / kBitsPerByte;
  for (int i = firstByte; i <= lastByte; ++i) {
    int from = i == firstByte ? blueLow % kBitsPerByte : 0;
    int to = i == lastByte ? blueHigh % kBitsPerByte : kBitsPerByte - 1;
    // Bits `from` to `to` of this byte.
    unsigned mask = ((2u << to) - 1) & ~((1u << from) - 1);
    row[i] &= static_cast<uint8_t>(~mask);
  }
}

int32_t countColors(const uint8_t* map) {
  int32_t colors = 0;
  for (int32_t i = 0; i < kColorMapBytes; ++i) colors += kBitCounts[map[i]];
  return colors;
}

}  // namespace verix

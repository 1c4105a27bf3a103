/*
 * Counts a map's colours by summing one table lookup per byte.
 */
#include "quantize/color_map.h"

namespace verix {

int32_t countColors(const uint8_t* map) {
  int32_t colors = 0;
  for (int32_t i = 0; i < kColorMapBytes; ++i) colors += kBitCounts[map[i]];
  return colors;
}

}  // namespace verix

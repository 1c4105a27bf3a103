// The tables the quantiser or the fixed palettes fill and the renderer and
// the GIF writer read. The run owns one and lends it by reference.
#pragma once

#include <array>
#include <cstdint>

namespace verix {

constexpr int kPaletteEntries = 256;

// Red, green and blue components of every palette entry.
struct ColorTable {
  std::array<int16_t, kPaletteEntries> red{};
  std::array<int16_t, kPaletteEntries> green{};
  std::array<int16_t, kPaletteEntries> blue{};
};

// 6 bits a channel at 6 bits: 64 x 64 x 64.
constexpr int32_t kSixBitColors = 64 * 64 * 64;

struct SharedTables {
  // The -d value: 3 to 7 choose a fixed palette, anything else the adaptive one.
  int16_t DitherMode = 2;
  // 6-bit components 0..63; entries 0 to paletteSize - 1 are in use.
  ColorTable Palette;
  int16_t paletteSize = 0;
  // Palette components x 255 / 63 for the entries in use, 0 for the rest.
  ColorTable GifColorMap;
  // 1 marks an adaptive entry chosen as a lone colour.
  std::array<int16_t, kPaletteEntries> OrphanFlags{};
  // Colours reported by the summary line.
  int32_t distinctColors = 0;
};

inline bool isFixedPaletteMode(int16_t ditherMode) { return ditherMode >= 3 && ditherMode <= 7; }

}  // namespace verix

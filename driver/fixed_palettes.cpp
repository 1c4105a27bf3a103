#include "driver/fixed_palettes.h"

#include <cassert>

namespace verix {

namespace {
constexpr int16_t kFullComponent = 63;

void setEntry(ColorTable& palette, int index, int red, int green, int blue) {
  palette.red[index] = static_cast<int16_t>(red);
  palette.green[index] = static_cast<int16_t>(green);
  palette.blue[index] = static_cast<int16_t>(blue);
}

// Index bits of the 16- and 8-colour palettes.
constexpr int kBlueBit = 1;
constexpr int kGreenBit = 2;
constexpr int kRedBit = 4;
constexpr int kIntensityBit = 8;

// 8 red x 8 green x 4 blue levels: index = 32 x red + 4 x green + blue.
void build8r8g4b(ColorTable& palette) {
  for (int n = 0; n < 256; ++n) {
    setEntry(palette, n, ((n >> 5) & 7) * 63 / 7, ((n >> 2) & 7) * 63 / 7, (n & 3) * 63 / 3);
  }
}

// RGBI: 47 for a set colour bit, plus 16 with intensity.
void buildRgbi(ColorTable& palette) {
  for (int n = 0; n < 16; ++n) {
    int intensity = (n & kIntensityBit) ? 16 : 0;
    auto level = [&](int bit) { return ((n & bit) ? 47 : 0) + intensity; };
    setEntry(palette, n, level(kRedBit), level(kGreenBit), level(kBlueBit));
  }
}

// "Windows": 31 for a set colour bit, 63 with intensity; entry 8 is dark grey.
void buildWindows(ColorTable& palette) {
  for (int n = 0; n < 16; ++n) {
    int on = (n & kIntensityBit) ? 63 : 31;
    auto level = [&](int bit) { return (n & bit) ? on : 0; };
    setEntry(palette, n, level(kRedBit), level(kGreenBit), level(kBlueBit));
  }
  setEntry(palette, 8, 15, 15, 15);
}

void buildRgb(ColorTable& palette) {
  for (int n = 0; n < 8; ++n) {
    auto level = [&](int bit) { return (n & bit) ? kFullComponent : 0; };
    setEntry(palette, n, level(kRedBit), level(kGreenBit), level(kBlueBit));
  }
}
}  // namespace

void buildFixedPalette(SharedTables& tables) {
  assert(isFixedPaletteMode(tables.DitherMode) && "only modes 3 to 7 have a fixed palette");
  ColorTable& palette = tables.Palette;
  switch (tables.DitherMode) {
    case 3:
      build8r8g4b(palette);
      tables.paletteSize = 256;
      break;
    case 4:
      buildRgbi(palette);
      tables.paletteSize = 16;
      break;
    case 5:
      buildWindows(palette);
      tables.paletteSize = 16;
      break;
    case 6:
      buildRgb(palette);
      tables.paletteSize = 8;
      break;
    case 7:
      setEntry(palette, 0, 0, 0, 0);
      setEntry(palette, 1, kFullComponent, kFullComponent, kFullComponent);
      tables.paletteSize = 2;
      break;
  }
}

void buildGifColorMap(SharedTables& tables) {
  auto scale = [](int16_t component) { return static_cast<int16_t>(component * 255 / 63); };
  for (int i = 0; i < tables.paletteSize; ++i) {
    tables.GifColorMap.red[i] = scale(tables.Palette.red[i]);
    tables.GifColorMap.green[i] = scale(tables.Palette.green[i]);
    tables.GifColorMap.blue[i] = scale(tables.Palette.blue[i]);
  }
}

}  // namespace verix

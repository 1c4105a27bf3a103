// The fixed palettes of dither modes 3 to 7, and the 8-bit colour map that
// every palette yields for the renderer and the GIF colour table.
#pragma once

#include "support/shared_tables.h"

namespace verix {

// REQUIRES: tables.DitherMode in 3..7. Writes only the entries in use and
// sets paletteSize.
void buildFixedPalette(SharedTables& tables);

// GifColorMap = Palette x 255 / 63 (truncated) for entries 0 to
// paletteSize - 1; the rest stay black.
void buildGifColorMap(SharedTables& tables);

}  // namespace verix

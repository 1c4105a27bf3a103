// The image's compression done beside other work, a pixel at a time: what
// the renderer takes to compress the row before while it dithers a row,
// its one pixel per call in the order it dithers its own.
#pragma once

#include <cstdint>

#include "gif/lzw_encoder.h"

namespace verix {

struct CompressionBeside {
  // A copy of the writer's imageState(), put back once the row is through;
  // held by value, so that the pixel loop can keep it in registers.
  LzwState image;
  const uint8_t* row;  // the indices of the row being compressed
  // The row's pixel-th index, for the pixel-th pixel dithered.
  [[gnu::always_inline]] void operator()(int pixel) { encodePixel(image, row[pixel]); }
};

}  // namespace verix

// The TARGA file as the program reads it, shared by the row reader and the
// census passes (all numbers little-endian):
//
//   offset  size  field
//   0       12    ID length, colour-map type, image type, colour-map fields,
//                 x and y origin (not read: every file is taken as
//                 uncompressed 24-bit without ID or colour map)
//   12      2     width                  (signed)
//   14      2     height                 (signed)
//   16      2     pixel depth (low byte), descriptor (high byte)
//   18      ...   rows of width x 3 bytes: blue, green, red
//
// Descriptor bit 0x2000 set: the first row in the file is the picture's top
// row; clear: its bottom row.
#pragma once

#include <cstdint>

namespace verix {

constexpr int32_t kWidthOffset = 12;
constexpr int32_t kPixelOffset = 18;
constexpr uint16_t kTopRowFirst = 0x2000;

// One pixel of a row.
constexpr int kBytesPerPixel = 3;
constexpr int kPixelBlue = 0;
constexpr int kPixelGreen = 1;
constexpr int kPixelRed = 2;

}  // namespace verix

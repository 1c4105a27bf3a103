// The TARGA file, shared by the reader, the census passes and the writer of
// test pictures. All numbers are little-endian.
//
//   offset  size  field
//   0       1     ID length: bytes of image ID after the header
//   1       1     colour-map type: 0 none, 1 a map follows the ID
//   2       1     image type: 1 colour-mapped, 2 true colour, 3 grey;
//                 8 more for the RLE form of each (9, 10, 11)
//   3       2     first entry: the pixel index of the map's first entry
//   5       2     colour-map length, in entries
//   7       1     colour-map entry size: 15, 16, 24 or 32 bits
//   8       4     x and y origin (not used)
//   12      2     width                  (signed)
//   14      2     height                 (signed)
//   16      1     pixel depth, in bits
//   17      1     descriptor: bits 0-3 alpha bits (not used),
//                 bit 4 columns stored right to left, bit 5 top row first
//   18      ...   image ID, colour map, then the pixels
//
// The plain file is type 2, depth 24, without ID or map, bit 4 clear: rows
// of width x 3 bytes (blue, green, red) from byte 18. A header that is not a
// consistent TARGA header is read the same way. Rows are stored bottom row
// first unless bit 5 says top row first. The two bytes at 16 read as one
// word are the descriptor word, in which that bit is 0x2000.
//
// A stored pixel, and a colour-map entry, by its size in bits:
//
//   8         colour-map index, or grey level
//   15, 16    word: bits 0-4 blue, 5-9 green, 10-14 red, 15 attribute
//   24        blue, green, red
//   32        blue, green, red, alpha
//   16 (grey) grey level, alpha
//
// RLE pixels come in packets, one header byte each; a packet may run on
// across the end of a row into the next:
//
//   bit 7    1: run, one pixel follows, repeated count times
//            0: raw, count pixels follow
//   bits 0-6 count - 1 (1 to 128 pixels)
#pragma once

#include <cstdint>

namespace verix {

// Header fields.
constexpr int32_t kIdLengthOffset = 0;
constexpr int32_t kColorMapTypeOffset = 1;
constexpr int32_t kImageTypeOffset = 2;
constexpr int32_t kFirstEntryOffset = 3;
constexpr int32_t kColorMapLengthOffset = 5;
constexpr int32_t kColorMapEntrySizeOffset = 7;
constexpr int32_t kWidthOffset = 12;
constexpr int32_t kHeightOffset = 14;
constexpr int32_t kPixelDepthOffset = 16;
constexpr int32_t kDescriptorOffset = 17;
constexpr int32_t kTargaHeaderBytes = 18;
// Where the plain file's rows begin.
constexpr int32_t kPixelOffset = kTargaHeaderBytes;

constexpr uint8_t kNoColorMap = 0;
constexpr uint8_t kWithColorMap = 1;

constexpr uint8_t kColorMapped = 1;
constexpr uint8_t kTrueColor = 2;
constexpr uint8_t kGrey = 3;
constexpr uint8_t kRleType = 8;  // added to the type of the RLE form

// Descriptor byte.
constexpr uint8_t kRightToLeftBit = 0x10;
constexpr uint8_t kTopRowFirstBit = 0x20;
// The descriptor word at 16, as the plain reader takes it.
constexpr uint16_t kTopRowFirst = kTopRowFirstBit << 8;

// Pixel depths and entry sizes, in bits.
constexpr int kDepth8 = 8;
constexpr int kDepth15 = 15;
constexpr int kDepth16 = 16;
constexpr int kDepth24 = 24;
constexpr int kDepth32 = 32;

// RLE packet header.
constexpr uint8_t kRunPacketBit = 0x80;
constexpr uint8_t kPacketCountMask = 0x7F;
constexpr int kMaxPacketPixels = kPacketCountMask + 1;

// 15/16-bit colours: five bits a channel.
constexpr int kFiveBitBlueShift = 0;
constexpr int kFiveBitGreenShift = 5;
constexpr int kFiveBitRedShift = 10;
constexpr unsigned kFiveBitMask = 0x1F;

// One pixel of a row as the rest of the program sees it, whatever the file.
constexpr int kBytesPerPixel = 3;
constexpr int kPixelBlue = 0;
constexpr int kPixelGreen = 1;
constexpr int kPixelRed = 2;

}  // namespace verix

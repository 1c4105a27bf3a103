// The TARGA header as a file states it (layout in support/targa_format.h),
// and what kind of file it makes: the plain kind, another kind the header
// declares, a header that declares nothing, or another picture format.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "support/targa_format.h"

namespace verix {

struct TargaHeader {
  uint8_t idLength = 0;
  uint8_t colorMapType = 0;
  uint8_t imageType = 0;
  uint16_t firstEntry = 0;
  uint16_t colorMapLength = 0;
  uint8_t colorMapEntrySize = 0;
  int16_t width = 0;  // signed, as the program reads sizes
  int16_t height = 0;
  uint8_t pixelDepth = 0;
  uint8_t descriptor = 0;

  // Type 1, 2 or 3, for the RLE forms too.
  uint8_t baseType() const { return imageType & ~kRleType; }
  bool rle() const { return (imageType & kRleType) != 0; }
  bool topRowFirst() const { return (descriptor & kTopRowFirstBit) != 0; }
  bool rightToLeft() const { return (descriptor & kRightToLeftBit) != 0; }
  bool hasColorMap() const { return colorMapType == kWithColorMap; }
  int pixelBytes() const { return (pixelDepth + 7) / 8; }
  int entryBytes() const { return (colorMapEntrySize + 7) / 8; }
  int32_t colorMapOffset() const { return kTargaHeaderBytes + idLength; }
  int32_t colorMapBytes() const { return hasColorMap() ? int32_t{colorMapLength} * entryBytes() : 0; }
  // Where the pixels begin, after the ID field and the colour map.
  int32_t pixelDataOffset() const { return colorMapOffset() + colorMapBytes(); }
};

// The fields of the file's first bytes; bytes the file does not have read
// as 0, as a short read leaves them.
TargaHeader parseTargaHeader(std::span<const uint8_t, kTargaHeaderBytes> bytes);

enum class TargaKind {
  Plain,        // type 2, depth 24, no ID, no map, columns left to right
  Declared,     // any other consistent header: read as it declares
  Undeclared,   // read as a plain file, whatever it holds
  OtherFormat,  // a PNG, JPEG, GIF, BMP, TIFF, WebP or PNM/PAM file
};

// `fileHasByteAt(offset)` tells whether the file reaches that offset; it is
// asked only about the end of the ID field and colour map of an
// uncompressed type, which must be there for the header to count.
TargaKind classifyTarga(const TargaHeader& header, std::span<const uint8_t, kTargaHeaderBytes> bytes,
                        const std::function<bool(int32_t offset)>& fileHasByteAt);

// Whether the file's first bytes are the signature of another picture
// format.
bool startsWithOtherFormat(std::span<const uint8_t, kTargaHeaderBytes> bytes);

}  // namespace verix

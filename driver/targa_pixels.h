// Stored TARGA pixels (layouts in support/targa_format.h) turned into the
// blue, green, red bytes of the row buffer: 15/16-bit colours widened by bit
// replication, alpha and attribute bits dropped, grey repeated into the
// three channels, colour-map indices looked up.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace verix {

enum class StoredPixel {
  FiveBit,    // 15 or 16 bits: five a channel
  Bgr,        // 24 bits
  Bgra,       // 32 bits
  Grey,       // 8 bits
  GreyAlpha,  // 16 bits
  MapIndex,   // 8 bits
};

// Bytes one stored pixel takes.
int storedPixelBytes(StoredPixel kind);

// The colour map as the 8-bit indices reach it: index i shows entry
// i - firstEntry; an index outside the map is black.
class ColorLookup {
 public:
  static constexpr int kIndices = 256;

  // All black.
  ColorLookup() = default;
  // `entries` holds the map's entries as stored, `entryKind` each (FiveBit,
  // Bgr or Bgra); entries it does not hold (a map cut short) stay black.
  ColorLookup(std::span<const uint8_t> entries, StoredPixel entryKind, int firstEntry);

  const uint8_t* bgr(uint8_t index) const { return &bgr_[index * 3]; }

 private:
  std::array<uint8_t, kIndices * 3> bgr_{};
};

class PixelDecoder {
 public:
  // `map` serves MapIndex pixels and must outlive the decoder.
  PixelDecoder(StoredPixel kind, const ColorLookup& map) : kind_(kind), map_(map) {}

  int storedBytes() const { return storedPixelBytes(kind_); }
  // Writes `count` stored pixels as blue, green, red into `row`, a row of
  // `width` pixels: from column 0 on, or with `rightToLeft` from column
  // width - 1 back. The row's other pixels keep what they held.
  // REQUIRES: count <= width.
  void decode(const uint8_t* stored, int32_t count, uint8_t* row, int32_t width, bool rightToLeft) const;

 private:
  StoredPixel kind_;
  const ColorLookup& map_;
};

}  // namespace verix

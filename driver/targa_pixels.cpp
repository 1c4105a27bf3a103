/*
 * Converts stored TARGA pixels to three-byte blue, green, red pixels. PixelDecoder::decode picks
 * one converter per call from the stored kind and runs it through decodeEach, which walks the
 * stored bytes forward and the row forward or backward. Indexed pixels go through a ColorLookup,
 * whose constructor has already converted the map's entries with the same converters, so decoding
 * an index is only a table read.
 */
#include "driver/targa_pixels.h"

#include <cassert>
#include <cstring>

#include "support/targa_format.h"

namespace verix {

namespace {

// Five bits to eight, the top bits repeated below: 0 -> 0, 31 -> 255.
constexpr uint8_t widenFiveBits(unsigned word, int shift) {
  const unsigned v = (word >> shift) & kFiveBitMask;
  // v << 3 leaves the low three bits empty and v >> 2 fills them with the top three: 16 gives 128
  // | 4 = 132.
  return static_cast<uint8_t>(v << 3 | v >> 2);
}

void fromFiveBit(const uint8_t* in, uint8_t* out) {
  // Low byte first, put together by hand so that neither the host's byte order nor the alignment
  // of `in` matters.
  const unsigned word = in[0] | in[1] << 8;
  out[kPixelBlue] = widenFiveBits(word, kFiveBitBlueShift);
  out[kPixelGreen] = widenFiveBits(word, kFiveBitGreenShift);
  out[kPixelRed] = widenFiveBits(word, kFiveBitRedShift);
}

// Blue, green, red as stored; a fourth byte, alpha, is not looked at.
void fromBgr(const uint8_t* in, uint8_t* out) {
  out[kPixelBlue] = in[0];
  out[kPixelGreen] = in[1];
  out[kPixelRed] = in[2];
}

// The grey level; a second byte, alpha, is not looked at.
void fromGrey(const uint8_t* in, uint8_t* out) { out[kPixelBlue] = out[kPixelGreen] = out[kPixelRed] = in[0]; }

// A colour-map entry: 15/16, 24 or 32 bits.
void decodeEntry(StoredPixel kind, const uint8_t* in, uint8_t* out) {
  if (kind == StoredPixel::FiveBit) {
    fromFiveBit(in, out);
  } else {
    fromBgr(in, out);
  }
}

template <typename Convert>
void decodeEach(const uint8_t* stored, int32_t count, int storedBytes, uint8_t* out, int32_t step, Convert convert) {
  for (int32_t i = 0; i < count; ++i, stored += storedBytes, out += step) convert(stored, out);
}

}  // namespace

int storedPixelBytes(StoredPixel kind) {
  switch (kind) {
    case StoredPixel::FiveBit:
    case StoredPixel::GreyAlpha:
      return 2;
    case StoredPixel::Bgr:
      return 3;
    case StoredPixel::Bgra:
      return 4;
    case StoredPixel::Grey:
    case StoredPixel::MapIndex:
      return 1;
  }
  // Reached only by a value that is none of the enumerators, since the switch names them all.
  return 1;
}

ColorLookup::ColorLookup(std::span<const uint8_t> entries, StoredPixel entryKind, int firstEntry) {
  assert(entryKind == StoredPixel::FiveBit || entryKind == StoredPixel::Bgr || entryKind == StoredPixel::Bgra);
  const int entryBytes = storedPixelBytes(entryKind);
  // Whole entries only: five bytes of Bgr hold one, and the two left over are ignored.
  const int64_t held = static_cast<int64_t>(entries.size()) / entryBytes;
  // kIndices stops writes past the end of bgr_, `held` stops reads past the end of `entries`. With
  // firstEntry 39 and three entries, indices 39 to 41 are filled.
  for (int index = firstEntry; index < kIndices && index - firstEntry < held; ++index) {
    decodeEntry(entryKind, &entries[static_cast<size_t>(index - firstEntry) * entryBytes], &bgr_[index * 3]);
  }
}

void PixelDecoder::decode(const uint8_t* stored, int32_t count, uint8_t* row, int32_t width, bool rightToLeft) const {
  assert(count <= width && "no more pixels than the row holds");
  if (kind_ == StoredPixel::Bgr && !rightToLeft) {
    // An empty run may come with a null `stored`, which memcpy must not be given even for zero
    // bytes.
    if (count > 0) std::memcpy(row, stored, static_cast<size_t>(count) * kBytesPerPixel);
    return;
  }
  // Backward writing starts at the first byte of the last pixel, because the three channels still
  // go upward within each pixel: a width of 3 starts at byte 6.
  uint8_t* out = rightToLeft ? row + (width - 1) * kBytesPerPixel : row;
  const int32_t step = rightToLeft ? -kBytesPerPixel : kBytesPerPixel;
  const int bytes = storedBytes();
  switch (kind_) {
    case StoredPixel::FiveBit:
      return decodeEach(stored, count, bytes, out, step, fromFiveBit);
    case StoredPixel::Bgr:
    case StoredPixel::Bgra:
      return decodeEach(stored, count, bytes, out, step, fromBgr);
    case StoredPixel::Grey:
    case StoredPixel::GreyAlpha:
      return decodeEach(stored, count, bytes, out, step, fromGrey);
    case StoredPixel::MapIndex:
      return decodeEach(stored, count, bytes, out, step, [this](const uint8_t* in, uint8_t* to) {
        // No range check is needed: the table has an entry for each value a byte can take.
        const uint8_t* color = map_.bgr(in[0]);
        to[0] = color[0];
        to[1] = color[1];
        to[2] = color[2];
      });
  }
}

}  // namespace verix

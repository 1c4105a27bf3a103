#include "gif/gif_stream.h"

#include <algorithm>
#include <cassert>

namespace verix {

static_assert(kPaletteEntries >= 1 << 8, "a colour table has an entry for every index of 8 bits");

void GifWriter::gifWrite(ByteSink sink, int16_t imageWidth, int16_t imageHeight, uint8_t background,
                         int16_t bitsPerPixel, const ColorTable& colorTable, PixelSource source) {
  assert(imageWidth >= 0 && imageHeight >= 0 && "no negative sizes");
  assert(bitsPerPixel >= 1 && bitsPerPixel <= 8 && "at most 256 colours");
  byteSink = &sink;
  pixelSource = &source;
  width = imageWidth;
  height = imageHeight;
  pixelsLeft = int32_t{width} * int32_t{height};
  column = 0;
  row = 0;
  encoder_.emptyBitAccumulator();

  for (const char* c = kGifSignature; *c != '\0'; ++c) sink(static_cast<uint8_t>(*c));
  emitWord(width);
  emitWord(height);
  const int sizeBits = bitsPerPixel - 1;
  sink(static_cast<uint8_t>(kGlobalColorTableFlag | sizeBits << kColorResolutionShift | sizeBits));
  sink(background);
  sink(0);  // reserved
  const int entries = 1 << bitsPerPixel;
  for (int i = 0; i < entries; ++i) {
    sink(static_cast<uint8_t>(colorTable.red[i]));
    sink(static_cast<uint8_t>(colorTable.green[i]));
    sink(static_cast<uint8_t>(colorTable.blue[i]));
  }

  sink(kImageSeparator);
  emitWord(0);  // left
  emitWord(0);  // top
  emitWord(width);
  emitWord(height);
  sink(kNotInterlaced);
  const int16_t minimumCodeSize = std::max(bitsPerPixel, kMinimumCodeSizeFloor);
  sink(static_cast<uint8_t>(minimumCodeSize));

  encoder_.lzwEncode(static_cast<int16_t>(minimumCodeSize + 1), sink, [this] { return nextPixel(); });

  sink(kBlockTerminator);
  sink(kTrailer);
  byteSink = nullptr;
  pixelSource = nullptr;
}

void GifWriter::emitWord(int16_t value) {
  const auto word = static_cast<uint16_t>(value);
  (*byteSink)(static_cast<uint8_t>(word & 0xFF));
  (*byteSink)(static_cast<uint8_t>(word >> 8));
}

int GifWriter::nextPixel() {
  if (pixelsLeft == 0) return kNoMorePixels;
  --pixelsLeft;
  const int value = (*pixelSource)(column, row);
  advancePosition();
  return value;
}

void GifWriter::advancePosition() {
  ++column;
  if (column < width) return;
  column = 0;
  ++row;
}

void gifWrite(ByteSink byteSink, int16_t width, int16_t height, uint8_t background, int16_t bitsPerPixel,
              const ColorTable& colorTable, PixelSource pixelSource) {
  GifWriter writer;
  writer.gifWrite(byteSink, width, height, background, bitsPerPixel, colorTable, pixelSource);
}

}  // namespace verix

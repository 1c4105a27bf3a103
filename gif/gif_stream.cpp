/*
 * Writes a GIF in two ways that share the lead and the two closing bytes. gifWrite pulls: the
 * encoder calls nextRow, which asks the row source, until pixelsLeft is 0. startFile, encodeRow
 * and finishFile push, in that order, and there the caller must count the rows itself. In both,
 * writeLead sends all that precedes the image data and returns the code width the encoder has to
 * start with.
 */
#include "gif/gif_stream.h"

#include <algorithm>
#include <cassert>

namespace verix {

static_assert(kPaletteEntries >= 1 << 8, "a colour table has an entry for every index of 8 bits");

void GifWriter::gifWrite(ByteSink sink, int16_t imageWidth, int16_t imageHeight, uint8_t background,
                         int16_t bitsPerPixel, const ColorTable& colorTable, IndexRowSource source) {
  assert(imageWidth >= 0 && imageHeight >= 0 && "no negative sizes");
  rowSource_ = &source;
  width_ = imageWidth;
  height_ = imageHeight;
  // Widened before multiplying; even 32767 x 32767 fits in 32 bits.
  pixelsLeft = int32_t{width_} * int32_t{height_};
  row_ = 0;
  const int16_t initialCodeWidth = writeLead(sink, bitsPerPixel, background, colorTable);
  encoder_.lzwEncode(initialCodeWidth, sink, [this] { return nextRow(); });
  const uint8_t ending[] = {kBlockTerminator, kTrailer};
  sink(ending);
  rowSource_ = nullptr;
}

void GifWriter::startFile(ByteSink sink, int16_t imageWidth, int16_t imageHeight, uint8_t background,
                          int16_t bitsPerPixel, const ColorTable& colorTable) {
  assert(imageWidth >= 0 && imageHeight >= 0 && "no negative sizes");
  width_ = imageWidth;
  height_ = imageHeight;
  // The encoder keeps a pointer to its sink, so it gets the member copy; the parameter is gone
  // once this returns.
  fileSink_.emplace(sink);
  const int16_t initialCodeWidth = writeLead(sink, bitsPerPixel, background, colorTable);
  encoder_.startImage(initialCodeWidth, *fileSink_);
}

void GifWriter::encodeRow(const uint8_t* indices) {
  LzwState image = encoder_.imageState();
  for (int16_t x = 0; x < width_; ++x) encodePixel(image, indices[x]);
  encoder_.imageState() = image;
}

// finishImage still sends the last codes through *fileSink_, so the sink is reset last.
void GifWriter::finishFile() {
  encoder_.finishImage();
  const uint8_t ending[] = {kBlockTerminator, kTrailer};
  (*fileSink_)(ending);
  fileSink_.reset();
}

int16_t GifWriter::writeLead(ByteSink sink, int16_t bitsPerPixel, uint8_t background, const ColorTable& colorTable) {
  assert(bitsPerPixel >= 1 && bitsPerPixel <= 8 && "at most 256 colours");
  encoder_.emptyBitAccumulator();
  leadCount_ = 0;
  for (const char* c = kGifSignature; *c != '\0'; ++c) emitByte(static_cast<uint8_t>(*c));
  emitWord(width_);
  emitWord(height_);
  const int sizeBits = bitsPerPixel - 1;
  // At 8 bits per pixel sizeBits is 7 and the flags are 80h + 70h + 7 = F7h.
  emitByte(static_cast<uint8_t>(kGlobalColorTableFlag | sizeBits << kColorResolutionShift | sizeBits));
  emitByte(background);
  emitByte(0);  // reserved
  const int entries = 1 << bitsPerPixel;
  for (int i = 0; i < entries; ++i) {
    emitByte(static_cast<uint8_t>(colorTable.red[i]));
    emitByte(static_cast<uint8_t>(colorTable.green[i]));
    emitByte(static_cast<uint8_t>(colorTable.blue[i]));
  }

  emitByte(kImageSeparator);
  emitWord(0);  // left
  emitWord(0);  // top
  emitWord(width_);
  emitWord(height_);
  emitByte(kNotInterlaced);
  // At 1 bit per pixel the colour table has 2 entries, but the code size is raised to 2 and the
  // codes start 3 bits wide.
  const int16_t minimumCodeSize = std::max(bitsPerPixel, kMinimumCodeSizeFloor);
  emitByte(static_cast<uint8_t>(minimumCodeSize));
  // One call of the sink: 792 bytes at 8 bits per pixel, 30 at 1.
  sink(std::span<const uint8_t>(lead_.data(), leadCount_));
  return static_cast<int16_t>(minimumCodeSize + 1);
}

void GifWriter::emitByte(uint8_t value) {
  assert(leadCount_ < kLeadBytes && "the lead is as long as its fields");
  lead_[leadCount_++] = value;
}

void GifWriter::emitWord(int16_t value) {
  // Unsigned, so that the shift brings in no sign bits; 320 is 0140h and goes out as 40h, 01h.
  const auto word = static_cast<uint16_t>(value);
  emitByte(static_cast<uint8_t>(word & 0xFF));
  emitByte(static_cast<uint8_t>(word >> 8));
}

std::span<const uint8_t> GifWriter::nextRow() {
  // The empty span ends the encoding. The product of the sides falls by one width per row, so it
  // reaches exactly 0: a 3 x 2 image goes 6, 3, 0. With a side of 0 no row is asked for.
  if (pixelsLeft == 0) return {};
  pixelsLeft -= width_;
  return {(*rowSource_)(row_++), static_cast<size_t>(width_)};
}

void gifWrite(ByteSink byteSink, int16_t width, int16_t height, uint8_t background, int16_t bitsPerPixel,
              const ColorTable& colorTable, IndexRowSource rowSource) {
  GifWriter writer;
  writer.gifWrite(byteSink, width, height, background, bitsPerPixel, colorTable, rowSource);
}

}  // namespace verix

// The GIF87a file: header, screen descriptor, global colour table, one
// non-interlaced image and the trailer, written through a byte sink while a
// row source delivers the image row by row from the top.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "gif/function_ref.h"
#include "gif/lzw_encoder.h"
#include "support/shared_tables.h"

namespace verix {

// The palette indices, 0..255, of row y: `width` bytes that stay valid
// until the next request. Asked for once per row, y = 0, 1, 2, ..., each
// row only when the encoder needs its first pixel, so every sub-block of
// the rows above has been handed to the byte sink by then.
using IndexRowSource = FunctionRef<const uint8_t*(int16_t y)>;

// The layout, offsets for 8 bits per pixel, all words low byte first:
//
//   | offset | size | field                                            |
//   |--------|------|--------------------------------------------------|
//   | 0      | 6    | "GIF87a"                                         |
//   | 6      | 2    | logical screen width                             |
//   | 8      | 2    | logical screen height                            |
//   | 10     | 1    | flags: 80h colour table, (bits - 1) << 4, bits - 1 |
//   | 11     | 1    | background colour index                          |
//   | 12     | 1    | reserved, 0                                      |
//   | 13     | 768  | colour table, red, green, blue per entry         |
//   | 781    | 1    | image separator ","                              |
//   | 782    | 2    | image left, 0                                    |
//   | 784    | 2    | image top, 0                                     |
//   | 786    | 2    | image width                                      |
//   | 788    | 2    | image height                                     |
//   | 790    | 1    | image flags, 0: not interlaced, no local table   |
//   | 791    | 1    | LZW minimum code size, bits but at least 2       |
//   | 792    | any  | data sub-blocks                                  |
//   | then   | 1    | block terminator, 0                              |
//   | then   | 1    | trailer ";"                                      |
constexpr char kGifSignature[] = "GIF87a";
constexpr uint8_t kGlobalColorTableFlag = 0x80;
constexpr int kColorResolutionShift = 4;
constexpr uint8_t kImageSeparator = 0x2C;
constexpr uint8_t kNotInterlaced = 0x00;
constexpr int16_t kMinimumCodeSizeFloor = 2;
constexpr uint8_t kBlockTerminator = 0x00;
constexpr uint8_t kTrailer = 0x3B;

class GifWriter {
 public:
  GifWriter() = default;
  GifWriter(const GifWriter&) = delete;
  GifWriter& operator=(const GifWriter&) = delete;

  // Writes the whole file. The low bytes of the first 1 << bitsPerPixel
  // entries of `colorTable` are the file's colour table. Everything before
  // the image data goes to the sink before the first row is asked for; the
  // row source is asked for `height` rows and no more (none when the image
  // has no pixels).
  // REQUIRES: width >= 0, height >= 0, 1 <= bitsPerPixel <= 8.
  void gifWrite(ByteSink byteSink, int16_t width, int16_t height, uint8_t background, int16_t bitsPerPixel,
                const ColorTable& colorTable, IndexRowSource rowSource);

  // The same file written row by row, for a caller that compresses the
  // rows beside other work: startFile writes everything before the image
  // data and takes the string table; then the rows' pixels, each through
  // encodePixel on a copy of imageState() put back after, or encodeRow;
  // then finishFile. `byteSink` must outlive the file.
  void startFile(ByteSink byteSink, int16_t width, int16_t height, uint8_t background, int16_t bitsPerPixel,
                 const ColorTable& colorTable);
  LzwState& imageState() { return encoder_.imageState(); }
  // The `width` indices of the next row.
  void encodeRow(const uint8_t* indices);
  void finishFile();

 private:
  // Everything before the image data, to the sink; returns the initial
  // code width.
  int16_t writeLead(ByteSink sink, int16_t bitsPerPixel, uint8_t background, const ColorTable& colorTable);
  void emitByte(uint8_t value);
  void emitWord(int16_t value);
  std::span<const uint8_t> nextRow();

  // Set for one file by gifWrite.
  const IndexRowSource* rowSource_ = nullptr;
  int16_t width_ = 0;
  int16_t height_ = 0;
  int32_t pixelsLeft = 0;
  int16_t row_ = 0;

  // The bytes before the image data, written in one piece: signature,
  // screen descriptor, colour table, image descriptor, minimum code size.
  static constexpr int kLeadBytes = 6 + 7 + 3 * kPaletteEntries + 10 + 1;
  std::array<uint8_t, kLeadBytes> lead_{};
  int leadCount_ = 0;

  LzwEncoder encoder_;
  // The sink of the file that startFile began.
  std::optional<ByteSink> fileSink_;
};

// One file with a writer of its own.
void gifWrite(ByteSink byteSink, int16_t width, int16_t height, uint8_t background, int16_t bitsPerPixel,
              const ColorTable& colorTable, IndexRowSource rowSource);

}  // namespace verix

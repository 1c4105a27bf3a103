/*
 * Writes GIF files into memory and checks them in three ways: the bytes at fixed offsets, the
 * order and timing of the row requests, and, where giflib is built in, a full decode back to the
 * indices that went in. Tests that look only at the result use writeGif; those about row requests
 * call gifWrite themselves with a row source that records each call. Random pictures come from
 * fixed seeds, so a failure can be repeated.
 */
#include "gif/gif_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <span>
#include <string>
#include <utility>
#include <vector>

#ifdef VERIX_HAVE_GIFLIB
#include <gif_lib.h>
#endif

namespace verix {
namespace {

using Bytes = std::vector<uint8_t>;

// A picture of palette indices, row by row from the top.
struct Picture {
  int16_t width = 0;
  int16_t height = 0;
  std::vector<uint8_t> indices;
  // Returns a reference into the vector, so the address of pixel (0, y) also serves as a pointer
  // to the whole row y.
  const uint8_t& at(int x, int y) const { return indices[static_cast<size_t>(y) * width + x]; }
};

Picture randomPicture(int16_t width, int16_t height, int values, uint32_t seed) {
  std::mt19937 random(seed);
  // Both bounds are inclusive, so the indices are 0 to values - 1; values must be 1 to 256 for the
  // cast to a byte to keep them. Standard libraries may map the generator's numbers differently,
  // so no test may expect particular pixels.
  std::uniform_int_distribution<int> index(0, values - 1);
  Picture picture{width, height, {}};
  picture.indices.resize(static_cast<size_t>(width) * height);
  for (uint8_t& i : picture.indices) i = static_cast<uint8_t>(index(random));
  return picture;
}

Bytes writeGif(const Picture& picture, const ColorTable& colors, int16_t bitsPerPixel = 8) {
  Bytes file;
  // The sink must copy, since its bytes are valid only during the call. The row pointers lead into
  // the picture, which outlives the write.
  gifWrite([&file](std::span<const uint8_t> bytes) { file.insert(file.end(), bytes.begin(), bytes.end()); },
           picture.width, picture.height, 0, bitsPerPixel, colors, [&picture](int16_t y) { return &picture.at(0, y); });
  return file;
}

Bytes slice(const Bytes& bytes, size_t from, size_t count) {
  return Bytes(bytes.begin() + from, bytes.begin() + from + count);
}

TEST(GifStreamTest, OnePixelFileHasEveryFieldInPlace) {
  ColorTable colors;
  // Three entries in use; the table behind them stays 0.
  colors.red[0] = 255, colors.green[0] = 0, colors.blue[0] = 4;
  colors.red[1] = 8, colors.green[1] = 129, colors.blue[1] = 255;
  colors.red[2] = 0x1FF, colors.green[2] = 0x100, colors.blue[2] = 64;  // only the low bytes count
  const Bytes file = writeGif(Picture{1, 1, {0}}, colors);

  ASSERT_EQ(file.size(), 799u);
  // The flags are F7h: 80h for the colour table, 7 << 4 and 7 for 8 bits per pixel.
  EXPECT_EQ(slice(file, 0, 13), (Bytes{'G', 'I', 'F', '8', '7', 'a', 1, 0, 1, 0, 0xF7, 0, 0}));
  EXPECT_EQ(slice(file, 13, 9), (Bytes{255, 0, 4, 8, 129, 255, 0xFF, 0x00, 64}));
  const Bytes rest = slice(file, 13 + 9, 768 - 9);
  EXPECT_TRUE(std::all_of(rest.begin(), rest.end(), [](uint8_t b) { return b == 0; })) << "black behind";
  EXPECT_EQ(slice(file, 781, 11), (Bytes{0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 8}));
  // Three codes of 9 bits: clear 256, pixel 0, end 257. Packed from the low end, they set bit 8
  // for the clear code and bits 18 and 26 for the end code, which gives 00 01 04 04. The 27 bits
  // need 4 bytes, the count in front; the terminator and trailer follow.
  EXPECT_EQ(slice(file, 792, 7), (Bytes{0x04, 0x00, 0x01, 0x04, 0x04, 0x00, 0x3B}));
}

TEST(GifStreamTest, SizesAreWordsLowByteFirst) {
  const Picture picture = randomPicture(300, 2, 256, 7);  // 300 = 012Ch
  const Bytes file = writeGif(picture, ColorTable{});
  EXPECT_EQ(slice(file, 6, 4), (Bytes{0x2C, 0x01, 0x02, 0x00}));
  EXPECT_EQ(slice(file, 786, 4), (Bytes{0x2C, 0x01, 0x02, 0x00}));
}

TEST(GifStreamTest, NarrowPixelsShrinkTheTableAndTheFlags) {
  struct Case {
    int16_t bitsPerPixel;
    uint8_t flags;
    uint8_t minimumCodeSize;
  };
  // 80h | (bits - 1) << 4 | (bits - 1); the code size is never below 2.
  const Case cases[] = {{1, 0x80, 2}, {2, 0x91, 2}, {4, 0xB3, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE("bits per pixel " + std::to_string(c.bitsPerPixel));
    const Bytes file = writeGif(Picture{1, 1, {1}}, ColorTable{}, c.bitsPerPixel);
    // Three bytes for each of the 1 << bits entries: 6, 12 and 48 bytes for the cases above. The
    // image separator moves forward with the shorter table.
    const size_t table = 3u << c.bitsPerPixel;
    ASSERT_GT(file.size(), 13 + table + 11);
    EXPECT_EQ(file[10], c.flags);
    EXPECT_EQ(file[13 + table], 0x2C);
    // The image descriptor takes 10 bytes from its separator on, and the code size comes right
    // behind it.
    EXPECT_EQ(file[13 + table + 10], c.minimumCodeSize);
  }
}

TEST(GifStreamTest, AsksForEveryRowOnceInOrderThenStops) {
  struct Case {
    int16_t width;
    int16_t height;
  };
  const Case cases[] = {{5, 3}, {1, 4}, {4, 1}, {0, 3}, {3, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    std::vector<int> asked;
    const Bytes row(c.width, 0);
    Bytes file;
    gifWrite([&file](std::span<const uint8_t> bytes) { file.insert(file.end(), bytes.begin(), bytes.end()); }, c.width,
             c.height, 0, 8, ColorTable{},
             [&](int16_t y) {
               asked.push_back(y);
               // The same zero row serves every request, as only the sequence of y matters here.
               return row.data();
             });
    std::vector<int> expected;
    // A width of 0 leaves no pixels, so even with three rows the source must stay unasked.
    if (c.width > 0) {
      for (int y = 0; y < c.height; ++y) expected.push_back(y);
    }
    EXPECT_EQ(asked, expected);
    ASSERT_GE(file.size(), 2u);
    // The terminator and the trailer close the file even when the image is empty.
    EXPECT_EQ(slice(file, file.size() - 2, 2), (Bytes{0x00, 0x3B}));
  }
}

// The image data the encoder has handed over when it asks for each pixel,
// given one pixel at a time: what a pixel source per pixel would see.
std::vector<size_t> imageBytesAtEachPixel(const Picture& picture) {
  LzwEncoder encoder;
  std::vector<size_t> bytesAtAsk;
  size_t written = 0, next = 0;
  encoder.lzwEncode(
      9, [&written](std::span<const uint8_t> bytes) { written += bytes.size(); },
      [&]() -> std::span<const uint8_t> {
        // Recorded before the check for the end, so the result has one entry more than there are
        // pixels; entry i belongs to pixel i.
        bytesAtAsk.push_back(written);
        if (next == picture.indices.size()) return {};
        return {&picture.indices[next++], 1};
      });
  return bytesAtAsk;
}

// A key pressed while row y is rendered ends the run there: the file then
// holds everything before the image data and the sub-blocks that the rows
// above completed, as when each pixel was asked for on its own.
TEST(GifStreamTest, RowIsAskedForOnceTheRowsAboveAreInTheFile) {
  // Signature and screen descriptor, colour table, image descriptor and minimum code size: 792
  // bytes.
  constexpr size_t kBeforeImageData = 13 + 768 + 10 + 1;
  const Picture picture = randomPicture(317, 211, 256, 21);
  const std::vector<size_t> expected = imageBytesAtEachPixel(picture);
  Bytes file;
  std::vector<size_t> fileSizeAtAsk;
  gifWrite([&file](std::span<const uint8_t> bytes) { file.insert(file.end(), bytes.begin(), bytes.end()); },
           picture.width, picture.height, 0, 8, ColorTable{},
           [&](int16_t y) {
             // The size is taken before the row is returned, so it shows what a run that ends
             // during this row would leave.
             fileSizeAtAsk.push_back(file.size());
             return &picture.at(0, y);
           });
  // Must hold before the loop below, which reads one recorded size for each row.
  ASSERT_EQ(fileSizeAtAsk.size(), static_cast<size_t>(picture.height));
  for (int y = 0; y < picture.height; ++y) {
    SCOPED_TRACE("row " + std::to_string(y));
    // Row y begins with pixel y * width, so row 1 is compared with entry 317. Equal sizes mean
    // that fetching whole rows delays no sub-block.
    EXPECT_EQ(fileSizeAtAsk[y], kBeforeImageData + expected[static_cast<size_t>(y) * picture.width]);
  }
  // A full sub-block is 255 bytes with its count, so more than one has gone out before the last
  // row is asked for.
  EXPECT_GT(fileSizeAtAsk.back(), kBeforeImageData + 255) << "sub-blocks go out while the rows come in";
}

#ifdef VERIX_HAVE_GIFLIB
// giflib reads from memory through this.
struct MemoryReader {
  const Bytes* file;
  size_t at = 0;
};

int readFromMemory(GifFileType* gif, GifByteType* buffer, int count) {
  auto* reader = static_cast<MemoryReader*>(gif->UserData);
  // Near the end of the file fewer bytes than requested are copied, and the short count tells
  // giflib that the data ran out.
  const size_t n = std::min(static_cast<size_t>(count), reader->file->size() - reader->at);
  std::memcpy(buffer, reader->file->data() + reader->at, n);
  reader->at += n;
  return static_cast<int>(n);
}
#endif

TEST(GifStreamTest, GiflibDecodesTheIndicesThatWentIn) {
#ifndef VERIX_HAVE_GIFLIB
  GTEST_SKIP() << "giflib (libgif-dev) is not installed";
#else
  struct Case {
    const char* name;
    Picture picture;
    int16_t bitsPerPixel;
  };
  // Random pixels of 256 values rarely repeat a pair, so nearly each one stores a string. A table
  // takes 4096 - 258 = 3838 of them, and 10000 pixels therefore fill it twice. The cases with
  // fewer bits draw only from 2 or 16 values, because a pixel must be below the clear code.
  const Case cases[] = {
      {"1x1", Picture{1, 1, {0}}, 8},
      {"3x7", randomPicture(3, 7, 256, 11), 8},
      {"100x100, random: two table resets", randomPicture(100, 100, 256, 12), 8},
      {"317x211, random", randomPicture(317, 211, 256, 13), 8},
      {"640x480, sixteen values: long strings", randomPicture(640, 480, 16, 14), 8},
      {"200x150 at 1 bit", randomPicture(200, 150, 2, 15), 1},
      {"120x90 at 4 bits", randomPicture(120, 90, 16, 16), 4},
  };
  ColorTable colors;
  for (int i = 0; i < 256; ++i) {
    colors.red[i] = static_cast<int16_t>(i);
    colors.green[i] = static_cast<int16_t>(255 - i);
    // The three channels follow different rules, so a swapped channel shows: entry 1 is 1, 254, 7,
    // as checked below.
    colors.blue[i] = static_cast<int16_t>(i * 7 % 256);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = writeGif(c.picture, colors, c.bitsPerPixel);
    MemoryReader reader{&file};
    int error = 0;
    // giflib keeps the reader's address as UserData and reads through it, so the reader has to
    // live until the file is closed.
    GifFileType* gif = DGifOpen(&reader, readFromMemory, &error);
    ASSERT_NE(gif, nullptr) << GifErrorString(error);
    ASSERT_EQ(DGifSlurp(gif), GIF_OK) << GifErrorString(gif->Error);
    EXPECT_EQ(gif->SWidth, c.picture.width);
    EXPECT_EQ(gif->SHeight, c.picture.height);
    ASSERT_EQ(gif->ImageCount, 1);
    const SavedImage& image = gif->SavedImages[0];
    EXPECT_EQ(image.ImageDesc.Width, c.picture.width);
    EXPECT_EQ(image.ImageDesc.Height, c.picture.height);
    EXPECT_FALSE(image.ImageDesc.Interlace);
    ASSERT_NE(gif->SColorMap, nullptr);
    ASSERT_EQ(gif->SColorMap->ColorCount, 1 << c.bitsPerPixel);
    EXPECT_EQ(gif->SColorMap->Colors[1].Red, 1);
    EXPECT_EQ(gif->SColorMap->Colors[1].Green, 254);
    EXPECT_EQ(gif->SColorMap->Colors[1].Blue, 7);
    // giflib unpacks to one byte per pixel whatever the bit depth, so the raster compares directly
    // with the indices. It is copied before DGifCloseFile frees it.
    const std::vector<uint8_t> decoded(image.RasterBits, image.RasterBits + c.picture.indices.size());
    EXPECT_EQ(decoded, c.picture.indices);
    DGifCloseFile(gif, &error);
  }
#endif
}

}  // namespace
}  // namespace verix

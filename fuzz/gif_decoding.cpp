/*
 * Decodes a GIF held in memory by driving giflib record by record. decodeGif opens the file over a
 * MemoryReader and copies the screen fields and global colour table; readRecords then passes
 * images to readImage and skips extensions until the terminator. Only the first image's pixels are
 * kept, later images being counted and skipped. The helpers return false on a giflib error, which
 * decodeGif turns into text, leaving whatever was read before it in the result.
 */
#include "fuzz/gif_decoding.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace verix::fuzz {

namespace {

struct MemoryReader {
  // `at` never passes file.size(), so the subtraction in readFromMemory cannot wrap.
  std::span<const uint8_t> file;
  size_t at = 0;
};

int readFromMemory(GifFileType* gif, GifByteType* buffer, int count) {
  auto* reader = static_cast<MemoryReader*>(gif->UserData);
  // With 3 bytes left and 10 asked for, 3 are copied and returned; the short count tells giflib
  // that the file has ended.
  const size_t n = std::min(static_cast<size_t>(count), reader->file.size() - reader->at);
  std::memcpy(buffer, reader->file.data() + reader->at, n);
  reader->at += n;
  return static_cast<int>(n);
}

// giflib's words for an error, which it has not for every code.
std::string errorText(int code) {
  const char* text = GifErrorString(code);
  return text != nullptr ? text : "giflib error " + std::to_string(code);
}

// The code blocks of an image whose pixels are not wanted, or that has none
// (DGifSlurp cannot hold an image without pixels, so records are read one by
// one).
bool skipCodeBlocks(GifFileType* gif) {
  int codeSize = 0;
  GifByteType* block = nullptr;
  if (DGifGetCode(gif, &codeSize, &block) == GIF_ERROR) return false;
  // giflib sets `block` to null at the empty block that ends the data, which leaves the reader at
  // the next record.
  while (block != nullptr) {
    if (DGifGetCodeNext(gif, &block) == GIF_ERROR) return false;
  }
  return true;
}

// The content is unused but must be read to its end, because the next record type is taken from
// wherever reading stopped.
bool skipExtension(GifFileType* gif) {
  int code = 0;
  GifByteType* block = nullptr;
  if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return false;
  while (block != nullptr) {
    if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return false;
  }
  return true;
}

bool readImage(GifFileType* gif, DecodedGif& decoded) {
  if (DGifGetImageDesc(gif) == GIF_ERROR) return false;
  const GifImageDesc& image = gif->Image;
  // Counted before the fields below are set, so a later image cannot overwrite those of the first.
  if (++decoded.imageCount > 1) return skipCodeBlocks(gif);
  decoded.imageWidth = image.Width;
  decoded.imageHeight = image.Height;
  decoded.interlaced = image.Interlace;
  if (image.Width == 0 || image.Height == 0) return skipCodeBlocks(gif);
  decoded.indices.resize(size_t(image.Width) * image.Height);
  for (int y = 0; y < image.Height; ++y) {
    // On the image's last pixel DGifGetLine itself reads on through the remaining code blocks, so
    // no skip follows the loop.
    if (DGifGetLine(gif, decoded.indices.data() + size_t(y) * image.Width, image.Width) == GIF_ERROR) return false;
  }
  return true;
}

bool readRecords(GifFileType* gif, DecodedGif& decoded) {
  GifRecordType type = UNDEFINED_RECORD_TYPE;
  do {
    if (DGifGetRecordType(gif, &type) == GIF_ERROR) return false;
    if (type == IMAGE_DESC_RECORD_TYPE && !readImage(gif, decoded)) return false;
    if (type == EXTENSION_RECORD_TYPE && !skipExtension(gif)) return false;
  } while (type != TERMINATE_RECORD_TYPE);
  return true;
}

}  // namespace

DecodedGif decodeGif(std::span<const uint8_t> file) {
  DecodedGif decoded;
  // giflib keeps this object's address as UserData, so it has to live until DGifCloseFile.
  MemoryReader reader{file};
  int error = 0;
  GifFileType* gif = DGifOpen(&reader, readFromMemory, &error);
  // A failed open leaves nothing to close, and its code comes through `error` because there is no
  // gif->Error to ask.
  if (gif == nullptr) {
    decoded.error = errorText(error);
    return decoded;
  }
  decoded.screenWidth = gif->SWidth;
  decoded.screenHeight = gif->SHeight;
  decoded.background = gif->SBackGroundColor;
  if (gif->SColorMap != nullptr) {
    for (int i = 0; i < gif->SColorMap->ColorCount; ++i) {
      const GifColorType& color = gif->SColorMap->Colors[i];
      decoded.colorTable.insert(decoded.colorTable.end(), {color.Red, color.Green, color.Blue});
    }
  }
  // The code has to be read before DGifCloseFile, which frees `gif`.
  if (!readRecords(gif, decoded)) decoded.error = errorText(gif->Error);
  DGifCloseFile(gif, &error);
  return decoded;
}

}  // namespace verix::fuzz

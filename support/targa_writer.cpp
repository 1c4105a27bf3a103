/*
 * Builds TARGA data in memory and writes finished bytes to disk. targaPrologue() lays out what
 * comes before the pixels, and packRle() splits pixels into packets through the two append
 * functions. The caller joins prologue and pixels before passing them to writeFileBytes().
 */
#include "support/targa_writer.h"

#include <algorithm>
#include <cassert>
#include <cstdio>

namespace verix {

namespace {

// Low byte first: 640, or 0x0280, is stored as 80 02. The vector must already reach past offset +
// 1.
void putWord(std::vector<uint8_t>& bytes, int32_t offset, uint16_t value) {
  bytes[offset] = static_cast<uint8_t>(value & 0xFF);
  bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
}

}  // namespace

std::vector<uint8_t> targaPrologue(const TargaLayout& layout) {
  assert(layout.imageId.size() <= 0xFF && "the ID length is one byte");
  // Zero-filled, so the origin field, which nothing below sets, stays 0.
  std::vector<uint8_t> bytes(kTargaHeaderBytes + layout.imageId.size() + layout.colorMap.size(), 0);
  bytes[kIdLengthOffset] = static_cast<uint8_t>(layout.imageId.size());
  bytes[kColorMapTypeOffset] = layout.colorMapType;
  bytes[kImageTypeOffset] = layout.imageType;
  putWord(bytes, kFirstEntryOffset, layout.firstEntry);
  putWord(bytes, kColorMapLengthOffset, layout.colorMapLength);
  bytes[kColorMapEntrySizeOffset] = layout.colorMapEntrySize;
  putWord(bytes, kWidthOffset, layout.width);
  putWord(bytes, kHeightOffset, layout.height);
  bytes[kPixelDepthOffset] = layout.pixelDepth;
  bytes[kDescriptorOffset] = layout.descriptor;
  auto afterId = std::copy(layout.imageId.begin(), layout.imageId.end(), bytes.begin() + kTargaHeaderBytes);
  std::copy(layout.colorMap.begin(), layout.colorMap.end(), afterId);
  return bytes;
}

void appendRunPacket(std::vector<uint8_t>& stream, int count, std::span<const uint8_t> pixel) {
  assert(count >= 1 && count <= kMaxPacketPixels && "1 to 128 pixels a packet");
  // The count is stored less one, so 128 fits in seven bits: a run of 3 has the header 0x82, a raw
  // packet of 3 has 0x02.
  stream.push_back(static_cast<uint8_t>(kRunPacketBit | (count - 1)));
  stream.insert(stream.end(), pixel.begin(), pixel.end());
}

void appendRawPacket(std::vector<uint8_t>& stream, std::span<const uint8_t> pixels, int pixelBytes) {
  const size_t count = pixels.size() / pixelBytes;
  assert(count >= 1 && count <= kMaxPacketPixels && pixels.size() % pixelBytes == 0 && "1 to 128 whole pixels");
  stream.push_back(static_cast<uint8_t>(count - 1));
  stream.insert(stream.end(), pixels.begin(), pixels.end());
}

// One-byte pixels A A B C C become a run of two A, a raw B and a run of two C: 81 A 00 B 81 C. A
// run of 129 equal pixels fills one packet with 128 and leaves the last as a raw packet of one.
std::vector<uint8_t> packRle(std::span<const uint8_t> pixels, int pixelBytes) {
  // Bytes left over after the last whole pixel are not packed.
  const size_t count = pixels.size() / pixelBytes;
  auto pixel = [&](size_t i) { return pixels.subspan(i * pixelBytes, pixelBytes); };
  auto same = [&](size_t a, size_t b) {
    const auto first = pixel(a), second = pixel(b);
    return std::equal(first.begin(), first.end(), second.begin());
  };
  std::vector<uint8_t> stream;
  size_t i = 0;
  while (i < count) {
    // Starting one past i means every round takes at least one pixel, so the loop ends.
    size_t end = i + 1;
    if (end < count && same(i, end)) {
      while (end < count && end - i < kMaxPacketPixels && same(i, end)) ++end;
      appendRunPacket(stream, static_cast<int>(end - i), pixel(i));
    } else {
      // Raw up to the next pair of equal pixels.
      while (end < count && end - i < kMaxPacketPixels && !(end + 1 < count && same(end, end + 1))) ++end;
      appendRawPacket(stream, pixels.subspan(i * pixelBytes, (end - i) * pixelBytes), pixelBytes);
    }
    i = end;
  }
  return stream;
}

bool writeFileBytes(const std::string& path, std::span<const uint8_t> bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  // An empty span may have a null data pointer, so fwrite is skipped and an empty file counts as
  // written.
  const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose comes first in the expression so the file is closed even after a short write; its own
  // failure counts too, as buffered bytes may not reach the disk until then.
  return std::fclose(file) == 0 && written;
}

}  // namespace verix

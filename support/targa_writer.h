// TARGA files as the tests and tools write them (layout in
// support/targa_format.h): any header, with its ID field and colour map,
// and the pixels as given or packed into RLE packets. The program itself
// only reads TARGA files.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "support/targa_format.h"

namespace verix {

// The header fields as they go into the file; nothing is checked, so a test
// can write any header, consistent or not.
struct TargaLayout {
  uint8_t imageType = kTrueColor;
  uint8_t pixelDepth = kDepth24;
  uint16_t width = 0;
  uint16_t height = 0;
  uint8_t descriptor = kTopRowFirstBit;
  std::vector<uint8_t> imageId;
  uint8_t colorMapType = kNoColorMap;
  uint16_t firstEntry = 0;
  uint16_t colorMapLength = 0;
  uint8_t colorMapEntrySize = 0;
  std::vector<uint8_t> colorMap;  // the entries as stored, written as they are
};

// Everything before the pixels: header, image ID, colour map.
std::vector<uint8_t> targaPrologue(const TargaLayout& layout);

// Packs stored pixels of `pixelBytes` each into RLE packets: two or more
// equal pixels in a row make a run, the others raw packets, at most 128
// pixels a packet. Packets run on across row ends.
std::vector<uint8_t> packRle(std::span<const uint8_t> pixels, int pixelBytes);

// One packet, for streams written by hand. REQUIRES: 1 <= count <= 128.
void appendRunPacket(std::vector<uint8_t>& stream, int count, std::span<const uint8_t> pixel);
void appendRawPacket(std::vector<uint8_t>& stream, std::span<const uint8_t> pixels, int pixelBytes);

// Writes `bytes` to a new or truncated file; false when they could not all
// be written.
[[nodiscard]] bool writeFileBytes(const std::string& path, std::span<const uint8_t> bytes);

}  // namespace verix

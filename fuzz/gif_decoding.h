// GIF files read back by giflib, a decoder independent of the writer, so the
// fuzz targets can check what VERIX wrote.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace verix::fuzz {

struct DecodedGif {
  std::string error;  // giflib's reason when it refused the file; empty when it read it
  int screenWidth = 0;
  int screenHeight = 0;
  int background = 0;
  std::vector<uint8_t> colorTable;  // red, green, blue per entry of the global table
  int imageCount = 0;
  // The first image.
  int imageWidth = 0;
  int imageHeight = 0;
  bool interlaced = false;
  std::vector<uint8_t> indices;  // row by row from the top; none for an image without pixels
};

DecodedGif decodeGif(std::span<const uint8_t> file);

}  // namespace verix::fuzz

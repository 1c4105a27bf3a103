// TARGA files decoded by stb_image, a reader independent of VERIX, as the
// reference the tests compare with. Built only where stb_image is found
// (VERIX_HAVE_STB).
#pragma once

#ifdef VERIX_HAVE_STB

#include <stb_image.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "tests/test_files.h"

namespace verix::testing {

struct DecodedPicture {
  int width = 0;
  int height = 0;
  std::vector<Rgb> pixels;  // top row first, left to right

  Rgb at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// The picture as stb_image reads it, without its alpha; nothing when it
// refuses the file.
inline std::optional<DecodedPicture> decodeWithStb(const std::vector<uint8_t>& file) {
  int width = 0, height = 0, channels = 0;
  std::unique_ptr<stbi_uc, void (*)(void*)> rgb(
      stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &width, &height, &channels, 3),
      stbi_image_free);
  if (rgb == nullptr) return std::nullopt;
  DecodedPicture picture{width, height, {}};
  picture.pixels.reserve(static_cast<size_t>(width) * height);
  for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i) {
    picture.pixels.push_back({rgb.get()[3 * i], rgb.get()[3 * i + 1], rgb.get()[3 * i + 2]});
  }
  return picture;
}

}  // namespace verix::testing

#endif

// make-bench-picture: writes a picture for the comparison benchmark as a
// top-down, uncompressed 24-bit TARGA file.
//
//   make-bench-picture photo|noise|poster WIDTH HEIGHT FILE
//   make-bench-picture tile WIDTH HEIGHT FILE SOURCE
//
// `tile` repeats a plain 24-bit TARGA picture (a photograph, say) across
// the size, from its top left corner; the others are generated.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "bench/synthetic_pictures.h"
#include "tests/test_files.h"

namespace {

using verix::testing::Rgb;

constexpr int kMaxSide = 32767;

// A plain TARGA picture's pixels, top row first.
struct Source {
  int width = 0;
  int height = 0;
  std::vector<Rgb> pixels;
  Rgb at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// The header fields that make a file plain: uncompressed true colour of 24
// bits, no ID field, no colour map.
//
//   | offset | size | field                     |
//   |--------|------|---------------------------|
//   | 0      | 1    | ID length, 0              |
//   | 1      | 1    | colour-map type, 0        |
//   | 2      | 1    | image type, 2             |
//   | 12     | 2    | width                     |
//   | 14     | 2    | height                    |
//   | 16     | 1    | pixel depth, 24           |
//   | 17     | 1    | descriptor, bit 5: top row first |
constexpr size_t kHeaderBytes = 18;
constexpr uint8_t kTopRowFirst = 0x20;

bool readSource(const char* path, Source& source) {
  const std::vector<uint8_t> bytes = verix::testing::readFile(path);
  if (bytes.size() < kHeaderBytes || bytes[0] != 0 || bytes[1] != 0 || bytes[2] != 2 || bytes[16] != 24) return false;
  source.width = bytes[12] | bytes[13] << 8;
  source.height = bytes[14] | bytes[15] << 8;
  const size_t count = static_cast<size_t>(source.width) * source.height;
  if (count == 0 || bytes.size() < kHeaderBytes + 3 * count) return false;
  const bool topFirst = (bytes[17] & kTopRowFirst) != 0;
  source.pixels.resize(count);
  for (int fileRow = 0; fileRow < source.height; ++fileRow) {
    const int y = topFirst ? fileRow : source.height - 1 - fileRow;
    const uint8_t* bgr = &bytes[kHeaderBytes + static_cast<size_t>(fileRow) * source.width * 3];
    for (int x = 0; x < source.width; ++x, bgr += 3)
      source.pixels[static_cast<size_t>(y) * source.width + x] = {bgr[2], bgr[1], bgr[0]};
  }
  return true;
}

int usage() {
  std::fprintf(stderr,
               "usage: make-bench-picture photo|noise|poster WIDTH HEIGHT FILE\n"
               "       make-bench-picture tile WIDTH HEIGHT FILE SOURCE\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5 && argc != 6) return usage();
  const std::string kind = argv[1];
  const int width = std::atoi(argv[2]), height = std::atoi(argv[3]);
  const char* output = argv[4];
  if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) return usage();
  if ((kind == "tile") != (argc == 6)) return usage();

  Source source;
  std::function<Rgb(int, int)> pixel;
  if (kind == "photo") {
    pixel = [=](int x, int y) { return verix::bench::photoPixel(x, y, width, height); };
  } else if (kind == "noise") {
    pixel = verix::bench::noisePixel;
  } else if (kind == "poster") {
    pixel = [=](int x, int y) { return verix::bench::posterPixel(x, y, width, height); };
  } else if (kind == "tile") {
    if (!readSource(argv[5], source)) {
      std::fprintf(stderr, "make-bench-picture: %s is not a plain 24-bit TARGA file\n", argv[5]);
      return 1;
    }
    pixel = [&source](int x, int y) { return source.at(x % source.width, y % source.height); };
  } else {
    return usage();
  }

  const std::vector<uint8_t> bytes = verix::testing::targaFile(width, height, pixel);
  std::FILE* file = std::fopen(output, "wb");
  if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() || std::fclose(file) != 0) {
    std::fprintf(stderr, "make-bench-picture: can't write %s\n", output);
    return 1;
  }
  return 0;
}

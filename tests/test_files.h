// Small files for tests: a fresh temporary folder, TARGA pictures written
// pixel by pixel, and the screens verix-pc saves.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "support/targa_writer.h"

namespace verix::testing {

// A temporary folder, removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "verix-test-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string file(const std::string& name) const { return (path_ / name).string(); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The names in `folder`, hidden ones included.
inline std::set<std::string> namesIn(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

struct Rgb {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  bool operator==(const Rgb&) const = default;
};

// The plain TARGA header: type 2, width and height, and the descriptor word
// at 16 (its low byte the pixel depth; 0x2000 = first file row is the top
// row).
inline std::vector<uint8_t> targaHeader(int width, int height, uint16_t descriptor = 0x2018) {
  TargaLayout layout;
  layout.width = static_cast<uint16_t>(width);
  layout.height = static_cast<uint16_t>(height);
  layout.pixelDepth = static_cast<uint8_t>(descriptor & 0xFF);
  layout.descriptor = static_cast<uint8_t>(descriptor >> 8);
  return targaPrologue(layout);
}

// A picture whose pixel (x, y), y = 0 at the top, is pixel(x, y); stored
// top row first with the default descriptor, bottom row first when bit
// 0x2000 is clear.
inline std::vector<uint8_t> targaFile(int width, int height, const std::function<Rgb(int, int)>& pixel,
                                      uint16_t descriptor = 0x2018) {
  std::vector<uint8_t> bytes = targaHeader(width, height, descriptor);
  bool topFirst = (descriptor & 0x2000) != 0;
  for (int fileRow = 0; fileRow < height; ++fileRow) {
    int y = topFirst ? fileRow : height - 1 - fileRow;
    for (int x = 0; x < width; ++x) {
      Rgb p = pixel(x, y);
      bytes.push_back(p.blue);
      bytes.push_back(p.green);
      bytes.push_back(p.red);
    }
  }
  return bytes;
}

// The folder of real pictures, with tga/ and photos/ in it: VERIX_CORPUS_DIR
// as the tests run (ctest sets it to the build's choice), else the folder
// beside the source tree's.
inline std::filesystem::path corpusDir() {
  const char* named = std::getenv("VERIX_CORPUS_DIR");
  if (named != nullptr && *named != '\0') return named;
  return std::filesystem::path(VERIX_SOURCE_DIR) / ".." / "shared" / "corpus";
}

// Why a test of real pictures skips: the folder of them is not there.
inline std::string noCorpus(const std::filesystem::path& corpus) {
  return "no picture corpus at " + corpus.string() + " (VERIX_CORPUS_DIR)";
}

inline void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) { (void)writeFileBytes(path, bytes); }

inline std::vector<uint8_t> readFile(const std::string& path) {
  std::vector<uint8_t> bytes;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return bytes;
  int c;
  while ((c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
  std::fclose(f);
  return bytes;
}

// A binary PPM picture, as verix-pc saves the screen.
struct Ppm {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
};

inline Ppm readPpm(const std::string& path) {
  Ppm ppm;
  std::vector<uint8_t> bytes = readFile(path);
  std::string text(bytes.begin(), bytes.end());
  int maxValue = 0, consumed = 0;
  if (std::sscanf(text.c_str(), "P6 %d %d %d%n", &ppm.width, &ppm.height, &maxValue, &consumed) != 3) return {};
  ppm.rgb.assign(bytes.begin() + consumed + 1, bytes.end());
  return ppm;
}

}  // namespace verix::testing

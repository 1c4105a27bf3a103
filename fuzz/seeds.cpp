/*
 * Builds the fuzzers' starting inputs in code, with nothing drawn at run time, so the same call
 * gives the same bytes. layoutOf and storedPixels supply header fields and pixel data;
 * declaredFile and plainFile join them into files, which targaFiles names and in part cuts short.
 * The two TARGA targets put their setup bytes before each of those files and of moreFiles, while
 * gifWriterSeeds makes index data of its own. The static_asserts stop the build when a target's
 * setup length no longer matches the prefix written here.
 */
#include "fuzz/seeds.h"

#include "fuzz/gif_writer_target.h"
#include "fuzz/targa_reader_target.h"
#include "fuzz/whole_run_target.h"
#include "support/targa_format.h"
#include "support/targa_writer.h"

namespace verix::fuzz {

namespace {

constexpr uint16_t kSeedWidth = 7;
constexpr uint16_t kSeedHeight = 5;
constexpr int kSeedColors = 6;
// Paired by index with kCornerNames, so the two arrays must keep the same order.
constexpr uint8_t kCorners[] = {0, kTopRowFirstBit, kRightToLeftBit, kTopRowFirstBit | kRightToLeftBit};
const char* const kCornerNames[] = {"bottom-left", "top-left", "bottom-right", "top-right"};

struct Kind {
  const char* name;
  uint8_t imageType;
  uint8_t pixelDepth;
  uint8_t entrySize;  // 0 without a colour map
};

constexpr Kind kKinds[] = {
    {"mapped-15", kColorMapped, kDepth8, kDepth15},
    {"mapped-16", kColorMapped, kDepth8, kDepth16},
    {"mapped-24", kColorMapped, kDepth8, kDepth24},
    {"mapped-32", kColorMapped, kDepth8, kDepth32},
    {"true-15", kTrueColor, kDepth15, 0},
    {"true-16", kTrueColor, kDepth16, 0},
    {"true-24", kTrueColor, kDepth24, 0},
    {"true-32", kTrueColor, kDepth32, 0},
    {"grey-8", kGrey, kDepth8, 0},
    {"grey-16", kGrey, kDepth16, 0},
};

// `count` stored pixels of `pixelBytes` each in runs of three, so that RLE
// gives both kinds of packet; colour c of the pixel is byte c * 41 + j.
std::vector<uint8_t> storedPixels(int count, int pixelBytes) {
  std::vector<uint8_t> bytes;
  for (int n = 0; n < count; ++n) {
    // Every fifth pixel takes its colour from n itself, which breaks some runs: pixels 3, 4 and 5
    // get colours 1, 4 and 1. The largest byte is 5 * 41 + 3 = 208, so nothing wraps.
    const int color = n % 5 == 4 ? n % kSeedColors : n / 3 % kSeedColors;
    for (int j = 0; j < pixelBytes; ++j) bytes.push_back(static_cast<uint8_t>(color * 41 + j));
  }
  return bytes;
}

TargaLayout layoutOf(uint8_t imageType, uint8_t pixelDepth, uint16_t width, uint16_t height, uint8_t descriptor) {
  TargaLayout layout;
  layout.imageType = imageType;
  layout.pixelDepth = pixelDepth;
  layout.width = width;
  layout.height = height;
  layout.descriptor = descriptor;
  return layout;
}

std::vector<uint8_t> declaredFile(const Kind& kind, bool rle, uint8_t descriptor, bool withId, uint16_t firstEntry) {
  TargaLayout layout = layoutOf(static_cast<uint8_t>(kind.imageType | (rle ? kRleType : 0)), kind.pixelDepth,
                                kSeedWidth, kSeedHeight, descriptor);
  if (withId) layout.imageId = {'s', 'e', 'e', 'd'};
  const int pixelBytes = (kind.pixelDepth + 7) / 8;
  std::vector<uint8_t> pixels = storedPixels(kSeedWidth * kSeedHeight, pixelBytes);
  // A mapped pixel is one byte, colour * 41, so dividing by 41 gives the colour back: 205 becomes
  // 5, and with firstEntry 3 it becomes index 8, the last of entries 3 to 8. Kinds without a map
  // ignore firstEntry.
  if (kind.entrySize != 0) {
    layout.colorMapType = kWithColorMap;
    layout.firstEntry = firstEntry;
    layout.colorMapLength = kSeedColors;
    layout.colorMapEntrySize = kind.entrySize;
    // The six entries get colours 0, 0, 0, 1, 4, 1, so different indices can stand for the same
    // colour.
    layout.colorMap = storedPixels(kSeedColors, (kind.entrySize + 7) / 8);
    // Indices from the first entry on; the last pixel outside the map.
    for (uint8_t& index : pixels) index = static_cast<uint8_t>(index / 41 + firstEntry);
    pixels.back() = 0xFF;
  }
  std::vector<uint8_t> file = targaPrologue(layout);
  // Packing has to wait until the indices are final, since it works on the pixel bytes as they
  // will be stored.
  const std::vector<uint8_t> stored = rle ? packRle(pixels, pixelBytes) : pixels;
  file.insert(file.end(), stored.begin(), stored.end());
  return file;
}

std::vector<uint8_t> plainFile(uint16_t width, uint16_t height, uint8_t descriptor) {
  std::vector<uint8_t> file = targaPrologue(layoutOf(kTrueColor, kDepth24, width, height, descriptor));
  for (int y = 0; y < height; ++y) {
    // Up to 64x64 no byte wraps (4 * 63 and 2 * 126 are both 252), so each pixel there has a
    // colour of its own.
    for (int x = 0; x < width; ++x) file.insert(file.end(), {uint8_t(4 * x), uint8_t(4 * y), uint8_t(2 * (x + y))});
  }
  return file;
}

std::vector<uint8_t> cut(std::vector<uint8_t> file, size_t size) {
  // The minimum keeps a short file as it is; a bare resize would pad it with zeros.
  file.resize(std::min(file.size(), size));
  return file;
}

std::vector<uint8_t> withPrefix(std::vector<uint8_t> prefix, const std::vector<uint8_t>& bytes) {
  prefix.insert(prefix.end(), bytes.begin(), bytes.end());
  return prefix;
}

}  // namespace

std::vector<Seed> targaFiles() {
  std::vector<Seed> files;
  int n = 0;
  for (const Kind& kind : kKinds) {
    for (const bool rle : {false, true}) {
      // The remainders vary corner, ID and first entry together without trying every combination:
      // n = 5 is mapped-24 with RLE, top-left, no ID, first entry 3. As RLE files have odd n, they
      // get the two top corners and raw files the two bottom ones.
      const int corner = n % 4;
      const bool withId = n % 3 == 0;
      const uint16_t firstEntry = n % 5 == 0 ? 3 : 0;
      std::string name = std::string(kind.name) + (rle ? "-rle-" : "-") + kCornerNames[corner] + (withId ? "-id" : "");
      files.push_back({name + ".tga", declaredFile(kind, rle, kCorners[corner], withId, firstEntry)});
      ++n;
    }
  }
  // kKinds is indexed by position here and below, so a new kind belongs at its end. After the 18
  // header bytes, 22 bytes of packets remain.
  files.push_back({"true-24-rle-cut.tga", cut(declaredFile(kKinds[6], true, 0, false, 0), 40)});
  // Leaves 7 of the map's 18 bytes: two whole entries and one byte of the third.
  files.push_back({"mapped-24-cut-map.tga", cut(declaredFile(kKinds[2], false, 0, false, 0), 25)});
  // True-colour pixels need no map, but its 6 bytes still lie between the header and the pixels.
  TargaLayout skippedMap = layoutOf(kTrueColor, kDepth24, kSeedWidth, kSeedHeight, 0);
  skippedMap.colorMapType = kWithColorMap;
  skippedMap.colorMapLength = 2;
  skippedMap.colorMapEntrySize = kDepth24;
  skippedMap.colorMap = storedPixels(2, 3);
  files.push_back(
      {"true-24-map-skipped.tga", withPrefix(targaPrologue(skippedMap), storedPixels(kSeedWidth * kSeedHeight, 3))});

  files.push_back({"plain-top.tga", plainFile(kSeedWidth, kSeedHeight, kTopRowFirstBit)});
  files.push_back({"plain-bottom.tga", plainFile(kSeedWidth, kSeedHeight, 0)});
  // Leaves 52 pixel bytes: two whole rows of 21 and 10 bytes of the third.
  files.push_back({"plain-cut.tga", cut(plainFile(kSeedWidth, kSeedHeight, 0), 70)});
  // More colours than the census keeps without pruning.
  files.push_back({"plain-64x64.tga", plainFile(64, 64, kTopRowFirstBit)});

  files.push_back(
      {"undeclared-type-0.tga", withPrefix(targaPrologue(layoutOf(0, kDepth24, 4, 3, 0)), storedPixels(12, 3))});
  files.push_back(
      {"undeclared-depth-12.tga", withPrefix(targaPrologue(layoutOf(kTrueColor, 12, 3, 4, 0)), storedPixels(12, 3))});
  // The first width whose row does not fit a signed 16-bit byte count.
  files.push_back({"too-wide.tga", targaPrologue(layoutOf(kTrueColor, kDepth24, 10923, 1, 0))});
  files.push_back({"zeros.tga", std::vector<uint8_t>(kTargaHeaderBytes, 0)});
  // 13 bytes end after the low byte of the width.
  files.push_back({"short-header.tga", cut(plainFile(2, 2, 0), 13)});
  files.push_back(
      {"png-signature.tga", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 0x0D, 'I', 'H', 'D', 'R'}});
  return files;
}

std::vector<Seed> targaReaderSeeds(std::span<const Seed> moreFiles) {
  std::vector<Seed> seeds;
  std::vector<Seed> files = targaFiles();
  files.insert(files.end(), moreFiles.begin(), moreFiles.end());
  uint8_t order = 0;
  // The file's position becomes the low byte of the fetch seed, so the files get different fetch
  // orders until the byte wraps after 256.
  for (const Seed& file : files) seeds.push_back({file.name, withPrefix({order++, 0}, file.bytes)});
  static_assert(kRowOrderBytes == 2);
  return seeds;
}

std::vector<Seed> wholeRunSeeds(std::span<const Seed> moreFiles) {
  static_assert(kRunSetupBytes == 2);
  constexpr uint8_t kOutputToFile = 1 << 6;
  std::vector<Seed> seeds;
  std::vector<Seed> files = targaFiles();
  files.insert(files.end(), moreFiles.begin(), moreFiles.end());
  // Each file in another mode, scale and card, with a GIF to check.
  int n = 0;
  for (const Seed& file : files) {
    // The mode changes with every file and the scale with every eighth: n = 20 gives -d4, -x13 and
    // card number 20. The files of targaFiles() reach n = 32, thus -x321; the later scales need
    // moreFiles. The second byte stays below 32, which leaves its key bits at 0.
    const auto arguments = static_cast<uint8_t>((n % 8) | (n / 8 % 8) << 3 | kOutputToFile);
    seeds.push_back({file.name, withPrefix({arguments, static_cast<uint8_t>(n % 32)}, file.bytes)});
    ++n;
  }
  // The other outputs, and keys, on the plain file.
  const std::vector<uint8_t> plain = plainFile(kSeedWidth, kSeedHeight, kTopRowFirstBit);
  seeds.push_back({"no-output", withPrefix({2, 0}, plain)});
  // Bits 6-7 hold the output choice: 2 is /dev/full, and 3 in the next seed names the input file
  // itself.
  seeds.push_back({"device-full", withPrefix({2 | 2 << 6, 0}, plain)});
  seeds.push_back({"output-is-input", withPrefix({2 | 3 << 6, 0}, plain)});
  // Key number 1 in bits 5-7 means poll 4^0 - 1 = 0, and number 2 below means poll 4^1 - 1 = 3.
  seeds.push_back({"key-at-poll-0", withPrefix({2 | kOutputToFile, 1 << 5}, plain)});
  seeds.push_back({"key-at-poll-3", withPrefix({4 | kOutputToFile, 2 << 5}, plain)});
  return seeds;
}

std::vector<Seed> gifWriterSeeds() {
  static_assert(kPictureSetupBytes == 4);
  struct Shape {
    const char* name;
    // bits is bits per pixel minus 1, and drift is 0 or 8, the shift flag of the same setup byte.
    uint8_t width, height, bits, drift;
    int indices;
  };
  // Where there are fewer indices than pixels, the target repeats them: 128x128 goes through its
  // 4096 indices four times, shifted each time.
  constexpr Shape kShapes[] = {
      {"empty", 0, 0, 7, 0, 0},           {"1x1", 1, 1, 7, 0, 1},
      {"16x16-4-bit", 16, 16, 3, 0, 256}, {"128x128-drift", 128, 128, 7, 8, 4096},
      {"200x3-1-bit", 200, 3, 0, 0, 600}, {"3x255-2-bit", 3, 255, 1, 8, 100},
  };
  std::vector<Seed> seeds;
  // The state runs on from shape to shape, so adding or reordering shapes changes the bytes of the
  // ones that follow.
  uint32_t state = 12345;
  for (const Shape& shape : kShapes) {
    std::vector<uint8_t> bytes = {shape.width, shape.height, static_cast<uint8_t>(shape.bits | shape.drift), 0};
    for (int i = 0; i < shape.indices; ++i) {
      state = state * 1664525u + 1013904223u;
      // The top byte is taken because the low bits of such a generator repeat quickly; the lowest
      // merely alternates.
      bytes.push_back(static_cast<uint8_t>(state >> 24));
    }
    seeds.push_back({shape.name, bytes});
  }
  return seeds;
}

}  // namespace verix::fuzz

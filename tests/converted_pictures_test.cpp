// Whole conversions pinned to the byte: the GIF that verix writes for a few
// pictures, in several modes, hashed with 64-bit FNV-1a. A change anywhere
// on a pixel's road (census, division, scaling, dither, encoder) shows.
//
// The expected hashes were taken from a build whose output was trusted.
// When a change is meant to alter the GIFs, check that it does what it
// should, then run, with VERIX_CORPUS_DIR naming the corpus so that the
// photographs run too,
//   VERIX_CORPUS_DIR=/path/to/corpus verix_tests --gtest_filter='ConvertedPicturesTest.*'
// and copy the new hashes from the failure messages.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/synthetic_pictures.h"
#include "tests/output_hash.h"
#include "tests/run_program.h"
#include "tests/test_files.h"

namespace verix {
namespace {

using testing::fnv1a;
using testing::hex;
using testing::runProgram;

const std::string kVerix = VERIX_BINARY;
const std::filesystem::path kCorpus = testing::corpusDir();

struct Conversion {
  const char* picture;
  std::vector<std::string> options;
  uint64_t hash;
};

class ConvertedPicturesTest : public ::testing::Test {
 protected:
  // Converts each picture with its options and compares the GIF's hash.
  void expectHashes(const std::vector<Conversion>& conversions, const std::filesystem::path& folder) {
    for (const Conversion& c : conversions) {
      std::string name = c.picture;
      std::vector<std::string> arguments{(folder / c.picture).string()};
      for (const std::string& option : c.options) {
        name.append(" ").append(option);
        arguments.push_back(option);
      }
      SCOPED_TRACE(name);
      arguments.push_back("-o" + dir_.file("out.gif"));
      const auto result = runProgram(kVerix, arguments);
      ASSERT_EQ(result.status, 0) << result.output;
      EXPECT_EQ(hex(fnv1a(testing::readFile(dir_.file("out.gif")))), hex(c.hash));
    }
  }

  testing::TempDir dir_;
};

TEST_F(ConvertedPicturesTest, GeneratedPicturesGiveTheSameBytes) {
  // 361 rows reduced to 225, which share no factor: the row table's
  // division meets every remainder, so a rounding off by one shows.
  testing::writeFile(dir_.file("photo.tga"),
                     testing::targaFile(480, 361, [](int x, int y) { return bench::photoPixel(x, y, 480, 361); }));
  testing::writeFile(dir_.file("blocks.tga"), testing::targaFile(500, 500, bench::fewColorPixel));
  expectHashes(
      {
          {"photo.tga", {"-d2"}, 0x565d04df33b9e0f1},
          {"photo.tga", {"-x300", "-d2"}, 0xc198872e2806a17d},
          {"blocks.tga", {"-d3"}, 0x6a5c3f5a1798f2db},
      },
      dir_.path());
}

TEST_F(ConvertedPicturesTest, CorpusPhotographsGiveTheSameBytes) {
  const std::filesystem::path photos = kCorpus / "photos";
  if (!std::filesystem::is_directory(photos)) GTEST_SKIP() << testing::noCorpus(kCorpus);
  // 512 rows reduced to 333, again sharing no factor.
  expectHashes(
      {
          {"kodim05.tga", {"-d2"}, 0x0f425153efcf948c},
          {"kodim19.tga", {"-d3"}, 0xcf4a0e85883ce886},
          {"kodim23.tga", {"-x500", "-d2"}, 0x646aa8669fef6b19},
      },
      photos);
}

}  // namespace
}  // namespace verix

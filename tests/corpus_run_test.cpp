// Real TARGA files, as found in the wild, through the whole program. The
// plain 24-bit ones convert to a GIF of their size; every other kind (RLE,
// colour-mapped, 16 or 32 bits, an ID field) is read as if it were plain,
// and must still end with a status of its own, never a crash.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/run_program.h"
#include "tests/test_files.h"

namespace verix {
namespace {

using testing::runProgram;

const std::string kVerixPc = VERIX_PC_BINARY;
const std::filesystem::path kCorpus = VERIX_CORPUS_DIR;

struct Header {
  int idLength, colorMapType, imageType, width, height, depth;
  bool plain() const { return idLength == 0 && colorMapType == 0 && imageType == 2 && depth == 24; }
};

Header headerOf(const std::vector<uint8_t>& bytes) {
  auto word = [&](size_t at) { return bytes.size() > at + 1 ? bytes[at] | bytes[at + 1] << 8 : 0; };
  return {bytes.empty() ? 0 : bytes[0],
          bytes.size() > 1 ? bytes[1] : 0,
          bytes.size() > 2 ? bytes[2] : 0,
          word(12),
          word(14),
          bytes.size() > 16 ? bytes[16] : 0};
}

TEST(CorpusRunTest, EveryFileEndsWithAStatusOfItsOwn) {
  if (!std::filesystem::is_directory(kCorpus)) GTEST_SKIP() << "the picture corpus is not beside the project";
  testing::TempDir dir;
  int plainFiles = 0;
  for (const char* folder : {"tga", "photos"}) {
    for (const auto& entry : std::filesystem::directory_iterator(kCorpus / folder)) {
      if (entry.path().extension() != ".tga") continue;
      SCOPED_TRACE(entry.path().filename().string());
      const Header header = headerOf(testing::readFile(entry.path().string()));
      const std::string gif = dir.file("out.gif");
      // -x320 keeps every picture within the renderer's reach, and quick.
      auto result = runProgram(kVerixPc, {"--", entry.path().string(), "-x320", "-o" + gif});
      if (header.plain()) {
        ++plainFiles;
        EXPECT_EQ(result.status, 0) << result.output;
        std::vector<uint8_t> bytes = testing::readFile(gif);
        ASSERT_GT(bytes.size(), 13u);
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "GIF87a");
        EXPECT_EQ(bytes[6] | bytes[7] << 8, 320);
        EXPECT_EQ(bytes.back(), 0x3B);
      } else {
        EXPECT_TRUE(result.status == 0 || result.status == 1) << "status " << result.status << "\n" << result.output;
      }
    }
  }
  EXPECT_GT(plainFiles, 0) << "no plain 24-bit file was found";
}

}  // namespace
}  // namespace verix

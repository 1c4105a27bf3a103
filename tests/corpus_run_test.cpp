// Real TARGA files, as found in the wild, through the whole program: every
// one of them, plain 24-bit or any other kind (RLE, colour-mapped, grey,
// 15, 16 or 32 bits, an ID field, any corner), converts to a GIF.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/run_program.h"
#include "tests/test_files.h"

namespace verix {
namespace {

using testing::runProgram;

const std::string kVerixPc = VERIX_PC_BINARY;
const std::filesystem::path kCorpus = testing::corpusDir();

TEST(CorpusRunTest, EveryFileConvertsToAGif) {
  if (!std::filesystem::is_directory(kCorpus)) GTEST_SKIP() << testing::noCorpus(kCorpus);
  testing::TempDir dir;
  int files = 0;
  for (const char* folder : {"tga", "photos"}) {
    for (const auto& entry : std::filesystem::directory_iterator(kCorpus / folder)) {
      if (entry.path().extension() != ".tga") continue;
      SCOPED_TRACE(entry.path().filename().string());
      ++files;
      const std::string gif = dir.file("out.gif");
      // -x320 keeps every picture within the renderer's reach, and quick.
      auto result = runProgram(kVerixPc, {"--", entry.path().string(), "-x320", "-o" + gif});
      EXPECT_EQ(result.status, 0) << result.output;
      std::vector<uint8_t> bytes = testing::readFile(gif);
      ASSERT_GT(bytes.size(), 13u);
      EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "GIF87a");
      EXPECT_EQ(bytes[6] | bytes[7] << 8, 320);
      EXPECT_EQ(bytes.back(), 0x3B);
    }
  }
  EXPECT_GT(files, 0) << "no TARGA file was found";
}

}  // namespace
}  // namespace verix

// verix-pc from the outside: its options, its refusals, its screenshots.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/run_program.h"
#include "tests/test_files.h"

namespace verix {
namespace {

using testing::runProgram;

const std::string kVerixPc = VERIX_PC_BINARY;

TEST(VerixPcTest, BadOptionsAreRefusedBeforeVerixStarts) {
  const std::vector<std::string> refused[] = {
      {"--card=hercules", "a.tga"},
      {"--memory=300", "--card=ati", "a.tga"},
      {"--memory=512", "--card=vga", "a.tga"},
      {"--vesa-granularity=0", "a.tga"},
      {"--vesa-granularity=65", "a.tga"},
      {"--vesa-modes=100,xyz", "a.tga"},
      {"--key-at=-1", "a.tga"},
      {"--frobnicate", "a.tga"},
      {"--screenshot=", "a.tga"},
  };
  for (const auto& arguments : refused) {
    SCOPED_TRACE(::testing::PrintToString(arguments));
    auto result = runProgram(kVerixPc, arguments);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.output, "");  // VERIX never printed a line
  }
}

TEST(VerixPcTest, EndsWithVerixOwnOutputAndStatus) {
  auto usage = runProgram(kVerixPc, {"--card=oak"});
  EXPECT_EQ(usage.status, 0);
  EXPECT_EQ(usage.output.substr(0, 25), "\nVERIX 1.0 (Apr 06 1992) ");
  auto missing = runProgram(kVerixPc, {"--", "no-such.tga"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.output, "  Input no-such.tga\n" + testing::fatalBanner("Can't open no-such.tga!"));
}

TEST(VerixPcTest, ScreenshotIsTheLastGraphicsScreenOrNothing) {
  testing::TempDir dir;
  const std::string input = dir.file("in.tga");
  testing::writeFile(input, testing::targaFile(30, 20, [](int x, int y) {
                       return testing::Rgb{uint8_t(x < 15 ? 255 : 0), 0, uint8_t(y < 10 ? 255 : 0)};
                     }));
  const std::string shot = dir.file("shot.ppm");
  // Never in graphics mode: no file.
  EXPECT_EQ(runProgram(kVerixPc, {"--screenshot=" + shot, "--", input, "-x2000"}).status, 1);
  EXPECT_FALSE(std::filesystem::exists(shot));
  // Mode 13h on a plain VGA: 320 x 200, the picture at the top left in the
  // colours of the 8-colour palette.
  ASSERT_EQ(runProgram(kVerixPc, {"--card=vga", "--screenshot=" + shot, "--", input, "-d6"}).status, 0);
  std::vector<uint8_t> bytes = testing::readFile(shot);
  const std::string header = "P6\n320 200\n255\n";
  ASSERT_EQ(std::string(bytes.begin(), bytes.begin() + header.size()), header);
  auto pixel = [&](int x, int y) {
    const uint8_t* p = &bytes[header.size() + 3 * (y * 320 + x)];
    return testing::Rgb{p[0], p[1], p[2]};
  };
  EXPECT_EQ(pixel(2, 2), (testing::Rgb{255, 0, 255}));
  EXPECT_EQ(pixel(27, 2), (testing::Rgb{0, 0, 255}));
  EXPECT_EQ(pixel(2, 17), (testing::Rgb{255, 0, 0}));
  EXPECT_EQ(pixel(27, 17), (testing::Rgb{0, 0, 0}));
}

}  // namespace
}  // namespace verix

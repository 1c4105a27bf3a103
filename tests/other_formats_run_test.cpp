// Pictures of other formats given to VERIX by mistake: refused by name
// right after the lines that open the files, never shown as noise. And
// TARGA files that end early: shown as they are, with a word about it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/targa_format.h"
#include "tests/run_program.h"
#include "tests/test_files.h"

namespace verix {
namespace {

using namespace std::string_literals;

const std::string kVerix = VERIX_BINARY;

TEST(OtherFormatsRunTest, APngJpegOrGifIsNotATargaFile) {
  testing::TempDir dir;
  struct Case {
    const char* name;
    std::string start;  // the format's first bytes, and a little more
  } cases[] = {
      {"photo.png", "\x89PNG\r\n\x1A\n\0\0\0\rIHDR\0\0\x48\x49\0\0\x52\x44\x08\x02\0\0\0"s},
      {"photo.jpg", "\xFF\xD8\xFF\xE0\0\x10JFIF\0\x01\x01\0\0\x01\0\x01\0\0\xFF\xDB"s},
      {"anim.gif", "GIF89a\x20\x03\x58\x02\xF7\0\0\0\0\0\xFF\xFF\xFF\x21\xF9\x04"s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string input = dir.file(c.name), output = dir.file("out.gif");
    testing::writeFile(input, std::vector<uint8_t>(c.start.begin(), c.start.end()));
    auto result = testing::runProgram(kVerix, {input, "-o" + output});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.output, "  Input " + input + "\n  Output " + output + "\n\n * Processing TARGA file " + input +
                                 "\n * Creating GIF file " + output + ".\n" +
                                 testing::fatalBanner(input + " is not a TARGA file!"));
    // As after any refusal before the picture: the new output stays empty.
    EXPECT_TRUE(testing::readFile(output).empty());
  }
}

// A file cut short converts as the short read has always made it, with
// status 0: row 13 starts with the pixels it has and keeps row 12's after
// them, and every row after repeats it. So its GIF and its text are those of
// a whole file of that picture; standard error alone says where it ends.
TEST(OtherFormatsRunTest, AFileCutShortConvertsAsBeforeAndSaysOnceWhereItEnds) {
  testing::TempDir dir;
  constexpr int kWidth = 40, kHeight = 30, kWholeRows = 12, kPixelsOfRow13 = 15;
  auto pixel = [](int x, int y) { return testing::Rgb{uint8_t(6 * x), uint8_t(8 * y), uint8_t(x * y)}; };
  std::vector<uint8_t> cut = testing::targaFile(kWidth, kHeight, pixel);
  cut.resize(kTargaHeaderBytes + (kWholeRows * kWidth + kPixelsOfRow13) * kBytesPerPixel);
  auto shown = [&](int x, int y) {
    if (y < kWholeRows) return pixel(x, y);
    return pixel(x, x < kPixelsOfRow13 ? kWholeRows : kWholeRows - 1);
  };
  for (const char* folder : {"cut", "whole"}) std::filesystem::create_directory(dir.file(folder));
  testing::writeFile(dir.file("cut/pic.tga"), cut);
  testing::writeFile(dir.file("whole/pic.tga"), testing::targaFile(kWidth, kHeight, shown));
  for (const char* mode : {"-d2", "-d5"}) {
    SCOPED_TRACE(mode);
    auto run = [&](const std::string& folder) {
      testing::Streams streams;
      streams.workingDirectory = dir.file(folder);
      streams.standardError = dir.file(folder + "/errors");
      return testing::runProgram(kVerix, {"pic.tga", mode, "-opic.gif"}, streams);
    };
    const testing::ProgramResult cutRun = run("cut"), wholeRun = run("whole");
    EXPECT_EQ(cutRun.status, 0);
    EXPECT_EQ(wholeRun.status, 0);
    EXPECT_EQ(cutRun.output, wholeRun.output);
    const std::vector<uint8_t> gif = testing::readFile(dir.file("cut/pic.gif"));
    EXPECT_FALSE(gif.empty());
    EXPECT_EQ(gif, testing::readFile(dir.file("whole/pic.gif")));
    const std::string line = "verix: pic.tga: the file ends after row 12 of 30; the rest repeats earlier rows\n";
    EXPECT_EQ(testing::readFile(dir.file("cut/errors")), std::vector<uint8_t>(line.begin(), line.end()));
    EXPECT_TRUE(testing::readFile(dir.file("whole/errors")).empty());
  }
}

}  // namespace
}  // namespace verix

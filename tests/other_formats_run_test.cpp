// Pictures of other formats given to VERIX by mistake: refused by name
// right after the lines that open the files, never shown as noise.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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

}  // namespace
}  // namespace verix

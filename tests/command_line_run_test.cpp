// The verix binary from the outside: what it prints and how it ends, for
// runs that stop before anything is shown.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "tests/run_program.h"
#include "tests/test_files.h"

namespace verix {
namespace {

using testing::fatalBanner;
using testing::runProgram;

const std::string kVerix = VERIX_BINARY;
const std::string kVerixPc = VERIX_PC_BINARY;

const std::string kUsage =
    "\n"
    "VERIX 1.0 (Apr 06 1992) - 256 color TARGA viewer and GIF converter\n"
    "\n"
    "Verix displays TARGA 24-bit uncompressed images on 256 color VGA cards.\n"
    "It also can convert the image into a GIF file.\n"
    "\n"
    "Usage:\n"
    "\n"
    " VERIX infile [-o<output>] [-d<see below>] [-x<sizeto>]\n"
    "\n"
    " -d0 - 256 color palette, best fit, no dithering\n"
    " -d1 - 256 color palette, best fit, dither orphans\n"
    " -d2 - 256 color palette, best fit, dither all\n"
    " -d3 - 256 color palette, 8r8g4b, dither\n"
    " -d4 -  16 color palette, RGBI, dither for EGA\n"
    " -d5 -  16 color palette, Windows, dither for Windows\n"
    " -d6 -   8 color palette, RGB, dither for EGA\n"
    " -d7 -   2 color palette, Monochrome, dither, weighting: R3,G4,B2\n"
    "\n"
    " -x# - Scale image to # pixels across.\n"
    "\n";

TEST(CommandLineRunTest, NoArgumentsPrintTheUsageScreen) {
  auto result = runProgram(kVerix, {});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, kUsage);
}

TEST(CommandLineRunTest, HelpAndVersionFirstAnswerAtOnceElsewhereAreOptions) {
  testing::TempDir dir;
  const std::string missing = dir.file("missing.tga");
  const std::string title = "\nVERIX 1.0 (Apr 06 1992) - 256 color TARGA viewer and GIF converter\n";
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string output;
  } cases[] = {
      {{"--help"}, 0, kUsage},
      {{"--version"}, 0, title},
      {{"--help", missing, "-d3"}, 0, kUsage},
      {{"--version", "--help"}, 0, title},
      // Not first: an option letter the program does not use.
      {{missing, "--help"}, 1, "  Input " + missing + "\n" + fatalBanner("Can't open " + missing + "!")},
      {{"-d4", "--version"}, 1, "  Dither 4\n" + fatalBanner("Can't open -d4!")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.front() + " ... (" + std::to_string(c.arguments.size()) + " arguments)");
    auto result = runProgram(kVerix, c.arguments);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.output, c.output);
  }
}

TEST(CommandLineRunTest, EchoesComeOutInOrderBeforeTheOpen) {
  testing::TempDir dir;
  const std::string missing = dir.file("missing.tga");
  struct Case {
    std::vector<std::string> arguments;
    std::string output;
  } cases[] = {
      {{missing, "/D4"}, "  Input " + missing + "\n  Dither 4\n" + fatalBanner("Can't open " + missing + "!")},
      {{"-q", missing}, "  Input " + missing + "\n" + fatalBanner("Can't open " + missing + "!")},
      {{missing, "-x1501", "-d3"},
       "  Input " + missing + "\n  Scale to X:1501\n" + fatalBanner("Whoa, pardner, 1500 is the limit on scaling!")},
      {{"-d3"}, "  Dither 3\n" + fatalBanner("Can't open -d3!")},
      {{dir.file("a.tga"), missing},
       "  Input " + dir.file("a.tga") + "\n  Input " + missing + "\n" + fatalBanner("Can't open " + missing + "!")},
      {{"-o", missing}, "  Output \n  Input " + missing + "\n" + fatalBanner("Can't open " + missing + "!")},
      {{missing, "-x-20"},
       "  Input " + missing + "\n  Scale to X:-20\n" + fatalBanner("Can't scale to a negative width!")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    auto result = runProgram(kVerix, c.arguments);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.output, c.output);
  }
}

// Runs that open the input and stop at a refusal.
TEST(CommandLineRunTest, RefusalsAfterTheInputIsOpen) {
  testing::TempDir dir;
  auto picture = [&](const std::string& name, std::vector<uint8_t> bytes) {
    testing::writeFile(dir.file(name), bytes);
    return dir.file(name);
  };
  const std::string small = picture("small.tga", testing::targaFile(10, 20, [](int, int) { return testing::Rgb{}; }));
  auto opened = [](const std::string& name) { return "  Input " + name + "\n"; };
  auto processing = [](const std::string& name) { return "\n * Processing TARGA file " + name + "\n"; };
  const std::string dirName = dir.path().string();
  const std::string noDir = dir.file("no/such/dir.gif");
  const std::string empty = picture("empty.tga", {});
  const std::string h0 = picture("h0.tga", testing::targaHeader(5, 0));
  const std::string w0 = picture("w0.tga", testing::targaHeader(0, 5));
  const std::string wide = picture("wide.tga", testing::targaHeader(10923, 1));
  const std::string w1501 = picture("1501.tga", testing::targaHeader(1501, 2));
  struct Case {
    std::vector<std::string> arguments;
    std::string output;
  } cases[] = {
      {{dirName}, opened(dirName) + fatalBanner("Can't open " + dirName + "!")},
      {{small, "-o" + noDir},
       opened(small) + "  Output " + noDir + "\n" + processing(small) + fatalBanner("Can't open " + noDir + "!")},
      {{empty},
       opened(empty) + processing(empty) + " * Image size is 0x0.\n" + fatalBanner("Something's not right...")},
      {{h0}, opened(h0) + processing(h0) + " * Image size is 5x0.\n" + fatalBanner("Something's not right...")},
      {{w0, "-x10"},
       opened(w0) + "  Scale to X:10\n" + processing(w0) + " * Image size is 0x5.\n" +
           fatalBanner("Something's not right...")},
      {{wide}, opened(wide) + processing(wide) + " * Image size is 10923x1.\n" + fatalBanner("malloc <=0.")},
      {{small, "-d3", "-x751"},
       opened(small) + "  Dither 3\n  Scale to X:751\n" + processing(small) + " * Image size is 10x20.\n" +
           fatalBanner("Too tall!")},
      {{w1501, "-d4"},
       opened(w1501) + "  Dither 4\n" + processing(w1501) + " * Image size is 1501x2.\n" +
           fatalBanner("Too wide! Use -x1500 or less.")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    auto result = runProgram(kVerix, c.arguments);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.output, c.output);
  }
}

// The output is opened before the header is read; an existing file is only
// written over when the GIF begins, so a refusal before that loses nothing.
TEST(CommandLineRunTest, ARunThatFailsBeforeTheGifLeavesAnExistingOutputAsItWas) {
  testing::TempDir dir;
  const std::string old = dir.file("old.gif");
  const std::vector<uint8_t> oldBytes(5000, 0x47);
  auto picture = [&](const std::string& name, std::vector<uint8_t> bytes) {
    testing::writeFile(dir.file(name), bytes);
    return dir.file(name);
  };
  const std::string small = picture("small.tga", testing::targaFile(10, 20, [](int, int) { return testing::Rgb{}; }));
  struct Case {
    std::vector<std::string> arguments;
    int status;
  } cases[] = {
      {{picture("h0.tga", testing::targaHeader(5, 0)), "-o" + old}, 1},
      {{picture("wide.tga", testing::targaHeader(10923, 1)), "-o" + old}, 1},
      {{small, "-x751", "-o" + old}, 1},
      {{picture("1501.tga", testing::targaHeader(1501, 2)), "-d3", "-o" + old}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    testing::writeFile(old, oldBytes);
    auto result = runProgram(kVerix, c.arguments);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(testing::readFile(old), oldBytes);
  }
  // A run that completes replaces the whole file, however long it was.
  testing::writeFile(old, oldBytes);
  auto result = runProgram(kVerix, {small, "-d3", "-o" + old});
  EXPECT_EQ(result.status, 0);
  const std::vector<uint8_t> gif = testing::readFile(old);
  ASSERT_GE(gif.size(), 7u);
  EXPECT_LT(gif.size(), oldBytes.size());
  EXPECT_EQ(std::string(gif.begin(), gif.begin() + 6), "GIF87a");
  EXPECT_EQ(gif.back(), ';');
}

// Where no file stood, a run that ends before its GIF began leaves none,
// and an existing file stays as it was; what a GIF that began wrote is kept.
TEST(CommandLineRunTest, ARunThatEndsBeforeTheGifBeganLeavesNoFileWhereNoneStood) {
  testing::TempDir dir;
  std::filesystem::create_directory(dir.file("out"));
  const std::string output = dir.file("out/picture.gif");
  auto picture = [&](const std::string& name, std::vector<uint8_t> bytes) {
    testing::writeFile(dir.file(name), bytes);
    return dir.file(name);
  };
  auto colours = [](int x, int y) { return testing::Rgb{uint8_t(x * 2), uint8_t(y), uint8_t(x ^ y)}; };
  const std::string small = picture("small.tga", testing::targaFile(10, 20, colours));
  const std::string tall = picture("tall.tga", testing::targaFile(100, 2000, colours));
  const std::string wide = picture("1501.tga", testing::targaHeader(1501, 2));
  const std::vector<uint8_t> oldBytes(5000, 0x47);
  enum class Kept { kNothing, kPartOfTheGif, kTheWholeGif };
  struct Case {
    std::string program;
    std::vector<std::string> arguments;  // and -o<output>
    int status;
    std::string banner;  // of a fatal end
    Kept kept;
  } cases[] = {
      {kVerix, {tall}, 1, "Too tall!", Kept::kNothing},
      {kVerix, {picture("h0.tga", testing::targaHeader(5, 0))}, 1, "Something's not right...", Kept::kNothing},
      {kVerix, {picture("empty.tga", {})}, 1, "Something's not right...", Kept::kNothing},
      {kVerix, {wide, "-d3"}, 1, "Too wide! Use -x1500 or less.", Kept::kNothing},
      // A key at the first poll: in the census of -d2; at the first row of
      // -d3, which has none, once the GIF's header is written.
      {kVerixPc, {"--key-at=0", "--", small, "-d2"}, 0, "", Kept::kNothing},
      {kVerixPc, {"--key-at=0", "--", small, "-d3"}, 0, "", Kept::kPartOfTheGif},
      {kVerix, {small, "-d3"}, 0, "", Kept::kTheWholeGif},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    std::vector<std::string> arguments = c.arguments;
    arguments.push_back("-o" + output);
    // A new name first: its GIF, if any, is what an existing file is
    // replaced with next.
    std::filesystem::remove(output);
    auto result = runProgram(c.program, arguments);
    EXPECT_EQ(result.status, c.status);
    if (!c.banner.empty()) {
      EXPECT_TRUE(result.output.ends_with(fatalBanner(c.banner))) << result.output;
    }
    const std::vector<uint8_t> gif = testing::readFile(output);
    if (c.kept == Kept::kNothing) {
      EXPECT_EQ(testing::namesIn(dir.file("out")), std::set<std::string>{});
    } else {
      EXPECT_EQ(testing::namesIn(dir.file("out")), std::set<std::string>{"picture.gif"});
      ASSERT_GE(gif.size(), 6u);
      EXPECT_EQ(std::string(gif.begin(), gif.begin() + 6), "GIF87a");
      EXPECT_EQ(gif.back() == ';', c.kept == Kept::kTheWholeGif);
    }
    testing::writeFile(output, oldBytes);
    result = runProgram(c.program, arguments);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(testing::readFile(output), c.kept == Kept::kNothing ? oldBytes : gif);
    EXPECT_EQ(testing::namesIn(dir.file("out")), std::set<std::string>{"picture.gif"});
  }
}

// A failed system call also says why, in one line on standard error; the
// banner on standard output is the same as ever.
TEST(CommandLineRunTest, AFailedOpenOrWriteSaysWhyOnStandardError) {
  testing::TempDir dir;
  const std::string small = dir.file("small.tga");
  testing::writeFile(small, testing::targaFile(10, 20, [](int, int) { return testing::Rgb{}; }));
  const std::string missing = dir.file("missing.tga"), noDir = dir.file("no/such/dir.gif");
  const std::string folder = dir.path().string();
  struct Case {
    std::vector<std::string> arguments;
    std::string banner;
    std::string error;
  } cases[] = {
      {{missing}, "Can't open " + missing + "!", "verix: " + missing + ": No such file or directory\n"},
      {{folder}, "Can't open " + folder + "!", "verix: " + folder + ": Is a directory\n"},
      {{small, "-o" + noDir}, "Can't open " + noDir + "!", "verix: " + noDir + ": No such file or directory\n"},
      {{small, "-d3", "-o/dev/full"}, "Can't write /dev/full!", "verix: /dev/full: No space left on device\n"},
      // Not a system call's failure: nothing on standard error.
      {{small, "-x751"}, "Too tall!", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    testing::Streams streams;
    streams.standardError = dir.file("stderr");
    auto result = runProgram(kVerix, c.arguments, streams);
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(result.output.ends_with(fatalBanner(c.banner))) << result.output;
    EXPECT_EQ(testing::readFile(dir.file("stderr")), std::vector<uint8_t>(c.error.begin(), c.error.end()));
  }
}

TEST(CommandLineRunTest, AnOutputThatIsTheInputIsRefusedBeforeAnythingIsTruncated) {
  testing::TempDir dir;
  const std::string input = dir.file("a.tga");
  const std::vector<uint8_t> bytes = testing::targaFile(4, 4, [](int x, int y) {
    return testing::Rgb{uint8_t(x), uint8_t(y), 9};
  });
  testing::writeFile(input, bytes);
  std::filesystem::create_symlink(input, dir.file("link.gif"));
  std::filesystem::create_hard_link(input, dir.file("hard.gif"));
  for (const std::string& output : {input, dir.file("link.gif"), dir.file("hard.gif"), dir.file("./a.tga")}) {
    SCOPED_TRACE(output);
    auto result = runProgram(kVerix, {input, "-o" + output});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.output, "  Input " + input + "\n  Output " + output + "\n\n * Processing TARGA file " + input +
                                 "\n" + fatalBanner(output + " is the input file!"));
    EXPECT_EQ(testing::readFile(input), bytes);
  }
}

}  // namespace
}  // namespace verix

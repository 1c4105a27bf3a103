// verix where its standard streams go in everyday use: in a shell loop fed
// by a pipe, behind a pipe with a person's terminal on standard input, and
// on a terminal that cannot show pictures.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/run_program.h"
#include "tests/test_files.h"

namespace verix {
namespace {

using testing::Rgb;
using testing::runProgram;
using testing::Streams;

const std::string kVerix = VERIX_BINARY;
const std::string kVerixPc = VERIX_PC_BINARY;

// What a terminal showed, with its line ends as a file has them.
std::string asInAFile(std::string shown) {
  for (size_t at = shown.find("\r\n"); at != std::string::npos; at = shown.find("\r\n", at)) shown.erase(at, 1);
  return shown;
}

class StandardStreamsTest : public ::testing::Test {
 protected:
  // A picture of its own for each `seed`, so that each GIF is told apart.
  std::string picture(const std::string& name, int seed) {
    testing::writeFile(dir_.file(name), testing::targaFile(40, 30, [seed](int x, int y) {
                         return Rgb{uint8_t(6 * x + seed * 50), uint8_t(8 * y), uint8_t(seed * 80 + x * y)};
                       }));
    return dir_.file(name);
  }
  // The GIF of `input` as verix-pc makes it, for comparison.
  std::vector<uint8_t> gifOf(const std::string& input) {
    const std::string gif = reference_.file("reference.gif");
    EXPECT_EQ(runProgram(kVerixPc, {"--", input, "-o" + gif}).status, 0);
    return testing::readFile(gif);
  }

  testing::TempDir dir_;
  testing::TempDir reference_;
};

TEST_F(StandardStreamsTest, AWhileReadLoopConvertsEveryFileItIsGiven) {
  const std::vector<std::string> names = {"first", "second", "third"};
  for (size_t i = 0; i < names.size(); ++i) picture(names[i] + ".tga", static_cast<int>(i));
  // The list comes on the program's standard input: read as keys, it would
  // end the first run at its first row and leave the loop nothing more to
  // read. Where a display server answers, verix opens a window for each
  // picture; verix-pc, with no monitor, is the batch that never waits.
  struct Case {
    const char* name;
    std::string command;
    bool display;
  };
  const Case cases[] = {
      {"verix with no display server", "'" + kVerix + "'", false},
      {"verix-pc, on a desktop or not", "'" + kVerixPc + "' --", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string script = "cd '" + dir_.path().string() + "' && ls *.tga | while read -r f; do " + c.command +
                               " \"$f\" -o\"${f%.tga}.gif\"; done";
    Streams streams;
    streams.display = c.display;
    auto result = runProgram("/bin/sh", {"-c", script}, streams);
    ASSERT_FALSE(result.hung);
    EXPECT_EQ(result.status, 0) << result.output;
    for (const std::string& name : names) {
      SCOPED_TRACE(name);
      const std::string gif = dir_.file(name + ".gif");
      EXPECT_NE(result.output.find(" * Created GIF file " + name + ".gif.\n"), std::string::npos) << result.output;
      std::vector<uint8_t> bytes = testing::readFile(gif);
      ASSERT_FALSE(bytes.empty());
      EXPECT_EQ(bytes.back(), ';') << "no GIF trailer";
      EXPECT_EQ(bytes, gifOf(dir_.file(name + ".tga")));
      std::filesystem::remove(gif);
    }
  }
}

TEST_F(StandardStreamsTest, OutputToAPipeOrFileEndsAtOnceWithATerminalOnStandardInput) {
  if (testing::PseudoTerminal().fd() < 0) GTEST_SKIP() << "needs a pseudo-terminal";
  const std::string input = picture("in.tga", 1);
  const std::string gif = dir_.file("out.gif");
  const std::string log = dir_.file("log");
  // Nothing shows the picture, so nothing waits for the key that nobody
  // knows is wanted, although the terminal could give one.
  struct Case {
    const char* name;
    std::string command;
    std::string textFile;  // where the text went, when not to the pipe
    bool writesGif;
  } cases[] = {
      {"into cat", "'" + kVerix + "' '" + input + "' -o'" + gif + "' | cat", "", true},
      {"into a file", "'" + kVerix + "' '" + input + "' -o'" + gif + "' > '" + log + "'", log, true},
      {"shown nowhere, into cat", "'" + kVerix + "' '" + input + "' | cat", "", false},
  };
  const std::vector<uint8_t> expectedGif = gifOf(input);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(gif.c_str());
    Streams streams;
    streams.terminalInput = true;
    auto result = runProgram("/bin/sh", {"-c", c.command}, streams);
    ASSERT_FALSE(result.hung) << "waited for a key";
    EXPECT_EQ(result.status, 0);
    std::string text = result.output;
    if (!c.textFile.empty()) {
      std::vector<uint8_t> bytes = testing::readFile(c.textFile);
      text.assign(bytes.begin(), bytes.end());
    }
    EXPECT_NE(text.find(" colors.\n"), std::string::npos) << "no summary in:\n" << text;
    if (c.writesGif) {
      EXPECT_EQ(testing::readFile(gif), expectedGif);
    }
  }
}

// With both streams on one pipe (2>&1), the reason on standard error comes
// after the text printed before it, as on a terminal.
TEST_F(StandardStreamsTest, StandardOutputIsOutBeforeALineOnStandardError) {
  const std::string missing = dir_.file("missing.tga");
  Streams apart;
  apart.standardError = dir_.file("errors");
  const testing::ProgramResult separate = runProgram(kVerix, {missing}, apart);
  ASSERT_EQ(separate.status, 1);
  const std::vector<uint8_t> errors = testing::readFile(dir_.file("errors"));
  const std::string errorText(errors.begin(), errors.end());
  ASSERT_EQ(errorText, "verix: " + missing + ": No such file or directory\n");
  ASSERT_NE(separate.output.find("Can't open " + missing + "!"), std::string::npos) << separate.output;

  Streams together;
  together.errorToOutput = true;
  const testing::ProgramResult joined = runProgram(kVerix, {missing}, together);
  EXPECT_EQ(joined.status, 1);
  EXPECT_EQ(joined.output, separate.output + errorText);
}

// A GIF sent to the standard output itself gets none of the text, which goes
// to standard error instead; any other output leaves the text where it was.
TEST_F(StandardStreamsTest, AGifOnStandardOutputGetsNoneOfTheText) {
  const std::string input = picture("in.tga", 1);
  const std::vector<uint8_t> gif = gifOf(input);
  ASSERT_FALSE(gif.empty());
  const testing::ProgramResult plain = runProgram(kVerix, {input, "-o" + dir_.file("plain.gif")});
  ASSERT_EQ(plain.status, 0);
  const std::string text = plain.output;
  ASSERT_NE(text.find(" * Reduced "), std::string::npos) << text;

  struct Case {
    const char* name;
    std::string output;         // the -o name
    std::string standardOutput;  // a file, or empty for a pipe
  };
  const std::string named = dir_.file("named.gif");
  const Case cases[] = {
      {"/dev/stdout, a pipe", "/dev/stdout", ""},
      {"/dev/stdout, a file", "/dev/stdout", named},
      {"the file that standard output is, by its name", named, named},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Streams streams;
    streams.standardOutput = c.standardOutput;
    streams.standardError = dir_.file("errors");
    const testing::ProgramResult run = runProgram(kVerix, {input, "-o" + c.output}, streams);
    EXPECT_EQ(run.status, 0);
    const std::vector<uint8_t> written =
        c.standardOutput.empty() ? std::vector<uint8_t>(run.output.begin(), run.output.end())
                                 : testing::readFile(c.standardOutput);
    EXPECT_EQ(written, gif) << "the GIF is not whole";
    const std::vector<uint8_t> errors = testing::readFile(dir_.file("errors"));
    std::string expectedText = text;
    for (const std::string& name : {std::string("Output "), std::string("GIF file ")}) {
      for (size_t at = expectedText.find(name + dir_.file("plain.gif")); at != std::string::npos;
           at = expectedText.find(name + dir_.file("plain.gif"), at + 1)) {
        expectedText.replace(at + name.size(), dir_.file("plain.gif").size(), c.output);
      }
    }
    EXPECT_EQ(std::string(errors.begin(), errors.end()), expectedText) << "the text, on standard error";
  }
}

TEST_F(StandardStreamsTest, ATerminalThatCannotShowGetsExactlyTheTextOfAFile) {
  if (testing::PseudoTerminal().fd() < 0) GTEST_SKIP() << "needs a pseudo-terminal";
  const std::string input = picture("in.tga", 2);
  auto toPipe = runProgram(kVerix, {input, "-d1"});
  ASSERT_EQ(toPipe.status, 0);
  struct Case {
    const char* name;
    std::optional<std::string> term;
  } cases[] = {{"dumb", "dumb"}, {"empty", ""}, {"unset", std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Streams streams;
    streams.terminalInput = true;
    streams.terminalOutput = true;
    streams.environment = {{"TERM", c.term}};
    auto result = runProgram(kVerix, {input, "-d1"}, streams);
    ASSERT_FALSE(result.hung) << "waited for a key with nothing shown";
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output.find('\x1b'), std::string::npos) << "an escape on a terminal that cannot show it";
    EXPECT_EQ(result.output.find('\a'), std::string::npos) << "the bell on a terminal that cannot show it";
    EXPECT_EQ(asInAFile(result.output), toPipe.output);
  }

  // A terminal that can show them gets its escapes: the progress display
  // saves the cursor at its start (the key typed ends the run just after).
  Streams capable;
  capable.terminalInput = true;
  capable.terminalOutput = true;
  capable.typed = " ";
  capable.environment = {{"TERM", "xterm-256color"}};
  auto shown = runProgram(kVerix, {input, "-d1"}, capable);
  ASSERT_FALSE(shown.hung);
  EXPECT_NE(shown.output.find("\x1b"
                              "7"),
            std::string::npos)
      << shown.output;
}

}  // namespace
}  // namespace verix

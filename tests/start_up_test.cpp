// verix loads the window's and the terminal's libraries only when that
// monitor is about to show a picture: the usage screen, a failed run and a
// run behind a pipe load neither, as the dynamic loader reports.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/run_program.h"
#include "tests/test_files.h"

namespace verix {
namespace {

using testing::Streams;

const std::string kVerix = VERIX_BINARY;

// Everything the dynamic loader wrote about the files it loaded, from the
// logs it leaves in `dir` (one a process).
std::string loaderLog(const testing::TempDir& dir) {
  std::string log;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    if (entry.path().filename().string().rfind("loader.", 0) != 0) continue;
    std::vector<uint8_t> bytes = testing::readFile(entry.path().string());
    log.append(bytes.begin(), bytes.end());
  }
  return log;
}

TEST(StartUpTest, AMonitorsLibraryIsLoadedOnlyWhenItShowsThePicture) {
  testing::TempDir pictures;
  const std::string input = pictures.file("in.tga");
  testing::writeFile(input, testing::targaFile(40, 30, [](int x, int y) {
                       return testing::Rgb{uint8_t(6 * x), uint8_t(8 * y), uint8_t(x * y)};
                     }));
  const bool terminalAvailable = testing::PseudoTerminal().fd() >= 0;

  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    bool onDesktop;          // DISPLAY and WAYLAND_DISPLAY kept
    bool onCapableTerminal;  // standard streams on a terminal that shows pictures
    bool loadsChafa;
  } cases[] = {
      {"the usage screen", {}, true, false, false},
      {"a file that is not there", {pictures.file("missing.tga")}, true, false, false},
      {"a picture into a pipe", {input, "-d3"}, false, false, false},
      // The key typed in advance ends the run at the first row drawn
      // (the last case, as it may be skipped).
      {"a picture on a terminal", {input, "-d3"}, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.onCapableTerminal && !terminalAvailable) GTEST_SKIP() << "the last case needs a pseudo-terminal";
    testing::TempDir logs;
    Streams streams;
    streams.display = c.onDesktop;
    streams.terminalInput = streams.terminalOutput = c.onCapableTerminal;
    if (c.onCapableTerminal) streams.typed = " ";
    streams.environment = {{"LD_DEBUG", "files"},
                           {"LD_DEBUG_OUTPUT", logs.file("loader")},
                           {"TERM", c.onCapableTerminal ? "xterm-256color" : "dumb"}};
    testing::ProgramResult result = testing::runProgram(kVerix, c.arguments, streams);
    ASSERT_FALSE(result.hung);
    const std::string log = loaderLog(logs);
    ASSERT_NE(log.find("file=libc.so.6"), std::string::npos) << "the loader wrote no log";
    EXPECT_EQ(log.find("file=libSDL2"), std::string::npos);
    EXPECT_EQ(log.find("file=libX11"), std::string::npos);
    EXPECT_EQ(log.find("file=libchafa") != std::string::npos, c.loadsChafa);
  }
}

}  // namespace
}  // namespace verix

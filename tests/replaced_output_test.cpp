// An existing GIF written over by the verix binary: whatever ends the run
// (a finished picture, a key, a full disk, a signal, a kill), the name
// holds the old file whole or the new one whole, and nothing beside it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bench/synthetic_pictures.h"
#include "tests/run_program.h"
#include "support/files.h"
#include "tests/test_files.h"

namespace verix {
namespace {

using testing::runProgram;

const std::string kVerix = VERIX_BINARY;
const std::string kVerixPc = VERIX_PC_BINARY;

// Bytes that are no GIF, longer than any GIF written here, so that a new
// file written over them in place would leave their tail behind.
std::vector<uint8_t> oldBytes() {
  std::vector<uint8_t> bytes(3 * 1024 * 1024);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 13 + i / 251);
  return bytes;
}

class ReplacedOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(dir_.file("in"));
    std::filesystem::create_directory(dir_.file("out"));
    // Noise: a GIF of about 480 KB, written in some eight pieces.
    testing::writeFile(noise_, testing::targaFile(800, 600, bench::noisePixel));
    testing::writeFile(photo_, testing::targaFile(400, 260, [](int x, int y) { return bench::photoPixel(x, y, 400, 260); }));
  }

  // The GIF a run gives when it writes a new name.
  std::vector<uint8_t> gifOf(const std::vector<std::string>& arguments, const std::string& program = kVerix) {
    const std::string path = dir_.file("in/reference.gif");
    std::filesystem::remove(path);
    std::vector<std::string> withOutput = arguments;
    withOutput.push_back("-o" + path);
    runProgram(program, withOutput, testing::Streams{});
    return testing::readFile(path);
  }

  testing::TempDir dir_;
  const std::string noise_ = dir_.file("in/noise.tga");
  const std::string photo_ = dir_.file("in/photo.tga");
  const std::string old_ = dir_.file("out/old.gif");
};

TEST_F(ReplacedOutputTest, ARunEndedBeforeAnyOfItsWritesLeavesTheOldFileWhole) {
  const std::vector<uint8_t> old = oldBytes();
  const std::vector<uint8_t> gif = gifOf({noise_, "-d3"});
  ASSERT_GT(gif.size(), 300000u);
  // Each run stops itself just before its n-th write, for n = 1, 2, ...,
  // and is ended there; the first n that the run never reaches lets it
  // finish. The buffer holds 64 KB, so there are about gif.size() / 64 KB
  // writes.
  const int mostWrites = static_cast<int>(gif.size() / (64 * 1024)) + 2;
  // SIGKILL, and a signal the program catches: with the terminal on its
  // standard input, SIGTERM restores the terminal and ends the run.
  for (int signal : {SIGKILL, SIGTERM}) {
    SCOPED_TRACE(strsignal(signal));
    bool finished = false;
    for (int write = 1; !finished; ++write) {
      SCOPED_TRACE(::testing::Message() << "ended before write " << write);
      ASSERT_LE(write, mostWrites) << "more writes than such a GIF takes";
      testing::writeFile(old_, old);
      testing::Streams streams;
      streams.terminalInput = signal == SIGTERM;
      streams.environment = {{kStopBeforeWriteVariable, std::to_string(write)}};
      testing::RunningProgram run(kVerix, {noise_, "-d3", "-o" + old_}, streams);
      const bool stopped = run.awaitStop();
      if (stopped) {
        kill(run.pid(), signal);
        kill(run.pid(), SIGCONT);
      }
      const testing::ProgramResult result = run.finish();
      ASSERT_FALSE(result.hung);
      if (stopped) {
        EXPECT_NE(result.status, 0);
        EXPECT_EQ(testing::readFile(old_), old) << "the old file is not whole";
      } else {
        finished = true;
        EXPECT_EQ(result.status, 0);
        EXPECT_GT(write, 2) << "the GIF was written in more than one piece";
        EXPECT_EQ(testing::readFile(old_), gif) << "the new file is not whole";
      }
      // Nothing beside it: the new file had no name yet, or was put in place.
      EXPECT_EQ(testing::namesIn(dir_.file("out")), std::set<std::string>{"old.gif"});
    }
  }
}

TEST_F(ReplacedOutputTest, AKeyInTheDrawingReplacesTheOldFileWithThePartOfTheGifWritten) {
  // -d2 polls the keyboard 520 times in its census before the drawing.
  for (const char* key : {"--key-at=3", "--key-at=600", "--key-at=700"}) {
    SCOPED_TRACE(key);
    const std::vector<std::string> arguments = {key, "--", photo_, "-d2"};
    const std::vector<uint8_t> partial = gifOf(arguments, kVerixPc);
    const std::vector<uint8_t> old = oldBytes();
    testing::writeFile(old_, old);
    std::vector<std::string> withOutput = arguments;
    withOutput.push_back("-o" + old_);
    const testing::ProgramResult result = runProgram(kVerixPc, withOutput, testing::Streams{});
    EXPECT_EQ(result.status, 0);
    // A key before the GIF began leaves the old file; one in the drawing
    // leaves the GIF's finished part, as it does in a new file.
    EXPECT_EQ(testing::readFile(old_), partial.empty() ? old : partial);
    EXPECT_EQ(testing::namesIn(dir_.file("out")), std::set<std::string>{"old.gif"});
  }
}

TEST_F(ReplacedOutputTest, AWriteThatFailsLeavesTheOldFile) {
  const std::vector<uint8_t> old = oldBytes();
  // A limit of 100 KB on the size of a file: ignored, SIGXFSZ leaves the
  // write to fail; not ignored, it ends the run.
  struct Case {
    const char* name;
    const char* shell;
    int status;
  };
  const Case cases[] = {
      {"SIGXFSZ ignored", "trap '' XFSZ; ulimit -f 100; exec \"$0\" \"$@\"", 1},
      {"SIGXFSZ ends the run", "ulimit -f 100; exec \"$0\" \"$@\"", 128 + SIGXFSZ},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::writeFile(old_, old);
    testing::Streams streams;
    streams.standardError = dir_.file("in/stderr");
    const testing::ProgramResult result =
        runProgram("/bin/bash", {"-c", c.shell, kVerix, noise_, "-d3", "-o" + old_}, streams);
    EXPECT_EQ(result.status, c.status) << result.output;
    if (c.status == 1) {
      EXPECT_TRUE(result.output.ends_with(testing::fatalBanner("Can't write " + old_ + "!"))) << result.output;
      const std::vector<uint8_t> error = testing::readFile(dir_.file("in/stderr"));
      EXPECT_EQ(std::string(error.begin(), error.end()), "verix: " + old_ + ": File too large\n");
    }
    EXPECT_EQ(testing::readFile(old_), old);
    EXPECT_EQ(testing::namesIn(dir_.file("out")), std::set<std::string>{"old.gif"});
  }
}

TEST_F(ReplacedOutputTest, TwoRunsAtOnceLeaveOneOfTheirFilesWhole) {
  const std::vector<uint8_t> mono = gifOf({noise_, "-d7"});
  const std::vector<uint8_t> colour = gifOf({noise_, "-d3"});
  for (bool existed : {true, false}) {
    for (int round = 0; round < 4; ++round) {
      SCOPED_TRACE(::testing::Message() << (existed ? "an existing file" : "a new name") << ", round " << round);
      std::filesystem::remove(old_);
      if (existed) testing::writeFile(old_, oldBytes());
      testing::RunningProgram first(kVerix, {noise_, "-d7", "-o" + old_}, {});
      testing::RunningProgram second(kVerix, {noise_, "-d3", "-o" + old_}, {});
      const testing::ProgramResult one = first.finish(), two = second.finish();
      EXPECT_EQ(one.status, 0);
      EXPECT_EQ(two.status, 0);
      const std::vector<uint8_t> now = testing::readFile(old_);
      EXPECT_TRUE(now == mono || now == colour) << now.size() << " bytes, neither run's file";
      EXPECT_EQ(testing::namesIn(dir_.file("out")), std::set<std::string>{"old.gif"});
    }
  }
}

TEST_F(ReplacedOutputTest, TheNewFileKeepsTheOldOnesBitsAndOwnerAndALinkKeepsReachingIt) {
  const std::vector<uint8_t> gif = gifOf({photo_, "-d3"});
  testing::writeFile(old_, oldBytes());
  ASSERT_EQ(chmod(old_.c_str(), 0640), 0);
  const bool mayGiveFiles = geteuid() == 0;
  if (mayGiveFiles) {
    ASSERT_EQ(chown(old_.c_str(), 1234, 4321), 0);
  }
  // A link from another folder, through which the run writes.
  const std::string link = dir_.file("in/link.gif");
  std::filesystem::create_symlink("../out/old.gif", link);
  const testing::ProgramResult result = runProgram(kVerix, {photo_, "-d3", "-o" + link}, testing::Streams{});
  EXPECT_EQ(result.status, 0);
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(testing::readFile(old_), gif);
  struct stat info {};
  ASSERT_EQ(stat(old_.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  if (mayGiveFiles) {
    EXPECT_EQ(info.st_uid, 1234u);
    EXPECT_EQ(info.st_gid, 4321u);
  }
  EXPECT_EQ(testing::namesIn(dir_.file("out")), std::set<std::string>{"old.gif"});
}

}  // namespace
}  // namespace verix

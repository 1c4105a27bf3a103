// Runs of a picture large enough for threads, where the system lets the
// program start few of them or none, or has no memory for some: the GIF
// is still the one of a run on one thread, or the run ends with "Not
// enough memory." where one thread would too.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/run_program.h"
#include "tests/test_files.h"

namespace verix {
namespace {

using testing::fatalBanner;
using testing::runProgram;
using testing::Streams;

const std::string kVerix = VERIX_BINARY;
const std::string kVerixPc = VERIX_PC_BINARY;

// Over the threshold of the threaded passes, with many colours.
testing::Rgb pixelOf(int x, int y) {
  return {static_cast<uint8_t>(x * 7 + y), static_cast<uint8_t>(y * 5 + (x >> 2)), static_cast<uint8_t>(x ^ y)};
}

class ThreadLimitsTest : public ::testing::Test {
 protected:
  void SetUp() override {
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer reserves terabytes of address space at start-up and
    // starts a thread of its own to look for leaks at the end.
    GTEST_SKIP() << "limits of address space and processes are not for a sanitizer build";
#endif
    // A user given up to may read the picture and write the output.
    std::filesystem::permissions(dir_.path(), std::filesystem::perms::all);
    testing::writeFile(picture_, testing::targaFile(640, 480, pixelOf));
    const auto alone = runProgram(kVerixPc, {"--threads=1", picture_, "-d2", "-o" + dir_.file("alone.gif")});
    ASSERT_EQ(alone.status, 0) << alone.output;
    expected_ = testing::readFile(dir_.file("alone.gif"));
  }

  // Runs `program` with `arguments` and the picture under `streams`:
  // the run ends with the GIF of one thread, or without memory. Returns
  // whether it gave the GIF.
  bool runGivesTheGifOrNoMemory(const std::string& program, std::vector<std::string> arguments,
                                const Streams& streams) {
    const std::string output = dir_.file("limited.gif");
    std::filesystem::remove(output);
    arguments.insert(arguments.end(), {picture_, "-d2", "-o" + output});
    const auto run = runProgram(program, arguments, streams);
    EXPECT_EQ(run.output.find("terminate"), std::string::npos) << run.output;
    if (run.status == 1) {
      EXPECT_NE(run.output.find(fatalBanner("Not enough memory.")), std::string::npos) << run.output;
      return false;
    }
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(testing::readFile(output), expected_) << "the GIF of one thread";
    return run.status == 0;
  }

  testing::TempDir dir_;
  std::string picture_ = dir_.file("picture.tga");
  std::vector<uint8_t> expected_;
};

TEST_F(ThreadLimitsTest, TooLittleAddressSpaceForTheThreadsStacks) {
  // A thread's stack alone takes megabytes of address space: under the
  // higher limits some threads start and some do not, under the lowest
  // the run itself has no room.
  constexpr rlim_t kMb = 1024 * 1024;
  int gifs = 0;
  for (rlim_t mb : {8, 12, 16, 24, 32, 40, 48, 64}) {
    SCOPED_TRACE(std::to_string(mb) + " MB");
    Streams streams;
    streams.limits = {{RLIMIT_AS, mb * kMb}};
    gifs += runGivesTheGifOrNoMemory(kVerixPc, {"--threads=8"}, streams);
    gifs += runGivesTheGifOrNoMemory(kVerix, {}, streams);
  }
  EXPECT_GT(gifs, 0) << "some limit leaves room for the run";
}

TEST_F(ThreadLimitsTest, MoreAddressSpaceNeverRefusesWhereLessConverted) {
  // Just over what one thread needs, the threads start (their stacks are
  // small) and then the memory of some of them cannot be had: those leave
  // their rows to the others, down to the caller alone, so every limit
  // from the least that converts on one thread converts on eight too.
  constexpr rlim_t kMb = 1024 * 1024;
  std::optional<rlim_t> leastForOne;
  for (rlim_t mb = 8; mb <= 48 && !leastForOne; ++mb) {
    Streams streams;
    streams.limits = {{RLIMIT_AS, mb * kMb}};
    if (runGivesTheGifOrNoMemory(kVerixPc, {"--threads=1"}, streams)) leastForOne = mb;
  }
  ASSERT_TRUE(leastForOne) << "one thread converts within 48 MB";
  for (rlim_t mb = *leastForOne; mb <= *leastForOne + 32; ++mb) {
    SCOPED_TRACE(std::to_string(mb) + " MB");
    Streams streams;
    streams.limits = {{RLIMIT_AS, mb * kMb}};
    EXPECT_TRUE(runGivesTheGifOrNoMemory(kVerixPc, {"--threads=8"}, streams));
    EXPECT_TRUE(runGivesTheGifOrNoMemory(kVerix, {}, streams));
  }
}

TEST_F(ThreadLimitsTest, NoMoreProcessesAllowed) {
  // A limit of one process, which the run is: no thread can start. Root
  // is not held to the limit, so the run is given up to another user.
  Streams streams;
  streams.limits = {{RLIMIT_NPROC, 1}};
  if (geteuid() == 0) streams.user = 65534;
  EXPECT_TRUE(runGivesTheGifOrNoMemory(kVerixPc, {"--threads=8"}, streams));
  EXPECT_TRUE(runGivesTheGifOrNoMemory(kVerix, {}, streams));
}

}  // namespace
}  // namespace verix

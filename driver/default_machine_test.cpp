#include "driver/default_machine.h"

#include <fcntl.h>
#include <malloc.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "support/termination.h"
#include "tests/test_files.h"

namespace verix {
namespace {

#if !defined(__SANITIZE_ADDRESS__)
// The address space this process has mapped, from /proc/self/status.
long mappedBytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmSize:", 0) == 0) return std::atol(line.c_str() + 7) * 1024;
  }
  return -1;
}
#endif

TEST(DefaultMachineTest, APcWithoutRoomForItsCardMemorySaysNotEnoughMemory) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer needs more address space than the limit this test sets";
#else
  testing::TempDir dir;
  const std::string output = dir.file("stdout");
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, STDOUT_FILENO);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    // Room for a few small blocks, not for the card's 2 MB of display memory:
    // a large block must come from new address space, not from heap that
    // earlier tests in this process freed.
    mallopt(M_MMAP_THRESHOLD, 64 * 1024);
    malloc_trim(0);
    const long mapped = mappedBytes();
    if (mapped <= 0) _exit(3);
    rlimit limit{static_cast<rlim_t>(mapped + (1 << 20)), static_cast<rlim_t>(mapped + (1 << 20))};
    setrlimit(RLIMIT_AS, &limit);
    int status = runOnDefaultMachine({dir.file("any.tga")});
    std::fflush(stdout);
    _exit(status);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  std::ifstream file(output);
  std::stringstream text;
  text << file.rdbuf();
  EXPECT_EQ(text.str(), fatalBanner("Not enough memory."));
#endif
}

}  // namespace
}  // namespace verix

#include "support/processor_count.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/row_bands.h"
#include "tests/heap_blocks.h"
#include "tests/test_files.h"

namespace verix {
namespace {

TEST(ProcessorCountTest, QuotasPayForWholeProcessorsAndAtLeastOne) {
  struct Case {
    const char* cpuMax;
    int processors;
  } cases[] = {
      {"max 100000\n", 0},
      {"200000 100000\n", 2},
      {"150000 100000", 1},
      {"50000 100000", 1},
      {"400000 50000\n", 8},
      {"-1 100000", 0},
      {"", 0},
      {"garbage", 0},
      {"100000 0", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cpuMax);
    EXPECT_EQ(quotaProcessorsOfCpuMax(c.cpuMax), c.processors);
  }
  EXPECT_EQ(quotaProcessorsOfCfs("-1\n", "100000\n"), 0);
  EXPECT_EQ(quotaProcessorsOfCfs("300000\n", "100000\n"), 3);
  EXPECT_EQ(quotaProcessorsOfCfs("20000\n", "100000\n"), 1);
}

TEST(ProcessorCountTest, TheTightestQuotaOfTheGroupAndThoseAboveItCounts) {
  struct File {
    const char* path;
    const char* text;
  };
  struct Case {
    const char* name;
    std::vector<File> files;  // under the root, as the kernel shows them
    int processors;
  } cases[] = {
      {"v2, the group's own quota",
       {{"proc/self/cgroup", "0::/user.slice/run.scope\n"},
        {"sys/fs/cgroup/user.slice/run.scope/cpu.max", "200000 100000\n"},
        {"sys/fs/cgroup/user.slice/cpu.max", "max 100000\n"}},
       2},
      {"v2, a parent's quota, and a container's root group",
       {{"proc/self/cgroup", "0::/a/b\n"},
        {"sys/fs/cgroup/a/b/cpu.max", "max 100000\n"},
        {"sys/fs/cgroup/a/cpu.max", "300000 100000\n"},
        {"sys/fs/cgroup/cpu.max", "100000 100000\n"}},
       1},
      {"v1, cpu mounted with cpuacct",
       {{"proc/self/cgroup", "4:memory:/x\n3:cpu,cpuacct:/docker/abc\n0::/\n"},
        {"sys/fs/cgroup/cpu,cpuacct/docker/abc/cpu.cfs_quota_us", "300000\n"},
        {"sys/fs/cgroup/cpu,cpuacct/docker/abc/cpu.cfs_period_us", "100000\n"},
        {"sys/fs/cgroup/cpu,cpuacct/cpu.cfs_quota_us", "-1\n"},
        {"sys/fs/cgroup/cpu,cpuacct/cpu.cfs_period_us", "100000\n"}},
       3},
      {"v1, cpu mounted alone",
       {{"proc/self/cgroup", "2:cpuacct:/\n1:cpu:/\n0::/\n"},
        {"sys/fs/cgroup/cpu/cpu.cfs_quota_us", "150000\n"},
        {"sys/fs/cgroup/cpu/cpu.cfs_period_us", "100000\n"}},
       1},
      {"no quota anywhere", {{"proc/self/cgroup", "0::/a\n"}, {"sys/fs/cgroup/a/cpu.max", "max 100000\n"}}, 0},
      {"no control groups", {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir root;
    for (const File& file : c.files) {
      const std::filesystem::path path = root.path() / file.path;
      std::filesystem::create_directories(path.parent_path());
      std::ofstream(path) << file.text;
    }
    EXPECT_EQ(controlGroupProcessors(root.path().string()), c.processors);
  }
}

// The processors of the calling thread's affinity mask.
std::vector<int> allowedProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::vector<int> processors;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return processors;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &set)) processors.push_back(cpu);
  }
  return processors;
}

TEST(ProcessorCountTest, CountsWithoutMemoryLeftNeverThrow) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer needs more address space than the limit this test sets";
#else
  // The counts are asked for on the threads too, where an exception ends
  // the program. In a child whose address space is capped and whose heap
  // is then taken to the last bytes, reading the files finds no memory.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    rlimit limit{512L << 20, 512L << 20};
    setrlimit(RLIMIT_AS, &limit);
    void* taken = nullptr;
    for (size_t size = size_t{1} << 26; size >= sizeof(void*); size /= 2) taken = testing::takeEveryBlock(size, taken);
    const int usable = usableProcessors();
    _exit(taken != nullptr && usable >= 1 ? 0 : 2);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
#endif
}

TEST(ProcessorCountTest, TheThreadsFollowTheAffinityMask) {
  const std::vector<int> allowed = allowedProcessors();
  ASSERT_FALSE(allowed.empty());
  EXPECT_EQ(affinityProcessors(), static_cast<int>(allowed.size()));
  // On a thread of its own, so that the test's mask stays as it is.
  for (size_t count : {size_t{1}, size_t{2}}) {
    if (count > allowed.size()) continue;
    SCOPED_TRACE(std::to_string(count) + " processors");
    std::thread([&] {
      cpu_set_t set;
      CPU_ZERO(&set);
      for (size_t i = 0; i < count; ++i) CPU_SET(allowed[i], &set);
      ASSERT_EQ(sched_setaffinity(0, sizeof set, &set), 0);
      EXPECT_EQ(affinityProcessors(), static_cast<int>(count));
      EXPECT_LE(usableProcessors(), static_cast<int>(count));
      if (count == 1) {
        EXPECT_EQ(usableProcessors(), 1);
        EXPECT_EQ(defaultWorkerThreads(), 1);
        EXPECT_EQ(passThreads(1500, 1500, defaultWorkerThreads()), 1) << "no thread besides the caller's";
      }
    }).join();
  }
}

}  // namespace
}  // namespace verix

/*
 * Checks what a request for a block can lead to: an empty block for size 0, zero bytes throughout
 * for a large size, and a thrown Termination when the size is negative or the heap runs out. The
 * tests share no state. The heap is exhausted in a forked child that reports by its exit status,
 * so the address limit never binds the test program itself.
 */
#include "support/checked_alloc.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "support/termination.h"

namespace verix {
namespace {

TEST(CheckedAllocTest, ZeroBytesGiveAnEmptyBlockWithoutMessage) {
  Block block = checkedAlloc(0);
  EXPECT_FALSE(block);
  EXPECT_EQ(block.data(), nullptr);
  EXPECT_EQ(block.size(), 0);
}

TEST(CheckedAllocTest, NegativeSizeEndsTheRun) {
  try {
    checkedAlloc(-1);
    FAIL() << "returned";
  } catch (const Termination& ending) {
    EXPECT_TRUE(ending.fatal);
    EXPECT_EQ(ending.status, 1);
    EXPECT_EQ(ending.message, "malloc <=0.");
  }
}

TEST(CheckedAllocTest, BlocksLargerThanASegmentAreZeroThroughout) {
  constexpr int32_t size = 3 * 65536 + 123;
  for (ZeroFill fill : {ZeroFill::kNow, ZeroFill::kOnFirstTouch}) {
    SCOPED_TRACE(fill == ZeroFill::kNow ? "zero now" : "zero on first touch");
    // Heap that held other bytes before: a block must not show them.
    for (int i = 0; i < 3; ++i) {
      // Freed at the end of each turn, so the block taken afterwards may get these same 0xA5 bytes
      // back.
      Block dirty = checkedAlloc(size, fill);
      std::fill_n(dirty.data(), size, uint8_t{0xA5});
    }
    Block block = checkedAlloc(size, fill);
    ASSERT_TRUE(block);
    EXPECT_EQ(block.size(), size);
    int32_t nonzero = 0;
    for (int32_t i = 0; i < size; ++i) nonzero += block[i] != 0;
    EXPECT_EQ(nonzero, 0);
  }
}

TEST(CheckedAllocTest, AnExhaustedHeapSaysSo) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer needs more address space than the limit this test sets";
#else
  // In a child whose address space is capped, so the heap really runs out.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The cap is 256 MiB, a quarter of the 1 << 30 bytes asked for below.
    rlimit limit{256L << 20, 256L << 20};
    setrlimit(RLIMIT_AS, &limit);
    try {
      checkedAlloc(1 << 30);
    } catch (const Termination& ending) {
      _exit(ending.message == "Not enough memory." ? 0 : 2);
    }
    _exit(3);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "2: another message, 3: the block was handed out";
#endif
}

}  // namespace
}  // namespace verix

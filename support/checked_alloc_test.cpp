#include "support/checked_alloc.h"

#include <gtest/gtest.h>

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
  Block block = checkedAlloc(size);
  ASSERT_TRUE(block);
  EXPECT_EQ(block.size(), size);
  int32_t nonzero = 0;
  for (int32_t i = 0; i < size; ++i) nonzero += block[i] != 0;
  EXPECT_EQ(nonzero, 0);
}

TEST(CheckedAllocTest, AnExhaustedHeapSaysSo) {
  try {
    checkedAlloc(INT32_MAX);  // 2 GB: more than a test machine lends at once
    SUCCEED() << "the heap had it";
  } catch (const Termination& ending) {
    EXPECT_EQ(ending.message, "Not enough memory.");
  }
}

}  // namespace
}  // namespace verix

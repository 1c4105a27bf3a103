#include "pc/zeroed_memory.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace pc {
namespace {

// Small blocks and large ones, whose end may lie in a large page: every
// byte reads 0 and takes a value, and two blocks do not overlap.
TEST(ZeroedMemoryTest, BlocksOfEverySizeReadZeroAndHoldWhatIsWritten) {
  for (std::size_t bytes :
       {std::size_t{1000}, std::size_t{1} << 20, std::size_t{2} << 20, (std::size_t{2} << 20) + 4096}) {
    SCOPED_TRACE(std::to_string(bytes));
    auto* first = static_cast<uint8_t*>(allocateZeroed(bytes));
    auto* second = static_cast<uint8_t*>(allocateZeroed(bytes));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(first + bytes <= second || second + bytes <= first);
    for (std::size_t i = 0; i < bytes; ++i) {
      ASSERT_EQ(first[i], 0) << "byte " << i;
      ASSERT_EQ(second[i], 0) << "byte " << i;
    }
    std::memset(first, 0xAB, bytes);
    std::memset(second, 0xCD, bytes);
    EXPECT_EQ(first[0], 0xAB);
    EXPECT_EQ(first[bytes - 1], 0xAB);
    EXPECT_EQ(second[bytes - 1], 0xCD);
    freeZeroed(first, bytes);
    freeZeroed(second, bytes);
  }
}

}  // namespace
}  // namespace pc

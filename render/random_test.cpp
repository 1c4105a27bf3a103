/*
 * Pins the first six values of a fresh generator, so a changed seed, constant, shift or mask fails
 * here.
 */
#include "render/random.h"

#include <gtest/gtest.h>

#include <vector>

namespace verix {
namespace {

TEST(RandomTest, FirstValuesFromTheInitialSeed) {
  Random random;
  std::vector<int> values;
  for (int i = 0; i < 6; ++i) values.push_back(random.nextRandom());
  EXPECT_EQ(values, (std::vector<int>{16838, 5758, 10113, 17515, 31051, 5627}));
}

}  // namespace
}  // namespace verix

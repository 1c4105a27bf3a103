#include "support/row_bands.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace verix {
namespace {

TEST(RowBandsTest, SmallPicturesAndSingleThreadsUseOneBand) {
  EXPECT_EQ(bandsFor(512, 511, 4), 1);  // just under 256 K pixels
  EXPECT_EQ(bandsFor(512, 512, 4), 4);
  EXPECT_EQ(bandsFor(512, 512, 1), 1);
  EXPECT_EQ(bandsFor(kThreadedPixels, 2, 4), 2);  // never more bands than rows
  EXPECT_GE(defaultWorkerThreads(), 1);
  EXPECT_LE(defaultWorkerThreads(), kMaxWorkerThreads);
}

TEST(RowBandsTest, EveryRowIsWorkedOnceInItsBandAndWaitedForInOrder) {
  constexpr int32_t kRows = 103;
  constexpr int kBands = 4;
  std::vector<int> bandOf(kRows, -1);
  std::vector<int32_t> lastInBand(kBands, -1);
  std::vector<int> outOfOrder(kBands, 0);  // each band writes its own
  RowBands bands(kRows, kBands, [&](int b, int32_t k) {
    if (lastInBand[b] >= 0 && k != lastInBand[b] + 1) outOfOrder[b] = 1;
    lastInBand[b] = k;
    bandOf[k] = b;
    return true;
  });
  for (int32_t k = 0; k < kRows; ++k) {
    ASSERT_TRUE(bands.waitForRow(k));
    EXPECT_GE(bandOf[k], 0) << "row " << k << " is done once waited for";
  }
  bands.join();
  EXPECT_EQ(outOfOrder, std::vector<int>(kBands, 0));
  for (int b = 0; b < kBands; ++b) {
    for (int32_t k = bands.first(b); k < bands.first(b + 1); ++k) EXPECT_EQ(bandOf[k], b);
  }
  EXPECT_EQ(bands.first(0), 0);
  EXPECT_EQ(bands.first(kBands), kRows);
}

TEST(RowBandsTest, ABandEndsAtTheRowItRefusesAndAFailureComesOutAtItsRow) {
  RowBands bands(40, 2, [](int, int32_t k) {
    if (k == 33) throw std::runtime_error("row 33");
    return k != 7;
  });
  for (int32_t k = 0; k < 7; ++k) EXPECT_TRUE(bands.waitForRow(k));
  EXPECT_FALSE(bands.waitForRow(7));
  EXPECT_FALSE(bands.waitForRow(8));  // its band went no further
  for (int32_t k = 20; k < 33; ++k) EXPECT_TRUE(bands.waitForRow(k));
  EXPECT_THROW((void)bands.waitForRow(33), std::runtime_error);
}

TEST(RowBandsTest, LeavingEarlyStopsTheBandsBeforeTheirEnd) {
  std::atomic<int32_t> worked{0};
  {
    RowBands bands(10000, 2, [&](int, int32_t) {
      ++worked;
      std::this_thread::sleep_for(std::chrono::microseconds(100));
      return true;
    });
    EXPECT_TRUE(bands.waitForRow(0));
  }  // as a key abort leaves the pass
  EXPECT_LT(worked.load(), 10000);
}

}  // namespace
}  // namespace verix

#include "support/row_bands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace verix {
namespace {

TEST(RowBandsTest, SmallPicturesAndSingleThreadsUseOneThread) {
  EXPECT_EQ(passThreads(512, 511, 4), 1);  // just under 256 K pixels
  EXPECT_EQ(passThreads(512, 512, 4), 4);
  EXPECT_EQ(passThreads(512, 512, 1), 1);
  EXPECT_EQ(passThreads(kThreadedPixels, 2, 4), 2);  // never more threads than rows
  EXPECT_EQ(passThreads(640, 480, 8), 4);            // 307200 pixels: four of 64 K or more
  EXPECT_EQ(passThreads(1500, 1500, 8), 8);
  EXPECT_GE(defaultWorkerThreads(), 1);
  EXPECT_LE(defaultWorkerThreads(), kMaxWorkerThreads);
}

TEST(RowBandsTest, EveryRowIsWorkedOnceAndEachBandInOrderByOneWorker) {
  constexpr int32_t kRows = 103;
  struct Case {
    int32_t bandRows;
    int workers;
  } cases[] = {{5, 4}, {1, 4}, {5, 1}, {200, 4}, {7, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE("bands of " + std::to_string(c.bandRows) + ", workers " + std::to_string(c.workers));
    std::vector<std::vector<int32_t>> worked(c.workers);  // each worker writes its own
    std::vector<std::atomic<int>> times(kRows);
    {
      RowBands bands(c.workers);
      bands.startPass(kRows, c.bandRows, [&](int w, int32_t k) {
        worked[w].push_back(k);
        ++times[k];
        return true;
      });
      for (int32_t k = 0; k < kRows; ++k) {
        ASSERT_TRUE(bands.waitForRow(k));
        EXPECT_EQ(times[k].load(), 1) << "row " << k << " is done once waited for";
      }
      bands.endPass();
    }
    for (int32_t k = 0; k < kRows; ++k) EXPECT_EQ(times[k].load(), 1) << "row " << k;
    // Each worker's rows are whole bands, each from its first row on.
    for (const std::vector<int32_t>& rows : worked) {
      for (size_t i = 0; i < rows.size(); ++i) {
        const bool bandEndsBefore = i == 0 || (rows[i - 1] + 1) % c.bandRows == 0 || rows[i - 1] == kRows - 1;
        if (rows[i] % c.bandRows == 0) {
          EXPECT_TRUE(bandEndsBefore) << "band of row " << rows[i - 1] << " left unfinished";
        } else {
          EXPECT_TRUE(i > 0 && rows[i] == rows[i - 1] + 1) << "row " << rows[i] << " out of its band's order";
        }
      }
    }
  }
}

TEST(RowBandsTest, WorkersLeftOutTakeNoBandOfTheLaterPasses) {
  // As when the memory of some workers cannot be had: the rows go to the
  // others, and every row is still worked once.
  constexpr int32_t kRows = 97;
  struct Case {
    int started, used;
  } cases[] = {{4, 1}, {4, 2}, {3, 3}, {2, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.started) + " workers, " + std::to_string(c.used) + " used");
    RowBands bands(c.started);
    if (bands.workers() < c.started) GTEST_SKIP() << "the system started fewer threads";
    bands.useWorkers(c.used);
    EXPECT_EQ(bands.workers(), std::min(c.started, c.used));
    for (int pass = 0; pass < 2; ++pass) {
      std::vector<std::atomic<int>> times(kRows);
      std::atomic<int> highestWorker{0};
      bands.startPass(kRows, 3, [&](int w, int32_t k) {
        ++times[k];
        for (int seen = highestWorker; w > seen && !highestWorker.compare_exchange_weak(seen, w);) {
        }
        return true;
      });
      for (int32_t k = 0; k < kRows; ++k) ASSERT_TRUE(bands.waitForRow(k));
      bands.endPass();
      for (int32_t k = 0; k < kRows; ++k) EXPECT_EQ(times[k].load(), 1) << "row " << k;
      EXPECT_LT(highestWorker.load(), bands.workers());
    }
  }
}

TEST(RowBandsTest, ABandEndsAtTheRowItRefusesAndAFailureComesOutAtItsRow) {
  // The thread's first band takes long, so the caller, waiting for it,
  // works the bands after it, the one that throws among them.
  std::atomic<bool> slept{false};
  RowBands bands(2);
  bands.startPass(40, 10, [&](int w, int32_t k) {
    if (w == 1 && !slept.exchange(true)) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (k == 33) throw std::runtime_error("row 33");
    return k != 7;
  });
  for (int32_t k = 0; k < 7; ++k) EXPECT_TRUE(bands.waitForRow(k));
  EXPECT_FALSE(bands.waitForRow(7));
  EXPECT_FALSE(bands.waitForRow(8));  // its band went no further
  for (int32_t k = 10; k < 33; ++k) EXPECT_TRUE(bands.waitForRow(k)) << "row " << k;
  EXPECT_THROW((void)bands.waitForRow(33), std::runtime_error);
}

TEST(RowBandsTest, LeavingEarlyStopsTheBandsBeforeTheirEnd) {
  std::atomic<int32_t> worked{0};
  {
    RowBands bands(2);
    bands.startPass(10000, 1, [&](int, int32_t) {
      ++worked;
      std::this_thread::sleep_for(std::chrono::microseconds(100));
      return true;
    });
    EXPECT_TRUE(bands.waitForRow(0));
  }  // as a key abort leaves the pass
  EXPECT_LT(worked.load(), 10000);
}

TEST(RowBandsTest, PassesInTurnOnTheSameThreadsEachWorkTheirOwnRows) {
  // The first pass is left early, as a failed row leaves it; once it has
  // ended, nothing works on its rows, and the next passes do all of theirs.
  constexpr int kWorkers = 3;
  constexpr int32_t kRows[] = {20000, 41, 97};
  std::vector<std::vector<std::atomic<int>>> times;
  for (int32_t rows : kRows) times.emplace_back(rows);
  RowBands bands(kWorkers);
  for (size_t pass = 0; pass < std::size(kRows); ++pass) {
    SCOPED_TRACE("pass " + std::to_string(pass));
    std::atomic<bool> ended{false};
    std::atomic<int> workedAfterEnd{0};
    bands.startPass(kRows[pass], 4, [&, pass](int, int32_t k) {
      ++times[pass][k];
      std::this_thread::sleep_for(std::chrono::microseconds(50));
      if (ended) ++workedAfterEnd;  // still at work
      return true;
    });
    const int32_t waited = pass == 0 ? 10 : kRows[pass];
    for (int32_t k = 0; k < waited; ++k) ASSERT_TRUE(bands.waitForRow(k));
    bands.endPass();
    ended = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(workedAfterEnd.load(), 0);
    for (int32_t k = 0; k < kRows[pass]; ++k) {
      EXPECT_LE(times[pass][k].load(), 1) << "row " << k;
      if (k < waited) {
        EXPECT_EQ(times[pass][k].load(), 1) << "row " << k;
      }
    }
  }
  EXPECT_LT(std::count_if(times[0].begin(), times[0].end(), [](const std::atomic<int>& t) { return t.load() > 0; }),
            kRows[0]);
}

TEST(RowBandsTest, RetiringLeavesTheFarewellToAThreadWhichTheEndDoesNotWaitFor) {
  for (int workers : {1, 3}) {
    SCOPED_TRACE("workers " + std::to_string(workers));
    std::promise<std::thread::id> doneOn;
    std::future<std::thread::id> done = doneOn.get_future();
    auto held = std::make_shared<int>(7);  // what the farewell holds goes with it
    std::weak_ptr<int> watch = held;
    std::atomic<bool> release{false};
    {
      RowBands bands(workers);
      bands.startPass(50, 5, [](int, int32_t) { return true; });
      for (int32_t k = 0; k < 50; ++k) ASSERT_TRUE(bands.waitForRow(k));
      // The thread's farewell waits for the end of the scope: the end
      // does not wait for it.
      bands.retire([&, held = std::move(held), workers] {
        if (workers > 1) release.wait(false);
        doneOn.set_value(std::this_thread::get_id());
      });
      bands.retire();  // a second time changes nothing
    }
    release = true;
    release.notify_all();
    EXPECT_EQ(done.get() == std::this_thread::get_id(), workers == 1);
    while (!watch.expired()) std::this_thread::yield();
  }
}

}  // namespace
}  // namespace verix

/*
 * Checks the pruning sweep, the count comparison and the sort on hand-made records, then the loop
 * that repeats the sweep with a rising threshold. Small cases work directly on packed bytes; the
 * larger ones go through a QuantizerRig, where loadCountArray puts in the records, pruneCountArray
 * cuts them down and sortCountArray orders them. That order matters, because the sort covers the
 * sortCount that pruning sets. Expected results come from the untouched input records, except
 * where the loop is replayed with pruneSweep itself.
 */
#include "quantize/count_pruning.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "quantize/quantizer_test_rig.h"

namespace verix {
namespace {

using testing::QuantizerRig;
using testing::Rgb;

// Record i gets colour number i, so every record can be told apart.
std::vector<ColorCount> recordsWithCounts(const std::vector<int32_t>& counts) {
  // The record number is split into three six-bit components, so colours stay distinct up to 64 x
  // 64 x 64 = 262144 records. Record 4161 = 4096 + 64 + 1, for example, becomes (1, 1, 1).
  std::vector<ColorCount> records;
  for (size_t i = 0; i < counts.size(); ++i) {
    records.push_back(
        {static_cast<uint8_t>(i >> 12), static_cast<uint8_t>((i >> 6) & 63), static_cast<uint8_t>(i & 63), counts[i]});
  }
  return records;
}

std::vector<uint8_t> packed(const std::vector<ColorCount>& records) {
  // The sweep and the sort step through raw bytes, kColorCountBytes per record. A vector of
  // ColorCount cannot be passed as it is, since the struct may be padded.
  std::vector<uint8_t> bytes(records.size() * kColorCountBytes);
  for (size_t i = 0; i < records.size(); ++i) storeColorCount(bytes.data() + i * kColorCountBytes, records[i]);
  return bytes;
}

std::vector<ColorCount> unpacked(const std::vector<uint8_t>& bytes) {
  std::vector<ColorCount> records;
  for (size_t i = 0; i < bytes.size(); i += kColorCountBytes) records.push_back(loadColorCount(bytes.data() + i));
  return records;
}

TEST(CountPruningTest, SweepMovesKeepersToTheFrontByExchanges) {
  struct Case {
    const char* name;
    std::vector<int32_t> counts;
    int16_t threshold;
    // In the "threshold 2" case record 1 changes places with record 5, record 4 is dropped where
    // it stands, and record 2 changes places with record 3. That gives 0, 5, 3, 2, 4, 1 with three
    // kept.
    std::vector<int> order;  // record numbers afterwards
    int32_t kept;
  } cases[] = {
      // Worked by hand: 1, 5, 1, 7 at threshold 1 becomes 7, 5, 1, 1.
      {"worked example", {1, 5, 1, 7}, 1, {3, 1, 2, 0}, 2},
      {"threshold 2", {3, 2, 2, 3, 1, 4}, 2, {0, 5, 3, 2, 4, 1}, 3},
      {"all kept", {4, 3, 9}, 2, {0, 1, 2}, 3},
      {"none kept", {1, 2, 1}, 2, {0, 1, 2}, 0},
      {"equal to the threshold goes", {2, 3}, 2, {1, 0}, 1},
      {"nothing in use", {}, 1, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ColorCount> before = recordsWithCounts(c.counts);
    std::vector<uint8_t> bytes = packed(before);
    // With no records the sweep's back index starts at -1, so its loop never runs and the empty
    // vector's data pointer is not read.
    EXPECT_EQ(pruneSweep(bytes.data(), static_cast<int32_t>(c.counts.size()), c.threshold), c.kept);
    std::vector<ColorCount> expected;
    for (int i : c.order) expected.push_back(before[i]);
    // The dropped records are compared too: a sweep only exchanges records, so none may be lost or
    // overwritten behind the kept ones.
    EXPECT_EQ(unpacked(bytes), expected);
  }
}

TEST(CountPruningTest, CompareCountsPutsTheLargerCountFirst) {
  // The last pair differs by one pixel, but the smaller count has the larger low bytes, so a
  // comparison that looked at only part of the count would get it wrong.
  struct Case {
    int32_t a, b;
    int sign;
  } cases[] = {{5, 3, -1}, {3, 5, 1}, {4, 4, 0}, {1, 2000000000, 1}, {2000000000, 1, -1}, {0x01000000, 0x00FFFFFF, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.a << " vs " << c.b);
    // The two colours differ in every case, so the 4 vs 4 case also shows that colour plays no
    // part in the result.
    int result = compareCounts({1, 2, 3, c.a}, {3, 2, 1, c.b});
    EXPECT_EQ((result > 0) - (result < 0), c.sign);
  }
}

TEST(CountPruningTest, PruningKeepsAtMostThreeThousandOfTheMostFrequent) {
  auto counts = [](int32_t size, const std::function<int32_t(int32_t)>& count) {
    std::vector<int32_t> all(size);
    for (int32_t i = 0; i < size; ++i) all[i] = count(i);
    return all;
  };
  struct Case {
    const char* name;
    std::vector<int32_t> counts;
    int32_t kept;
    // This exceeds kept when the last sweep still removed something. With counts 32800 to 32802,
    // the sweep at 32800 begins with 3001 and leaves 2000; the one at 32801 begins with 2000 and
    // leaves 1000, so 2000 are sorted and 1000 kept.
    int32_t sorted;
    int32_t keptAbove;  // the kept colours are exactly those with more pixels
  } cases[] = {
      {"3000 colours: no sweep", counts(3000, [](int32_t i) { return i % 5 + 1; }), 3000, 3000, 0},
      // Sweep 1 leaves 2501; it began with 3001, so sweep 2 runs at 2 and removes nothing.
      {"3001, 500 of one pixel", counts(3001, [](int32_t i) { return i % 6 == 0 && i < 3000 ? 1 : 3 + i % 7; }), 2501,
       2501, 2},
      // Sweep 1 leaves 3000, sweep 2 removes the 200: the sort covers 3000.
      {"3001, one of one pixel, 200 of two",
       counts(3001, [](int32_t i) { return i == 1500                 ? 1
                                           : i % 15 == 7 && i < 3000 ? 2
                                                                     : 3 + i % 4; }), 2800, 3000, 2},
      // Every colour is more frequent than a 16-bit threshold can reach.
      {"3001, all above 32767 pixels", counts(3001, [](int32_t i) { return 32800 + i % 3; }), 1000, 2000, 32801},
      // No sweep leaves nothing: one that would is not run, and every colour still in use is kept.
      {"5000 of equal count", counts(5000, [](int32_t) { return 4; }), 5000, 5000, 0},
      {"1000 of one pixel, 3000 of two", counts(4000, [](int32_t i) { return i % 4 == 1 ? 1 : 2; }), 3000, 3000, 1},
      // A last sweep that leaves one colour is run.
      {"3001, one above the rest", counts(3001, [](int32_t i) { return i == 0 ? 5 : 1; }), 1, 1, 2},
      {"20000 of one pixel, 100 of many", counts(20100, [](int32_t i) { return i % 201 == 0 ? 1000 + i : 1; }), 100,
       100, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QuantizerRig rig(1, 1, [](int, int) { return Rgb{}; });
    std::vector<ColorCount> census = recordsWithCounts(c.counts);
    rig.loadCountArray(census);
    rig.pruning().pruneCountArray();
    EXPECT_EQ(rig.tables.distinctColors, c.kept);
    EXPECT_EQ(rig.pruning().sortCount(), c.sorted);
    rig.pruning().sortCountArray();

    std::vector<ColorCount> expectedKept;
    std::copy_if(census.begin(), census.end(), std::back_inserter(expectedKept),
                 [&](const ColorCount& r) { return r.count > c.keptAbove; });
    std::stable_sort(expectedKept.begin(), expectedKept.end(),
                     [](const ColorCount& a, const ColorCount& b) { return a.count > b.count; });
    std::vector<ColorCount> kept = rig.records();
    ASSERT_EQ(kept.size(), expectedKept.size());
    // Only counts can be compared position by position: the sweeps' exchanges may have reordered
    // colours of equal count, so a stable sort of the census can order ties differently.
    for (size_t i = 0; i < kept.size(); ++i) ASSERT_EQ(kept[i].count, expectedKept[i].count) << "record " << i;
    std::vector<ColorCount> keptSet = kept, expectedSet = expectedKept;
    auto byColour = [](const ColorCount& a, const ColorCount& b) {
      return std::tie(a.red, a.green, a.blue) < std::tie(b.red, b.green, b.blue);
    };
    // Every record has its own colour, so ordering both lists by colour makes them comparable as
    // sets.
    std::sort(keptSet.begin(), keptSet.end(), byColour);
    std::sort(expectedSet.begin(), expectedSet.end(), byColour);
    EXPECT_EQ(keptSet, expectedSet);
    // Records the sort covered beyond the kept ones are the last sweep's losers.
    for (int32_t i = c.kept; i < c.sorted; ++i) ASSERT_LE(rig.context().record(i).count, c.keptAbove) << i;
  }
}

TEST(CountPruningTest, PruningLeavesTheRecordsWhereItsSweepsExchangeThem) {
  // The sweeps one by one, at threshold 1, 2, ..., until one begins with at
  // most 3000 colours in use or would leave none.
  auto swept = [](std::vector<ColorCount> census) {
    std::vector<uint8_t> bytes = packed(census);
    int32_t inUse = static_cast<int32_t>(census.size());
    int32_t began = inUse;
    // Here began plays the part of sortCount. Testing it instead of inUse gives the extra sweep
    // after the number first falls to 3000 or below. The byte limit needs no test, as 3000 records
    // of 7 bytes take 21000 of the 32000 allowed.
    for (int32_t threshold = 1; began > 3000; ++threshold) {
      began = inUse;
      const std::vector<ColorCount> now = unpacked(bytes);
      // Only the first inUse records count here; those behind them were dropped by earlier sweeps.
      if (std::none_of(now.begin(), now.begin() + inUse, [&](const ColorCount& c) { return c.count > threshold; }))
        break;
      inUse = pruneSweep(bytes.data(), inUse, threshold);
    }
    return std::make_pair(unpacked(bytes), inUse);
  };
  struct Case {
    const char* name;
    int32_t colors;
    std::function<int32_t(uint32_t)> count;  // of a random number
  } cases[] = {
      {"photograph-like: many rare colours", 12000,
       [](uint32_t r) { return int32_t(1 + (r % 1000) * (r % 1000) / 2000); }},
      {"noise-like: all rare", 20000, [](uint32_t r) { return int32_t(1 + r % 12); }},
      {"few counts, many ties", 5000, [](uint32_t r) { return int32_t(1 + r % 3); }},
      {"large counts", 4000, [](uint32_t r) { return int32_t(30000 + r % 5000); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The fixed seed, set anew for each case, gives the same counts on every run.
    uint32_t state = 12345;
    std::vector<int32_t> counts;
    for (int32_t i = 0; i < c.colors; ++i) {
      state = state * 1664525u + 1013904223u;
      // The low bits of such a generator repeat after short periods, so they are shifted out
      // before the remainders are taken.
      counts.push_back(c.count(state >> 8));
    }
    const std::vector<ColorCount> census = recordsWithCounts(counts);
    QuantizerRig rig(1, 1, [](int, int) { return Rgb{}; });
    rig.loadCountArray(census);
    rig.pruning().pruneCountArray();
    const auto [expected, kept] = swept(census);
    ASSERT_EQ(rig.tables.distinctColors, kept);
    std::vector<ColorCount> all;
    // All c.colors records are read, not just the kept ones, so the places of the dropped records
    // must match as well.
    for (int32_t i = 0; i < c.colors; ++i) all.push_back(rig.context().record(i));
    EXPECT_EQ(all, expected);
  }
}

TEST(CountPruningTest, SortOrdersBySizeAndKeepsTiesInTheirOrder) {
  QuantizerRig rig(1, 1, [](int, int) { return Rgb{}; });
  std::vector<ColorCount> records = recordsWithCounts({2, 5, 2, 9, 5, 2, 1, 7});
  rig.loadCountArray(records);
  // Eight records need no sweep, but the call is still required: sortCount is 0 until pruning sets
  // it, and the sort would order nothing.
  rig.pruning().pruneCountArray();
  rig.pruning().sortCountArray();
  const std::vector<int> order = {3, 7, 1, 4, 0, 2, 5, 6};
  std::vector<ColorCount> expected;
  for (int i : order) expected.push_back(records[i]);
  EXPECT_EQ(rig.records(), expected);
  EXPECT_EQ(rig.console(), " * Sorting.\n");
}

TEST(CountPruningTest, SortLeavesRecordsBehindTheSortedOnesAlone) {
  std::vector<ColorCount> records = recordsWithCounts({1, 4, 2, 8, 3});
  std::vector<uint8_t> bytes = packed(records);
  // Only counts 1, 4 and 2 are sorted. The 8 behind them stays in fourth place although it is the
  // largest.
  sortByCount(bytes.data(), 3);
  EXPECT_EQ(unpacked(bytes), (std::vector<ColorCount>{records[1], records[2], records[0], records[3], records[4]}));
}

}  // namespace
}  // namespace verix

#include "render/palette_match.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "render/nearest_entry_reference.h"

namespace verix {
namespace {

using testing::nearestByFullSearch;

void setEntry(ColorTable& palette, int k, int16_t red6, int16_t green6, int16_t blue6) {
  palette.red[k] = red6;
  palette.green[k] = green6;
  palette.blue[k] = blue6;
}

TEST(PaletteMatchTest, TiesGoToTheLowerIndex) {
  ColorTable palette;
  const std::array<std::array<int16_t, 3>, 6> entries = {
      {{10, 10, 10}, {20, 20, 20}, {30, 30, 30}, {30, 30, 30}, {0, 0, 0}, {21, 19, 20}}};
  for (size_t k = 0; k < entries.size(); ++k)
    setEntry(palette, static_cast<int>(k), entries[k][0], entries[k][1], entries[k][2]);
  struct Case {
    std::array<int, 3> target;
    int expected;
  };
  const Case cases[] = {
      {{15, 15, 15}, 0},  // 15 from entries 0 and 1
      {{25, 25, 25}, 1},  // 15 from entries 1 and 2
      {{30, 30, 30}, 2},  // exact twice: the first
      {{0, 0, 0}, 4},     // exact after nearer misses
      {{20, 20, 20}, 1},  // exact before a near twin
      {{21, 20, 20}, 1},  // 1 from entries 1 and 5
  };
  PaletteMatch match(palette, 6);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.target[0]) + ", " + std::to_string(c.target[1]) + ", " + std::to_string(c.target[2]));
    EXPECT_EQ(match.nearest(c.target[0], c.target[1], c.target[2]), c.expected);
  }
}

TEST(PaletteMatchTest, EveryTargetAgreesWithTheFullSearch) {
  struct Case {
    std::string name;
    ColorTable palette;
    int size;
  };
  std::vector<Case> cases;
  std::mt19937 random(7);
  std::uniform_int_distribution<int> level(0, 63);
  // Random palettes of every kind of size, some entries twice, for ties.
  for (int size : {1, 2, 3, 16, 100, 256}) {
    Case c{"random, " + std::to_string(size), {}, size};
    for (int k = 0; k < size; ++k) {
      const int twin = k > 0 && random() % 5 == 0 ? static_cast<int>(random() % k) : -1;
      if (twin >= 0) {
        setEntry(c.palette, k, c.palette.red[twin], c.palette.green[twin], c.palette.blue[twin]);
      } else {
        setEntry(c.palette, k, static_cast<int16_t>(level(random)), static_cast<int16_t>(level(random)),
                 static_cast<int16_t>(level(random)));
      }
    }
    cases.push_back(c);
  }
  // Entries crowded in one corner: targets far from all of them keep many
  // candidates, and entries within one cube tie often.
  Case crowded{"crowded", {}, 200};
  for (int k = 0; k < 200; ++k) {
    setEntry(crowded.palette, k, static_cast<int16_t>(k % 6), static_cast<int16_t>(k / 6 % 6),
             static_cast<int16_t>(k / 36));
  }
  cases.push_back(crowded);
  // A grid whose entries lie on cube edges, every target a tie of several.
  Case grid{"grid of 8", {}, 216};
  for (int k = 0; k < 216; ++k) {
    setEntry(grid.palette, k, static_cast<int16_t>(k % 6 * 8), static_cast<int16_t>(k / 6 % 6 * 8),
             static_cast<int16_t>(k / 36 * 8));
  }
  cases.push_back(grid);

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PaletteMatch match(c.palette, static_cast<int16_t>(c.size));
    for (int red6 = 0; red6 < 64; ++red6) {
      for (int green6 = 0; green6 < 64; ++green6) {
        for (int blue6 = 0; blue6 < 64; ++blue6) {
          ASSERT_EQ(match.nearest(red6, green6, blue6), nearestByFullSearch(c.palette, c.size, red6, green6, blue6))
              << red6 << ", " << green6 << ", " << blue6;
        }
      }
    }
  }
}

// Every target of a sure box goes to its entry, and the box stops growing
// only at its reach, at the edge of the levels, or where a target would not.
TEST(PaletteMatchTest, SureBoxesHoldOnlyTheirEntrysTargets) {
  std::mt19937 random(11);
  std::uniform_int_distribution<int> level(0, 63);
  constexpr int kReach = 4;
  for (int size : {1, 2, 8, 60, 256}) {
    SCOPED_TRACE("size " + std::to_string(size));
    ColorTable palette;
    for (int k = 0; k < size; ++k) {
      // Some twins of an earlier entry, which have no box, and some near the edges.
      const int twin = k > 0 && k % 7 == 0 ? k / 2 : -1;
      if (twin >= 0) {
        setEntry(palette, k, palette.red[twin], palette.green[twin], palette.blue[twin]);
      } else {
        setEntry(palette, k, static_cast<int16_t>(k % 5 == 0 ? 62 : level(random)), static_cast<int16_t>(level(random)),
                 static_cast<int16_t>(k % 3 == 0 ? 1 : level(random)));
      }
    }
    PaletteMatch match(palette, static_cast<int16_t>(size));
    for (int k = 0; k < size; ++k) {
      SCOPED_TRACE("entry " + std::to_string(k));
      const PaletteMatch::Box box = match.sureBox(static_cast<uint8_t>(k), kReach);
      const std::array<int, 3> own{palette.red[k], palette.green[k], palette.blue[k]};
      if (nearestByFullSearch(palette, size, own[0], own[1], own[2]) != k) {
        EXPECT_GT(box.low[0], box.high[0]);
        continue;
      }
      auto allGoToK = [&](const std::array<int, 3>& low, const std::array<int, 3>& high) {
        for (int r = low[0]; r <= high[0]; ++r)
          for (int g = low[1]; g <= high[1]; ++g)
            for (int b = low[2]; b <= high[2]; ++b)
              if (nearestByFullSearch(palette, size, r, g, b) != k) return false;
        return true;
      };
      int h = -1;
      for (int c = 0; c < 3; ++c) {
        const int reach = std::max(own[c] - box.low[c], box.high[c] - own[c]);
        h = std::max(h, reach);
        ASSERT_EQ(box.low[c], std::max(0, own[c] - reach));
        ASSERT_EQ(box.high[c], std::min(63, own[c] + reach));
      }
      ASSERT_LE(h, kReach);
      EXPECT_TRUE(allGoToK({box.low[0], box.low[1], box.low[2]}, {box.high[0], box.high[1], box.high[2]}));
      if (h < kReach) {
        std::array<int, 3> low{}, high{};
        for (int c = 0; c < 3; ++c) {
          low[c] = std::max(0, own[c] - h - 1);
          high[c] = std::min(63, own[c] + h + 1);
        }
        EXPECT_FALSE(allGoToK(low, high));
      }
    }
  }
}

TEST(PaletteMatchTest, EmptyPaletteGivesEntryZero) {
  ColorTable palette;
  setEntry(palette, 0, 63, 63, 63);
  PaletteMatch match(palette, 0);
  EXPECT_EQ(match.nearest(0, 0, 0), 0);
  EXPECT_EQ(match.nearest(63, 63, 63), 0);
}

}  // namespace
}  // namespace verix

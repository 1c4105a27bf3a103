#include "render/palette_match.h"

#include <gtest/gtest.h>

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

TEST(PaletteMatchTest, EmptyPaletteGivesEntryZero) {
  ColorTable palette;
  setEntry(palette, 0, 63, 63, 63);
  PaletteMatch match(palette, 0);
  EXPECT_EQ(match.nearest(0, 0, 0), 0);
  EXPECT_EQ(match.nearest(63, 63, 63), 0);
}

}  // namespace
}  // namespace verix

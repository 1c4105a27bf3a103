// The nearest palette entry to a 6-bit target, by the sum of absolute
// differences, the lowest index among equals; remembered per target. The
// targets are searched a cube of 4 x 4 x 4 at a time, against only those
// entries that can be nearest to some target of the cube.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "support/shared_tables.h"

namespace verix {

class PaletteMatch {
 public:
  // `palette` must outlive the match and not change while it lives.
  // Entries 0 to paletteSize - 1 take part, each component 0 to 63; with
  // none, every target is 0.
  PaletteMatch(const ColorTable& palette, int16_t paletteSize);
  PaletteMatch(const PaletteMatch&) = delete;
  PaletteMatch& operator=(const PaletteMatch&) = delete;

  // Around entry k's own colour, a box of targets, `reach` levels every
  // way at most and within 0..63, every one of whose nearest entry is k;
  // empty (low above high) when k is not even nearest to its own colour.
  struct Box {
    std::array<int16_t, 3> low, high;  // red, green, blue
  };
  Box sureBox(uint8_t k, int reach);

  // The targets are searched and remembered in cubes of this many a side.
  static constexpr int kCubeShift = 2;
  static constexpr int kCubeSide = 1 << kCubeShift;
  static constexpr int kCubeMask = kCubeSide - 1;
  static constexpr int kCubeTargets = kCubeSide * kCubeSide * kCubeSide;

  // REQUIRES: 0 <= each component <= 63.
  uint8_t nearest(int red6, int green6, int blue6) {
    const int cube =
        (red6 >> kCubeShift) << (2 * kCubeAxisBits) | (green6 >> kCubeShift) << kCubeAxisBits | (blue6 >> kCubeShift);
    const int inCube =
        (red6 & kCubeMask) << (2 * kCubeShift) | (green6 & kCubeMask) << kCubeShift | (blue6 & kCubeMask);
    return nearestInCube(cube, inCube);
  }
  // The same, for the target numbered `inCube` of cube `cube`: the red
  // 6-bit level's high bits, then green's, then blue's; within the cube,
  // their low bits in the same order.
  uint8_t nearestInCube(int cube, int inCube) {
    if (searched_[cube] == 0) searchCube(cube);
    return memo_[cube * kCubeTargets + inCube];
  }

 private:
  static constexpr int kLevels = 64;  // 6 bits a channel
  static constexpr int kCubeAxisBits = 6 - kCubeShift;
  static constexpr int kCubes = 1 << (3 * kCubeAxisBits);

  // Fills the memo for every target of the cube.
  void searchCube(int cube);

  const ColorTable& palette_;
  const int size_;
  // Per cube, its 64 targets' entries: one cache line a cube. On the heap,
  // being 256 KB, and read only once its cube is searched: left as the heap
  // gives it, untouched until then.
  std::unique_ptr<uint8_t[]> memo_{new uint8_t[kCubes * kCubeTargets]};
  std::vector<uint8_t> searched_ = std::vector<uint8_t>(kCubes, 0);
};

}  // namespace verix

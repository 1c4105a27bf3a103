// The program's pseudo-random generator: a linear congruential sequence
// that seeds the renderer's error terms once per run.
#pragma once

#include <cstdint>

namespace verix {

class Random {
 public:
  // 0..32767. From the first seed: 16838, 5758, 10113, 17515, 31051, 5627.
  int nextRandom();

 private:
  static constexpr uint32_t kMultiplier = 1103515245;
  static constexpr uint32_t kIncrement = 12345;
  static constexpr uint32_t kResultMask = 0x7FFF;

  uint32_t randomSeed = 1;  // never reseeded
};

}  // namespace verix

/*
 * Each call advances the seed, then returns its bits 16 to 30.
 */
#include "render/random.h"

namespace verix {

int Random::nextRandom() {
  randomSeed = randomSeed * kMultiplier + kIncrement;  // modulo 2^32
  return static_cast<int>((randomSeed >> 16) & kResultMask);
}

}  // namespace verix

// For tests: the nearest palette entry found the plain way, every entry in
// index order and only a strictly smaller distance replacing the best, to
// check the remembered and pruned searches against.
#pragma once

#include <cstdlib>

#include "support/shared_tables.h"

namespace verix::testing {

inline int nearestByFullSearch(const ColorTable& palette, int size, int red6, int green6, int blue6) {
  int best = 0;
  int bestDistance = 1 << 30;
  for (int k = 0; k < size; ++k) {
    const int d =
        std::abs(palette.red[k] - red6) + std::abs(palette.green[k] - green6) + std::abs(palette.blue[k] - blue6);
    if (d < bestDistance) {
      bestDistance = d;
      best = k;
    }
  }
  return best;
}

}  // namespace verix::testing

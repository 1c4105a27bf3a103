// The display adapters that detection tells apart. Each one's letter, name,
// probe, modes and bank switch are in its row (chips.h).
#pragma once

#include <cstdint>

namespace verix {

// The code of a display adapter, which the run keeps as the type it found
// and then the type it draws with.
enum class AdapterType : int16_t {
  StandardVga = 1,
  SimulatedSvga = 2,  // the unchained 360 x 480 mode, chosen, never detected
  Tseng3000 = 3,
  Tseng4000 = 4,
  AttVdc600 = 5,
  Oak = 6,
  Video7 = 7,
  Video7Vega = 8,
  Paradise = 9,
  AheadA = 17,
  AheadB = 18,
  ChipsTech = 19,
  Ati = 20,
  Everex = 21,
  Trident = 22,
  Vesa = 23,
  HerculesTiga16 = 31,
  HerculesTiga24 = 32,
};

constexpr int16_t adapterCode(AdapterType type) { return static_cast<int16_t>(type); }

}  // namespace verix

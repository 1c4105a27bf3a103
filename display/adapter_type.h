// The display adapters that detection tells apart, and their names as the
// adapter report line prints them.
#pragma once

#include <array>
#include <cstdint>

namespace verix {

// The code of a display adapter. It is printed as the character 48 + code,
// so the detected types show as 1 to 9 and A to G.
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

constexpr int kAdapterCodes = 33;  // codes 0 to 32

// Indexed by code; the codes without an adapter have empty names.
constexpr std::array<const char*, kAdapterCodes> adapterNames = {
    "",
    "Standard VGA",
    "Simulated SVGA",
    "Tseng Labs 3000 SVGA",
    "Tseng Labs 4000 SVGA",
    "AT&T VDC600 SVGA",
    "Oak Technologies SVGA",
    "Video 7 SVGA",
    "Video 7 Vega (Cirrus) VGA",
    "Paradise SVGA",
    // 10 to 16
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "Ahead Systems Ver. A SVGA",
    "Ahead Systems Ver. B SVGA",
    "Chips & Technologies SVGA",
    "ATI SVGA",
    "Everex SVGA",
    "Trident SVGA",
    "VESA Standard SVGA",
    // 24 to 30
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "Hercules GWS/TIGA 16-bit",
    "Hercules GWS/TIGA 24-bit",
};

constexpr int16_t adapterCode(AdapterType type) { return static_cast<int16_t>(type); }

}  // namespace verix

// Every display adapter the program knows, each in one row: the type that
// detection gives, the letter and name the report line prints, the mode it
// asks the BIOS for, how its pixels are addressed and how it maps a bank
// into the window. A chip's row, its probe, its modes and its bank switch
// stand together in its own file (chip_<name>.cpp); the probes run in the
// one order of probeOrder().
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "display/adapter_type.h"
#include "display/chip_context.h"

namespace verix {

// How a mode's pixels reach display memory.
enum class Addressing {
  kLinear,  // mode 13h: one byte a pixel, 320 a row, no banks
  kPlanar,  // the unchained 360 x 480 mode: four planes, 90 bytes a row
  kBanked,  // one byte a pixel through the 64 KB window, bank by bank
};

struct ChipRow {
  AdapterType type;
  // The report line's "(letter) name Adapter".
  char letter;
  const char* name;
  // Sets the screen size in the geometry and returns the BIOS request that
  // enters the mode for a picture of width x height.
  pc::Registers (*chooseMode)(ChipContext&, int16_t width, int16_t height);
  // What the BIOS does not do of the mode; null when it does it all.
  void (*finishMode)(ChipContext&) = nullptr;
  Addressing addressing = Addressing::kBanked;
  // A register-level switch, given the low 8 bits of the bank number; it
  // writes several registers, so interrupts are kept out meanwhile.
  void (*selectBank)(ChipContext&, uint8_t bank) = nullptr;
  // A switch through the BIOS, given the whole bank number (VESA).
  void (*selectWindow)(ChipContext&, uint32_t position) = nullptr;
  // A chip whose BIOS has no 256-colour mode of its own draws in the
  // unchained 360 x 480 mode built from mode 13h.
  bool drawsSimulatedSvga = false;
};

// A probe and the chips it tells apart. A probe returns its chip when the
// card answers as that chip does, and may set has512K.
struct ChipFamily {
  std::optional<AdapterType> (*probe)(ChipContext&);
  std::span<const ChipRow> chips;
};

// The probes in the order they run; the first that finds its chip names the
// card, and a card none finds is a standard VGA.
std::span<const ChipFamily* const> probeOrder();

// Every row: the probes' chips, in their order, then the standard VGA's
// and those only named.
const std::vector<const ChipRow*>& everyChipRow();

// The row of `type`; every type has one.
const ChipRow& chipRow(AdapterType type);

// The name the report line prints for adapter `code`; empty for a code
// that names no adapter.
const char* adapterName(int16_t code);

}  // namespace verix

#include "display/chips.h"

#include <cassert>
#include <vector>

#include "display/bank_registers.h"
#include "display/vga_ports.h"

namespace verix {

// The families, each defined in its chip's file.
extern const ChipFamily kStandardVgaChips;  // no probe: what is left when none finds its chip
extern const ChipFamily kVesaChips;
extern const ChipFamily kAtiChips;
extern const ChipFamily kEverexChips;
extern const ChipFamily kTridentChips;
extern const ChipFamily kVegaChips;
extern const ChipFamily kVideo7Chips;
extern const ChipFamily kParadiseChips;
extern const ChipFamily kChipsTechChips;
extern const ChipFamily kTsengChips;
extern const ChipFamily kAheadChips;
extern const ChipFamily kOakChips;

namespace {

// Named in the adapter list, never detected, so never drawn on.
constexpr ChipRow kNamedOnly[] = {
    {.type = AdapterType::HerculesTiga16, .letter = 'O', .name = "Hercules GWS/TIGA 16-bit", .chooseMode = nullptr},
    {.type = AdapterType::HerculesTiga24, .letter = 'P', .name = "Hercules GWS/TIGA 24-bit", .chooseMode = nullptr},
};
constexpr ChipFamily kNamedOnlyChips{nullptr, kNamedOnly};

// The order the probes run in. A card may answer more than one of them (a
// VESA BIOS sits on a chip with a probe of its own); the first wins.
constexpr const ChipFamily* kProbeOrder[] = {
    &kVesaChips,     &kAtiChips,       &kEverexChips, &kTridentChips, &kVegaChips, &kVideo7Chips,
    &kParadiseChips, &kChipsTechChips, &kTsengChips,  &kAheadChips,   &kOakChips,
};

}  // namespace

std::span<const ChipFamily* const> probeOrder() { return kProbeOrder; }

const std::vector<const ChipRow*>& everyChipRow() {
  // The rows never change: gathered once.
  static const std::vector<const ChipRow*> rows = [] {
    std::vector<const ChipRow*> gathered;
    auto take = [&gathered](const ChipFamily& family) {
      for (const ChipRow& row : family.chips) gathered.push_back(&row);
    };
    for (const ChipFamily* family : kProbeOrder) take(*family);
    take(kStandardVgaChips);
    take(kNamedOnlyChips);
    return gathered;
  }();
  return rows;
}

namespace {
// The row of adapter `code`; null when none has that code.
const ChipRow* rowOf(int16_t code) {
  for (const ChipRow* row : everyChipRow()) {
    if (adapterCode(row->type) == code) return row;
  }
  return nullptr;
}
}  // namespace

const ChipRow& chipRow(AdapterType type) {
  const ChipRow* row = rowOf(adapterCode(type));
  assert(row != nullptr && "every adapter type has its row");
  return row != nullptr ? *row : kStandardVgaChips.chips.front();
}

const char* adapterName(int16_t code) {
  const ChipRow* row = rowOf(code);
  return row != nullptr ? row->name : "";
}

void ChipContext::writeIndexed(uint16_t port, uint8_t index, uint8_t value) {
  machine.outWord(port, ports::indexed(index, value));
}

void ChipContext::writePageSelect(bool set) {
  const banks::MiscOutput misc{machine.in(ports::kMiscOutputRead)};
  machine.out(ports::kMiscOutputWrite, misc.withPage(set));
}

bool ChipContext::romBytesAre(uint16_t offset, char first, char second) {
  return machine.peek(kVideoRomSegment, offset) == static_cast<uint8_t>(first) &&
         machine.peek(kVideoRomSegment, static_cast<uint16_t>(offset + 1)) == static_cast<uint8_t>(second);
}

}  // namespace verix

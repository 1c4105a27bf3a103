// VERIX's adapter probes as a list of readings, made on any DOS machine in
// the order of the probe list in display/chips.cpp, each as its chip's file
// (display/chip_*.cpp) makes it, but without stopping at the first chip
// found: every probe runs, each branch taken as the detection takes it. probes.asm makes the same readings under DOSBox
// and logs them slot by slot; the slot numbers come from this list.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pc/dos_machine.h"

namespace verix::dosbox {

// Where a reading comes from, as a key that the replay checks its reads by.
enum class Source : uint8_t {
  Port,       // in(port); `index` is the register selected, or kNoIndex
  Rom,        // peek(C000h, where)
  VbeBuffer,  // peek of byte `where` of the block int 10h filled at ES:DI
  Text,       // peekWord(B800h, 0)
  Bios,       // register `index` (0 AX, 1 BX, 2 CX, 3 DX) after int 10h AX = where
};
constexpr int kNoIndex = -1;
constexpr int kBiosRegisters = 4;

struct Slot {
  std::string symbol;  // the assembler's name, S_ in front
  std::string label;   // how the comparison names it
  Source source;
  uint16_t where;
  int index;
};

// Every reading in order; a reading is made at most once per run.
const std::vector<Slot>& probeSlots();

// The slot of that symbol. REQUIRES: it is in probeSlots().
int slotNumber(const std::string& symbol);

// One run's readings by slot: nothing where the probes did not read it.
using Answers = std::vector<std::optional<uint16_t>>;

// Makes every probe on `machine` (in text mode, as at the program's start).
Answers runProbes(pc::DosMachine& machine);

// "2Ah", "5637h", or "not read".
std::string formatAnswer(const std::optional<uint16_t>& answer, const Slot& slot);

}  // namespace verix::dosbox

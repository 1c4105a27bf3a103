// A Video 7 Vega VGA (a Cirrus chip): the VGA core with 256 KB, its modes
// and no bank, plus:
//
//   CRT controller 1Fh  chip ID ECh, read XOR'ed with CRT controller 0Ch
//                       (the start address high byte, 0 after a mode set)
//   sequencer 06h       extension gate: writing the ID enables (reads 01h),
//                       anything else disables (reads 00h)
#pragma once

#include "pc/vga_card.h"

namespace pc {

class VegaCard : public VgaCard {
 public:
  VegaCard(int memoryKb, const InterruptFlag& interruptFlag);

 protected:
  std::optional<uint8_t> chipRegisterIn(RegisterFile file, uint8_t index) override;
  bool chipRegisterOut(RegisterFile file, uint8_t index, uint8_t value) override;

 private:
  bool extensionsEnabled_ = false;
};

}  // namespace pc

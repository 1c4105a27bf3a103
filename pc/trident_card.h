// A Trident 8900: the VGA core plus the Trident sequencer extensions.
//
//   sequencer 0Bh  chip version 03h; reading it puts the chip in its new
//                  mode, writing it in its old mode
//   sequencer 0Dh  mode control 2 (a register of each mode)
//   sequencer 0Eh  new mode: write bank in bits 0-3, 64 KB units; a written
//                  bit 1 is stored inverted (the bank is the value XOR 02h),
//                  reads give the bank. Old mode: mode control 1, no bank
//   graphics 06h   bit 2 set: the 64 KB window at A000h shows the bank. The
//                  BIOS mode 5Dh leaves it clear (a 128 KB map at A0000h):
//                  then the A000h window shows the even bank of the pair,
//                  bank AND 0Eh
//   BIOS mode 5Dh  640 x 480, 256 colours
#pragma once

#include <array>

#include "pc/vga_card.h"

namespace pc {

class TridentCard : public VgaCard {
 public:
  TridentCard(int memoryKb, const InterruptFlag& interruptFlag);

 protected:
  std::optional<uint8_t> chipRegisterIn(RegisterFile file, uint8_t index) override;
  bool chipRegisterOut(RegisterFile file, uint8_t index, uint8_t value) override;
  std::optional<DisplayMode> chipMode(uint8_t modeNumber, const Registers& regs) const override;
  void chipModeSet(const DisplayMode& mode) override;
  uint32_t chipWriteBase() const override;

 private:
  enum Generation { kOld = 0, kNew = 1 };

  bool newMode_ = false;
  std::array<uint8_t, 2> modeControl2_{};  // sequencer 0Dh, old and new
  uint8_t modeControl1Old_ = 0;            // sequencer 0Eh in the old mode
  uint8_t bank_ = 0;                       // sequencer 0Eh in the new mode
};

}  // namespace pc

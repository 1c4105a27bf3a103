// A Tseng Labs ET4000: the VGA core plus
//
//   3CDh             segment select, reads back: bits 0-3 write bank, bits
//                    4-7 read bank, 64 KB units
//   CRT controller 33h  extended start address: bits 0-3 read back (4-7 read 0)
//   CRT controller 37h  video system configuration (read only): bits 1 and 3
//                    both set when the card has 512 KB or more
//   3BFh, 3D8h       the extension key (taken, no effect here)
//   BIOS modes       2Dh 640 x 350, 2Eh 640 x 480, 2Fh 640 x 400,
//                    30h 800 x 600, 38h 1024 x 768, 256 colours
#pragma once

#include "pc/vga_card.h"

namespace pc {

class Tseng4000Card : public VgaCard {
 public:
  Tseng4000Card(int memoryKb, const InterruptFlag& interruptFlag);

 protected:
  std::optional<uint8_t> chipIn(uint16_t port) override;
  bool chipOut(uint16_t port, uint8_t value) override;
  std::optional<uint8_t> chipRegisterIn(RegisterFile file, uint8_t index) override;
  bool chipRegisterOut(RegisterFile file, uint8_t index, uint8_t value) override;
  std::optional<DisplayMode> chipMode(uint8_t modeNumber, const Registers& regs) const override;
  void chipModeSet(const DisplayMode& mode) override;
  uint32_t chipWriteBase() const override;
  uint32_t chipReadBase() const override;

 private:
  uint8_t segmentSelect_ = 0;
  uint8_t extendedStart_ = 0;  // CRT controller 33h
  uint8_t configuration_ = 0;  // CRT controller 37h
};

}  // namespace pc

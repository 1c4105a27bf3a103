// A Tseng Labs ET3000: the VGA core plus
//
//   3CDh  segment select, reads back: bits 0-2 write bank, bits 3-5 read
//         bank, bits 6-7 segment size (01b: 64 KB segments, the banks are
//         64 KB apart; any other value: 128 KB segments, 128 KB apart).
//         A mode set writes 40h; power-on, in text mode 03h, is one
//   BIOS modes 2Dh 640 x 350, 2Eh 640 x 480, 30h 800 x 600, 256 colours
// It has no CRT controller register 33h.
#pragma once

#include "pc/vga_card.h"

namespace pc {

class Tseng3000Card : public VgaCard {
 public:
  Tseng3000Card(int memoryKb, const InterruptFlag& interruptFlag);

 protected:
  std::optional<uint8_t> chipIn(uint16_t port) override;
  bool chipOut(uint16_t port, uint8_t value) override;
  std::optional<DisplayMode> chipMode(uint8_t modeNumber, const Registers& regs) const override;
  void chipModeSet(const DisplayMode& mode) override;
  uint32_t chipWriteBase() const override;
  uint32_t chipReadBase() const override;

 private:
  uint32_t segmentBytes() const;

  // 64 KB segments, banks 0: what a mode set leaves.
  static constexpr uint8_t kModeSegmentSelect = 0x40;

  uint8_t segmentSelect_ = kModeSegmentSelect;
};

}  // namespace pc

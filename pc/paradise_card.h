// A Paradise (Western Digital) PVGA1A: the VGA core plus the Paradise
// registers of the graphics controller.
//
//   graphics 09h  PR0A, bank: bits 0-6, 4 KB units. 0 after power-on and
//                 every mode set. It offsets the A000h window in every mode
//                 and the B800h text window too, wrapping at the memory size
//   graphics 0Ah-0Eh  PR0B, PR1-PR4 (kept, no effect)
//   graphics 0Fh  PR5, lock: bits 0-2 = 101b unlock PR0A-PR4 (reads 05h);
//                 anything else locks them (reads 00h). Locked registers
//                 read what they hold and ignore writes. A mode set locks
//   BIOS modes    5Eh 640 x 400, 5Fh 640 x 480, 256 colours
#pragma once

#include <array>

#include "pc/vga_card.h"

namespace pc {

class ParadiseCard : public VgaCard {
 public:
  ParadiseCard(int memoryKb, const InterruptFlag& interruptFlag);

 protected:
  std::optional<uint8_t> chipRegisterIn(RegisterFile file, uint8_t index) override;
  bool chipRegisterOut(RegisterFile file, uint8_t index, uint8_t value) override;
  std::optional<DisplayMode> chipMode(uint8_t modeNumber, const Registers& regs) const override;
  void chipModeSet(const DisplayMode& mode) override;
  uint32_t chipWriteBase() const override;
  bool bankInEveryMode() const override { return true; }
  uint32_t textWindowBase() const override { return chipWriteBase(); }

 private:
  static constexpr uint8_t kFirstParadise = 0x09;  // PR0A
  static constexpr uint8_t kLock = 0x0F;           // PR5

  std::array<uint8_t, kLock - kFirstParadise> paradise_{};  // PR0A, PR0B, PR1-PR4
  bool unlocked_ = false;
};

}  // namespace pc

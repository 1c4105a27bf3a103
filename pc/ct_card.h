// A Chips & Technologies 82c452: the VGA core plus
//
//   int 10h 5F00h  AL <- 5Fh, BH <- memory: 0 256 KB, 1 512 KB, 2 1 MB or more
//   46E8h          setup control: bit 4 enters setup mode, clear leaves it
//   103h           extension enable, reachable only in setup mode: bit 7
//                  turns the extension registers on
//   3D6h/3D7h      extension index/data, answering only with the extensions
//                  on and setup mode left (46E8h <- 1Eh, 103h <- 80h,
//                  46E8h <- 0Eh)
//     10h          write bank, 16 KB units
//   BIOS modes     78h 640 x 400, 79h 640 x 480, 256 colours
#pragma once

#include <array>

#include "pc/vga_card.h"

namespace pc {

class ChipsTechCard : public VgaCard {
 public:
  ChipsTechCard(int memoryKb, const InterruptFlag& interruptFlag);

 protected:
  std::optional<uint8_t> chipIn(uint16_t port) override;
  bool chipOut(uint16_t port, uint8_t value) override;
  bool chipInt10(Registers& regs, MemoryBus& memory) override;
  std::optional<DisplayMode> chipMode(uint8_t modeNumber, const Registers& regs) const override;
  void chipModeSet(const DisplayMode& mode) override;
  uint32_t chipWriteBase() const override;

 private:
  static constexpr int kExtendedCount = 0x80;

  bool extensionsAnswer() const { return extensionsOn_ && !setupMode_; }

  bool setupMode_ = false;
  bool extensionsOn_ = false;
  uint8_t enableRegister_ = 0;
  uint8_t index_ = 0;
  std::array<uint8_t, kExtendedCount> extended_{};
};

}  // namespace pc

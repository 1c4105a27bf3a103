// An ATI VGA Wonder (28800): the VGA core plus the ATI extended registers.
//
//   ROM C000h:0031h  "761295520", C000h:0040h "31" (the ATI signature)
//   1CEh             extended register index (reads back)
//   1CFh             extended register data, registers B0h-BFh:
//     B2h  bits 1-4  write bank, 64 KB units (the other bits are kept)
//     BBh  bit 5     set when the card has 512 KB or more (read only)
//   BIOS mode 62h    640 x 480, 256 colours
#pragma once

#include <array>

#include "pc/vga_card.h"

namespace pc {

class AtiCard : public VgaCard {
 public:
  AtiCard(int memoryKb, const InterruptFlag& interruptFlag);

 protected:
  std::optional<uint8_t> chipIn(uint16_t port) override;
  bool chipOut(uint16_t port, uint8_t value) override;
  std::optional<DisplayMode> chipMode(uint8_t modeNumber, const Registers& regs) const override;
  void chipModeSet(const DisplayMode& mode) override;
  uint32_t chipWriteBase() const override;

 private:
  static constexpr uint8_t kFirstExtended = 0xB0;
  static constexpr int kExtendedCount = 16;
  static constexpr uint8_t kBankSelect = 0xB2;
  static constexpr uint8_t kMemorySize = 0xBB;

  uint8_t index_ = 0;
  std::array<uint8_t, kExtendedCount> extended_{};
};

}  // namespace pc

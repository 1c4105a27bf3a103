// An Oak Technology OTI-067: the VGA core plus
//
//   3DEh  extension index: bits 0-4; reads the index with 011b in bits 5-7
//   3DFh  extension data, registers 00h-1Fh:
//     0Dh  bits 6-7 memory (read only): 00b 256 KB, 10b 512 KB, 11b 1 MB or
//          more; bit 7 is thus set from 512 KB up
//     11h  bits 0-3 write bank, bits 4-7 read bank, 64 KB units
//   BIOS mode 53h 640 x 480, 256 colours. A BIOS mode set leaves index 11h
//   selected.
#pragma once

#include <array>

#include "pc/vga_card.h"

namespace pc {

class OakCard : public VgaCard {
 public:
  OakCard(int memoryKb, const InterruptFlag& interruptFlag);

 protected:
  std::optional<uint8_t> chipIn(uint16_t port) override;
  bool chipOut(uint16_t port, uint8_t value) override;
  std::optional<DisplayMode> chipMode(uint8_t modeNumber, const Registers& regs) const override;
  void chipModeSet(const DisplayMode& mode) override;
  uint32_t chipWriteBase() const override;
  uint32_t chipReadBase() const override;

 private:
  static constexpr int kExtendedCount = 0x20;
  static constexpr uint8_t kMemoryRegister = 0x0D;
  static constexpr uint8_t kBankRegister = 0x11;

  uint8_t index_ = 0;
  std::array<uint8_t, kExtendedCount> extended_{};
};

}  // namespace pc

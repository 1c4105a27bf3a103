// A Video 7 VRAM/DRAM board (V7VGA): the VGA core plus
//
//   int 10h 6F00h           BX <- 5637h ("V7")
//   int 10h 6F07h           AL <- 6Fh, AH <- memory in 256 KB units, bit 7
//                           clear (DRAM)
//   int 10h 6F05h, BL = 66h 640 x 400, 67h 640 x 480, 69h 800 x 600
//                           (256 colours; BL bit 7 keeps memory)
//   sequencer 06h           extension gate: EAh enables (reads 01h), any
//                           other value disables (reads 00h)
//   sequencer 80h-FFh       extension registers, answering only while enabled
//     F6h bits 0-1          read bank bits 2-3
//         bits 2-3          write bank bits 2-3
//     F9h bit 0             bank bit 0 (read and write)
//   misc output bit 5       bank bit 1 (read and write). 64 KB units
#pragma once

#include <array>

#include "pc/vga_card.h"

namespace pc {

class Video7Card : public VgaCard {
 public:
  Video7Card(int memoryKb, const InterruptFlag& interruptFlag);

 protected:
  std::optional<uint8_t> chipRegisterIn(RegisterFile file, uint8_t index) override;
  bool chipRegisterOut(RegisterFile file, uint8_t index, uint8_t value) override;
  bool chipInt10(Registers& regs, MemoryBus& memory) override;
  void chipModeSet(const DisplayMode& mode) override;
  uint32_t chipWriteBase() const override;
  uint32_t chipReadBase() const override;

 private:
  static constexpr uint8_t kFirstExtended = 0x80;
  static constexpr int kExtendedCount = 0x80;

  uint32_t bankBase(uint8_t highBits) const;
  uint8_t& extended(uint8_t index) { return extended_[index - kFirstExtended]; }
  uint8_t extended(uint8_t index) const { return extended_[index - kFirstExtended]; }

  bool extensionsEnabled_ = false;
  std::array<uint8_t, kExtendedCount> extended_{};
};

}  // namespace pc

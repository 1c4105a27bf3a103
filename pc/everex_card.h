// Everex boards. The Everex-made ones (`everex`, `everex-e6730`) are the VGA
// core plus:
//
//   int 10h AX = 7000h, BX = 0   AL <- 70h, CH bits 6-7 <- memory (00 256 KB,
//                                01 512 KB, 10 1 MB, 11 2 MB), DX <- board
//   int 10h AX = 0070h, BL = 30h 640 x 480, 256 colours
//   sequencer 08h  bit 7: bank bit 0
//   misc output    bit 5 clear: bank bit 1 (there is no bank bit 2: banks 4
//                  to 7 reach banks 0 to 3). 64 KB units
//
// The Trident-made ones (`everex-t6780`, `everex-t2360`) are Trident chips
// (TridentCard) behind the same BIOS query.
#pragma once

#include <cstdint>

#include "pc/trident_card.h"
#include "pc/vga_card.h"

namespace pc {

// Board numbers the BIOS query returns in DX.
constexpr uint16_t kEverexBoard = 0x0000;
constexpr uint16_t kEverexE6730Board = 0x6730;
constexpr uint16_t kEverexT6780Board = 0x6785;
constexpr uint16_t kEverexT2360Board = 0x2360;

class EverexCard : public VgaCard {
 public:
  EverexCard(int memoryKb, const InterruptFlag& interruptFlag, uint16_t board);

 protected:
  std::optional<uint8_t> chipRegisterIn(RegisterFile file, uint8_t index) override;
  bool chipRegisterOut(RegisterFile file, uint8_t index, uint8_t value) override;
  bool chipInt10(Registers& regs, MemoryBus& memory) override;
  std::optional<DisplayMode> chipMode(uint8_t modeNumber, const Registers& regs) const override;
  void chipModeSet(const DisplayMode& mode) override;
  uint32_t chipWriteBase() const override;

 private:
  uint16_t board_;
  uint8_t sequencer08_ = 0;
};

class EverexTridentCard : public TridentCard {
 public:
  EverexTridentCard(int memoryKb, const InterruptFlag& interruptFlag, uint16_t board);

 protected:
  bool chipInt10(Registers& regs, MemoryBus& memory) override;

 private:
  uint16_t board_;
};

}  // namespace pc

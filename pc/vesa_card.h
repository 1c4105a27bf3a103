// A VGA with a VESA BIOS extension (VBE 1.2) and no chip registers of its
// own: everything beyond the VGA core is reached through interrupt 10h.
//
//   4F00h  ES:DI <- controller block (256 bytes):
//            00h "VESA"  04h version 0102h  06h OEM string far pointer
//            0Ah capabilities (0)  0Eh/10h VideoModePtr offset/segment, into
//            the video ROM: 16-bit mode numbers ending in FFFFh
//            12h total memory in 64 KB units
//   4F01h  CX = mode, ES:DI <- mode block (256 bytes) for a listed mode:
//            00h attributes  02h window A attributes  04h WinGranularity (KB)
//            06h WinSize (64 KB)  08h WinASegment A000h  0Ch window function
//            10h bytes per line  12h width  14h height  16h/17h character
//            cell  18h planes  19h bits per pixel  1Ah banks  1Bh memory
//            model (4, packed)  1Dh image pages  1Eh reserved (1)
//   4F02h  BX = mode (bit 15: keep memory): sets a listed mode
//   4F03h  BX <- current mode
//   4F05h  BH = 0 sets, BH = 1 reads window A's position DX (BL = 0), in
//            granularity units: write base = DX * granularity KB
// Every function answers AX = 004Fh, or 014Fh for a mode that is not in the
// list, that the card does not know or that needs more memory than it has
// (and then writes nothing).
#pragma once

#include <cstdint>
#include <vector>

#include "pc/vga_card.h"

namespace pc {

class VesaCard : public VgaCard {
 public:
  static constexpr int kMaxModes = 1024;
  static constexpr int kMaxGranularityKb = 64;

  // REQUIRES: modes.size() <= kMaxModes, 0 <= granularityKb <= 64 (a BIOS
  // that reports granularity 0 positions its window in 1 KB steps).
  VesaCard(int memoryKb, const InterruptFlag& interruptFlag, std::vector<uint16_t> modes, int granularityKb);

 protected:
  bool chipInt10(Registers& regs, MemoryBus& memory) override;
  void chipModeSet(const DisplayMode& mode) override;
  uint32_t chipWriteBase() const override;

 private:
  std::optional<DisplayMode> listedMode(uint16_t number) const;
  void writeControllerBlock(const Registers& regs, MemoryBus& memory) const;
  void writeModeBlock(const DisplayMode& mode, const Registers& regs, MemoryBus& memory) const;

  std::vector<uint16_t> modes_;
  int granularityKb_ = 64;
  uint16_t windowPosition_ = 0;
};

}  // namespace pc

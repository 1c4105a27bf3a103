#include "pc/att600_card.h"

namespace pc {

Att600Card::Att600Card(int memoryKb, const InterruptFlag& interruptFlag) : ParadiseCard(memoryKb, interruptFlag) {
  writeRom(0x39, "16");
  writeRom(0x90, "AT&T VDC600 (PARADISE PVGA1A) ");
}

}  // namespace pc

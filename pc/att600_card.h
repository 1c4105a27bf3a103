// An AT&T VDC600: a Paradise chip (ParadiseCard) whose BIOS carries "16" at
// C000h:0039h.
#pragma once

#include "pc/paradise_card.h"

namespace pc {

class Att600Card : public ParadiseCard {
 public:
  Att600Card(int memoryKb, const InterruptFlag& interruptFlag);
};

}  // namespace pc

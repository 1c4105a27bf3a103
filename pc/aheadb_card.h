// An Ahead Systems version B chip: as version A (AheadACard), but graphics
// 0Fh reads 21h while enabled, and port 3D0h alone holds the banks: bits 0-3
// the write bank, bits 4-7 the read bank, 64 KB units.
#pragma once

#include "pc/aheada_card.h"

namespace pc {

class AheadBCard : public AheadACard {
 public:
  AheadBCard(int memoryKb, const InterruptFlag& interruptFlag);

 protected:
  uint8_t versionId() const override { return 0x21; }
  uint32_t chipWriteBase() const override;
  uint32_t chipReadBase() const override;
};

}  // namespace pc

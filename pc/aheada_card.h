// Ahead Systems chips. Version A (AheadACard) is the VGA core plus
//
//   graphics 0Fh  extension enable: writing 20h enables the extensions and
//                 then reads 20h (version B: 21h); any other value disables
//                 them and reads 00h
//   3D0h          a register of its own (not indexed), answering whether or
//                 not the extensions are enabled; reads back
//   bank          bit 0 = misc output bit 5, bits 1-3 = 3D0h bits 0-2;
//                 64 KB units
//   BIOS mode     61h 640 x 480, 256 colours
//
// Version B (AheadBCard, in aheadb_card.h) differs in the ID and the bank.
#pragma once

#include "pc/vga_card.h"

namespace pc {

class AheadACard : public VgaCard {
 public:
  AheadACard(int memoryKb, const InterruptFlag& interruptFlag);

 protected:
  std::optional<uint8_t> chipIn(uint16_t port) override;
  bool chipOut(uint16_t port, uint8_t value) override;
  std::optional<uint8_t> chipRegisterIn(RegisterFile file, uint8_t index) override;
  bool chipRegisterOut(RegisterFile file, uint8_t index, uint8_t value) override;
  std::optional<DisplayMode> chipMode(uint8_t modeNumber, const Registers& regs) const override;
  void chipModeSet(const DisplayMode& mode) override;
  uint32_t chipWriteBase() const override;

  // What graphics 0Fh reads while the extensions are enabled.
  virtual uint8_t versionId() const { return 0x20; }
  uint8_t bankRegister() const { return bankRegister_; }

 private:
  bool extensionsEnabled_ = false;
  uint8_t bankRegister_ = 0;  // port 3D0h
};

}  // namespace pc

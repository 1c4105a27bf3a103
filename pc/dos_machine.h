// The PC as a DOS program has it: I/O ports, interrupt 10h, the BIOS tick
// count, bytes at segment:offset, the interrupt flag and HLT, whether the
// speaker is heard, and the DOS console and keyboard services. The program
// reaches the PC only through this; the card, the console behind it and the
// monitor are the host's business.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "pc/registers.h"

namespace pc {

class DosMachine {
 public:
  virtual ~DosMachine() = default;

  virtual uint8_t in(uint16_t port) = 0;
  virtual void out(uint16_t port, uint8_t value) = 0;
  // Low byte to `port`, high byte to `port` + 1.
  virtual void outWord(uint16_t port, uint16_t value) = 0;

  // The video BIOS: takes and returns the registers as the call defines them.
  virtual void int10(Registers& regs) = 0;
  // Interrupt 1Ah AH = 00h: the tick count in CX:DX.
  virtual void int1A(Registers& regs) = 0;

  // Bytes and words (low byte first) at segment:offset.
  virtual uint8_t peek(uint16_t segment, uint16_t offset) = 0;
  virtual uint16_t peekWord(uint16_t segment, uint16_t offset) = 0;
  virtual void poke(uint16_t segment, uint16_t offset, uint8_t value) = 0;
  virtual void pokeWord(uint16_t segment, uint16_t offset, uint16_t value) = 0;
  // A block stored upwards from segment:offset as REP MOVSB stores it: byte
  // i at offset + i, the offset wrapping within the segment. The same as a
  // poke of each byte in turn; a machine may move the block at once.
  virtual void pokeBlock(uint16_t segment, uint16_t offset, std::span<const uint8_t> bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) poke(segment, static_cast<uint16_t>(offset + i), bytes[i]);
  }

  // CLI and STI.
  virtual void disableInterrupts() = 0;
  virtual void enableInterrupts() = 0;
  // HLT: the processor rests until the timer's next interrupt, when the
  // tick count moves on.
  virtual void halt() = 0;

  // Whether a tone on the speaker reaches anybody. A real PC's speaker was
  // always heard; here the host may have nothing to sound it with.
  virtual bool speakerAudible() const = 0;

  // Interrupt 21h AH = 0Bh: whether a key waits; never waits.
  virtual bool dosKeyWaiting() = 0;
  // Interrupt 21h AH = 07h: the next key, without echo; waits for it.
  virtual uint8_t dosReadKey() = 0;
  // A write to standard output (handle 1).
  virtual void dosWrite(std::string_view text) = 0;
  // A write to standard error (handle 2).
  virtual void dosWriteError(std::string_view text) = 0;
  // The console text attribute (colour in the low nibble).
  virtual void setTextAttribute(uint8_t attribute) = 0;

 protected:
  DosMachine() = default;
  DosMachine(const DosMachine&) = delete;
  DosMachine& operator=(const DosMachine&) = delete;
};

}  // namespace pc

// Another emulator's answers to the probes, as a machine VERIX's own
// detection can run on: each read takes the next reading of the log, which
// must be the one the detection asks for (the same port and register, ROM
// byte, text word or BIOS call), so a log made in another order is found
// out instead of being answered wrongly.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "dosbox/probes.h"
#include "pc/dos_machine.h"

namespace verix::dosbox {

// The detection asked for something other than the log's next reading.
class ReplayMismatch : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ReplayMachine final : public pc::DosMachine {
 public:
  // REQUIRES: answers.size() == probeSlots().size(). Keeps a copy.
  explicit ReplayMachine(Answers answers) : answers_(std::move(answers)) {}

  uint8_t in(uint16_t port) override;
  void out(uint16_t port, uint8_t value) override;
  void outWord(uint16_t port, uint16_t value) override;
  void int10(pc::Registers& regs) override;
  void int1A(pc::Registers& regs) override { regs.cx = regs.dx = 0; }
  uint8_t peek(uint16_t segment, uint16_t offset) override;
  uint16_t peekWord(uint16_t segment, uint16_t offset) override;
  // Stores reach nothing: the log already holds what the reads gave.
  void poke(uint16_t, uint16_t, uint8_t) override {}
  void pokeWord(uint16_t, uint16_t, uint16_t) override {}
  void disableInterrupts() override {}
  void enableInterrupts() override {}
  void halt() override {}
  bool speakerAudible() const override { return false; }
  bool dosKeyWaiting() override { return false; }
  uint8_t dosReadKey() override { return 0; }
  void dosWrite(std::string_view) override {}
  void dosWriteError(std::string_view) override {}
  void setTextAttribute(uint8_t) override {}

 private:
  // The next logged reading, which must come from `source` at `where` and
  // `index`. Throws ReplayMismatch otherwise.
  uint16_t next(Source source, uint16_t where, int index, const std::string& asked);
  int selectedIndex(uint16_t dataPort) const;

  Answers answers_;
  size_t cursor_ = 0;
  // The index last written to each index port the probes use.
  static constexpr std::array<uint16_t, 5> kIndexPorts = {0x3C4, 0x3CE, 0x3D4, 0x1CE, 0x3DE};
  std::array<int, kIndexPorts.size()> indices_ = {kNoIndex, kNoIndex, kNoIndex, kNoIndex, kNoIndex};
};

}  // namespace verix::dosbox

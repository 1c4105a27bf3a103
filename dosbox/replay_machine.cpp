#include "dosbox/replay_machine.h"

#include <cstdio>

#include "display/display.h"

namespace verix::dosbox {

namespace {
std::string hex(unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, "%Xh", value);
  return text;
}
}  // namespace

int ReplayMachine::selectedIndex(uint16_t dataPort) const {
  for (size_t i = 0; i < kIndexPorts.size(); ++i) {
    if (kIndexPorts[i] + 1 == dataPort) return indices_[i];
  }
  return kNoIndex;
}

uint16_t ReplayMachine::next(Source source, uint16_t where, int index, const std::string& asked) {
  const std::vector<Slot>& slots = probeSlots();
  while (cursor_ < answers_.size() && !answers_[cursor_]) ++cursor_;
  if (cursor_ == answers_.size()) throw ReplayMismatch("the detection read " + asked + " after the log's last reading");
  const Slot& slot = slots[cursor_];
  if (slot.source != source || slot.where != where || slot.index != index) {
    throw ReplayMismatch("the detection read " + asked + " where the log has " + slot.label);
  }
  return *answers_[cursor_++];
}

uint8_t ReplayMachine::in(uint16_t port) {
  const int index = selectedIndex(port);
  return static_cast<uint8_t>(
      next(Source::Port, port, index, "port " + hex(port) + (index == kNoIndex ? "" : " index " + hex(index))));
}

void ReplayMachine::out(uint16_t port, uint8_t value) {
  for (size_t i = 0; i < kIndexPorts.size(); ++i) {
    if (kIndexPorts[i] == port) indices_[i] = value;
  }
}

void ReplayMachine::outWord(uint16_t port, uint16_t value) {
  out(port, static_cast<uint8_t>(value & 0xFF));
  out(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
}

void ReplayMachine::int10(pc::Registers& regs) {
  const uint16_t function = regs.ax;
  const std::string asked = "int 10h " + hex(function);
  regs.ax = next(Source::Bios, function, 0, asked);
  regs.bx = next(Source::Bios, function, 1, asked);
  regs.cx = next(Source::Bios, function, 2, asked);
  regs.dx = next(Source::Bios, function, 3, asked);
}

uint8_t ReplayMachine::peek(uint16_t segment, uint16_t offset) {
  const std::string asked = hex(segment) + ":" + hex(offset);
  if (segment == kVideoRomSegment) return static_cast<uint8_t>(next(Source::Rom, offset, kNoIndex, asked));
  if (segment == kDataSegment && offset >= kVbeBufferOffset) {
    return static_cast<uint8_t>(
        next(Source::VbeBuffer, static_cast<uint16_t>(offset - kVbeBufferOffset), kNoIndex, asked));
  }
  throw ReplayMismatch("the detection read " + asked + ", which the probes never read");
}

uint16_t ReplayMachine::peekWord(uint16_t segment, uint16_t offset) {
  const std::string asked = "the word at " + hex(segment) + ":" + hex(offset);
  if (segment == kTextSegment && offset == 0) return next(Source::Text, 0, kNoIndex, asked);
  throw ReplayMismatch("the detection read " + asked + ", which the probes never read");
}

}  // namespace verix::dosbox

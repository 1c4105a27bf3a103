// The emulated video card as the machine sees it: ports, the video BIOS,
// its share of the memory map, and the picture it shows.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "pc/registers.h"

namespace pc {

// Byte access to the whole 1 MB address space, for BIOS functions that fill
// a buffer at ES:DI.
class MemoryBus {
 public:
  virtual ~MemoryBus() = default;
  virtual uint8_t readByte(uint32_t physical) = 0;
  virtual void writeByte(uint32_t physical, uint8_t value) = 0;
};

// The CPU's interrupt flag, owned by the machine; a card reads it so that a
// test can see whether a bank register was written with interrupts masked.
struct InterruptFlag {
  bool enabled = true;
};

// The screen as it stands: 8-bit RGB triples, row by row from the top.
struct Screenshot {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;  // width * height * 3 bytes
};

// The physical range a card answers in memory: A000h window, B800h text,
// C000h video ROM.
constexpr uint32_t kCardMemoryStart = 0xA0000;
constexpr uint32_t kCardMemoryEnd = 0xC8000;  // one past the video ROM

// One bank register change, as the card saw it.
struct BankSwitch {
  uint32_t base = 0;  // memory address the A000h window now starts at
  bool interruptsEnabled = true;
};

class VideoCard {
 public:
  virtual ~VideoCard() = default;

  // Ports the card has; anything it does not claim reads FFh and ignores
  // writes (open bus).
  virtual uint8_t in(uint16_t port) = 0;
  virtual void out(uint16_t port, uint8_t value) = 0;

  // Interrupt 10h, but for the cursor services (AH = 02h, 03h), which the
  // machine's console answers. A function the BIOS lacks leaves every
  // register unchanged.
  virtual void int10(Registers& regs, MemoryBus& memory) = 0;

  // Physical addresses kCardMemoryStart to kCardMemoryEnd - 1.
  virtual uint8_t readMemory(uint32_t physical) = 0;
  virtual void writeMemory(uint32_t physical, uint8_t value) = 0;
  // The same as writeMemory of each byte in turn at physical, physical + 1
  // and on; a card may move the block at once.
  // REQUIRES: the whole block lies between kCardMemoryStart and kCardMemoryEnd.
  virtual void writeMemoryBlock(uint32_t physical, std::span<const uint8_t> bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) writeMemory(static_cast<uint32_t>(physical + i), bytes[i]);
  }

  // True while the current mode is a graphics mode.
  virtual bool inGraphicsMode() const = 0;

  // The screen of the current graphics mode; empty (0 x 0) in text mode.
  virtual Screenshot screenshot() const = 0;
  // How many modes were set since power-on: a set mode, even the same one
  // again, ends the picture of the one before.
  virtual uint32_t modesSet() const = 0;

  // Every change of the write bank since power-on, in order.
  virtual const std::vector<BankSwitch>& bankSwitches() const = 0;
};

// A card as a user picks it: its name and the display memory it can have.
// The card table holds these facts once; help texts, the web page and the
// tests take them from there.
struct CardModel {
  std::string name;
  std::vector<int> memorySizesKb;  // smallest first
  int defaultMemoryKb = 0;         // when none is named; one of memorySizesKb
};

// Every card makeCard builds, in the order a help text lists them.
const std::vector<CardModel>& cardModels();

// The model of that name; null for an unknown name.
const CardModel* findCardModel(const std::string& name);

// The names of cardModels(), in the same order.
const std::vector<std::string>& cardNames();

// The memory the named card has when none is named; 0 for an unknown name.
int defaultMemoryKb(const std::string& name);

// What a card is made of: which chip, how much display memory, and for VESA
// the BIOS's mode list and window granularity.
struct CardConfig {
  std::string name = "vesa";
  int memoryKb = defaultMemoryKb(name);  // the card's own default unless given
  std::vector<uint16_t> vesaModes = {0x100, 0x101, 0x103, 0x105, 0x107};
  int vesaGranularityKb = 64;
};

// Builds a card at power-on (text mode 03h). Returns null for an unknown
// name or a memory size the card cannot have.
std::unique_ptr<VideoCard> makeCard(const CardConfig& config, const InterruptFlag& interruptFlag);

}  // namespace pc

// Paradise, and the AT&T VDC600 built on its chip: PR0A (graphics
// controller 09h) reads 0 and is the bank in 4 KB steps; the AT&T board
// says so with "16" in its ROM and writes PR0A in two byte outputs.
#include "display/bank_registers.h"
#include "display/chips.h"
#include "display/vga_ports.h"

namespace verix {

namespace {

using namespace ports;

constexpr uint16_t kAttSignature = 0x39;  // "16"
constexpr uint16_t kParadise640x480 = 0x005F;
constexpr uint16_t kAtt640x400 = 0x005E;

// Paradise bank values: 40h steps of 4 KB lie 256 KB above bank 0.
constexpr uint8_t kParadiseSecondBank = 0x01;
constexpr uint8_t kParadiseBank256K = 0x40;

// The word written to the text screen to tell bank settings apart.
constexpr uint16_t kTestPattern = 0x1234;

// PR0A in two byte outputs.
void writeParadiseBank(ChipContext& chip, uint8_t value) {
  chip.machine.out(kGraphicsIndex, kGcParadiseBank);
  chip.machine.out(kGraphicsData, value);
}

// Whether two values of the Paradise bank register reach different words of
// display memory at the first text cell. Ends with bankA selected and the
// word as it was.
bool probeBankMemory(ChipContext& chip, uint8_t bankA, uint8_t bankB) {
  auto text = [&chip] { return chip.machine.peekWord(kTextSegment, 0); };
  auto setText = [&chip](uint16_t word) { chip.machine.pokeWord(kTextSegment, 0, word); };

  writeParadiseBank(chip, bankA);
  uint16_t x = text();
  setText(x ^ kTestPattern);
  if (text() != (x ^ kTestPattern)) {
    setText(x);
    return false;
  }

  writeParadiseBank(chip, bankB);
  uint16_t y = text();
  setText(y ^ kTestPattern);
  if (text() != (y ^ kTestPattern)) {
    setText(y);
    writeParadiseBank(chip, bankA);
    setText(x);
    return false;
  }

  // bankB shows what was written through bankA only if both reach one word.
  uint16_t z = text();
  setText(y);
  writeParadiseBank(chip, bankA);
  setText(x);
  return z != x;
}

// PR0A reads 0 on both chips; the AT&T board says so in its ROM. A second
// bank value that reaches the same memory as the first means no Paradise.
std::optional<AdapterType> probeParadise(ChipContext& chip) {
  chip.machine.out(kGraphicsIndex, kGcParadiseBank);
  if (chip.machine.in(kGraphicsData) != 0) return std::nullopt;
  chip.writeIndexed(kGraphicsIndex, kGcParadiseLock, kParadiseUnlock);
  if (!probeBankMemory(chip, 0, kParadiseSecondBank)) return std::nullopt;
  if (probeBankMemory(chip, 0, kParadiseBank256K)) chip.geometry.has512K = 1;
  if (chip.romBytesAre(kAttSignature, '1', '6')) return AdapterType::AttVdc600;
  return AdapterType::Paradise;
}

pc::Registers chooseParadiseMode(ChipContext&, int16_t, int16_t) {
  return ChipContext::biosRequest(kParadise640x480);
}

pc::Registers chooseAttMode(ChipContext& chip, int16_t, int16_t) {
  chip.geometry.screenHeight = 400;
  return ChipContext::biosRequest(kAtt640x400);
}

void selectParadiseBank(ChipContext& chip, uint8_t b) {
  chip.writeIndexed(kGraphicsIndex, kGcParadiseLock, kParadiseUnlock);
  chip.writeIndexed(kGraphicsIndex, kGcParadiseBank, banks::ParadiseBank::pr0a(b));
}

void selectAttBank(ChipContext& chip, uint8_t b) {
  chip.writeIndexed(kGraphicsIndex, kGcParadiseLock, kParadiseUnlock);
  writeParadiseBank(chip, banks::ParadiseBank::pr0a(b));
}

constexpr ChipRow kRows[] = {
    {.type = AdapterType::Paradise,
     .letter = '9',
     .name = "Paradise SVGA",
     .chooseMode = chooseParadiseMode,
     .selectBank = selectParadiseBank},
    {.type = AdapterType::AttVdc600,
     .letter = '5',
     .name = "AT&T VDC600 SVGA",
     .chooseMode = chooseAttMode,
     .selectBank = selectAttBank},
};

}  // namespace

// Declared where the probe order stands (chips.cpp).
extern const ChipFamily kParadiseChips{probeParadise, kRows};

}  // namespace verix

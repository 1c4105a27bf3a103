// The frame buffer: pixels through the 64 KB window at A000h, the bank
// switch of every chipset, single DAC registers and the way back to text.
#include "display/display.h"

#include <algorithm>
#include <cassert>
#include <iterator>
#include <span>

#include "display/bank_registers.h"
#include "display/vga_ports.h"

namespace verix {

namespace {

using namespace ports;
using namespace banks;

constexpr uint16_t kSetDacRegister = 0x1010;
constexpr uint16_t kSetTextMode = 0x0003;  // 80 x 25 colour
constexpr uint16_t kVbeWindowControl = 0x4F05;
constexpr uint16_t kVbeSetWindowA = 0x0000;
// DAC components are six bits wide, 0 to 63.
constexpr uint8_t kDacComponentMask = 0x3F;

}  // namespace

// Four neighbouring pixels share one address, each in its own plane. The Map Mask write must
// precede the store, because it decides which plane takes the byte: pixel (6, 2) is mask 04h at
// offset 2 x 90 + 1 = 181.
void Display::writePlanarPixel(int16_t x, int16_t y, uint8_t index) {
  writeIndexed(kSequencerIndex, kSeqMapMask, static_cast<uint8_t>(1 << (x & (kPlanes - 1))));
  machine_.poke(kWindowSegment, static_cast<uint16_t>(y * kPlanarPitch + x / kPlanes), index);
}

void Display::writeBankedPixel(int16_t x, int16_t y, uint8_t index) {
  // The product outgrows 16 bits: at 1280 pixels a row, (0, 1023) is linear 1,309,440, which with
  // 64 KB banks is bank 19 at offset 64,256.
  uint32_t linear = static_cast<uint32_t>(static_cast<int32_t>(geometry_.screenWidth) * y + x);
  uint32_t bank = linear / bankSize_;
  uint32_t offset = linear % bankSize_;
  // currentBank_ must agree with where the window really is, or this test skips a switch that is
  // needed.
  if (bank != currentBank_) switchBank(bank);
  machine_.poke(kWindowSegment, static_cast<uint16_t>(offset), index);
}

void Display::switchBank(uint32_t bank) {
  // A register-level switch writes several registers; nothing may come
  // between them.
  bool masked = geometry_.adapterType != adapterCode(AdapterType::Vesa);
  if (masked) machine_.disableInterrupts();
  // Set before the call, since selectBank() takes the bank from this member.
  currentBank_ = bank;
  selectBank();
  if (masked) machine_.enableInterrupts();
}

// x is the first pixel in drawing order, so the rightmost one when step is -1, and indices[i]
// belongs to x + step * i. Nothing is clipped here; the span must lie within the row.
void Display::writeScreenSpan(int16_t x, int16_t y, int16_t step, int16_t count, const uint8_t* indices) {
  assert((step == 1 || step == -1) && count >= 0 && "a span of neighbouring pixels");
  switch (geometry_.adapterType) {
    case adapterCode(AdapterType::StandardVga):
      storeRun(static_cast<uint16_t>(y * kLinearPitch + x), step, count, indices);
      return;
    case adapterCode(AdapterType::SimulatedSvga):
      // Neighbours lie in different planes, so each pixel needs its own Map Mask write and no
      // block store can serve.
      for (int16_t i = 0; i < count; ++i) writePlanarPixel(static_cast<int16_t>(x + step * i), y, indices[i]);
      return;
    default:
      writeBankedSpan(static_cast<uint32_t>(static_cast<int32_t>(geometry_.screenWidth) * y + x), step, count, indices);
      return;
  }
}

// The pixels of the span that share a bank go out without a test each: a
// bank switch can only fall where the span leaves the window.
void Display::writeBankedSpan(uint32_t linear, int16_t step, int16_t count, const uint8_t* indices) {
  int16_t i = 0;
  while (i < count) {
    const uint32_t bank = linear / bankSize_;
    if (bank != currentBank_) switchBank(bank);
    uint32_t offset = linear % bankSize_;
    // Pixels left before the window's edge, counting the current one. At 640 a row with 64 KB
    // banks, row 102 forwards starts at offset 65280 and splits into 256 and 384; backwards from x
    // = 639 it starts at offset 383 and splits into 384 and 256.
    const uint32_t roomInBank = step > 0 ? bankSize_ - offset : offset + 1;
    const auto run = static_cast<int16_t>(std::min<uint32_t>(roomInBank, static_cast<uint32_t>(count - i)));
    storeRun(static_cast<uint16_t>(offset), step, run, indices + i);
    i = static_cast<int16_t>(i + run);
    // A backward step is negative; the unsigned addition wraps and so subtracts.
    linear += static_cast<uint32_t>(step * run);
  }
}

// offset is where the first pixel drawn goes, and the whole run must fit in the window as it is
// mapped now.
void Display::storeRun(uint16_t offset, int16_t step, int16_t count, const uint8_t* indices) {
  if (step > 0) {
    machine_.pokeBlock(kWindowSegment, offset, std::span(indices, static_cast<size_t>(count)));
    return;
  }
  // Blocks are stored upwards, so a backward run is turned round and started at its lowest
  // address: three pixels from offset 10 go out last one first, from offset 8.
  reversedRun_.assign(std::reverse_iterator(indices + count), std::reverse_iterator(indices));
  machine_.pokeBlock(kWindowSegment, static_cast<uint16_t>(offset - (count - 1)), reversedRun_);
}

// Maps currentBank into the window. Register-level switches take its low
// 8 bits; VESA takes it whole.
void Display::selectBank() {
  const uint8_t b = lowByte(currentBank_);
  switch (static_cast<AdapterType>(geometry_.adapterType)) {
    case AdapterType::Tseng3000:
      return selectTseng3000Bank(b);
    case AdapterType::Tseng4000:
      return selectTseng4000Bank(b);
    case AdapterType::AttVdc600:
      return selectAttBank(b);
    case AdapterType::Oak:
      return selectOakBank(b);
    case AdapterType::Video7:
      return selectVideo7Bank(b);
    case AdapterType::Paradise:
      return selectParadiseBank(b);
    case AdapterType::AheadA:
      return selectAheadABank(b);
    case AdapterType::AheadB:
      return selectAheadBBank(b);
    case AdapterType::ChipsTech:
      return selectChipsTechBank(b);
    case AdapterType::Ati:
      return selectAtiBank(b);
    case AdapterType::Everex:
      return selectEverexBank(b);
    case AdapterType::Trident:
      return selectTridentBank(b);
    case AdapterType::Vesa:
      return selectVesaWindow(currentBank_);
    // The standard and unchained modes have no bank to select.
    default:
      return;
  }
}

// One byte carries the bank twice, in two three-bit fields: bank 5 goes out as 6Dh.
void Display::selectTseng3000Bank(uint8_t b) {
  machine_.out(kTsengSegmentSelect, Tseng3000SegmentSelect::bothBanks(b));
}

// The bank fills both halves of the byte: bank 5 is 55h.
void Display::selectTseng4000Bank(uint8_t b) {
  machine_.out(kTsengSegmentSelect, SplitBanks::bothBanks(b & SplitBanks::kBankMask));
}

// The Paradise register, in two byte outputs.
void Display::selectAttBank(uint8_t b) {
  writeIndexed(kGraphicsIndex, kGcParadiseLock, kParadiseUnlock);
  writeParadiseBank(ParadiseBank::pr0a(b));
}

// Only the data port is written, so the chip's index must already point at the bank register. The
// same holds for selectChipsTechBank().
void Display::selectOakBank(uint8_t b) { machine_.out(kOakData, SplitBanks::bothBanks(b & SplitBanks::kBankMask)); }

// The bank number is spread over three registers: bit 0 in F9h, bit 1 in the page select, bits 2
// and 3 twice in F6h. Bank 6 gives F9h = 0, page set and F6h = 5 in its low half.
void Display::selectVideo7Bank(uint8_t b) {
  const Video7Bank bank(b);
  writeIndexed(kSequencerIndex, kSeqExtensionGate, kVideo7EnableExtensions);
  writeIndexed(kSequencerIndex, kSeqVideo7BankBit0, bank.sequencerF9());
  writeIndexed(kSequencerIndex, kSeqVideo7Bank, bank.sequencerF6());
  // The write above left F6h selected, so this reads it back; the second write restores its upper
  // four bits as read.
  const uint8_t f6 = machine_.in(kSequencerData);
  writeIndexed(kSequencerIndex, kSeqVideo7Bank, bank.sequencerF6(f6));
  writePageSelect(bank.page());
}

// The unlock comes first because the bank register ignores writes while locked. Bank 3 is written
// as 30h.
void Display::selectParadiseBank(uint8_t b) {
  writeIndexed(kGraphicsIndex, kGcParadiseLock, kParadiseUnlock);
  writeIndexed(kGraphicsIndex, kGcParadiseBank, ParadiseBank::pr0a(b));
}

// Bit 0 of the bank is the page select; the rest goes to the low three bits of 3D0h, whose upper
// five are kept. Bank 5 sets the page and writes 2.
void Display::selectAheadABank(uint8_t b) {
  const AheadABank bank(b);
  writeIndexed(kGraphicsIndex, kGcAheadEnable, kAheadEnable);
  writePageSelect(bank.page());
  machine_.out(kGraphicsData, 0x00);
  const uint8_t port3D0 = machine_.in(kAheadBank);
  // One word to 3CFh: 00h there, the bank bits to 3D0h.
  machine_.outWord(kGraphicsData, indexed(0x00, bank.port3D0(port3D0)));
}

void Display::selectAheadBBank(uint8_t b) {
  writeIndexed(kGraphicsIndex, kGcAheadEnable, kAheadEnable);
  // The word puts index 0Dh in 3CFh and the bank, in both halves, in 3D0h.
  machine_.outWord(kGraphicsData, indexed(kAheadBBankIndex, SplitBanks::bothBanks(b)));
}

void Display::selectChipsTechBank(uint8_t b) { machine_.out(kChipsData, ChipsBank::register10h(b)); }

// The bank sits in bits 1 to 4 of B2h, so bank 5 adds 0Ah; the other bits are written back as
// read.
void Display::selectAtiBank(uint8_t b) {
  machine_.out(kAtiIndex, kAtiBank);
  const uint8_t b2 = machine_.in(kAtiData);
  writeIndexed(kAtiIndex, kAtiBank, AtiBank::registerB2h(b, b2));
}

// Bank bit 0 becomes bit 7 of sequencer register 08h, and bit 1 goes inverted to the page select:
// bank 0 sets the page, bank 2 clears it.
void Display::selectEverexBank(uint8_t b) {
  const EverexBank bank(b);
  machine_.out(kSequencerIndex, kSeqEverexBank);
  const uint8_t sequencer08 = machine_.in(kSequencerData);
  writeIndexed(kSequencerIndex, kSeqEverexBank, bank.sequencer08(sequencer08));
  writePageSelect(bank.page());
}

void Display::selectTridentBank(uint8_t b) {
  machine_.out(kGraphicsIndex, kGcTridentMisc);
  const uint8_t graphics06 = machine_.in(kGraphicsData);
  writeIndexed(kGraphicsIndex, kGcTridentMisc, TridentBank::graphics06h(graphics06));
  // Reading the version register keeps the chip in its new mode, where 0Eh
  // is the bank.
  machine_.out(kSequencerIndex, kSeqTridentVersion);
  machine_.in(kSequencerData);
  // The bank goes out with bit 1 inverted: bank 0 as 02h, bank 3 as 01h.
  writeIndexed(kSequencerIndex, kSeqTridentModeControl1, TridentBank::sequencer0Eh(b));
}

// The page select bit of the miscellaneous output, the rest as it reads.
void Display::writePageSelect(bool set) {
  // The register is read at one port and written at another, so its other bits have to be carried
  // across.
  const MiscOutput misc{machine_.in(kMiscOutputRead)};
  machine_.out(kMiscOutputWrite, misc.withPage(set));
}

// position counts in the card's granularity steps, not in 64 KB units; with 4 KB steps, linear
// 8192 is position 2.
void Display::selectVesaWindow(uint32_t position) {
  pc::Registers regs = biosRequest(kVbeWindowControl, kVbeSetWindowA);
  regs.dx = static_cast<uint16_t>(position);
  callBios(regs);
}

// Components are cut to six bits, not clamped: 64 becomes 0 and -1 becomes 63.
void Display::setDacColor(int16_t index, int16_t red, int16_t green, int16_t blue) {
  pc::Registers regs = biosRequest(kSetDacRegister, static_cast<uint16_t>(index));
  regs.setDh(red & kDacComponentMask);
  regs.setCh(green & kDacComponentMask);
  regs.setCl(blue & kDacComponentMask);
  callBios(regs);
}

// geometry_ and currentBank_ keep their graphics values, so a display mode must be selected again
// before more pixels are drawn.
void Display::restoreTextMode() {
  callBios(kSetTextMode);
  inGraphicsMode_ = false;
}

}  // namespace verix

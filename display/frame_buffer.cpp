// The frame buffer: pixels through the 64 KB window at A000h, the bank
// switch of every chipset, single DAC registers and the way back to text.
#include "display/display.h"

#include <array>

#include "display/vga_ports.h"

namespace verix {

namespace {

using namespace ports;

constexpr uint16_t kSetDacRegister = 0x1010;
constexpr uint16_t kSetTextMode = 0x0003;  // 80 x 25 colour
constexpr uint16_t kVbeWindowControl = 0x4F05;
constexpr uint16_t kVbeSetWindowA = 0x0000;
constexpr uint8_t kDacComponentMask = 0x3F;

// Tseng segment select values: the bank in the write (low) and read fields.
// The 3000 sets bit 6 for 64 KB segments.
constexpr uint8_t kTseng3000Segment64K = 0x40;
constexpr auto kTseng3000Banks = [] {
  std::array<uint8_t, 8> t{};
  for (int i = 0; i < 8; ++i) t[i] = static_cast<uint8_t>(kTseng3000Segment64K | i << 3 | i);
  return t;
}();
constexpr auto kTseng4000Banks = [] {
  std::array<uint8_t, 16> t{};
  for (int i = 0; i < 16; ++i) t[i] = static_cast<uint8_t>(i << 4 | i);
  return t;
}();
static_assert(kTseng3000Banks[7] == 0x7F && kTseng4000Banks[15] == 0xFF);

constexpr uint8_t lowByte(uint32_t v) { return static_cast<uint8_t>(v & 0xFF); }

// Miscellaneous output with its page bit set or cleared.
constexpr uint8_t withPageBit(uint8_t misc, bool set) {
  return static_cast<uint8_t>((misc & ~kMiscPageBit) | (set ? kMiscPageBit : 0));
}

}  // namespace

void Display::writePlanarPixel(int16_t x, int16_t y, uint8_t index) {
  writeIndexed(kSequencerIndex, kSeqMapMask, static_cast<uint8_t>(1 << (x & (kPlanes - 1))));
  machine_.poke(kWindowSegment, static_cast<uint16_t>(y * kPlanarPitch + x / kPlanes), index);
}

void Display::writeBankedPixel(int16_t x, int16_t y, uint8_t index) {
  uint32_t linear = static_cast<uint32_t>(static_cast<int32_t>(geometry_.screenWidth) * y + x);
  uint32_t bank = linear / bankSize_;
  uint32_t offset = linear % bankSize_;
  if (bank != currentBank_) {
    // A register-level switch writes several registers; nothing may come
    // between them.
    bool masked = geometry_.adapterType != adapterCode(AdapterType::Vesa);
    if (masked) machine_.disableInterrupts();
    currentBank_ = bank;
    selectBank();
    if (masked) machine_.enableInterrupts();
  }
  machine_.poke(kWindowSegment, static_cast<uint16_t>(offset), index);
}

// Maps currentBank into the window. Register-level switches take its low
// 8 bits; VESA takes it whole.
void Display::selectBank() {
  const uint8_t b = lowByte(currentBank_);
  switch (static_cast<AdapterType>(geometry_.adapterType)) {
    case AdapterType::Tseng3000:
      machine_.out(kTsengSegmentSelect, kTseng3000Banks[b & 0x07]);
      break;
    case AdapterType::Tseng4000:
      machine_.out(kTsengSegmentSelect, kTseng4000Banks[b & 0x0F]);
      break;
    case AdapterType::AttVdc600:
      // The same register as Paradise, in two byte outputs.
      writeIndexed(kGraphicsIndex, kGcParadiseLock, kParadiseUnlock);
      machine_.out(kGraphicsIndex, kGcParadiseBank);
      machine_.out(kGraphicsData, lowByte(b * kParadiseSteps64K));
      break;
    case AdapterType::Oak:
      machine_.out(kOakData, lowByte(0x11 * (b & 0x0F)));
      break;
    case AdapterType::Video7: {
      uint8_t v = b & 0x0F;
      // Bits 2-3 go to both the write and the read bank fields of F6h.
      uint8_t w = static_cast<uint8_t>((v & 0x0C) | (v & 0x0C) >> 2);
      writeIndexed(kSequencerIndex, kSeqExtensionGate, kVideo7EnableExtensions);
      writeIndexed(kSequencerIndex, kSeqVideo7BankBit0, v & 0x01);
      writeIndexed(kSequencerIndex, kSeqVideo7Bank, w);
      uint8_t r = machine_.in(kSequencerData);
      writeIndexed(kSequencerIndex, kSeqVideo7Bank, static_cast<uint8_t>((r & 0xF0) | w));
      uint8_t m = machine_.in(kMiscOutputRead);
      machine_.out(kMiscOutputWrite, withPageBit(m, v & 0x02));
      break;
    }
    case AdapterType::Paradise:
      writeIndexed(kGraphicsIndex, kGcParadiseLock, kParadiseUnlock);
      writeIndexed(kGraphicsIndex, kGcParadiseBank, lowByte(b * kParadiseSteps64K));
      break;
    case AdapterType::AheadA: {
      writeIndexed(kGraphicsIndex, kGcAheadEnable, kAheadEnable);
      uint8_t m = machine_.in(kMiscOutputRead);
      machine_.out(kMiscOutputWrite, withPageBit(m, b & 0x01));
      machine_.out(kGraphicsData, 0x00);
      uint8_t r = machine_.in(kAheadBank);
      // One word to 3CFh: 00h there, the bank bits to 3D0h.
      machine_.outWord(kGraphicsData, indexed(0x00, static_cast<uint8_t>((r & 0xF8) | b / 2)));
      break;
    }
    case AdapterType::AheadB:
      writeIndexed(kGraphicsIndex, kGcAheadEnable, kAheadEnable);
      machine_.outWord(kGraphicsData, indexed(kAheadBBankIndex, lowByte(b * 16 | b)));
      break;
    case AdapterType::ChipsTech:
      machine_.out(kChipsData, lowByte(b * kChipsSteps64K));
      break;
    case AdapterType::Ati: {
      machine_.out(kAtiIndex, kAtiBank);
      uint8_t r = machine_.in(kAtiData);
      writeIndexed(kAtiIndex, kAtiBank, static_cast<uint8_t>(b * 2 | (r & kAtiBankKeep)));
      break;
    }
    case AdapterType::Everex: {
      // Two bank bits only: banks 4 to 7 land on 0 to 3.
      machine_.out(kSequencerIndex, kSeqEverexBank);
      uint8_t r = machine_.in(kSequencerData);
      writeIndexed(kSequencerIndex, kSeqEverexBank,
                   static_cast<uint8_t>(b & 0x01 ? r | kEverexBankBit0 : r & ~kEverexBankBit0));
      uint8_t m = machine_.in(kMiscOutputRead);
      machine_.out(kMiscOutputWrite, withPageBit(m, (b & 0x02) == 0));
      break;
    }
    case AdapterType::Trident: {
      machine_.out(kGraphicsIndex, kGcTridentMisc);
      uint8_t r = machine_.in(kGraphicsData);
      writeIndexed(kGraphicsIndex, kGcTridentMisc, r | kTridentWindowA000);
      // Reading the version register keeps the chip in its new mode, where
      // 0Eh is the bank.
      machine_.out(kSequencerIndex, kSeqTridentVersion);
      machine_.in(kSequencerData);
      writeIndexed(kSequencerIndex, kSeqTridentModeControl1, b ^ kTridentBankFlip);
      break;
    }
    case AdapterType::Vesa: {
      pc::Registers regs = biosRequest(kVbeWindowControl, kVbeSetWindowA);
      regs.dx = static_cast<uint16_t>(currentBank_);
      callBios(regs);
      break;
    }
    default:
      break;
  }
}

void Display::setDacColor(int16_t index, int16_t red, int16_t green, int16_t blue) {
  pc::Registers regs = biosRequest(kSetDacRegister, static_cast<uint16_t>(index));
  regs.setDh(red & kDacComponentMask);
  regs.setCh(green & kDacComponentMask);
  regs.setCl(blue & kDacComponentMask);
  callBios(regs);
}

void Display::restoreTextMode() {
  callBios(kSetTextMode);
  inGraphicsMode_ = false;
}

}  // namespace verix

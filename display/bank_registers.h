// Where each chip keeps the bits of the bank number that the frame buffer
// maps into the 64 KB window at A000h: one small type per bank register,
// built from the bank, with bit positions named once. Ports and register
// indices are in vga_ports.h.
#pragma once

#include <cstdint>

namespace verix::banks {

constexpr uint8_t lowByte(uint32_t v) { return static_cast<uint8_t>(v & 0xFF); }

// Miscellaneous output (written at 3C2h, read at 3CCh). Its page select is a
// bank bit on the Video 7, the Everex and the Ahead A.
//   bit 5  page select
struct MiscOutput {
  static constexpr uint8_t kPage = 0x20;
  uint8_t raw = 0;

  constexpr uint8_t withPage(bool set) const { return static_cast<uint8_t>((raw & ~kPage) | (set ? kPage : 0)); }
};

// Tseng Labs 3000 segment select, port 3CDh.
//   bits 7-6  segment size, 01b: 64 KB
//   bits 5-3  read bank
//   bits 2-0  write bank
struct Tseng3000SegmentSelect {
  static constexpr uint8_t kBankMask = 0x07;
  static constexpr int kReadBankShift = 3;
  static constexpr uint8_t kSegment64K = 0x01 << 6;

  // Reads and writes through bank (b AND 7).
  static constexpr uint8_t bothBanks(uint8_t bank) {
    const uint8_t b = bank & kBankMask;
    return static_cast<uint8_t>(kSegment64K | b << kReadBankShift | b);
  }
};
static_assert(Tseng3000SegmentSelect::bothBanks(1) == 0x49 && Tseng3000SegmentSelect::bothBanks(7) == 0x7F);

// One bank in each nibble: the Tseng Labs 4000 segment select (3CDh), the
// Oak's extension 11h and the Ahead B's port 3D0h.
//   bits 7-4  read bank
//   bits 3-0  write bank
struct SplitBanks {
  static constexpr uint8_t kBankMask = 0x0F;
  static constexpr int kReadBankShift = 4;

  // Reads and writes through `bank`; bits of it past the write bank reach
  // the read bank too.
  static constexpr uint8_t bothBanks(uint32_t bank) { return lowByte(bank << kReadBankShift | bank); }
};
static_assert(SplitBanks::bothBanks(0x0F) == 0xFF);

// Paradise and AT&T PR0A (graphics controller 09h) counts in 4 KB steps.
struct ParadiseBank {
  static constexpr uint32_t kSteps64K = 64 / 4;

  static constexpr uint8_t pr0a(uint8_t bank) { return lowByte(bank * kSteps64K); }
};

// Chips & Technologies extension register 10h counts in 16 KB steps.
struct ChipsBank {
  static constexpr uint32_t kSteps64K = 64 / 16;

  static constexpr uint8_t register10h(uint8_t bank) { return lowByte(bank * kSteps64K); }
};

// Video 7: bank bits 0 to 3 in three registers.
//   bank bit 0     sequencer F9h bit 0
//   bank bit 1     miscellaneous output page select
//   bank bits 2-3  sequencer F6h bits 2-3 (write bank) and bits 0-1 (read
//                  bank); F6h bits 4-7 are kept
struct Video7Bank {
  static constexpr uint8_t kBankMask = 0x0F;
  static constexpr uint8_t kBit0 = 0x01;
  static constexpr uint8_t kBit1 = 0x02;
  static constexpr uint8_t kHighBits = 0x0C;
  static constexpr int kF6ReadBankShift = 2;
  static constexpr uint8_t kF6Kept = 0xF0;

  explicit constexpr Video7Bank(uint8_t bank) : bits(bank & kBankMask) {}

  constexpr uint8_t sequencerF9() const { return bits & kBit0; }
  constexpr bool page() const { return bits & kBit1; }
  // F6h with both bank fields, and bits 4-7 from `read`.
  constexpr uint8_t sequencerF6(uint8_t read = 0) const {
    const uint8_t high = bits & kHighBits;
    return static_cast<uint8_t>((read & kF6Kept) | high | high >> kF6ReadBankShift);
  }

  uint8_t bits;
};

// Everex: two bank bits, so banks 4 to 7 land on 0 to 3.
//   bank bit 0  sequencer 08h bit 7
//   bank bit 1  miscellaneous output page select, set when the bit is clear
struct EverexBank {
  static constexpr uint8_t kBit0 = 0x01;
  static constexpr uint8_t kBit1 = 0x02;
  static constexpr uint8_t kSequencer08Bit = 0x80;

  explicit constexpr EverexBank(uint8_t bank) : bank(bank) {}

  // Sequencer 08h as `read`, with bank bit 0 in bit 7.
  constexpr uint8_t sequencer08(uint8_t read) const {
    return static_cast<uint8_t>(bank & kBit0 ? read | kSequencer08Bit : read & ~kSequencer08Bit);
  }
  constexpr bool page() const { return (bank & kBit1) == 0; }

  uint8_t bank;
};

// Ahead A: bank bit 0 in the page select, the rest in port 3D0h.
//   bank bit 0     miscellaneous output page select
//   bank bits 1-3  port 3D0h bits 0-2; bits 3-7 are kept
struct AheadABank {
  static constexpr uint8_t kBit0 = 0x01;
  static constexpr uint8_t kPortKept = 0xF8;

  explicit constexpr AheadABank(uint8_t bank) : bank(bank) {}

  constexpr bool page() const { return bank & kBit0; }
  // Port 3D0h as `read`, with the bank bits above bit 0.
  constexpr uint8_t port3D0(uint8_t read) const { return static_cast<uint8_t>((read & kPortKept) | bank >> 1); }

  uint8_t bank;
};

// ATI extended register B2h.
//   bits 1-4  bank; the other bits are kept
struct AtiBank {
  static constexpr int kBankShift = 1;
  static constexpr uint8_t kKept = 0xE1;

  static constexpr uint8_t registerB2h(uint8_t bank, uint8_t read) {
    return static_cast<uint8_t>(bank << kBankShift | (read & kKept));
  }
};

// Trident in its new mode.
//   graphics controller 06h bit 2  a 64 KB window at A000h
//   sequencer 0Eh bits 0-3         bank, with bit 1 inverted
struct TridentBank {
  static constexpr uint8_t kWindowA000 = 0x04;
  static constexpr uint8_t kInverted = 0x02;

  static constexpr uint8_t graphics06h(uint8_t read) { return read | kWindowA000; }
  static constexpr uint8_t sequencer0Eh(uint8_t bank) { return bank ^ kInverted; }
};

}  // namespace verix::banks

// The I/O ports and registers that the display code programs: the VGA's own
// index/data pairs and the chipsets' extensions. Shared by detection, mode
// selection and the frame buffer; the fields of the bank registers are in
// bank_registers.h.
#pragma once

#include <cstdint>

namespace verix::ports {

// --- VGA core -------------------------------------------------------------
constexpr uint16_t kMiscOutputWrite = 0x3C2;
constexpr uint16_t kSequencerIndex = 0x3C4;
constexpr uint16_t kSequencerData = kSequencerIndex + 1;
constexpr uint16_t kMiscOutputRead = 0x3CC;
constexpr uint16_t kGraphicsIndex = 0x3CE;
constexpr uint16_t kGraphicsData = kGraphicsIndex + 1;
constexpr uint16_t kCrtcIndex = 0x3D4;
constexpr uint16_t kCrtcData = kCrtcIndex + 1;

// Sequencer registers.
constexpr uint8_t kSeqReset = 0x00;
constexpr uint8_t kSeqMapMask = 0x02;
constexpr uint8_t kSeqMemoryMode = 0x04;

// CRT controller registers.
constexpr uint8_t kCrtcStartAddressHigh = 0x0C;
constexpr uint8_t kCrtcVerticalRetraceEnd = 0x11;  // bit 7 locks CR00 to CR07
constexpr uint8_t kCrtcProtectBit = 0x80;

// --- Chipset extensions ---------------------------------------------------

// Video 7 and the Cirrus chip on the Vega: sequencer 06h gates the extensions.
constexpr uint8_t kSeqExtensionGate = 0x06;
constexpr uint8_t kVideo7EnableExtensions = 0xEA;
constexpr uint8_t kSeqVideo7BankBit0 = 0xF9;
constexpr uint8_t kSeqVideo7Bank = 0xF6;
constexpr uint8_t kCrtcCirrusId = 0x1F;

// Everex: sequencer 08h holds bank bit 0.
constexpr uint8_t kSeqEverexBank = 0x08;

// Trident: reading sequencer 0Bh gives the version (and selects the chip's
// new mode); sequencer 0Eh holds the bank, graphics controller 06h the
// window size.
constexpr uint8_t kSeqTridentVersion = 0x0B;
constexpr uint8_t kSeqTridentModeControl1 = 0x0E;
constexpr uint8_t kGcTridentMisc = 0x06;

// Paradise and AT&T: PR0A (graphics controller 09h) counts 4 KB steps and is
// unlocked by 05h in PR5 (0Fh).
constexpr uint8_t kGcParadiseBank = 0x09;
constexpr uint8_t kGcParadiseLock = 0x0F;
constexpr uint8_t kParadiseUnlock = 0x05;

// Ahead: graphics controller 0Fh enables the extensions; port 3D0h holds the
// bank bits.
constexpr uint8_t kGcAheadEnable = 0x0F;
constexpr uint8_t kAheadEnable = 0x20;
constexpr uint8_t kAheadVersionB = 0x21;
constexpr uint16_t kAheadBank = 0x3D0;
constexpr uint8_t kAheadBBankIndex = 0x0D;

// ATI: extended registers behind 1CEh/1CFh.
constexpr uint16_t kAtiIndex = 0x1CE;
constexpr uint16_t kAtiData = kAtiIndex + 1;
constexpr uint8_t kAtiMemory = 0xBB;  // bit 5: 512 KB
constexpr uint8_t kAtiMemory512K = 0x20;
constexpr uint8_t kAtiBank = 0xB2;

// Oak: extension index at 3DEh (011b in bits 5-7 on reads), data at 3DFh.
constexpr uint16_t kOakIndex = 0x3DE;
constexpr uint16_t kOakData = kOakIndex + 1;
constexpr uint8_t kOakIdMask = 0xE0;
constexpr uint8_t kOakId = 0x60;
constexpr uint8_t kOakMemory = 0x0D;  // bit 7: 512 KB
constexpr uint8_t kOakMemory512K = 0x80;

// Tseng Labs: segment select at 3CDh; on the 4000, CR33h reads back its low
// four bits and CR37h bits 1 and 3 report 512 KB. 3BFh and 3D8h unlock the
// 4000's extensions.
constexpr uint16_t kTsengSegmentSelect = 0x3CD;
constexpr uint16_t kHerculesCompatibility = 0x3BF;
constexpr uint16_t kTsengModeControl = 0x3D8;
constexpr uint8_t kCrtcTsengExtendedStart = 0x33;
constexpr uint8_t kCrtcTsengVideoConfig = 0x37;
constexpr uint8_t kTsengMemory512K = 0x0A;

// Chips & Technologies: the extension registers 3D6h/3D7h answer after the
// set-up sequence on 46E8h and 103h; register 10h is the bank in 16 KB units.
constexpr uint16_t kChipsSetupControl = 0x46E8;
constexpr uint16_t kChipsGlobalEnable = 0x0103;
constexpr uint16_t kChipsIndex = 0x3D6;
constexpr uint16_t kChipsData = kChipsIndex + 1;
constexpr uint8_t kChipsBankRegister = 0x10;

// One 16-bit output that selects `index` of an index/data pair and writes
// `value` into it.
constexpr uint16_t indexed(uint8_t index, uint8_t value) { return static_cast<uint16_t>(value << 8 | index); }

}  // namespace verix::ports

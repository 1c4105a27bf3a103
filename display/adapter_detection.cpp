// Adapter detection: one probe after another, in a fixed order, the first
// match wins. Probes for chips that are not there read open bus (FFh) or
// find the BIOS function missing (registers unchanged) and fail.
#include "display/display.h"

#include <string_view>

#include "display/vga_ports.h"

namespace verix {

namespace {

using namespace ports;

// Video BIOS functions (AX).
constexpr uint16_t kVbeControllerInfo = 0x4F00;
constexpr uint16_t kVbeSuccess = 0x004F;
constexpr std::string_view kVbeSignature = "VESA";  // offset 0 of the controller block
constexpr uint16_t kEverexInquire = 0x7000;
constexpr uint8_t kEverexAnswer = 0x70;
constexpr uint8_t kEverexMemory512K = 0xC0;  // CH bits 6-7
constexpr uint16_t kVideo7Inquire = 0x6F00;
constexpr uint16_t kVideo7Memory = 0x6F07;
constexpr uint16_t kVideo7Signature = 'V' << 8 | '7';
constexpr uint8_t kVideo7MemoryUnits = 0x7F;  // AH: 256 KB units, bit 7 DRAM/VRAM
constexpr uint16_t kChipsInquire = 0x5F00;
constexpr uint8_t kChipsAnswer = 0x5F;

// Everex board numbers (DX, low nibble is the revision).
constexpr uint16_t kEverexBoardMask = 0xFFF0;
constexpr uint16_t kBoardT6780 = 0x6780;
constexpr uint16_t kBoardT2360 = 0x2360;
constexpr uint16_t kBoardE6730 = 0x6730;

// Trident versions that answer sequencer 0Bh.
constexpr uint8_t kTridentFirstVersion = 0x02;
constexpr uint8_t kTridentLastVersion = 0x0F;

// Video ROM signatures.
constexpr uint16_t kAtiSignature = 0x40;  // "31"
constexpr uint16_t kAttSignature = 0x39;  // "16"

// Paradise bank values: 40h steps of 4 KB lie 256 KB above bank 0.
constexpr uint8_t kParadiseSecondBank = 0x01;
constexpr uint8_t kParadiseBank256K = 0x40;

// Tseng read-back tests.
constexpr uint8_t kTsengLowNibble = 0x0F;
constexpr uint8_t kTsengPatternA = 0x0A;
constexpr uint8_t kTsengPatternB = 0x05;
constexpr uint8_t kSegmentPatternA = 0xAA;
constexpr uint8_t kSegmentPatternB = 0x55;
constexpr uint8_t kHerculesFullCompatibility = 0x03;
constexpr uint8_t kTsengKeyFirst = 0xA0;
constexpr uint8_t kTsengKeySecond = 0x29;

// The word written to the text screen to tell bank settings apart.
constexpr uint16_t kTestPattern = 0x1234;

constexpr uint8_t swapNibbles(uint8_t v) { return static_cast<uint8_t>((v & 0x0F) << 4 | v >> 4); }

}  // namespace

void Display::writeIndexed(uint16_t port, uint8_t index, uint8_t value) {
  machine_.outWord(port, indexed(index, value));
}

bool Display::hasVesaSignature() {
  for (uint16_t i = 0; i < kVbeSignature.size(); ++i) {
    if (machine_.peek(kDataSegment, static_cast<uint16_t>(kVbeBufferOffset + i)) !=
        static_cast<uint8_t>(kVbeSignature[i]))
      return false;
  }
  return true;
}

bool Display::romBytesAre(uint16_t offset, char first, char second) {
  return machine_.peek(kVideoRomSegment, offset) == static_cast<uint8_t>(first) &&
         machine_.peek(kVideoRomSegment, static_cast<uint16_t>(offset + 1)) == static_cast<uint8_t>(second);
}

int16_t Display::detectAdapter() {
  // VESA: a BIOS that fills the controller block with its signature.
  if (callBios(vbeBufferRequest(kVbeControllerInfo)).ax == kVbeSuccess && hasVesaSignature()) {
    geometry_.has512K = 1;
    return adapterCode(AdapterType::Vesa);
  }

  if (romBytesAre(kAtiSignature, '3', '1')) {
    machine_.out(kAtiIndex, kAtiMemory);
    if (machine_.in(kAtiData)&kAtiMemory512K) geometry_.has512K = 1;
    return adapterCode(AdapterType::Ati);
  }

  {
    pc::Registers regs = callBios(kEverexInquire);
    if (regs.al() == kEverexAnswer) {
      if (regs.ch() & kEverexMemory512K) geometry_.has512K = 1;
      switch (regs.dx & kEverexBoardMask) {
        case kBoardT6780:
          services_.print("\nT6780\n");
          return adapterCode(AdapterType::Trident);
        case kBoardT2360:
          services_.print("\nT2360\n");
          return adapterCode(AdapterType::Trident);
        case kBoardE6730:
          services_.print("\nE6730\n");
          return adapterCode(AdapterType::Everex);
        default:
          services_.print("\nE0000\n");
          return adapterCode(AdapterType::Everex);
      }
    }
  }

  machine_.out(kSequencerIndex, kSeqTridentVersion);
  if (uint8_t version = machine_.in(kSequencerData);
      version >= kTridentFirstVersion && version <= kTridentLastVersion) {
    geometry_.has512K = 1;
    services_.print("\nT0000\n");
    return adapterCode(AdapterType::Trident);
  }

  if (probeCirrus()) return adapterCode(AdapterType::Video7Vega);

  if (callBios(kVideo7Inquire).bx == kVideo7Signature) {
    if ((callBios(kVideo7Memory).ah() & kVideo7MemoryUnits) > 1) geometry_.has512K = 1;
    return adapterCode(AdapterType::Video7);
  }

  machine_.out(kGraphicsIndex, kGcParadiseBank);
  if (machine_.in(kGraphicsData) == 0) {
    writeIndexed(kGraphicsIndex, kGcParadiseLock, kParadiseUnlock);
    if (probeBankMemory(0, kParadiseSecondBank)) {
      if (probeBankMemory(0, kParadiseBank256K)) geometry_.has512K = 1;
      if (romBytesAre(kAttSignature, '1', '6')) return adapterCode(AdapterType::AttVdc600);
      return adapterCode(AdapterType::Paradise);
    }
  }

  if (pc::Registers regs = callBios(kChipsInquire); regs.al() == kChipsAnswer) {
    if (regs.bh() >= 1) geometry_.has512K = 1;
    return adapterCode(AdapterType::ChipsTech);
  }

  if (int16_t tseng = probeTseng()) return tseng;

  writeIndexed(kGraphicsIndex, kGcAheadEnable, kAheadEnable);
  if (uint8_t version = machine_.in(kGraphicsData); version == kAheadVersionB) {
    geometry_.has512K = 1;
    return adapterCode(AdapterType::AheadB);
  } else if (version == kAheadEnable) {
    geometry_.has512K = 1;
    return adapterCode(AdapterType::AheadA);
  }

  if ((machine_.in(kOakIndex)&kOakIdMask) == kOakId) {
    machine_.out(kOakIndex, kOakMemory);
    if (machine_.in(kOakData)&kOakMemory512K) geometry_.has512K = 1;
    return adapterCode(AdapterType::Oak);
  }

  return adapterCode(AdapterType::StandardVga);
}

// A Tseng Labs 4000 keeps the low nibble of CR33h; both chips keep what is
// written to the segment select port. Returns 3, 4 or 0 for neither. A 4000
// that fails the segment test is dropped, but keeps the has512K its CR37h
// gave.
int16_t Display::probeTseng() {
  int16_t candidate = adapterCode(AdapterType::StandardVga);
  machine_.out(kCrtcIndex, kCrtcTsengExtendedStart);
  uint8_t saved = machine_.in(kCrtcData);
  writeIndexed(kCrtcIndex, kCrtcTsengExtendedStart, kTsengPatternA);
  machine_.out(kCrtcIndex, kCrtcTsengExtendedStart);
  if ((machine_.in(kCrtcData)&kTsengLowNibble) == kTsengPatternA) {
    writeIndexed(kCrtcIndex, kCrtcTsengExtendedStart, kTsengPatternB);
    machine_.out(kCrtcIndex, kCrtcTsengExtendedStart);
    if ((machine_.in(kCrtcData)&kTsengLowNibble) == kTsengPatternB) {
      candidate = adapterCode(AdapterType::Tseng4000);
      writeIndexed(kCrtcIndex, kCrtcTsengExtendedStart, saved);
      machine_.out(kCrtcIndex, kCrtcTsengVideoConfig);
      if ((machine_.in(kCrtcData)&kTsengMemory512K) == kTsengMemory512K) geometry_.has512K = 1;
      machine_.out(kHerculesCompatibility, kHerculesFullCompatibility);
      machine_.out(kTsengModeControl, kTsengKeyFirst);
      machine_.out(kTsengModeControl, kTsengKeySecond);
      machine_.out(kTsengModeControl, kTsengKeyFirst);
    }
  }

  uint8_t segment = machine_.in(kTsengSegmentSelect);
  machine_.out(kTsengSegmentSelect, kSegmentPatternA);
  if (machine_.in(kTsengSegmentSelect) != kSegmentPatternA) return 0;
  machine_.out(kTsengSegmentSelect, kSegmentPatternB);
  if (machine_.in(kTsengSegmentSelect) != kSegmentPatternB) return 0;
  machine_.out(kTsengSegmentSelect, segment);
  if (candidate != adapterCode(AdapterType::Tseng4000)) candidate = adapterCode(AdapterType::Tseng3000);
  geometry_.has512K = 1;
  return candidate;
}

// The Cirrus chip on the Vega opens its extensions to its ID and closes them
// to the ID with its nibbles exchanged.
bool Display::probeCirrus() {
  machine_.out(kCrtcIndex, kCrtcStartAddressHigh);
  uint8_t saved = machine_.in(kCrtcData);
  machine_.out(kCrtcData, 0x00);
  machine_.out(kCrtcIndex, kCrtcCirrusId);
  uint8_t id = machine_.in(kCrtcData);

  writeIndexed(kSequencerIndex, kSeqExtensionGate, swapNibbles(id));
  bool result = false;
  if (machine_.in(kSequencerData) == 0) {
    writeIndexed(kSequencerIndex, kSeqExtensionGate, id);
    if (machine_.in(kSequencerData) == 1) result = true;
  }
  writeIndexed(kCrtcIndex, kCrtcStartAddressHigh, saved);
  return result;
}

void Display::selectParadiseBank(uint8_t bank) {
  machine_.out(kGraphicsIndex, kGcParadiseBank);
  machine_.out(kGraphicsData, bank);
}

// Whether two values of the Paradise bank register reach different words of
// display memory at the first text cell. Ends with bankA selected and the
// word as it was.
bool Display::probeBankMemory(uint8_t bankA, uint8_t bankB) {
  auto text = [this] { return machine_.peekWord(kTextSegment, 0); };
  auto setText = [this](uint16_t word) { machine_.pokeWord(kTextSegment, 0, word); };

  selectParadiseBank(bankA);
  uint16_t x = text();
  setText(x ^ kTestPattern);
  if (text() != (x ^ kTestPattern)) {
    setText(x);
    return false;
  }

  selectParadiseBank(bankB);
  uint16_t y = text();
  setText(y ^ kTestPattern);
  if (text() != (y ^ kTestPattern)) {
    setText(y);
    selectParadiseBank(bankA);
    setText(x);
    return false;
  }

  // bankB shows what was written through bankA only if both reach one word.
  uint16_t z = text();
  setText(y);
  selectParadiseBank(bankA);
  setText(x);
  return z != x;
}

}  // namespace verix

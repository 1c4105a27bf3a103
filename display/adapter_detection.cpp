// Adapter detection: one probe after another, in a fixed order, the first
// match wins. Probes for chips that are not there read open bus (FFh) or
// find the BIOS function missing (registers unchanged) and fail.
#include "display/display.h"

#include <optional>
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

// Everex boards by number (DX, low nibble is the revision), with the line
// the probe prints. The T boards are Trident chips behind an Everex BIOS.
constexpr uint16_t kEverexBoardMask = 0xFFF0;
struct EverexBoard {
  uint16_t number;
  const char* line;
  AdapterType type;
};
constexpr EverexBoard kEverexBoards[] = {
    {0x6780, "\nT6780\n", AdapterType::Trident},
    {0x2360, "\nT2360\n", AdapterType::Trident},
    {0x6730, "\nE6730\n", AdapterType::Everex},
};
constexpr EverexBoard kOtherEverexBoard = {0x0000, "\nE0000\n", AdapterType::Everex};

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

// The probes in the order they run. A card may answer more than one of
// them (a VESA BIOS sits on a chip with a probe of its own); the first that
// finds its chip names the card.
int16_t Display::detectAdapter() {
  using Probe = std::optional<AdapterType> (Display::*)();
  static constexpr Probe kProbeOrder[] = {
      &Display::probeVesa,  &Display::probeAti,    &Display::probeEverex,   &Display::probeTrident,
      &Display::probeVega,  &Display::probeVideo7, &Display::probeParadise, &Display::probeChipsTech,
      &Display::probeTseng, &Display::probeAhead,  &Display::probeOak,
  };
  for (Probe probe : kProbeOrder) {
    if (std::optional<AdapterType> found = (this->*probe)()) return adapterCode(*found);
  }
  return adapterCode(AdapterType::StandardVga);
}

// A BIOS that fills the controller block with its signature.
std::optional<AdapterType> Display::probeVesa() {
  if (callBios(vbeBufferRequest(kVbeControllerInfo)).ax != kVbeSuccess || !hasVesaSignature()) return std::nullopt;
  geometry_.has512K = 1;
  return AdapterType::Vesa;
}

std::optional<AdapterType> Display::probeAti() {
  if (!romBytesAre(kAtiSignature, '3', '1')) return std::nullopt;
  machine_.out(kAtiIndex, kAtiMemory);
  if (machine_.in(kAtiData)&kAtiMemory512K) geometry_.has512K = 1;
  return AdapterType::Ati;
}

// The board number decides the chip, and is printed.
std::optional<AdapterType> Display::probeEverex() {
  const pc::Registers answer = callBios(kEverexInquire);
  if (answer.al() != kEverexAnswer) return std::nullopt;
  if (answer.ch() & kEverexMemory512K) geometry_.has512K = 1;
  EverexBoard board = kOtherEverexBoard;
  for (const EverexBoard& known : kEverexBoards) {
    if (known.number == (answer.dx & kEverexBoardMask)) board = known;
  }
  services_.print("%s", board.line);
  return board.type;
}

std::optional<AdapterType> Display::probeTrident() {
  machine_.out(kSequencerIndex, kSeqTridentVersion);
  const uint8_t version = machine_.in(kSequencerData);
  if (version < kTridentFirstVersion || version > kTridentLastVersion) return std::nullopt;
  geometry_.has512K = 1;
  services_.print("\nT0000\n");
  return AdapterType::Trident;
}

std::optional<AdapterType> Display::probeVega() {
  if (!probeCirrus()) return std::nullopt;
  return AdapterType::Video7Vega;
}

std::optional<AdapterType> Display::probeVideo7() {
  if (callBios(kVideo7Inquire).bx != kVideo7Signature) return std::nullopt;
  if ((callBios(kVideo7Memory).ah() & kVideo7MemoryUnits) > 1) geometry_.has512K = 1;
  return AdapterType::Video7;
}

// PR0A reads 0 on both chips; the AT&T board says so in its ROM. A second
// bank value that reaches the same memory as the first means no Paradise.
std::optional<AdapterType> Display::probeParadise() {
  machine_.out(kGraphicsIndex, kGcParadiseBank);
  if (machine_.in(kGraphicsData) != 0) return std::nullopt;
  writeIndexed(kGraphicsIndex, kGcParadiseLock, kParadiseUnlock);
  if (!probeBankMemory(0, kParadiseSecondBank)) return std::nullopt;
  if (probeBankMemory(0, kParadiseBank256K)) geometry_.has512K = 1;
  if (romBytesAre(kAttSignature, '1', '6')) return AdapterType::AttVdc600;
  return AdapterType::Paradise;
}

std::optional<AdapterType> Display::probeChipsTech() {
  const pc::Registers answer = callBios(kChipsInquire);
  if (answer.al() != kChipsAnswer) return std::nullopt;
  if (answer.bh() >= 1) geometry_.has512K = 1;
  return AdapterType::ChipsTech;
}

// A Tseng Labs 4000 keeps the low nibble of CR33h; both chips keep what is
// written to the segment select port. A 4000 that fails the segment test is
// dropped, but keeps the has512K its CR37h gave.
std::optional<AdapterType> Display::probeTseng() {
  auto extendedStartKeeps = [this](uint8_t pattern) {
    writeIndexed(kCrtcIndex, kCrtcTsengExtendedStart, pattern);
    machine_.out(kCrtcIndex, kCrtcTsengExtendedStart);
    return (machine_.in(kCrtcData)&kTsengLowNibble) == pattern;
  };
  auto segmentSelectKeeps = [this](uint8_t pattern) {
    machine_.out(kTsengSegmentSelect, pattern);
    return machine_.in(kTsengSegmentSelect) == pattern;
  };

  bool is4000 = false;
  machine_.out(kCrtcIndex, kCrtcTsengExtendedStart);
  const uint8_t saved = machine_.in(kCrtcData);
  if (extendedStartKeeps(kTsengPatternA) && extendedStartKeeps(kTsengPatternB)) {
    is4000 = true;
    writeIndexed(kCrtcIndex, kCrtcTsengExtendedStart, saved);
    machine_.out(kCrtcIndex, kCrtcTsengVideoConfig);
    if ((machine_.in(kCrtcData)&kTsengMemory512K) == kTsengMemory512K) geometry_.has512K = 1;
    machine_.out(kHerculesCompatibility, kHerculesFullCompatibility);
    machine_.out(kTsengModeControl, kTsengKeyFirst);
    machine_.out(kTsengModeControl, kTsengKeySecond);
    machine_.out(kTsengModeControl, kTsengKeyFirst);
  }

  const uint8_t segment = machine_.in(kTsengSegmentSelect);
  if (!segmentSelectKeeps(kSegmentPatternA) || !segmentSelectKeeps(kSegmentPatternB)) return std::nullopt;
  machine_.out(kTsengSegmentSelect, segment);
  geometry_.has512K = 1;
  return is4000 ? AdapterType::Tseng4000 : AdapterType::Tseng3000;
}

// Version A reads back the enable value, version B one more.
std::optional<AdapterType> Display::probeAhead() {
  writeIndexed(kGraphicsIndex, kGcAheadEnable, kAheadEnable);
  const uint8_t version = machine_.in(kGraphicsData);
  if (version != kAheadEnable && version != kAheadVersionB) return std::nullopt;
  geometry_.has512K = 1;
  return version == kAheadVersionB ? AdapterType::AheadB : AdapterType::AheadA;
}

std::optional<AdapterType> Display::probeOak() {
  if ((machine_.in(kOakIndex)&kOakIdMask) != kOakId) return std::nullopt;
  machine_.out(kOakIndex, kOakMemory);
  if (machine_.in(kOakData)&kOakMemory512K) geometry_.has512K = 1;
  return AdapterType::Oak;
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

void Display::writeParadiseBank(uint8_t value) {
  machine_.out(kGraphicsIndex, kGcParadiseBank);
  machine_.out(kGraphicsData, value);
}

// Whether two values of the Paradise bank register reach different words of
// display memory at the first text cell. Ends with bankA selected and the
// word as it was.
bool Display::probeBankMemory(uint8_t bankA, uint8_t bankB) {
  auto text = [this] { return machine_.peekWord(kTextSegment, 0); };
  auto setText = [this](uint16_t word) { machine_.pokeWord(kTextSegment, 0, word); };

  writeParadiseBank(bankA);
  uint16_t x = text();
  setText(x ^ kTestPattern);
  if (text() != (x ^ kTestPattern)) {
    setText(x);
    return false;
  }

  writeParadiseBank(bankB);
  uint16_t y = text();
  setText(y ^ kTestPattern);
  if (text() != (y ^ kTestPattern)) {
    setText(y);
    writeParadiseBank(bankA);
    setText(x);
    return false;
  }

  // bankB shows what was written through bankA only if both reach one word.
  uint16_t z = text();
  setText(y);
  writeParadiseBank(bankA);
  setText(x);
  return z != x;
}

}  // namespace verix

#include "dosbox/probes.h"

#include <cstdio>
#include <stdexcept>

#include "display/display.h"
#include "display/vga_ports.h"

namespace verix::dosbox {

namespace {

using namespace ports;

constexpr uint16_t kVbeControllerInfo = 0x4F00;
constexpr uint16_t kEverexInquire = 0x7000;
constexpr uint16_t kVideo7Inquire = 0x6F00;
constexpr uint16_t kVideo7Memory = 0x6F07;
constexpr uint16_t kChipsInquire = 0x5F00;
constexpr uint16_t kVideo7Signature = 'V' << 8 | '7';
constexpr uint16_t kVbeSuccess = 0x004F;
constexpr char kVbeSignature[] = "VESA";
constexpr uint16_t kTestPattern = 0x1234;
constexpr uint8_t kParadiseSecondBank = 0x01;
constexpr uint8_t kParadiseBank256K = 0x40;

Slot port(std::string symbol, std::string label, uint16_t dataPort, int index = kNoIndex) {
  return {std::move(symbol), std::move(label), Source::Port, dataPort, index};
}

void addBios(std::vector<Slot>& slots, const std::string& symbol, uint16_t ax) {
  static constexpr const char* kNames[kBiosRegisters] = {"AX", "BX", "CX", "DX"};
  char function[16];
  std::snprintf(function, sizeof function, "%04Xh", ax);
  for (int r = 0; r < kBiosRegisters; ++r) {
    slots.push_back(
        {symbol + "_" + kNames[r], std::string("int 10h ") + function + " " + kNames[r], Source::Bios, ax, r});
  }
}

// The five text words of one bank test, PR0A first at 00h, then at `second`.
void addBankTest(std::vector<Slot>& slots, const std::string& symbol, uint8_t second) {
  char b[8];
  std::snprintf(b, sizeof b, "%02Xh", second);
  const std::string labels[] = {"text word, PR0A 00h", "text word written, PR0A 00h",
                                std::string("text word, PR0A ") + b, std::string("text word written, PR0A ") + b,
                                std::string("text word again, PR0A ") + b};
  for (int i = 0; i < 5; ++i) {
    slots.push_back({symbol + "_" + std::to_string(i), labels[i], Source::Text, 0, kNoIndex});
  }
}

std::vector<Slot> makeSlots() {
  std::vector<Slot> s;
  addBios(s, "VBE", kVbeControllerInfo);
  for (uint16_t i = 0; i < 4; ++i) {
    s.push_back({"VBE_SIG" + std::to_string(i), "VBE block byte " + std::to_string(i), Source::VbeBuffer, i, kNoIndex});
  }
  s.push_back({"ROM_40", "C000:0040h", Source::Rom, 0x40, kNoIndex});
  s.push_back({"ROM_41", "C000:0041h", Source::Rom, 0x41, kNoIndex});
  s.push_back(port("ATI_BB", "ATI BBh", kAtiData, kAtiMemory));
  addBios(s, "EVEREX", kEverexInquire);
  s.push_back(port("SR0B", "SR0Bh", kSequencerData, kSeqTridentVersion));
  s.push_back(port("CR0C", "CR0Ch", kCrtcData, kCrtcStartAddressHigh));
  s.push_back(port("CR1F", "CR1Fh", kCrtcData, kCrtcCirrusId));
  s.push_back(port("SR06_SWAPPED", "SR06h after the ID swapped", kSequencerData, kSeqExtensionGate));
  s.push_back(port("SR06_ID", "SR06h after the ID", kSequencerData, kSeqExtensionGate));
  addBios(s, "V7", kVideo7Inquire);
  addBios(s, "V7MEM", kVideo7Memory);
  s.push_back(port("GR09", "GR09h", kGraphicsData, kGcParadiseBank));
  addBankTest(s, "PB1", kParadiseSecondBank);
  addBankTest(s, "PB2", kParadiseBank256K);
  s.push_back({"ROM_39", "C000:0039h", Source::Rom, 0x39, kNoIndex});
  s.push_back({"ROM_3A", "C000:003Ah", Source::Rom, 0x3A, kNoIndex});
  addBios(s, "CHIPS", kChipsInquire);
  s.push_back(port("CR33", "CR33h", kCrtcData, kCrtcTsengExtendedStart));
  s.push_back(port("CR33_A", "CR33h after 0Ah", kCrtcData, kCrtcTsengExtendedStart));
  s.push_back(port("CR33_5", "CR33h after 05h", kCrtcData, kCrtcTsengExtendedStart));
  s.push_back(port("CR37", "CR37h", kCrtcData, kCrtcTsengVideoConfig));
  s.push_back(port("SEG", "3CDh", kTsengSegmentSelect));
  s.push_back(port("SEG_AA", "3CDh after AAh", kTsengSegmentSelect));
  s.push_back(port("SEG_55", "3CDh after 55h", kTsengSegmentSelect));
  s.push_back(port("GR0F", "GR0Fh after 20h", kGraphicsData, kGcAheadEnable));
  s.push_back(port("OAK_INDEX", "3DEh", kOakIndex));
  s.push_back(port("OAK_0D", "Oak 0Dh", kOakData, kOakMemory));
  return s;
}

constexpr uint8_t swapNibbles(uint8_t v) { return static_cast<uint8_t>((v & 0x0F) << 4 | v >> 4); }
constexpr uint16_t indexedWord(uint8_t index, uint8_t value) { return ports::indexed(index, value); }

// One run of the probes, recording each reading in its slot.
class ProbeRun {
 public:
  explicit ProbeRun(pc::DosMachine& m) : m_(m), answers_(probeSlots().size()) {}

  Answers run() {
    vesa();
    ati();
    bios("EVEREX", kEverexInquire);
    reg("SR0B", kSequencerIndex, kSeqTridentVersion);
    cirrus();
    if (bios("V7", kVideo7Inquire).bx == kVideo7Signature) bios("V7MEM", kVideo7Memory);
    paradise();
    bios("CHIPS", kChipsInquire);
    tseng();
    m_.outWord(kGraphicsIndex, indexedWord(kGcAheadEnable, kAheadEnable));
    record("GR0F", m_.in(kGraphicsData));
    if ((record("OAK_INDEX", m_.in(kOakIndex)) & kOakIdMask) == kOakId) reg("OAK_0D", kOakIndex, kOakMemory);
    return answers_;
  }

 private:
  // The slots are numbered in the order the readings are made.
  uint16_t record(const std::string& symbol, uint16_t value) {
    const int slot = slotNumber(symbol);
    if (slot <= lastSlot_) throw std::logic_error("probe slot " + symbol + " is read out of its order");
    lastSlot_ = slot;
    answers_[slot] = value;
    return value;
  }
  uint8_t reg(const std::string& symbol, uint16_t indexPort, uint8_t index) {
    m_.out(indexPort, index);
    return static_cast<uint8_t>(record(symbol, m_.in(static_cast<uint16_t>(indexPort + 1))));
  }
  uint8_t rom(const std::string& symbol, uint16_t offset) {
    return static_cast<uint8_t>(record(symbol, m_.peek(kVideoRomSegment, offset)));
  }
  // A request as the detection makes it: ES:DI at its buffer for 4F00h.
  pc::Registers bios(const std::string& symbol, uint16_t ax) {
    pc::Registers regs{.ax = ax};
    if (ax == kVbeControllerInfo) {
      regs.es = kDataSegment;
      regs.di = kVbeBufferOffset;
    }
    m_.int10(regs);
    record(symbol + "_AX", regs.ax);
    record(symbol + "_BX", regs.bx);
    record(symbol + "_CX", regs.cx);
    record(symbol + "_DX", regs.dx);
    return regs;
  }

  void vesa() {
    if (bios("VBE", kVbeControllerInfo).ax != kVbeSuccess) return;
    for (uint16_t i = 0; i < 4; ++i) {
      const uint8_t b = m_.peek(kDataSegment, static_cast<uint16_t>(kVbeBufferOffset + i));
      record("VBE_SIG" + std::to_string(i), b);
      if (b != static_cast<uint8_t>(kVbeSignature[i])) return;
    }
  }

  void ati() {
    if (rom("ROM_40", 0x40) != '3' || rom("ROM_41", 0x41) != '1') return;
    reg("ATI_BB", kAtiIndex, kAtiMemory);
  }

  void cirrus() {
    const uint8_t saved = reg("CR0C", kCrtcIndex, kCrtcStartAddressHigh);
    m_.out(kCrtcData, 0x00);
    const uint8_t id = reg("CR1F", kCrtcIndex, kCrtcCirrusId);
    m_.outWord(kSequencerIndex, indexedWord(kSeqExtensionGate, swapNibbles(id)));
    if (record("SR06_SWAPPED", m_.in(kSequencerData)) == 0) {
      m_.outWord(kSequencerIndex, indexedWord(kSeqExtensionGate, id));
      record("SR06_ID", m_.in(kSequencerData));
    }
    m_.outWord(kCrtcIndex, indexedWord(kCrtcStartAddressHigh, saved));
  }

  void paradise() {
    if (reg("GR09", kGraphicsIndex, kGcParadiseBank) != 0) return;
    m_.outWord(kGraphicsIndex, indexedWord(kGcParadiseLock, kParadiseUnlock));
    if (!bankTest("PB1", kParadiseSecondBank)) return;
    bankTest("PB2", kParadiseBank256K);
    if (rom("ROM_39", 0x39) == '1') rom("ROM_3A", 0x3A);
  }

  void writeBank(uint8_t value) {
    m_.out(kGraphicsIndex, kGcParadiseBank);
    m_.out(kGraphicsData, value);
  }
  uint16_t text(const std::string& symbol, int step) {
    return record(symbol + "_" + std::to_string(step), m_.peekWord(kTextSegment, 0));
  }
  void setText(uint16_t word) { m_.pokeWord(kTextSegment, 0, word); }

  // The detection's bank test, with its early ends and restores.
  bool bankTest(const std::string& symbol, uint8_t second) {
    writeBank(0);
    const uint16_t x = text(symbol, 0);
    setText(x ^ kTestPattern);
    if (text(symbol, 1) != (x ^ kTestPattern)) {
      setText(x);
      return false;
    }
    writeBank(second);
    const uint16_t y = text(symbol, 2);
    setText(y ^ kTestPattern);
    if (text(symbol, 3) != (y ^ kTestPattern)) {
      setText(y);
      writeBank(0);
      setText(x);
      return false;
    }
    const uint16_t z = text(symbol, 4);
    setText(y);
    writeBank(0);
    setText(x);
    return z != x;
  }

  void tseng() {
    const uint8_t saved = reg("CR33", kCrtcIndex, kCrtcTsengExtendedStart);
    auto keeps = [this](const char* symbol, uint8_t pattern) {
      m_.outWord(kCrtcIndex, indexedWord(kCrtcTsengExtendedStart, pattern));
      return (reg(symbol, kCrtcIndex, kCrtcTsengExtendedStart) & 0x0F) == pattern;
    };
    if (keeps("CR33_A", 0x0A) && keeps("CR33_5", 0x05)) {
      m_.outWord(kCrtcIndex, indexedWord(kCrtcTsengExtendedStart, saved));
      reg("CR37", kCrtcIndex, kCrtcTsengVideoConfig);
      m_.out(kHerculesCompatibility, 0x03);
      m_.out(kTsengModeControl, 0xA0);
      m_.out(kTsengModeControl, 0x29);
      m_.out(kTsengModeControl, 0xA0);
    }
    const uint8_t segment = static_cast<uint8_t>(record("SEG", m_.in(kTsengSegmentSelect)));
    auto segmentKeeps = [this](const char* symbol, uint8_t pattern) {
      m_.out(kTsengSegmentSelect, pattern);
      return record(symbol, m_.in(kTsengSegmentSelect)) == pattern;
    };
    if (segmentKeeps("SEG_AA", 0xAA) && segmentKeeps("SEG_55", 0x55)) m_.out(kTsengSegmentSelect, segment);
  }

  pc::DosMachine& m_;
  Answers answers_;
  int lastSlot_ = -1;
};

}  // namespace

const std::vector<Slot>& probeSlots() {
  static const std::vector<Slot> slots = makeSlots();
  return slots;
}

int slotNumber(const std::string& symbol) {
  const std::vector<Slot>& slots = probeSlots();
  for (size_t i = 0; i < slots.size(); ++i) {
    if (slots[i].symbol == symbol) return static_cast<int>(i);
  }
  throw std::logic_error("no probe slot " + symbol);
}

Answers runProbes(pc::DosMachine& machine) { return ProbeRun(machine).run(); }

std::string formatAnswer(const std::optional<uint16_t>& answer, const Slot& slot) {
  if (!answer) return "not read";
  const bool word = slot.source == Source::Text || slot.source == Source::Bios;
  char text[8];
  std::snprintf(text, sizeof text, word ? "%04Xh" : "%02Xh", *answer);
  return text;
}

}  // namespace verix::dosbox

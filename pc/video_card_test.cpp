/*
 * Checks the card table and the emulated cards from outside, through the ports, interrupt 10h and
 * memory of a test machine. Probes and bank switches are written as lists of small steps, which
 * StepRunner carries out in order while it collects what they read; the tests are then tables of
 * such lists with the answer or bank address each should give. Helpers for indexed registers and
 * BIOS calls serve both the steps and the tests that drive a machine directly. Two of the tables
 * also feed a coverage check, so that a card in neither the rows nor the exempt list is noticed.
 * Each row gets a new machine, since gates, banks and selected indexes outlast a probe.
 */
#include "pc/video_card.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <variant>
#include <vector>

#include "pc/machine.h"
#include "pc/vga_card.h"
#include "tests/card_coverage.h"

namespace pc {
namespace {

// This port and the two below take a register index; the data port is the next one up, which
// setRegister and readRegister rely on.
constexpr uint16_t kSequencer = 0x3C4;
constexpr uint16_t kGraphics = 0x3CE;
constexpr uint16_t kCrtc = 0x3D4;
constexpr uint16_t kGraphicsSegment = 0xA000;
constexpr uint16_t kTextSegment = 0xB800;

// The index travels in the low byte and the value in the high byte, so index 06h with value EAh
// goes out as the word EA06h.
void setRegister(Machine& m, uint16_t port, uint8_t index, uint8_t value) {
  m.outWord(port, static_cast<uint16_t>(index | (value << 8)));
}

// Leaves the index selected on the card. The Trident rows use the read itself as a step, for its
// effect on the chip and not for its value.
uint8_t readRegister(Machine& m, uint16_t port, uint8_t index) {
  m.out(port, index);
  return m.in(static_cast<uint16_t>(port + 1));
}

// Where a BIOS call that fills a buffer puts it (ES:DI).
constexpr uint16_t kBufferSegment = 0x2000;
constexpr uint16_t kBufferOffset = 0x0100;

// Works on its own register set and returns it as the BIOS left it, so a register the function
// does not answer still holds its input.
Registers call(Machine& m, uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
  Registers regs{.ax = ax, .bx = bx, .cx = cx, .dx = dx, .di = kBufferOffset, .es = kBufferSegment};
  m.int10(regs);
  return regs;
}

// Opens the way to displayMemory(), which the VideoCard interface lacks. The cast is to a
// reference, so a card not derived from VgaCard throws instead of giving null.
const VgaCard& vga(Machine& m) { return dynamic_cast<VgaCard&>(m.card()); }

// makeCard builds a card with exactly the memory sizes of its row, and its
// default is one of them.
TEST(VideoCardTest, EachCardHasTheMemorySizesOfItsRow) {
  ASSERT_EQ(cardNames().size(), cardModels().size());
  EXPECT_EQ(cardNames().front(), "vga");
  for (const CardModel& model : cardModels()) {
    SCOPED_TRACE(model.name);
    // Compares addresses, not contents: the lookup must return the element of cardModels() itself
    // and not a copy.
    EXPECT_EQ(findCardModel(model.name), &model);
    EXPECT_EQ(defaultMemoryKb(model.name), model.defaultMemoryKb);
    EXPECT_TRUE(std::is_sorted(model.memorySizesKb.begin(), model.memorySizesKb.end()));
    EXPECT_NE(std::find(model.memorySizesKb.begin(), model.memorySizesKb.end(), model.defaultMemoryKb),
              model.memorySizesKb.end());
    // Mixes sizes that some card has with sizes none has: 0 and 128 below the smallest, 384 and
    // 768 between listed ones, 4096 above the largest.
    for (int memoryKb : {0, 128, 256, 384, 512, 768, 1024, 2048, 4096}) {
      SCOPED_TRACE(memoryKb);
      bool listed =
          std::find(model.memorySizesKb.begin(), model.memorySizesKb.end(), memoryKb) != model.memorySizesKb.end();
      auto card = makeCard(CardConfig{.name = model.name, .memoryKb = memoryKb}, InterruptFlag{});
      EXPECT_EQ(card != nullptr, listed);
      if (card != nullptr) {
        // A card starts in text mode, whatever its memory size.
        EXPECT_FALSE(card->inGraphicsMode());
      }
    }
  }
  EXPECT_EQ(findCardModel("hercules"), nullptr);
  // With no size given, the config takes defaultMemoryKb of an unknown name, which is 0; the name
  // alone is already enough for the refusal.
  EXPECT_EQ(makeCard(CardConfig{.name = "hercules"}, InterruptFlag{}), nullptr);
}

// --- Each card's answers to the detection probes ------------------------------
//
// Each chip answers its own probe; where two chips have a register at the same
// place, each answers the other's probe so that it fails. Which probe comes
// first, and what the program makes of the answers, is tested with the display.

// Ports and registers the probes reach (the VGA's own index ports above).
constexpr uint16_t kAtiIndex = 0x1CE;  // data at 1CFh
// Written and read directly, with no index port in front of it, so its probe uses plain Out and In
// steps.
constexpr uint16_t kTsengSegmentSelect = 0x3CD;
constexpr uint16_t kOakIndex = 0x3DE;
constexpr uint16_t kOakData = kOakIndex + 1;
constexpr uint8_t kSeqExtensionGate = 0x06;  // Video 7, and the Cirrus chip on the Vega
constexpr uint8_t kSeqTridentVersion = 0x0B;
constexpr uint8_t kGcParadiseBank = 0x09;  // PR0A
constexpr uint8_t kGcParadiseLock = 0x0F;  // PR5
constexpr uint8_t kGcAheadEnable = 0x0F;
constexpr uint8_t kCrtcStartAddressHigh = 0x0C;
constexpr uint8_t kCrtcCirrusId = 0x1F;
constexpr uint8_t kCrtcTsengExtendedStart = 0x33;
constexpr uint8_t kCrtcTsengConfiguration = 0x37;
constexpr uint8_t kAtiMemory = 0xBB;
constexpr uint8_t kOakMemory = 0x0D;

// What the chips answer, and the values that open and close them.
constexpr uint8_t kOpenBus = 0xFF;
constexpr uint8_t kTridentVersion = 0x03;
constexpr uint8_t kCirrusId = 0xEC;
// ECh with its two halves exchanged is CEh. On the Vega this value closes the gate that ECh opens.
constexpr uint8_t kCirrusIdSwapped = 0xCE;  // nibbles exchanged
constexpr uint8_t kVideo7Enable = 0xEA;
constexpr uint8_t kVideo7Disable = 0xAE;
constexpr uint8_t kGateOpen = 0x01;
constexpr uint8_t kGateClosed = 0x00;
constexpr uint8_t kParadiseUnlock = 0x05;
constexpr uint8_t kParadiseLocked = 0x00;
constexpr uint8_t kAheadEnable = 0x20;
constexpr uint8_t kAheadDisabled = 0x00;
constexpr uint8_t kAheadAId = 0x20;
constexpr uint8_t kAheadBId = 0x21;
// The upper three bits that come back with the index: 011b shifted left by 5 is 60h, so index 0Dh
// reads as 6Dh.
constexpr uint8_t kOakIndexId = 0x60;  // 011b in bits 5-7

// Memory of 512 KB or more, where a register shows it.
constexpr uint8_t kAtiMemory512K = 0x20;     // BBh bit 5
constexpr uint8_t kTsengMemory512K = 0x0A;   // CR37h bits 1 and 3
constexpr uint8_t kTsengMemory256K = 0x08;   // bit 3 alone: a 16-bit bus
constexpr uint8_t kOakMemory512K = 0x80;     // 0Dh bit 7
constexpr uint8_t kEverexMemoryBits = 0xC0;  // CH bits 6-7: 00 256 KB, 01 512 KB, 10 1 MB, 11 2 MB

// Video BIOS functions (AX) and their answers.
constexpr uint16_t kSetTextMode = 0x0003;
constexpr uint16_t kVbeControllerInfo = 0x4F00;
constexpr uint16_t kVbeSuccess = 0x004F;
constexpr uint16_t kEverexQuery = 0x7000;
constexpr uint8_t kEverexAnswer = 0x70;
constexpr uint16_t kEverexBoardNumber = 0x0000;  // DX; the low nibble is the revision
constexpr uint16_t kEverexE6730Number = 0x6730;
// The 5 in the low nibble is the revision, so a program must drop that nibble before it compares
// the number with 678h.
constexpr uint16_t kEverexT6780Number = 0x6785;
constexpr uint16_t kEverexT2360Number = 0x2360;
constexpr uint16_t kVideo7Identify = 0x6F00;
// 'V' is 56h and '7' is 37h, which makes 5637h. The letter that comes first is the high byte here,
// the other way round from bytePair.
constexpr uint16_t kVideo7Signature = 'V' << 8 | '7';
constexpr uint16_t kVideo7MemoryQuery = 0x6F07;
constexpr uint16_t kChipsQuery = 0x5F00;
constexpr uint8_t kChipsAnswer = 0x5F;

// Two bytes as the little-endian word they make in memory.
constexpr uint16_t bytePair(char first, char second) {
  return static_cast<uint16_t>(static_cast<uint8_t>(second) << 8 | static_cast<uint8_t>(first));
}

// Signatures in memory: the VESA block at the call's buffer, the video ROM.
constexpr uint16_t kVesaSignatureFirst = bytePair('V', 'E');
constexpr uint16_t kVesaSignatureSecond = bytePair('S', 'A');
constexpr uint16_t kRomSegment = 0xC000;
constexpr uint16_t kAtiSignatureAt = 0x40;
// '3' is 33h and '1' is 31h, so the word read from the ROM is 3133h.
constexpr uint16_t kAtiSignature = bytePair('3', '1');
constexpr uint16_t kAttSignatureAt = 0x39;
constexpr uint16_t kAttSignature = bytePair('1', '6');

// The steps of a probe. Inputs, and reads after a BIOS call, go into its
// answer in order, each ANDed with its mask: the bits the chip defines.
struct Out {
  uint16_t port;
  uint8_t value;
};
struct In {
  uint16_t port;
  uint8_t mask = 0xFF;
};
// One 16-bit output: `index` to the index port, `value` to the data port.
struct SetRegister {
  uint16_t indexPort;
  uint8_t index;
  uint8_t value;
};
// `index` to the index port, then an input from the data port.
struct GetRegister {
  uint16_t indexPort;
  uint8_t index;
  uint8_t mask = 0xFF;
};
// `bits` ORed into a register: read, then written back.
struct SetBits {
  uint16_t indexPort;
  uint8_t index;
  uint8_t bits;
};
// Interrupt 10h with AX and BX, ES:DI at the buffer, and CX and DX holding
// kUnusedInput so that an answer of 0 shows; `answer` names what it returns.
enum class Reg { kAx, kAl, kAh, kBx, kBh, kCh, kDx };
// An 8-bit register is widened to 16 bits first, so the default mask keeps it whole.
struct Field {
  Reg reg;
  uint16_t mask = 0xFFFF;
};
// With an empty answer the call is made only for its effect, as when the Paradise bank probe sets
// a mode between two reads.
struct Bios {
  uint16_t ax;
  uint16_t bx = 0;
  std::vector<Field> answer = {};
};
// The word at segment:offset.
struct Word {
  uint16_t segment;
  uint16_t offset;
};
using Step = std::variant<Out, In, SetRegister, GetRegister, SetBits, Bios, Word>;
using Answer = std::vector<uint16_t>;

// Goes into CX and DX but not BX. The first Everex board answers with DX = 0000h, which could not
// be told from an untouched DX if that had gone in as 0.
constexpr uint16_t kUnusedInput = 0xA5A5;

// The text appears in the trace of a failed row; the steps run from first to last, and their order
// is part of the probe.
struct Probe {
  const char* what;
  std::vector<Step> steps;
};

uint16_t field(const Registers& regs, Reg reg) {
  switch (reg) {
    case Reg::kAx:
      return regs.ax;
    case Reg::kAl:
      return regs.al();
    case Reg::kAh:
      return regs.ah();
    case Reg::kBx:
      return regs.bx;
    case Reg::kBh:
      return regs.bh();
    case Reg::kCh:
      return regs.ch();
    case Reg::kDx:
      return regs.dx;
  }
  // The switch covers each named register, so this is reached only by a value outside the
  // enumeration.
  return 0;
}

// Makes the steps on `machine` and collects what they read.
class StepRunner {
 public:
  // Keeps a reference, so the machine must outlive the runner. The callers make the runner as a
  // temporary for a single list of steps.
  explicit StepRunner(Machine& machine) : machine_(machine) {}

  // std::visit picks the overload for the kind of step at hand; a kind added to Step without an
  // overload here does not compile. The reads are appended in step order, so the answer has one
  // entry for each In, GetRegister and Word and one for each Field of a Bios step.
  Answer run(const std::vector<Step>& steps) {
    for (const Step& step : steps) std::visit(*this, step);
    // Hands the collected answer over instead of copying it, so a runner is meant for one run
    // only.
    return std::move(answer_);
  }

  void operator()(const Out& s) { machine_.out(s.port, s.value); }
  // A mask lets a row state just the bits under test, without fixing what the rest of the register
  // holds.
  void operator()(const In& s) { answer_.push_back(machine_.in(s.port) & s.mask); }
  void operator()(const SetRegister& s) { setRegister(machine_, s.indexPort, s.index, s.value); }
  void operator()(const GetRegister& s) { answer_.push_back(readRegister(machine_, s.indexPort, s.index) & s.mask); }
  // The read is an argument of the write, so it is finished before the write begins. Its value
  // does not go into the answer, so a probe that needs it must add a GetRegister.
  void operator()(const SetBits& s) {
    setRegister(machine_, s.indexPort, s.index, readRegister(machine_, s.indexPort, s.index) | s.bits);
  }
  // The registers are picked from the result of one call, in the order the step lists them: AL
  // before DX for the Everex board query.
  void operator()(const Bios& s) {
    Registers regs = call(machine_, s.ax, s.bx, kUnusedInput, kUnusedInput);
    for (const Field& f : s.answer) answer_.push_back(field(regs, f.reg) & f.mask);
  }
  void operator()(const Word& s) { answer_.push_back(machine_.peekWord(s.segment, s.offset)); }

 private:
  Machine& machine_;
  Answer answer_;
};

// An extension gate: opened with `open`, then written `then`; read after each.
Probe gate(const char* what, uint8_t open, uint8_t then) {
  return {what,
          {SetRegister{kSequencer, kSeqExtensionGate, open}, GetRegister{kSequencer, kSeqExtensionGate},
           SetRegister{kSequencer, kSeqExtensionGate, then}, GetRegister{kSequencer, kSeqExtensionGate}}};
}

// The four letters are read as two words, "VE" at the buffer's start and "SA" two bytes on. AX is
// taken first, from the call that fills the buffer.
const Probe kVesaProbe{"int 10h 4F00h: AX, the signature",
                       {Bios{kVbeControllerInfo, 0, {{Reg::kAx}}}, Word{kBufferSegment, kBufferOffset},
                        Word{kBufferSegment, kBufferOffset + 2}}};
const Probe kAtiRomProbe{"ROM C000h:0040h", {Word{kRomSegment, kAtiSignatureAt}}};
// The mask leaves only bit 5, so the answer is either 00h or 20h.
const Probe kAtiMemoryProbe{"ATI register BBh bit 5", {GetRegister{kAtiIndex, kAtiMemory, kAtiMemory512K}}};
const Probe kEverexBoardProbe{"int 10h 7000h: AL, DX", {Bios{kEverexQuery, 0, {{Reg::kAl}, {Reg::kDx}}}}};
const Probe kEverexMemoryProbe{"int 10h 7000h: CH bits 6-7", {Bios{kEverexQuery, 0, {{Reg::kCh, kEverexMemoryBits}}}}};
const Probe kTridentProbe{"sequencer 0Bh", {GetRegister{kSequencer, kSeqTridentVersion}}};
const Probe kCirrusIdProbe{"CR1Fh", {GetRegister{kCrtc, kCrtcCirrusId}}};
// The ID comes XORed with CR0Ch, which the program clears first.
const Probe kCirrusIdXorProbe{"CR1Fh with CR0Ch 5Ah",
                              {SetRegister{kCrtc, kCrtcStartAddressHigh, 0x5A}, GetRegister{kCrtc, kCrtcCirrusId}}};
// This probe and the next open the gate with the same value but close it with different ones, to
// show that any value other than the key may close it, even the one that opens a Video 7.
const Probe kCirrusGateProbe = gate("sequencer 06h: the ID, then swapped", kCirrusId, kCirrusIdSwapped);
const Probe kCirrusGateOtherProbe = gate("sequencer 06h: the ID, then EAh", kCirrusId, kVideo7Enable);
// Also run on the Vega, where EAh is no key and both reads must give 00h; the Video 7 in turn gets
// the Cirrus probe and must fail it.
const Probe kVideo7GateProbe = gate("sequencer 06h: EAh, then AEh", kVideo7Enable, kVideo7Disable);
const Probe kVideo7GateOtherProbe = gate("sequencer 06h: EAh, then the Cirrus ID", kVideo7Enable, kCirrusId);
const Probe kVideo7IdProbe{"int 10h 6F00h: BX", {Bios{kVideo7Identify, 0, {{Reg::kBx}}}}};
const Probe kVideo7MemoryProbe{"int 10h 6F07h: AH", {Bios{kVideo7MemoryQuery, 0, {{Reg::kAh}}}}};
// The first read comes before any write, so it shows the power-on state; the other two show that
// the register returns the unlock value and then the lock value.
const Probe kParadiseLockProbe{
    "PR5 at power-on, unlocked, locked",
    {GetRegister{kGraphics, kGcParadiseLock}, SetRegister{kGraphics, kGcParadiseLock, kParadiseUnlock},
     GetRegister{kGraphics, kGcParadiseLock}, SetRegister{kGraphics, kGcParadiseLock, kParadiseLocked},
     GetRegister{kGraphics, kGcParadiseLock}}};
// The bank is written only after the unlock, since a locked card ignores it. The text mode set in
// between returns nothing; it is there so that the last read shows the bank back at 00h.
const Probe kParadiseBankProbe{
    "PR0A at power-on, written unlocked, after a mode set",
    {GetRegister{kGraphics, kGcParadiseBank}, SetRegister{kGraphics, kGcParadiseLock, kParadiseUnlock},
     SetRegister{kGraphics, kGcParadiseBank, 0x31}, GetRegister{kGraphics, kGcParadiseBank}, Bios{kSetTextMode},
     GetRegister{kGraphics, kGcParadiseBank}}};
// Run on the Paradise too, where it must not match: both cards give the same answers to the lock
// and bank probes, so the ROM word is what separates them.
const Probe kAttRomProbe{"ROM C000h:0039h", {Word{kRomSegment, kAttSignatureAt}}};
const Probe kChipsProbe{"int 10h 5F00h: AL, BH", {Bios{kChipsQuery, 0, {{Reg::kAl}, {Reg::kBh}}}}};
// 0Ah is 1010b and 05h is 0101b, so each of the low four bits must be seen both set and clear. A
// Tseng 3000 has no such register and reads FFh both times.
const Probe kTsengStartProbe{
    "CR33h written 0Ah, then 05h",
    {SetRegister{kCrtc, kCrtcTsengExtendedStart, 0x0A}, GetRegister{kCrtc, kCrtcTsengExtendedStart},
     SetRegister{kCrtc, kCrtcTsengExtendedStart, 0x05}, GetRegister{kCrtc, kCrtcTsengExtendedStart}}};
const Probe kTsengMemoryProbe{"CR37h bits 1 and 3", {GetRegister{kCrtc, kCrtcTsengConfiguration, kTsengMemory512K}}};
// AAh and 55h are complements, so a port passes only if all eight of its bits keep what was
// written; open bus would give FFh twice.
const Probe kTsengSegmentProbe{
    "3CDh written AAh, then 55h",
    {Out{kTsengSegmentSelect, 0xAA}, In{kTsengSegmentSelect}, Out{kTsengSegmentSelect, 0x55}, In{kTsengSegmentSelect}}};
// The two Ahead chips differ in the first read alone: after 20h is written, one returns 20h and
// the other 21h. Both return 00h once it is cleared.
const Probe kAheadProbe{
    "graphics 0Fh written 20h, then 00h",
    {SetRegister{kGraphics, kGcAheadEnable, kAheadEnable}, GetRegister{kGraphics, kGcAheadEnable},
     SetRegister{kGraphics, kGcAheadEnable, kAheadDisabled}, GetRegister{kGraphics, kGcAheadEnable}}};
// F2h has bits 5-7 set, which must not come back: the low five bits are 12h, and with 60h on top
// the read gives 72h.
const Probe kOakIndexProbe{"3DEh after index 0Dh, then F2h",
                           {Out{kOakIndex, kOakMemory}, In{kOakIndex}, Out{kOakIndex, 0xF2}, In{kOakIndex}}};
// The index goes out as a byte of its own, and the data port is then read without selecting it
// again.
const Probe kOakMemoryProbe{"Oak extension 0Dh bit 7", {Out{kOakIndex, kOakMemory}, In{kOakData, kOakMemory512K}}};

// Each row pairs a card and memory size with a probe and the answer it should give. The rows
// include probes meant for another chip, to show that a card fails those as well as passing its
// own.
TEST(VideoCardTest, EachCardAnswersItsDetectionProbes) {
  // No card lists a size of 0, so the marker cannot be mistaken for a real one.
  constexpr int kEverySize = 0;  // the row holds at each memory size the card comes in
  enum class Match { kIs, kIsNot };
  struct Row {
    const char* card;
    int memoryKb;
    // A reference to one of the constants above, so that rows for several cards share one list of
    // steps.
    const Probe& probe;
    Answer answer;
    Match match = Match::kIs;
  } rows[] = {
      {"vesa", kEverySize, kVesaProbe, {kVbeSuccess, kVesaSignatureFirst, kVesaSignatureSecond}},

      {"ati", kEverySize, kAtiRomProbe, {kAtiSignature}},
      {"ati", 256, kAtiMemoryProbe, {0}},
      {"ati", 512, kAtiMemoryProbe, {kAtiMemory512K}},
      {"ati", 1024, kAtiMemoryProbe, {kAtiMemory512K}},
      {"ati", 2048, kAtiMemoryProbe, {kAtiMemory512K}},

      {"everex", kEverySize, kEverexBoardProbe, {kEverexAnswer, kEverexBoardNumber}},
      {"everex-e6730", kEverySize, kEverexBoardProbe, {kEverexAnswer, kEverexE6730Number}},
      {"everex-t6780", kEverySize, kEverexBoardProbe, {kEverexAnswer, kEverexT6780Number}},
      {"everex-t2360", kEverySize, kEverexBoardProbe, {kEverexAnswer, kEverexT2360Number}},
      {"everex", 256, kEverexMemoryProbe, {0x00}},
      {"everex", 512, kEverexMemoryProbe, {0x40}},
      {"everex", 1024, kEverexMemoryProbe, {0x80}},
      {"everex", 2048, kEverexMemoryProbe, {0xC0}},
      {"everex-e6730", 256, kEverexMemoryProbe, {0x00}},
      {"everex-e6730", 512, kEverexMemoryProbe, {0x40}},
      {"everex-t6780", 256, kEverexMemoryProbe, {0x00}},
      {"everex-t6780", 512, kEverexMemoryProbe, {0x40}},
      {"everex-t2360", 256, kEverexMemoryProbe, {0x00}},
      {"everex-t2360", 512, kEverexMemoryProbe, {0x40}},
      // The Trident-made boards are Trident chips.
      {"everex-t6780", kEverySize, kTridentProbe, {kTridentVersion}},
      {"everex-t2360", kEverySize, kTridentProbe, {kTridentVersion}},

      {"trident", kEverySize, kTridentProbe, {kTridentVersion}},

      {"vega", kEverySize, kCirrusIdProbe, {kCirrusId}},
      {"vega", kEverySize, kCirrusIdXorProbe, {kCirrusId ^ 0x5A}},
      {"vega", kEverySize, kCirrusGateProbe, {kGateOpen, kGateClosed}},
      {"vega", kEverySize, kCirrusGateOtherProbe, {kGateOpen, kGateClosed}},
      {"vega", kEverySize, kVideo7GateProbe, {kGateClosed, kGateClosed}},

      {"video7", kEverySize, kVideo7IdProbe, {kVideo7Signature}},
      {"video7", 256, kVideo7MemoryProbe, {1}},  // 256 KB units, bit 7 clear: DRAM
      {"video7", 512, kVideo7MemoryProbe, {2}},
      {"video7", 1024, kVideo7MemoryProbe, {4}},
      {"video7", 2048, kVideo7MemoryProbe, {8}},
      {"video7", kEverySize, kVideo7GateProbe, {kGateOpen, kGateClosed}},
      {"video7", kEverySize, kVideo7GateOtherProbe, {kGateOpen, kGateClosed}},
      {"video7", kEverySize, kCirrusGateProbe, {kGateClosed, kGateClosed}},

      {"paradise", kEverySize, kParadiseLockProbe, {kParadiseLocked, kParadiseUnlock, kParadiseLocked}},
      {"paradise", kEverySize, kParadiseBankProbe, {0x00, 0x31, 0x00}},
      {"paradise", kEverySize, kAttRomProbe, {kAttSignature}, Match::kIsNot},
      {"att600", kEverySize, kParadiseLockProbe, {kParadiseLocked, kParadiseUnlock, kParadiseLocked}},
      {"att600", kEverySize, kParadiseBankProbe, {0x00, 0x31, 0x00}},
      {"att600", kEverySize, kAttRomProbe, {kAttSignature}},

      {"ct", 256, kChipsProbe, {kChipsAnswer, 0}},
      {"ct", 512, kChipsProbe, {kChipsAnswer, 1}},
      {"ct", 1024, kChipsProbe, {kChipsAnswer, 2}},
      {"ct", 2048, kChipsProbe, {kChipsAnswer, 2}},

      {"tseng3000", kEverySize, kTsengSegmentProbe, {0xAA, 0x55}},
      {"tseng3000", kEverySize, kTsengStartProbe, {kOpenBus, kOpenBus}},
      {"tseng4000", kEverySize, kTsengSegmentProbe, {0xAA, 0x55}},
      {"tseng4000", kEverySize, kTsengStartProbe, {0x0A, 0x05}},
      {"tseng4000", 256, kTsengMemoryProbe, {kTsengMemory256K}},
      {"tseng4000", 512, kTsengMemoryProbe, {kTsengMemory512K}},
      {"tseng4000", 1024, kTsengMemoryProbe, {kTsengMemory512K}},
      {"tseng4000", 2048, kTsengMemoryProbe, {kTsengMemory512K}},

      {"aheada", kEverySize, kAheadProbe, {kAheadAId, kAheadDisabled}},
      {"aheadb", kEverySize, kAheadProbe, {kAheadBId, kAheadDisabled}},

      // The index in bits 0-4 under 011b, whatever was written in bits 5-7.
      {"oak", kEverySize, kOakIndexProbe, {kOakIndexId | kOakMemory, 0x72}},
      {"oak", 256, kOakMemoryProbe, {0}},
      {"oak", 512, kOakMemoryProbe, {kOakMemory512K}},
      {"oak", 1024, kOakMemoryProbe, {kOakMemory512K}},
      {"oak", 2048, kOakMemoryProbe, {kOakMemory512K}},
  };
  // A card with several rows is entered once for each of them; what matters is that it occurs at
  // all.
  std::vector<std::string> cards;
  for (const Row& row : rows) cards.emplace_back(row.card);
  // A plain VGA answers no probe but as a card none finds.
  verix::testing::expectEveryCardIn(cards, {"vga"});
  for (const Row& row : rows) {
    // The row's name must be one from the card table, for the result is used without a null check.
    // A row for every size is run once for each size of its card: four times for "ati", once for
    // "vega".
    for (int memoryKb : findCardModel(row.card)->memorySizesKb) {
      if (row.memoryKb != kEverySize && row.memoryKb != memoryKb) continue;
      const CardConfig config{.name = row.card, .memoryKb = memoryKb};
      SCOPED_TRACE(std::string(row.card) + " " + std::to_string(memoryKb) + " KB, " + row.probe.what);
      // A new machine each time, so that a gate left open or an index left selected by one probe
      // cannot change the answer to the next.
      auto machine = Machine::forTest(config);
      const Answer answer = StepRunner(*machine).run(row.probe.steps);
      if (row.match == Match::kIs) {
        EXPECT_EQ(answer, row.answer);
      } else {
        EXPECT_NE(answer, row.answer);
      }
      EXPECT_FALSE(machine->card().inGraphicsMode());  // a probe sets no graphics mode
    }
  }
}

// --- Write banks -------------------------------------------------------------

// Ports and registers that hold a bank.
constexpr uint16_t kMiscOutputWrite = 0x3C2;
constexpr uint16_t kAheadBank = 0x3D0;
// Takes 1Eh before the write to port 103h and 0Eh after it. Without these three outputs the chip's
// bank register stays out of reach, and the row that omits them expects the window to remain at 0.
constexpr uint16_t kChipsSetupControl = 0x46E8;
constexpr uint16_t kChipsExtensionEnable = 0x103;
constexpr uint16_t kChipsIndex = 0x3D6;
// The bank sits in bits 1-4, so 1Eh (11110b) selects bank 15.
constexpr uint8_t kAtiBank = 0xB2;
constexpr uint8_t kSeqEverexBank = 0x08;
// The chip takes bit 1 of the bank inverted, so the rows write the bank XOR 2: bank 3 goes out as
// 1, bank 5 as 7 and bank 6 as 4.
constexpr uint8_t kSeqTridentModeControl1 = 0x0E;
// Setting bit 2 narrows the window from 128 KB to 64 KB. Without it the lowest bank bit does not
// count, and a write for bank 3 reaches bank 2.
constexpr uint8_t kGcTridentMisc = 0x06;
// Gives the lowest bank bit; misc output gives the next one and F6h the upper two of the write
// bank. The row with all four adds 1 from F9h, 2 from E3h and 12 from 0Ch, which makes 15.
constexpr uint8_t kSeqVideo7BankLow = 0xF9;
constexpr uint8_t kSeqVideo7BankHigh = 0xF6;
constexpr uint8_t kChipsBank = 0x10;

// Sets a 256-colour mode, makes the row's register writes, stores one byte through the window at
// A000h and looks for it at the expected place in display memory.
TEST(VideoCardTest, EachChipsBankRegistersMoveTheWriteWindow) {
  struct Row {
    const char* what;
    const char* name;
    uint16_t modeAx;
    uint16_t modeBx;
    std::vector<Step> writes;
    // Where offset 0 of the window should land, in bytes. Units differ by chip: a Paradise bank of
    // 31h counts 4 KB steps and gives 31000h, while 0Dh on the C&T counts 16 KB steps and gives
    // 34000h.
    uint32_t base;
  } rows[] = {
      {"ati B2h bits 1-4", "ati", 0x0062, 0, {SetRegister{kAtiIndex, kAtiBank, 0x1E}}, 15 * 0x10000},
      {"everex seq 08h bit 7", "everex", 0x0070, 0x30, {SetRegister{kSequencer, kSeqEverexBank, 0x80}}, 1 * 0x10000},
      {"everex misc bit 5 clear", "everex", 0x0070, 0x30, {Out{kMiscOutputWrite, 0xC3}}, 2 * 0x10000},
      {"everex bank 3",
       "everex-e6730",
       0x0070,
       0x30,
       {SetRegister{kSequencer, kSeqEverexBank, 0x80}, Out{kMiscOutputWrite, 0xC3}},
       3 * 0x10000},
      {"everex bank 4 is bank 0 (no bit 2)",
       "everex",
       0x0070,
       0x30,
       {SetRegister{kSequencer, kSeqEverexBank, 0x00}, Out{kMiscOutputWrite, 0xE3}},
       0},
      {"trident new mode",
       "trident",
       0x005D,
       0,
       {SetBits{kGraphics, kGcTridentMisc, 0x04}, GetRegister{kSequencer, kSeqTridentVersion},
        SetRegister{kSequencer, kSeqTridentModeControl1, 3 ^ 2}},
       3 * 0x10000},
      {"trident 128 KB map: even bank",
       "trident",
       0x005D,
       0,
       {GetRegister{kSequencer, kSeqTridentVersion}, SetRegister{kSequencer, kSeqTridentModeControl1, 3 ^ 2}},
       2 * 0x10000},
      {"trident old mode has no bank",
       "trident",
       0x005D,
       0,
       {SetBits{kGraphics, kGcTridentMisc, 0x04}, SetRegister{kSequencer, kSeqTridentVersion, 0},
        SetRegister{kSequencer, kSeqTridentModeControl1, 3 ^ 2}},
       0},
      {"everex-t6780 is a trident",
       "everex-t6780",
       0x005D,
       0,
       {SetBits{kGraphics, kGcTridentMisc, 0x04}, GetRegister{kSequencer, kSeqTridentVersion},
        SetRegister{kSequencer, kSeqTridentModeControl1, 5 ^ 2}},
       5 * 0x10000},
      {"everex-t2360 is a trident",
       "everex-t2360",
       0x005D,
       0,
       {SetBits{kGraphics, kGcTridentMisc, 0x04}, GetRegister{kSequencer, kSeqTridentVersion},
        SetRegister{kSequencer, kSeqTridentModeControl1, 6 ^ 2}},
       6 * 0x10000},
      {"video7 all four bits",
       "video7",
       0x6F05,
       0x67,
       {SetRegister{kSequencer, kSeqExtensionGate, kVideo7Enable}, SetRegister{kSequencer, kSeqVideo7BankLow, 0x01},
        SetRegister{kSequencer, kSeqVideo7BankHigh, 0x0C}, Out{kMiscOutputWrite, 0xE3}},
       15 * 0x10000},
      {"video7 extensions off",
       "video7",
       0x6F05,
       0x67,
       {SetRegister{kSequencer, kSeqExtensionGate, kVideo7Disable}, SetRegister{kSequencer, kSeqVideo7BankLow, 0x01},
        SetRegister{kSequencer, kSeqVideo7BankHigh, 0x0C}},
       0},
      {"paradise PR0A 4 KB units",
       "paradise",
       0x005F,
       0,
       {SetRegister{kGraphics, kGcParadiseLock, kParadiseUnlock}, SetRegister{kGraphics, kGcParadiseBank, 0x31}},
       0x31 * 0x1000},
      {"paradise locked", "paradise", 0x005F, 0, {SetRegister{kGraphics, kGcParadiseBank, 0x30}}, 0},
      {"att600 as paradise",
       "att600",
       0x005E,
       0,
       {SetRegister{kGraphics, kGcParadiseLock, kParadiseUnlock}, Out{kGraphics, kGcParadiseBank},
        Out{kGraphics + 1, 0x30}},
       0x30 * 0x1000},
      {"ct 16 KB units after set-up",
       "ct",
       0x0079,
       0,
       {Out{kChipsSetupControl, 0x1E}, Out{kChipsExtensionEnable, 0x80}, Out{kChipsSetupControl, 0x0E},
        SetRegister{kChipsIndex, kChipsBank, 0x0D}},
       0x0D * 0x4000},
      {"ct without set-up", "ct", 0x0078, 0, {SetRegister{kChipsIndex, kChipsBank, 0x0C}}, 0},
      {"tseng3000 64 KB segments", "tseng3000", 0x002E, 0, {Out{kTsengSegmentSelect, 0x5B}}, 3 * 0x10000},
      {"tseng3000 128 KB segments", "tseng3000", 0x002E, 0, {Out{kTsengSegmentSelect, 0x03}}, 3 * 0x20000},
      {"tseng4000", "tseng4000", 0x002E, 0, {Out{kTsengSegmentSelect, 0xFF}}, 15 * 0x10000},
      {"aheada misc bit 5 and 3D0h",
       "aheada",
       0x0061,
       0,
       {Out{kMiscOutputWrite, 0xE3}, Out{kAheadBank, 0x03}},
       7 * 0x10000},
      {"aheadb 3D0h low nibble", "aheadb", 0x0061, 0, {Out{kAheadBank, 0x66}}, 6 * 0x10000},
      {"oak ext 11h through 3DFh", "oak", 0x0053, 0, {Out{kOakData, 0x44}}, 4 * 0x10000},
  };
  std::vector<std::string> cards;
  for (const Row& row : rows) cards.emplace_back(row.name);
  // Only these draw without banks: in one 64 KB window, or past it by the
  // VESA BIOS's own call.
  verix::testing::expectEveryCardIn(cards, {"vga", "vega", "vesa"});
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // With 1 MB even the highest bank used here, 15, lies inside display memory, so no row depends
    // on wrapping.
    auto machine = Machine::forTest(CardConfig{.name = row.name, .memoryKb = 1024});
    // The mode comes first: setting one puts the bank back to 0, which would undo the writes if
    // they came before it.
    call(*machine, row.modeAx, row.modeBx);
    ASSERT_TRUE(machine->card().inGraphicsMode());
    // Interrupts are off just for the register writes, so that the log below can prove the card
    // noted the flag at the moment of each switch.
    machine->disableInterrupts();
    StepRunner(*machine).run(row.writes);
    machine->enableInterrupts();
    // An offset other than 0 shows that the card adds it to the bank: with base 31000h the byte
    // must be at 32234h.
    machine->poke(kGraphicsSegment, 0x1234, 0x5C);
    EXPECT_EQ(vga(*machine).displayMemory()[row.base + 0x1234], 0x5C);
    const auto& log = machine->card().bankSwitches();
    // A row that ends at bank 0 checks only where the byte went, since there may have been no
    // change to log.
    if (row.base != 0) {
      ASSERT_FALSE(log.empty());
      // Just the last entry must match, because a bank spread over two registers can pass through
      // another value on the way.
      EXPECT_EQ(log.back().base, row.base);
      for (const BankSwitch& entry : log) EXPECT_FALSE(entry.interruptsEnabled);
    }
  }
}

// After a second set of the same mode the select register reads 0 and a store at offset 0 reaches
// the first byte of display memory.
TEST(VideoCardTest, ModeSetPutsTheBankBackTo0) {
  auto machine = Machine::forTest(CardConfig{.name = "tseng4000", .memoryKb = 1024});
  call(*machine, 0x002E);
  machine->out(kTsengSegmentSelect, 0x03);
  call(*machine, 0x002E);
  EXPECT_EQ(machine->in(kTsengSegmentSelect), 0x00);
  machine->poke(kGraphicsSegment, 0, 1);
  EXPECT_EQ(vga(*machine).displayMemory()[0], 1);
  EXPECT_EQ(machine->card().bankSwitches().size(), 1u);  // the switch, not the reset
}

// The bank starts at 7Fh times 4 KB, which is 7F000h. Offset 0FFFh is then 7FFFFh, the last byte
// of 512 KB, and offset 1000h is 80000h, one past the end, which must come out as address 0.
TEST(VideoCardTest, BankedStoresWrapAtTheMemorySize) {
  auto machine = Machine::forTest(CardConfig{.name = "paradise", .memoryKb = 512});
  call(*machine, 0x005F);
  setRegister(*machine, kGraphics, kGcParadiseLock, kParadiseUnlock);
  setRegister(*machine, kGraphics, kGcParadiseBank, 0x7F);  // 508 KB
  machine->poke(kGraphicsSegment, 0x0FFF, 1);
  machine->poke(kGraphicsSegment, 0x1000, 2);  // 512 KB: wraps to 0
  EXPECT_EQ(vga(*machine).displayMemory()[512 * 1024 - 1], 1);
  EXPECT_EQ(vga(*machine).displayMemory()[0], 2);
}

// The limit is the size of the picture at one byte a pixel: 640 x 480 needs 300 KB and is refused
// with 256 KB, while 800 x 600 needs about 469 KB and fits in 512 KB.
TEST(VideoCardTest, AModeTooBigForTheMemoryIsNotSet) {
  struct Row {
    const char* name;
    int memoryKb;
    uint16_t ax;
    uint16_t bx;
    int width;  // of the screen after the call; 320 means mode 13h stayed
  } rows[] = {{"tseng4000", 512, 0x0038, 0, 320},  {"tseng4000", 1024, 0x0038, 0, 1024},
              {"tseng3000", 256, 0x002E, 0, 320},  {"tseng3000", 256, 0x002D, 0, 640},
              {"tseng3000", 1024, 0x0038, 0, 320}, {"video7", 256, 0x6F05, 0x67, 320},
              {"video7", 512, 0x6F05, 0x69, 800},  {"everex", 512, 0x0070, 0x31, 320},
              {"trident", 256, 0x005D, 0, 320},    {"oak", 512, 0x0053, 0, 640}};
  for (const Row& row : rows) {
    // The mode number is shown in decimal, so mode 38h appears as 56.
    SCOPED_TRACE(std::string(row.name) + " " + std::to_string(row.ax));
    auto machine = Machine::forTest(CardConfig{.name = row.name, .memoryKb = row.memoryKb});
    // Mode 13h is set first so that a refused mode leaves something to recognise: its width of
    // 320, which none of the accepted modes has.
    call(*machine, 0x0013);
    call(*machine, row.ax, row.bx);
    EXPECT_EQ(machine->screenshot().width, row.width);
  }
}

// Runs in the text mode of power-on, where on these cards the window at B800h moves with the bank
// as well.
TEST(VideoCardTest, TextWindowFollowsTheParadiseBankAndWraps) {
  struct Row {
    const char* name;
    int memoryKb;
    bool differs;  // does bank 40h reach another word than bank 0?
  } rows[] = {{"paradise", 256, false}, {"paradise", 512, true}, {"att600", 256, false}, {"att600", 1024, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.name) + " " + std::to_string(row.memoryKb));
    auto machine = Machine::forTest(CardConfig{.name = row.name, .memoryKb = row.memoryKb});
    // The unlock must come before the bank writes, or they would be ignored and the window would
    // not move at all.
    setRegister(*machine, kGraphics, kGcParadiseLock, kParadiseUnlock);
    setRegister(*machine, kGraphics, kGcParadiseBank, 0x00);
    machine->pokeWord(kTextSegment, 0, 0x1111);
    setRegister(*machine, kGraphics, kGcParadiseBank, 0x01);
    EXPECT_NE(machine->peekWord(kTextSegment, 0), 0x1111);  // 4 KB further
    // 40h times 4 KB is 256 KB. On a card with just that much it wraps to the start, where 1111h
    // was stored; with more memory it is a different word.
    setRegister(*machine, kGraphics, kGcParadiseBank, 0x40);
    EXPECT_EQ(machine->peekWord(kTextSegment, 0) != 0x1111, row.differs);
  }
}

TEST(VideoCardTest, OtherCardsTextWindowIgnoresTheirBank) {
  auto machine = Machine::forTest(CardConfig{.name = "tseng4000", .memoryKb = 1024});
  machine->pokeWord(kTextSegment, 0, 0x2222);
  // Sets both halves of the register to 1, the read segment as well as the write segment, so the
  // peek that follows would miss the word if text obeyed either.
  machine->out(kTsengSegmentSelect, 0x11);
  EXPECT_EQ(machine->peekWord(kTextSegment, 0), 0x2222);
  EXPECT_TRUE(machine->card().bankSwitches().empty());  // text mode
}

// The row for this card in the write bank test writes only to the data port, so it depends on the
// mode set having selected the bank register.
TEST(VideoCardTest, OakModeSetLeavesIndex11hSelected) {
  auto machine = Machine::forTest(CardConfig{.name = "oak", .memoryKb = 512});
  machine->out(kOakIndex, 0x0D);
  // Selects another index first, so that 11h afterwards can only come from the mode set: 60h with
  // 0Dh reads 6Dh before it, and 60h with 11h reads 71h after it.
  EXPECT_EQ(machine->in(kOakIndex), 0x6D);
  call(*machine, 0x0053);
  EXPECT_EQ(machine->in(kOakIndex), 0x71);
}

}  // namespace
}  // namespace pc

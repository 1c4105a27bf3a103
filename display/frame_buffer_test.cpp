#include "display/display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "display/display_rig.h"
#include "display/vga_ports.h"
#include "tests/card_coverage.h"

namespace verix {
namespace {

// Loads 256 distinct colours, so that the screenshot tells every index apart.
// Returns what the screenshot shows for each index (6-bit value x 255 / 63).
std::array<std::array<uint8_t, 3>, 256> loadDistinctPalette(Display& display) {
  std::array<std::array<uint8_t, 3>, 256> shown{};
  for (int i = 0; i < 256; ++i) {
    const int red = i & 0x3F, green = i >> 6, blue = (i * 7) & 0x3F;
    display.setDacColor(static_cast<int16_t>(i), static_cast<int16_t>(red), static_cast<int16_t>(green),
                        static_cast<int16_t>(blue));
    shown[i] = {static_cast<uint8_t>(red * 255 / 63), static_cast<uint8_t>(green * 255 / 63),
                static_cast<uint8_t>(blue * 255 / 63)};
  }
  return shown;
}

// A picture that does not repeat at any bank size, so a pixel in the wrong
// bank shows.
uint8_t testIndex(int x, int y) { return static_cast<uint8_t>(x * 7 + y * 13 + (x >> 3) * (y >> 2)); }

struct CardUnderTest {
  std::string label;
  pc::CardConfig card;
  int16_t width = 1280;  // the picture asked for: the card's largest mode
  int16_t height = 1024;
  // The Everex bank register has two bits: banks 4 to 7 reach 0 to 3.
  uint32_t banksReached = 0;  // 0: every bank
};

std::vector<CardUnderTest> everyCard() {
  std::vector<CardUnderTest> cards;
  for (const std::string& name : pc::cardNames()) {
    CardUnderTest target{name, {.name = name, .memoryKb = pc::defaultMemoryKb(name)}};
    if (name == "everex" || name == "everex-e6730") target.banksReached = 4;
    cards.push_back(target);
  }
  cards.push_back({"vga mode 13h", {.name = "vga", .memoryKb = 256}, 320, 200});
  // 4 KB steps: 320 banks, past what 8 bits hold.
  cards.push_back({"vesa 4 KB granularity", {.name = "vesa", .vesaGranularityKb = 4}});
  // A step that does not divide 64 KB.
  cards.push_back({"vesa 3 KB granularity", {.name = "vesa", .vesaGranularityKb = 3}});
  return cards;
}

// Draws a picture over the whole screen of the largest mode, row by row, and
// expects the screenshot to show it exactly. On the way, each pixel may
// switch the bank only when it lies in another bank than the pixel before,
// and then the window must start where its bank does.
TEST(FrameBuffer, WholeScreenOnEveryCard) {
  for (const CardUnderTest& target : everyCard()) {
    SCOPED_TRACE(target.label);
    DisplayRig rig(target.card);
    Display& display = rig.display;
    display.selectDisplayMode(target.width, target.height);
    const auto shown = loadDistinctPalette(display);

    const DisplayGeometry& g = display.geometry();
    const int width = g.screenWidth, height = g.screenHeight;
    const bool banked = g.adapterType != adapterCode(AdapterType::StandardVga) &&
                        g.adapterType != adapterCode(AdapterType::SimulatedSvga);
    const bool vesa = g.adapterType == adapterCode(AdapterType::Vesa);
    const uint32_t bankSize = display.bankSize();
    const auto& switches = rig.machine->card().bankSwitches();
    const size_t switchesBefore = switches.size();

    // Display memory as the card should hold it afterwards (mode set clears
    // it to index 0).
    std::vector<uint8_t> memory(static_cast<size_t>(width) * height, 0);
    uint32_t previousBank = 255;
    std::string firstBankFault;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const uint32_t linear = static_cast<uint32_t>(y * width + x);
        const uint32_t bank = linear / bankSize;
        const uint32_t windowBase = (target.banksReached ? bank % target.banksReached : bank) * bankSize;
        const size_t logged = switches.size();
        const uint32_t baseBefore = logged ? switches.back().base : 0;

        display.writeScreenPixel(static_cast<int16_t>(x), static_cast<int16_t>(y), testIndex(x, y));
        memory[banked ? windowBase + linear % bankSize : linear] = testIndex(x, y);

        if (!banked || !firstBankFault.empty()) continue;
        const size_t added = switches.size() - logged;
        const uint32_t baseAfter = switches.empty() ? 0 : switches.back().base;
        const auto fault = [&](const std::string& what) {
          firstBankFault = "pixel (" + std::to_string(x) + ", " + std::to_string(y) + "): " + what;
        };
        if (bank == previousBank && added != 0) {
          fault("switched within one bank");
        } else if (bank != previousBank) {
          if (baseAfter != windowBase) fault("window at " + std::to_string(baseAfter));
          if (added == 0 && baseBefore != windowBase) fault("no switch");
          if (vesa && added > 1) fault(std::to_string(added) + " BIOS switches");
        }
        previousBank = bank;
      }
    }
    EXPECT_EQ(firstBankFault, "");
    EXPECT_TRUE(rig.machine->interruptsEnabled());
    if (banked) {
      EXPECT_GT(switches.size(), switchesBefore);
      for (size_t i = switchesBefore; i < switches.size(); ++i) {
        // The BIOS switch runs with interrupts on; a register-level one
        // with them masked.
        if (switches[i].interruptsEnabled == vesa) continue;
        ADD_FAILURE() << "switch " << i << " with interrupts " << (vesa ? "masked" : "enabled");
        break;
      }
    } else {
      EXPECT_EQ(switches.size(), switchesBefore);
    }

    const pc::Screenshot screen = rig.machine->screenshot();
    ASSERT_EQ(screen.width, width);
    ASSERT_EQ(screen.height, height);
    int wrong = 0;
    std::string firstWrong;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const size_t at = static_cast<size_t>(y) * width + x;
        const auto& want = shown[memory[at]];
        if (screen.rgb[at * 3] == want[0] && screen.rgb[at * 3 + 1] == want[1] && screen.rgb[at * 3 + 2] == want[2])
          continue;
        if (wrong++ == 0) firstWrong = std::to_string(x) + ", " + std::to_string(y);
      }
    }
    EXPECT_EQ(wrong, 0) << "first wrong pixel (" << firstWrong << ")";
  }
}

// The machine's side of a display as it is asked: every operation in order,
// handed on to a real machine.
class RecordingMachine : public pc::DosMachine {
 public:
  struct Operation {
    char kind;  // i in, o out, w outWord, b BIOS call, r peek, p poke, c cli, s sti
    uint32_t where = 0;
    uint32_t what = 0;
    bool operator==(const Operation&) const = default;
  };
  explicit RecordingMachine(pc::DosMachine& machine) : machine_(machine) {}

  uint8_t in(uint16_t port) override { return log('i', port, machine_.in(port)); }
  void out(uint16_t port, uint8_t value) override { log('o', port, value), machine_.out(port, value); }
  void outWord(uint16_t port, uint16_t value) override { log('w', port, value), machine_.outWord(port, value); }
  void int10(pc::Registers& regs) override {
    log('b', regs.ax, static_cast<uint32_t>(regs.bx) << 16 | regs.dx);
    machine_.int10(regs);
  }
  void int1A(pc::Registers& regs) override { machine_.int1A(regs); }
  uint8_t peek(uint16_t segment, uint16_t offset) override {
    return log('r', segment << 16 | offset, machine_.peek(segment, offset));
  }
  uint16_t peekWord(uint16_t segment, uint16_t offset) override { return machine_.peekWord(segment, offset); }
  void poke(uint16_t segment, uint16_t offset, uint8_t value) override {
    log('p', static_cast<uint32_t>(segment) << 16 | offset, value), machine_.poke(segment, offset, value);
    ++byteStores;
  }
  void pokeWord(uint16_t segment, uint16_t offset, uint16_t value) override {
    machine_.pokeWord(segment, offset, value);
  }
  // Each byte of a block as its own store.
  void pokeBlock(uint16_t segment, uint16_t offset, std::span<const uint8_t> bytes) override {
    for (size_t i = 0; i < bytes.size(); ++i) {
      log('p', static_cast<uint32_t>(segment) << 16 | static_cast<uint16_t>(offset + i), bytes[i]);
    }
    ++blockStores;
    machine_.pokeBlock(segment, offset, bytes);
  }
  void disableInterrupts() override { log('c', 0, 0), machine_.disableInterrupts(); }
  void enableInterrupts() override { log('s', 0, 0), machine_.enableInterrupts(); }
  void halt() override { machine_.halt(); }
  bool speakerAudible() const override { return machine_.speakerAudible(); }
  bool dosKeyWaiting() override { return machine_.dosKeyWaiting(); }
  uint8_t dosReadKey() override { return machine_.dosReadKey(); }
  void dosWrite(std::string_view text) override { machine_.dosWrite(text); }
  void dosWriteError(std::string_view text) override { machine_.dosWriteError(text); }
  void setTextAttribute(uint8_t attribute) override { machine_.setTextAttribute(attribute); }

  // The operations with each run of stores between two other operations
  // in address order: what the PC can tell apart, as no two stores of a
  // run reach the same byte.
  std::vector<Operation> seenByThePc() const {
    std::vector<Operation> seen = operations;
    for (auto run = seen.begin(); run != seen.end();) {
      const auto isStore = [](const Operation& o) { return o.kind == 'p'; };
      run = std::find_if(run, seen.end(), isStore);
      const auto end = std::find_if_not(run, seen.end(), isStore);
      std::sort(run, end, [](const Operation& a, const Operation& b) { return a.where < b.where; });
      run = end;
    }
    return seen;
  }

  std::vector<Operation> operations;
  int byteStores = 0;
  int blockStores = 0;

 private:
  uint32_t log(char kind, uint32_t where, uint32_t what) {
    operations.push_back({kind, where, what});
    return what;
  }
  pc::DosMachine& machine_;
};

// A span goes out as its pixels one by one would: the same port writes,
// BIOS calls and interrupt changes on the machine in the same order, bank
// switches included, and the same bytes stored between them, in either
// direction, across bank boundaries, on every card. Where no port write
// comes between two pixels they go out in block stores.
TEST(FrameBuffer, SpanIsItsPixelsOneByOne) {
  struct Span {
    int16_t x, step, count;
  };
  for (const CardUnderTest& target : everyCard()) {
    SCOPED_TRACE(target.label);
    auto machineA = pc::Machine::forTest(target.card);
    auto machineB = pc::Machine::forTest(target.card);
    RecordingMachine bySpan(*machineA), byPixel(*machineB);
    Services servicesA(bySpan), servicesB(byPixel);
    Display spans(bySpan, servicesA), pixels(byPixel, servicesB);
    spans.selectDisplayMode(target.width, target.height);
    pixels.selectDisplayMode(target.width, target.height);
    const int16_t width = spans.geometry().screenWidth, height = spans.geometry().screenHeight;
    const Span shapes[] = {{0, 1, width},
                           {static_cast<int16_t>(width - 1), -1, width},
                           {static_cast<int16_t>(width / 2), 1, static_cast<int16_t>(width / 3)},
                           {static_cast<int16_t>(width / 2), -1, static_cast<int16_t>(width / 3)},
                           {7, 1, 1}};
    std::vector<uint8_t> indices(static_cast<size_t>(width));
    // Rows at bank boundaries for every bank size, and the last ones.
    for (int y : {0, 1, 6, 12, 25, 51, 101, 102, 103, 204, 409, 819, height - 2, height - 1}) {
      if (y >= height) continue;
      for (const Span& shape : shapes) {
        for (int i = 0; i < shape.count; ++i) indices[i] = testIndex(shape.x + shape.step * i, y);
        bySpan.operations.clear();
        byPixel.operations.clear();
        spans.writeScreenSpan(shape.x, static_cast<int16_t>(y), shape.step, shape.count, indices.data());
        for (int i = 0; i < shape.count; ++i) {
          pixels.writeScreenPixel(static_cast<int16_t>(shape.x + shape.step * i), static_cast<int16_t>(y), indices[i]);
        }
        ASSERT_EQ(bySpan.seenByThePc(), byPixel.seenByThePc())
            << "row " << y << ", from " << shape.x << " by " << shape.step;
      }
    }
    if (spans.geometry().adapterType != adapterCode(AdapterType::SimulatedSvga)) {
      EXPECT_EQ(bySpan.byteStores, 0);
      EXPECT_GT(bySpan.blockStores, 0);
    }
    EXPECT_EQ(machineA->screenshot().rgb, machineB->screenshot().rgb);
  }
}

struct Probe {
  int16_t x;
  int16_t y;
  uint32_t bank;
  uint32_t windowBase;
};

void drawAndCheck(DisplayRig& rig, const std::vector<Probe>& probes) {
  rig.display.setDacColor(15, 63, 63, 63);
  for (const Probe& p : probes) {
    SCOPED_TRACE("pixel (" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")");
    rig.display.writeScreenPixel(p.x, p.y, 15);
    EXPECT_EQ(rig.display.currentBank(), p.bank);
    const auto& switches = rig.machine->card().bankSwitches();
    EXPECT_EQ(switches.empty() ? 0 : switches.back().base, p.windowBase);
    const pc::Screenshot screen = rig.machine->screenshot();
    const size_t at = (static_cast<size_t>(p.y) * screen.width + p.x) * 3;
    EXPECT_EQ(screen.rgb[at], 255);
  }
}

// 640 pixels a row, 64 KB banks: linear 65280 is the last row that starts
// in bank 0, linear 65536 the first pixel of bank 1.
TEST(FrameBuffer, BankBoundaryAt64K) {
  DisplayRig rig({.name = "paradise", .memoryKb = 512});
  rig.display.selectDisplayMode(640, 480);
  EXPECT_EQ(rig.display.currentBank(), 255u);
  drawAndCheck(rig, {{0, 102, 0, 0}, {255, 102, 0, 0}, {256, 102, 1, 65536}});
}

// 4 KB steps: pixel (0, 7) is linear 4480, bank 1 at offset 384; the BIOS
// is asked for window position 1. Bank 2 begins at linear 8192, (512, 12).
TEST(FrameBuffer, VesaBankInGranularitySteps) {
  DisplayRig rig({.name = "vesa", .vesaGranularityKb = 4});
  rig.display.selectDisplayMode(640, 480);
  drawAndCheck(rig, {{0, 7, 1, 4096}, {511, 12, 1, 4096}, {512, 12, 2, 8192}});
}

// Unchained: pixel (5, 1) is plane 1 (Map Mask 02h) at offset 1 x 90 + 5 / 4.
TEST(FrameBuffer, UnchainedPixelPlaneAndOffset) {
  DisplayRig rig({.name = "vga", .memoryKb = 256});
  rig.display.selectDisplayMode(640, 480);
  rig.display.setDacColor(15, 63, 63, 63);
  rig.display.writeScreenPixel(5, 1, 15);

  rig.machine->out(ports::kSequencerIndex, ports::kSeqMapMask);
  EXPECT_EQ(rig.machine->in(ports::kSequencerData), 0x02);
  const pc::Screenshot screen = rig.machine->screenshot();
  ASSERT_EQ(screen.width, 360);
  int lit = 0;
  for (size_t i = 0; i < screen.rgb.size(); i += 3) {
    if (screen.rgb[i] == 0) continue;
    ++lit;
    EXPECT_EQ(i / 3, 1u * 360 + 5);
  }
  EXPECT_EQ(lit, 1);
}

// Each component reaches its own DAC field, 6 bits of it: 64, 65 and 127
// show as 0, 1 and 3Fh.
TEST(FrameBuffer, DacComponentsKeepSixBits) {
  DisplayRig rig({.name = "vga", .memoryKb = 256});
  rig.display.selectDisplayMode(320, 200);
  rig.display.setDacColor(7, 64, 65, 127);
  rig.display.writeScreenPixel(10, 20, 7);
  const pc::Screenshot screen = rig.machine->screenshot();
  const size_t at = (20 * 320 + 10) * 3;
  EXPECT_EQ(screen.rgb[at], 0);        // 64 -> 0
  EXPECT_EQ(screen.rgb[at + 1], 4);    // 65 -> 1, shown as 1 x 255 / 63
  EXPECT_EQ(screen.rgb[at + 2], 255);  // 127 -> 3Fh
}

std::string printed(const char* format, auto... args) {
  char text[96];
  std::snprintf(text, sizeof text, format, args...);
  return text;
}

std::string describeIn(uint16_t port, uint8_t value) { return printed("in %03Xh -> %02Xh", port, value); }
std::string describeOut(uint16_t port, uint8_t value) { return printed("out %03Xh <- %02Xh", port, value); }
std::string describeBios(const pc::Registers& r) {
  return printed("int 10h AX=%04X BX=%04X CX=%04X DX=%04X SI=%04X DI=%04X ES=%04X", r.ax, r.bx, r.cx, r.dx, r.si, r.di,
                 r.es);
}

// One port access or BIOS call, as the card was asked for it.
struct Access {
  std::string step;  // what the test compares: "out 3C4h <- 06h"
  uint8_t read = 0;  // the byte an input returned
};

std::vector<std::string> stepsOf(const std::vector<Access>& made) {
  std::vector<std::string> steps;
  for (const Access& access : made) steps.push_back(access.step);
  return steps;
}

// A real card that writes down every port access and BIOS call.
class RecordingCard : public pc::VideoCard {
 public:
  RecordingCard(std::unique_ptr<pc::VideoCard> card, std::vector<Access>& made) : card_(std::move(card)), made_(made) {}

  uint8_t in(uint16_t port) override {
    const uint8_t value = card_->in(port);
    made_.push_back({describeIn(port, value), value});
    return value;
  }
  void out(uint16_t port, uint8_t value) override {
    made_.push_back({describeOut(port, value)});
    card_->out(port, value);
  }
  void int10(pc::Registers& regs, pc::MemoryBus& memory) override {
    made_.push_back({describeBios(regs)});
    card_->int10(regs, memory);
  }
  uint8_t readMemory(uint32_t physical) override { return card_->readMemory(physical); }
  void writeMemory(uint32_t physical, uint8_t value) override { card_->writeMemory(physical, value); }
  bool inGraphicsMode() const override { return card_->inGraphicsMode(); }
  pc::Screenshot screenshot() const override { return card_->screenshot(); }
  uint32_t modesSet() const override { return card_->modesSet(); }
  const std::vector<pc::BankSwitch>& bankSwitches() const override { return card_->bankSwitches(); }

 private:
  std::unique_ptr<pc::VideoCard> card_;
  std::vector<Access>& made_;
};

// The steps a bank switch must take, in the chips' raw numbers. An input
// takes the byte the card returned at that place in what was made, so that
// the writes built from it can be checked too.
class BankSteps {
 public:
  explicit BankSteps(const std::vector<Access>& made) : made_(made) {}

  void out(uint16_t port, uint32_t value) { want_.push_back(describeOut(port, static_cast<uint8_t>(value & 0xFF))); }
  // P[I] <- V: I to P, V to P + 1.
  void outIndexed(uint16_t port, uint8_t index, uint32_t value) {
    out(port, index);
    out(static_cast<uint16_t>(port + 1), value);
  }
  uint8_t in(uint16_t port) {
    const size_t at = want_.size();
    if (at < made_.size() && made_[at].step == describeIn(port, made_[at].read)) {
      want_.push_back(made_[at].step);
      return made_[at].read;
    }
    want_.push_back(printed("in %03Xh", port));
    return 0;
  }
  void vesaWindow(uint32_t position) {
    pc::Registers regs;
    regs.ax = 0x4F05;
    regs.bx = 0x0000;
    regs.dx = static_cast<uint16_t>(position);
    want_.push_back(describeBios(regs));
  }

  const std::vector<std::string>& want() const { return want_; }

 private:
  const std::vector<Access>& made_;
  std::vector<std::string> want_;
};

// Page bit 5 of the miscellaneous output, set or cleared in what was read.
uint32_t page(uint8_t misc, bool set) { return set ? (misc & 0xDF) | 0x20 : misc & 0xDF; }

// Every chip's bank switch, step by step, for each bank its largest mode
// reaches: each row spells out the chip's sequence for bank b in raw
// numbers. A second pixel in the same bank touches no port.
TEST(FrameBuffer, BankSwitchStepsOfEveryChip) {
  // The Everex boards made by Everex share its switch, those made by
  // Trident Trident's.
  auto everexSteps = [](BankSteps& s, uint32_t b) {
    s.out(0x3C4, 0x08);
    const uint8_t r = s.in(0x3C5);
    s.outIndexed(0x3C4, 0x08, b & 1 ? r | 0x80 : r & 0x7F);
    s.out(0x3C2, page(s.in(0x3CC), (b & 2) == 0));
  };
  auto tridentSteps = [](BankSteps& s, uint32_t b) {
    s.out(0x3CE, 0x06);
    const uint8_t r = s.in(0x3CF);
    s.outIndexed(0x3CE, 0x06, r | 0x04);
    s.out(0x3C4, 0x0B);
    s.in(0x3C5);
    s.outIndexed(0x3C4, 0x0E, b ^ 0x02);
  };
  struct Row {
    const char* card;
    int16_t width;  // the picture, which picks the chip's mode
    int16_t height;
    void (*steps)(BankSteps&, uint32_t b);
  };
  const Row rows[] = {
      {"tseng3000", 800, 600, [](BankSteps& s, uint32_t b) { s.out(0x3CD, 0x40 + 9 * (b & 7)); }},
      {"tseng4000", 1024, 768, [](BankSteps& s, uint32_t b) { s.out(0x3CD, 0x11 * (b & 0x0F)); }},
      {"att600", 640, 400,
       [](BankSteps& s, uint32_t b) {
         s.outIndexed(0x3CE, 0x0F, 0x05);
         s.out(0x3CE, 0x09);
         s.out(0x3CF, b * 16);
       }},
      {"oak", 640, 480, [](BankSteps& s, uint32_t b) { s.out(0x3DF, 0x11 * (b & 0x0F)); }},
      {"video7", 640, 480,
       [](BankSteps& s, uint32_t b) {
         const uint32_t v = b & 0x0F, w = (v & 0x0C) | (v & 0x0C) / 4;
         s.outIndexed(0x3C4, 0x06, 0xEA);
         s.outIndexed(0x3C4, 0xF9, v & 1);
         s.outIndexed(0x3C4, 0xF6, w);
         const uint8_t r = s.in(0x3C5);
         s.outIndexed(0x3C4, 0xF6, (r & 0xF0) | w);
         s.out(0x3C2, page(s.in(0x3CC), v & 2));
       }},
      {"paradise", 640, 480,
       [](BankSteps& s, uint32_t b) {
         s.outIndexed(0x3CE, 0x0F, 0x05);
         s.outIndexed(0x3CE, 0x09, b * 16);
       }},
      {"aheada", 640, 480,
       [](BankSteps& s, uint32_t b) {
         s.outIndexed(0x3CE, 0x0F, 0x20);
         s.out(0x3C2, page(s.in(0x3CC), b & 1));
         s.out(0x3CF, 0x00);
         const uint8_t r = s.in(0x3D0);
         s.outIndexed(0x3CF, 0x00, (r & 0xF8) | b / 2);
       }},
      {"aheadb", 640, 480,
       [](BankSteps& s, uint32_t b) {
         s.outIndexed(0x3CE, 0x0F, 0x20);
         s.outIndexed(0x3CF, 0x0D, (b * 16) | b);
       }},
      {"ct", 640, 480, [](BankSteps& s, uint32_t b) { s.out(0x3D7, b * 4); }},
      {"ati", 640, 480,
       [](BankSteps& s, uint32_t b) {
         s.out(0x1CE, 0xB2);
         const uint8_t r = s.in(0x1CF);
         s.outIndexed(0x1CE, 0xB2, (b * 2) | (r & 0xE1));
       }},
      {"everex", 640, 480, everexSteps},
      {"everex-e6730", 640, 480, everexSteps},
      {"trident", 640, 480, tridentSteps},
      {"everex-t6780", 640, 480, tridentSteps},
      {"everex-t2360", 640, 480, tridentSteps},
      {"vesa", 1280, 1024, [](BankSteps& s, uint32_t b) { s.vesaWindow(b); }},
  };
  std::vector<std::string> cards;
  for (const Row& row : rows) cards.emplace_back(row.card);
  verix::testing::expectEveryCardIn(cards, {"vga", "vega"});
  for (const Row& row : rows) {
    SCOPED_TRACE(row.card);
    std::vector<Access> made;
    // VESA at 4 KB steps: bank numbers past 255.
    const pc::CardConfig config{.name = row.card, .memoryKb = pc::defaultMemoryKb(row.card), .vesaGranularityKb = 4};
    DisplayRig rig([&](const pc::InterruptFlag& flag) -> std::unique_ptr<pc::VideoCard> {
      return std::make_unique<RecordingCard>(pc::makeCard(config, flag), made);
    });
    rig.display.selectDisplayMode(row.width, row.height);
    const int32_t width = rig.display.geometry().screenWidth;
    const uint32_t pixels = static_cast<uint32_t>(width) * rig.display.geometry().screenHeight;
    const uint32_t bankSize = rig.display.bankSize();
    ASSERT_GT(pixels, bankSize);
    for (uint32_t bank = 0; bank * bankSize < pixels; ++bank) {
      SCOPED_TRACE("bank " + std::to_string(bank));
      const uint32_t first = bank * bankSize, last = std::min(first + bankSize, pixels) - 1;
      made.clear();
      rig.display.writeScreenPixel(static_cast<int16_t>(first % width), static_cast<int16_t>(first / width), 1);
      BankSteps steps(made);
      row.steps(steps, bank);
      EXPECT_EQ(stepsOf(made), steps.want());
      if (stepsOf(made) != steps.want()) break;  // the first bank shows the fault

      made.clear();
      rig.display.writeScreenPixel(static_cast<int16_t>(last % width), static_cast<int16_t>(last / width), 1);
      EXPECT_EQ(stepsOf(made), std::vector<std::string>{});
    }
  }
}

}  // namespace
}  // namespace verix

#include "pc/video_card.h"

#include <gtest/gtest.h>

#include "pc/machine.h"
#include "pc/vga_card.h"

namespace pc {
namespace {

constexpr uint16_t kSequencer = 0x3C4;
constexpr uint16_t kGraphics = 0x3CE;
constexpr uint16_t kCrtc = 0x3D4;

void setRegister(Machine& m, uint16_t port, uint8_t index, uint8_t value) {
  m.outWord(port, static_cast<uint16_t>(index | (value << 8)));
}

uint8_t readRegister(Machine& m, uint16_t port, uint8_t index) {
  m.out(port, index);
  return m.in(static_cast<uint16_t>(port + 1));
}

Registers call(Machine& m, uint16_t ax, uint16_t bx = 0) {
  Registers regs{.ax = ax, .bx = bx, .di = 0x0100, .es = 0x2000};
  m.int10(regs);
  return regs;
}

const VgaCard& vga(Machine& m) { return dynamic_cast<VgaCard&>(m.card()); }

TEST(VideoCardTest, NamesDefaultsAndMemorySizes) {
  EXPECT_EQ(cardNames().size(), 18u);
  EXPECT_EQ(cardNames().front(), "vga");
  for (const std::string& name : cardNames()) {
    SCOPED_TRACE(name);
    int memoryKb = defaultMemoryKb(name);
    EXPECT_EQ(memoryKb, name == "vga" || name == "vega" ? 256 : name == "vesa" ? 2048 : 1024);
    auto card = makeCard(CardConfig{.name = name, .memoryKb = memoryKb}, InterruptFlag{});
    ASSERT_NE(card, nullptr);
    EXPECT_FALSE(card->inGraphicsMode());
    EXPECT_EQ(makeCard(CardConfig{.name = name, .memoryKb = 768}, InterruptFlag{}), nullptr);
    bool fixed = name == "vga" || name == "vega";
    EXPECT_EQ(makeCard(CardConfig{.name = name, .memoryKb = 512}, InterruptFlag{}) == nullptr, fixed);
  }
  EXPECT_EQ(makeCard(CardConfig{.name = "hercules"}, InterruptFlag{}), nullptr);
}

// --- Detection, in the order the program probes ------------------------------

struct Detected {
  int type = 1;
  bool has512K = false;
  bool operator==(const Detected&) const = default;
};

bool probeBankMemory(Machine& m, uint8_t bankA, uint8_t bankB) {
  constexpr uint16_t kPattern = 0x1234;
  auto select = [&](uint8_t bank) {
    m.out(kGraphics, 0x09);
    m.out(kGraphics + 1, bank);
  };
  auto word = [&] { return m.peekWord(0xB800, 0); };
  auto put = [&](uint16_t value) { m.pokeWord(0xB800, 0, value); };
  select(bankA);
  uint16_t x = word();
  put(x ^ kPattern);
  if (word() != (x ^ kPattern)) {
    put(x);
    return false;
  }
  select(bankB);
  uint16_t y = word();
  put(y ^ kPattern);
  bool kept = word() == (y ^ kPattern);
  bool different = kept && word() != x;
  put(y);
  select(bankA);
  put(x);
  return different;
}

bool probeCirrus(Machine& m) {
  m.out(kCrtc, 0x0C);
  uint8_t saved = m.in(kCrtc + 1);
  m.out(kCrtc + 1, 0x00);
  uint8_t id = readRegister(m, kCrtc, 0x1F);
  setRegister(m, kSequencer, 0x06, static_cast<uint8_t>((id & 0x0F) << 4 | id >> 4));
  bool result = false;
  if (m.in(kSequencer + 1) == 0) {
    setRegister(m, kSequencer, 0x06, id);
    result = m.in(kSequencer + 1) == 1;
  }
  setRegister(m, kCrtc, 0x0C, saved);
  return result;
}

Detected detect(Machine& m) {
  Detected d;
  Registers vesa = call(m, 0x4F00);
  if (vesa.ax == 0x004F && m.peek(0x2000, 0x0100) == 'V' && m.peek(0x2000, 0x0103) == 'A') return {23, true};
  if (m.peek(0xC000, 0x40) == '3' && m.peek(0xC000, 0x41) == '1') {
    return {20, (readRegister(m, 0x1CE, 0xBB) & 0x20) != 0};
  }
  Registers everex = call(m, 0x7000);
  if (everex.al() == 0x70) {
    d.has512K = everex.ch() & 0xC0;
    uint16_t board = everex.dx & 0xFFF0;
    d.type = board == 0x6780 || board == 0x2360 ? 22 : 21;
    return d;
  }
  uint8_t version = readRegister(m, kSequencer, 0x0B);
  if (version >= 2 && version <= 0x0F) return {22, true};
  if (probeCirrus(m)) return {8, false};
  if (call(m, 0x6F00).bx == 0x5637) return {7, (call(m, 0x6F07).ah() & 0x7F) > 1};
  if (readRegister(m, kGraphics, 0x09) == 0) {
    setRegister(m, kGraphics, 0x0F, 0x05);
    if (probeBankMemory(m, 0, 1)) {
      d.has512K = probeBankMemory(m, 0, 0x40);
      d.type = m.peek(0xC000, 0x39) == '1' && m.peek(0xC000, 0x3A) == '6' ? 5 : 9;
      return d;
    }
  }
  Registers chips = call(m, 0x5F00);
  if (chips.al() == 0x5F) return {19, chips.bh() >= 1};
  int candidate = 1;
  uint8_t saved = readRegister(m, kCrtc, 0x33);
  setRegister(m, kCrtc, 0x33, 0x0A);
  if ((readRegister(m, kCrtc, 0x33) & 0x0F) == 0x0A) {
    setRegister(m, kCrtc, 0x33, 0x05);
    if ((readRegister(m, kCrtc, 0x33) & 0x0F) == 0x05) {
      candidate = 4;
      setRegister(m, kCrtc, 0x33, saved);
      if ((readRegister(m, kCrtc, 0x37) & 0x0A) == 0x0A) d.has512K = true;
      m.out(0x3BF, 0x03);
      m.out(0x3D8, 0xA0);
    }
  }
  uint8_t segment = m.in(0x3CD);
  m.out(0x3CD, 0xAA);
  if (m.in(0x3CD) == 0xAA) {
    m.out(0x3CD, 0x55);
    if (m.in(0x3CD) == 0x55) {
      m.out(0x3CD, segment);
      return {candidate == 4 ? 4 : 3, true};
    }
  }
  setRegister(m, kGraphics, 0x0F, 0x20);
  uint8_t ahead = m.in(kGraphics + 1);
  if (ahead == 0x21) return {18, true};
  if (ahead == 0x20) return {17, true};
  if ((m.in(0x3DE) & 0xE0) == 0x60) {
    m.out(0x3DE, 0x0D);
    if (m.in(0x3DF) & 0x80) d.has512K = true;
    d.type = 6;
    return d;
  }
  return d;
}

TEST(VideoCardTest, TheProgramsProbesFindEveryCardAsItself) {
  struct Row {
    const char* name;
    int type;
    bool has512KAt256;  // at 512 KB and more every card but vga and vega reports 512 KB
  } rows[] = {{"vga", 1, false},           {"vesa", 23, true},          {"ati", 20, false},
              {"everex", 21, false},       {"everex-e6730", 21, false}, {"everex-t6780", 22, false},
              {"everex-t2360", 22, false}, {"trident", 22, true},       {"vega", 8, false},
              {"video7", 7, false},        {"paradise", 9, false},      {"att600", 5, false},
              {"ct", 19, false},           {"tseng3000", 3, true},      {"tseng4000", 4, true},
              {"aheada", 17, true},        {"aheadb", 18, true},        {"oak", 6, false}};
  for (const Row& row : rows) {
    for (int memoryKb : {256, 512, 1024, 2048}) {
      bool fixed = std::string(row.name) == "vga" || std::string(row.name) == "vega";
      if (fixed && memoryKb != 256) continue;
      SCOPED_TRACE(std::string(row.name) + " " + std::to_string(memoryKb));
      auto machine = Machine::forTest(CardConfig{.name = row.name, .memoryKb = memoryKb});
      bool has512K = fixed ? false : memoryKb >= 512 || row.has512KAt256;
      EXPECT_EQ(detect(*machine), (Detected{row.type, has512K}));
      EXPECT_FALSE(machine->card().inGraphicsMode());
    }
  }
}

// --- Write banks -------------------------------------------------------------

struct PortWrite {
  enum Kind { kOut, kIndexed, kReadIndexed, kOrIndexed } kind;
  uint16_t port;
  uint8_t index;
  uint8_t value;
};

TEST(VideoCardTest, EachChipsBankRegistersMoveTheWriteWindow) {
  using enum PortWrite::Kind;
  struct Row {
    const char* what;
    const char* name;
    uint16_t modeAx;
    uint16_t modeBx;
    std::vector<PortWrite> writes;
    uint32_t base;
  } rows[] = {
      {"ati B2h bits 1-4", "ati", 0x0062, 0, {{kIndexed, 0x1CE, 0xB2, 0x06}}, 3 * 0x10000},
      {"everex seq 08h bit 7", "everex", 0x0070, 0x30, {{kIndexed, kSequencer, 0x08, 0x80}}, 1 * 0x10000},
      {"everex misc bit 5 clear", "everex", 0x0070, 0x30, {{kOut, 0x3C2, 0, 0xC3}}, 2 * 0x10000},
      {"everex bank 3",
       "everex-e6730",
       0x0070,
       0x30,
       {{kIndexed, kSequencer, 0x08, 0x80}, {kOut, 0x3C2, 0, 0xC3}},
       3 * 0x10000},
      {"everex bank 4 is bank 0 (no bit 2)",
       "everex",
       0x0070,
       0x30,
       {{kIndexed, kSequencer, 0x08, 0x00}, {kOut, 0x3C2, 0, 0xE3}},
       0},
      {"trident new mode",
       "trident",
       0x005D,
       0,
       {{kOrIndexed, kGraphics, 0x06, 0x04}, {kReadIndexed, kSequencer, 0x0B, 0}, {kIndexed, kSequencer, 0x0E, 3 ^ 2}},
       3 * 0x10000},
      {"trident 128 KB map: even bank",
       "trident",
       0x005D,
       0,
       {{kReadIndexed, kSequencer, 0x0B, 0}, {kIndexed, kSequencer, 0x0E, 3 ^ 2}},
       2 * 0x10000},
      {"trident old mode has no bank",
       "trident",
       0x005D,
       0,
       {{kOrIndexed, kGraphics, 0x06, 0x04}, {kIndexed, kSequencer, 0x0B, 0}, {kIndexed, kSequencer, 0x0E, 3 ^ 2}},
       0},
      {"everex-t6780 is a trident",
       "everex-t6780",
       0x005D,
       0,
       {{kOrIndexed, kGraphics, 0x06, 0x04}, {kReadIndexed, kSequencer, 0x0B, 0}, {kIndexed, kSequencer, 0x0E, 5 ^ 2}},
       5 * 0x10000},
      {"video7 all four bits",
       "video7",
       0x6F05,
       0x67,
       {{kIndexed, kSequencer, 0x06, 0xEA},
        {kIndexed, kSequencer, 0xF9, 0x01},
        {kIndexed, kSequencer, 0xF6, 0x0C},
        {kOut, 0x3C2, 0, 0xE3}},
       15 * 0x10000},
      {"video7 extensions off",
       "video7",
       0x6F05,
       0x67,
       {{kIndexed, kSequencer, 0x06, 0xAE}, {kIndexed, kSequencer, 0xF9, 0x01}, {kIndexed, kSequencer, 0xF6, 0x0C}},
       0},
      {"paradise PR0A 4 KB units",
       "paradise",
       0x005F,
       0,
       {{kIndexed, kGraphics, 0x0F, 0x05}, {kIndexed, kGraphics, 0x09, 0x31}},
       0x31 * 0x1000},
      {"paradise locked", "paradise", 0x005F, 0, {{kIndexed, kGraphics, 0x09, 0x30}}, 0},
      {"att600 as paradise",
       "att600",
       0x005E,
       0,
       {{kIndexed, kGraphics, 0x0F, 0x05}, {kOut, kGraphics, 0, 0x09}, {kOut, kGraphics + 1, 0, 0x30}},
       0x30 * 0x1000},
      {"ct 16 KB units after set-up",
       "ct",
       0x0079,
       0,
       {{kOut, 0x46E8, 0, 0x1E}, {kOut, 0x103, 0, 0x80}, {kOut, 0x46E8, 0, 0x0E}, {kIndexed, 0x3D6, 0x10, 0x0D}},
       0x0D * 0x4000},
      {"ct without set-up", "ct", 0x0078, 0, {{kIndexed, 0x3D6, 0x10, 0x0C}}, 0},
      {"tseng3000 64 KB segments", "tseng3000", 0x002E, 0, {{kOut, 0x3CD, 0, 0x5B}}, 3 * 0x10000},
      {"tseng3000 128 KB segments", "tseng3000", 0x002E, 0, {{kOut, 0x3CD, 0, 0x03}}, 3 * 0x20000},
      {"tseng4000", "tseng4000", 0x002E, 0, {{kOut, 0x3CD, 0, 0xFF}}, 15 * 0x10000},
      {"aheada misc bit 5 and 3D0h",
       "aheada",
       0x0061,
       0,
       {{kOut, 0x3C2, 0, 0xE3}, {kOut, 0x3D0, 0, 0x03}},
       7 * 0x10000},
      {"aheadb 3D0h low nibble", "aheadb", 0x0061, 0, {{kOut, 0x3D0, 0, 0x66}}, 6 * 0x10000},
      {"oak ext 11h through 3DFh", "oak", 0x0053, 0, {{kOut, 0x3DF, 0, 0x44}}, 4 * 0x10000},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    auto machine = Machine::forTest(CardConfig{.name = row.name, .memoryKb = 1024});
    call(*machine, row.modeAx, row.modeBx);
    ASSERT_TRUE(machine->card().inGraphicsMode());
    machine->disableInterrupts();
    for (const PortWrite& w : row.writes) {
      switch (w.kind) {
        case kOut:
          machine->out(w.port, w.value);
          break;
        case kIndexed:
          setRegister(*machine, w.port, w.index, w.value);
          break;
        case kReadIndexed:
          readRegister(*machine, w.port, w.index);
          break;
        case kOrIndexed:
          setRegister(*machine, w.port, w.index, readRegister(*machine, w.port, w.index) | w.value);
      }
    }
    machine->enableInterrupts();
    machine->poke(0xA000, 0x1234, 0x5C);
    EXPECT_EQ(vga(*machine).displayMemory()[row.base + 0x1234], 0x5C);
    const auto& log = machine->card().bankSwitches();
    if (row.base != 0) {
      ASSERT_FALSE(log.empty());
      EXPECT_EQ(log.back().base, row.base);
      for (const BankSwitch& entry : log) EXPECT_FALSE(entry.interruptsEnabled);
    }
  }
}

TEST(VideoCardTest, ModeSetPutsTheBankBackTo0) {
  auto machine = Machine::forTest(CardConfig{.name = "tseng4000", .memoryKb = 1024});
  call(*machine, 0x002E);
  machine->out(0x3CD, 0x03);
  call(*machine, 0x002E);
  EXPECT_EQ(machine->in(0x3CD), 0x00);
  machine->poke(0xA000, 0, 1);
  EXPECT_EQ(vga(*machine).displayMemory()[0], 1);
  EXPECT_EQ(machine->card().bankSwitches().size(), 1u);  // the switch, not the reset
}

TEST(VideoCardTest, BankedStoresWrapAtTheMemorySize) {
  auto machine = Machine::forTest(CardConfig{.name = "paradise", .memoryKb = 512});
  call(*machine, 0x005F);
  setRegister(*machine, kGraphics, 0x0F, 0x05);
  setRegister(*machine, kGraphics, 0x09, 0x7F);  // 508 KB
  machine->poke(0xA000, 0x0FFF, 1);
  machine->poke(0xA000, 0x1000, 2);  // 512 KB: wraps to 0
  EXPECT_EQ(vga(*machine).displayMemory()[512 * 1024 - 1], 1);
  EXPECT_EQ(vga(*machine).displayMemory()[0], 2);
}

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
    SCOPED_TRACE(std::string(row.name) + " " + std::to_string(row.ax));
    auto machine = Machine::forTest(CardConfig{.name = row.name, .memoryKb = row.memoryKb});
    call(*machine, 0x0013);
    call(*machine, row.ax, row.bx);
    EXPECT_EQ(machine->screenshot().width, row.width);
  }
}

TEST(VideoCardTest, TextWindowFollowsTheParadiseBankAndWraps) {
  struct Row {
    const char* name;
    int memoryKb;
    bool differs;  // does bank 40h reach another word than bank 0?
  } rows[] = {{"paradise", 256, false}, {"paradise", 512, true}, {"att600", 256, false}, {"att600", 1024, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.name) + " " + std::to_string(row.memoryKb));
    auto machine = Machine::forTest(CardConfig{.name = row.name, .memoryKb = row.memoryKb});
    setRegister(*machine, kGraphics, 0x0F, 0x05);
    setRegister(*machine, kGraphics, 0x09, 0x00);
    machine->pokeWord(0xB800, 0, 0x1111);
    setRegister(*machine, kGraphics, 0x09, 0x01);
    EXPECT_NE(machine->peekWord(0xB800, 0), 0x1111);  // 4 KB further
    setRegister(*machine, kGraphics, 0x09, 0x40);
    EXPECT_EQ(machine->peekWord(0xB800, 0) != 0x1111, row.differs);
  }
}

TEST(VideoCardTest, OtherCardsTextWindowIgnoresTheirBank) {
  auto machine = Machine::forTest(CardConfig{.name = "tseng4000", .memoryKb = 1024});
  machine->pokeWord(0xB800, 0, 0x2222);
  machine->out(0x3CD, 0x11);
  EXPECT_EQ(machine->peekWord(0xB800, 0), 0x2222);
  EXPECT_TRUE(machine->card().bankSwitches().empty());  // text mode
}

TEST(VideoCardTest, RomSignatures) {
  auto ati = Machine::forTest(CardConfig{.name = "ati", .memoryKb = 512});
  EXPECT_EQ(ati->peekWord(0xC000, 0x40), '3' | '1' << 8);
  auto att = Machine::forTest(CardConfig{.name = "att600", .memoryKb = 512});
  EXPECT_EQ(att->peekWord(0xC000, 0x39), '1' | '6' << 8);
  auto paradise = Machine::forTest(CardConfig{.name = "paradise", .memoryKb = 512});
  EXPECT_NE(paradise->peekWord(0xC000, 0x39), '1' | '6' << 8);
}

TEST(VideoCardTest, OakModeSetLeavesIndex11hSelected) {
  auto machine = Machine::forTest(CardConfig{.name = "oak", .memoryKb = 512});
  machine->out(0x3DE, 0x0D);
  EXPECT_EQ(machine->in(0x3DE), 0x6D);
  call(*machine, 0x0053);
  EXPECT_EQ(machine->in(0x3DE), 0x71);
}

}  // namespace
}  // namespace pc

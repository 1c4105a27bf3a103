#include "pc/vga_card.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "pc/machine.h"

namespace pc {
namespace {

constexpr uint16_t kSequencer = 0x3C4;
constexpr uint16_t kGraphics = 0x3CE;
constexpr uint16_t kCrtc = 0x3D4;

class VgaCardTest : public ::testing::Test {
 protected:
  void setMode(uint16_t ax) {
    Registers regs;
    regs.ax = ax;
    machine->int10(regs);
  }
  void setRegister(uint16_t port, uint8_t index, uint8_t value) {
    machine->outWord(port, static_cast<uint16_t>(index | (value << 8)));
  }
  uint8_t readRegister(uint16_t port, uint8_t index) {
    machine->out(port, index);
    return machine->in(static_cast<uint16_t>(port + 1));
  }
  void setDac(uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
    Registers regs;
    regs.ax = 0x1010;
    regs.bx = index;
    regs.setDh(red);
    regs.setCh(green);
    regs.setCl(blue);
    machine->int10(regs);
  }
  // The program's unchained 360 x 480 set-up, after mode 13h.
  void enterUnchained360x480() {
    static constexpr uint16_t kTweak[] = {0x6B00, 0x5901, 0x5A02, 0x8E03, 0x5E04, 0x8A05, 0x0D06, 0x3E07, 0x4009,
                                          0xEA10, 0xAC11, 0xDF12, 0x2D13, 0x0014, 0xE715, 0x0616, 0xE317};
    setRegister(kSequencer, 0x04, 0x06);
    setRegister(kSequencer, 0x02, 0x0F);
    setRegister(kSequencer, 0x00, 0x01);
    machine->out(0x3C2, 0xE7);
    setRegister(kSequencer, 0x00, 0x03);
    machine->out(kCrtc, 0x11);
    machine->out(kCrtc + 1, machine->in(kCrtc + 1) & 0x7F);
    for (uint16_t pair : kTweak) machine->outWord(kCrtc, pair);
  }
  const uint8_t* pixel(const Screenshot& shot, int x, int y) {
    return &shot.rgb[(static_cast<size_t>(y) * shot.width + x) * 3];
  }

  std::unique_ptr<Machine> machine = Machine::forTest(CardConfig{.name = "vga", .memoryKb = 256});
};

TEST_F(VgaCardTest, PortsAndRegistersItLacksAreOpenBus) {
  for (uint16_t port : {0x3CD, 0x1CE, 0x1CF, 0x3DE, 0x3D0, 0x3D7, 0x103}) {
    SCOPED_TRACE(port);
    machine->out(port, 0x12);
    EXPECT_EQ(machine->in(port), 0xFF);
  }
  EXPECT_EQ(readRegister(kSequencer, 0x0B), 0xFF);
  EXPECT_EQ(readRegister(kSequencer, 0x06), 0xFF);
  EXPECT_EQ(readRegister(kGraphics, 0x09), 0xFF);
  EXPECT_EQ(readRegister(kGraphics, 0x0F), 0xFF);
  EXPECT_EQ(readRegister(kCrtc, 0x1F), 0xFF);
  EXPECT_EQ(readRegister(kCrtc, 0x33), 0xFF);
  EXPECT_EQ(machine->peek(0xC000, 0x0040), 0x00);
}

TEST_F(VgaCardTest, BiosFunctionsItLacksLeaveEveryRegisterUnchanged) {
  for (uint16_t ax : {0x4F00, 0x7000, 0x6F00, 0x6F07, 0x5F00, 0x0062, 0x005F}) {
    SCOPED_TRACE(ax);
    Registers regs{.ax = ax, .bx = 0x0000, .cx = 0x1111, .dx = 0x2222, .si = 3, .di = 4, .es = 5};
    Registers before = regs;
    machine->int10(regs);
    EXPECT_EQ(regs, before);
    EXPECT_FALSE(machine->card().inGraphicsMode());  // 62h and 5Fh are not plain VGA modes
  }
}

TEST_F(VgaCardTest, TextModeShowsNothingButTakesStores) {
  machine->poke(0xA000, 0x0000, 0x5A);
  EXPECT_EQ(machine->peek(0xA000, 0x0000), 0x5A);
  EXPECT_EQ(machine->screenshot().width, 0);
  EXPECT_TRUE(machine->screenshot().rgb.empty());
  machine->pokeWord(0xB800, 0x0000, 0x1234);
  EXPECT_EQ(machine->peekWord(0xB800, 0x0000), 0x1234);
}

TEST_F(VgaCardTest, Mode13IsLinear320x200ThroughTheDac) {
  setMode(0x0013);
  ASSERT_TRUE(machine->card().inGraphicsMode());
  setDac(7, 0x00, 0x01, 0x3F);
  setDac(8, 0x20, 0x3E, 0x7F);  // the BIOS keeps the low 6 bits: 3Fh
  machine->poke(0xA000, 5 * 320 + 10, 7);
  machine->poke(0xA000, 199 * 320 + 319, 8);
  Screenshot shot = machine->screenshot();
  ASSERT_EQ(shot.width, 320);
  ASSERT_EQ(shot.height, 200);
  // value * 255 / 63 truncated: 1 -> 4, 32 -> 129, 62 -> 250, 63 -> 255.
  EXPECT_EQ(std::vector<uint8_t>(pixel(shot, 10, 5), pixel(shot, 10, 5) + 3), (std::vector<uint8_t>{0, 4, 255}));
  EXPECT_EQ(std::vector<uint8_t>(pixel(shot, 319, 199), pixel(shot, 319, 199) + 3),
            (std::vector<uint8_t>{129, 250, 255}));
  EXPECT_EQ(std::vector<uint8_t>(pixel(shot, 0, 0), pixel(shot, 0, 0) + 3), (std::vector<uint8_t>{0, 0, 0}));
}

TEST_F(VgaCardTest, ModeSetLoadsTheDefaultPalette) {
  setMode(0x0013);
  setDac(0, 0x3F, 0x3F, 0x3F);
  setMode(0x0013);
  auto& card = dynamic_cast<VgaCard&>(machine->card());
  // Entries of the IBM VGA default palette.
  struct Row {
    int index;
    std::array<uint8_t, 3> rgb;
  } rows[] = {{0, {0x00, 0x00, 0x00}},   {1, {0x00, 0x00, 0x2A}},   {6, {0x2A, 0x15, 0x00}},
              {15, {0x3F, 0x3F, 0x3F}},  {16, {0x00, 0x00, 0x00}},  {31, {0x3F, 0x3F, 0x3F}},
              {32, {0x00, 0x00, 0x3F}},  {40, {0x3F, 0x00, 0x00}},  {48, {0x00, 0x3F, 0x00}},
              {55, {0x00, 0x10, 0x3F}},  {104, {0x00, 0x00, 0x1C}}, {176, {0x00, 0x00, 0x10}},
              {247, {0x0B, 0x0C, 0x10}}, {248, {0x00, 0x00, 0x00}}, {255, {0x00, 0x00, 0x00}}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.index);
    EXPECT_EQ(card.dacEntry(row.index), row.rgb);
  }
}

TEST_F(VgaCardTest, DacPortsWriteAndReadTriples) {
  machine->out(0x3C8, 10);
  for (uint8_t v : {0x01, 0x02, 0x43, 0x04, 0x05, 0x06}) machine->out(0x3C9, v);
  machine->out(0x3C7, 10);
  std::vector<uint8_t> read;
  for (int i = 0; i < 6; ++i) read.push_back(machine->in(0x3C9));
  EXPECT_EQ(read, (std::vector<uint8_t>{0x01, 0x02, 0x03, 0x04, 0x05, 0x06}));
}

TEST_F(VgaCardTest, Mode13LeavesRealRegisterValues) {
  setMode(0x0013);
  // Register values of an IBM VGA in mode 13h.
  struct Row {
    uint16_t port;
    uint8_t index;
    uint8_t value;
  } rows[] = {{kSequencer, 0x02, 0x0F}, {kSequencer, 0x04, 0x0E}, {kGraphics, 0x05, 0x40}, {kGraphics, 0x06, 0x05},
              {kCrtc, 0x01, 0x4F},      {kCrtc, 0x07, 0x1F},      {kCrtc, 0x09, 0x41},     {kCrtc, 0x11, 0x8E},
              {kCrtc, 0x12, 0x8F},      {kCrtc, 0x13, 0x28}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.index);
    EXPECT_EQ(readRegister(row.port, row.index), row.value);
  }
  EXPECT_EQ(machine->in(0x3CC), 0x63);
}

TEST_F(VgaCardTest, CrtcRegisters0To7IgnoreWritesWhileProtected) {
  setMode(0x0013);
  setRegister(kCrtc, 0x01, 0x59);
  setRegister(kCrtc, 0x07, 0x3E);
  setRegister(kCrtc, 0x12, 0xDF);  // above 07h: never protected
  EXPECT_EQ(readRegister(kCrtc, 0x01), 0x4F);
  EXPECT_EQ(readRegister(kCrtc, 0x07), 0x1F);  // 3Eh and 1Fh share bit 4, the one bit protection spares
  EXPECT_EQ(readRegister(kCrtc, 0x12), 0xDF);
  setRegister(kCrtc, 0x11, 0x0E);
  setRegister(kCrtc, 0x01, 0x59);
  setRegister(kCrtc, 0x07, 0x3E);
  EXPECT_EQ(readRegister(kCrtc, 0x01), 0x59);
  EXPECT_EQ(readRegister(kCrtc, 0x07), 0x3E);
}

TEST_F(VgaCardTest, UnchainedGeometryComesFromTheCrtc) {
  setMode(0x0013);
  setRegister(kSequencer, 0x04, 0x06);
  Screenshot own = machine->screenshot();  // mode 13h's own CRTC values
  EXPECT_EQ(own.width, 320);
  EXPECT_EQ(own.height, 200);

  setMode(0x0013);
  setRegister(kSequencer, 0x04, 0x06);
  for (uint16_t pair : {0x5901, 0xDF12}) machine->outWord(kCrtc, pair);  // protected: no effect
  EXPECT_EQ(machine->screenshot().width, 320);

  setMode(0x0013);
  enterUnchained360x480();
  Screenshot shot = machine->screenshot();
  EXPECT_EQ(shot.width, 360);
  EXPECT_EQ(shot.height, 480);
}

TEST_F(VgaCardTest, UnchainedStoresGoToTheMapMaskPlanes) {
  setMode(0x0013);
  enterUnchained360x480();
  setDac(1, 0x3F, 0x00, 0x00);
  setDac(2, 0x00, 0x3F, 0x00);
  // Pixel (5, 1): plane 1 (Map Mask 02h) at 1 * 90 + 5 / 4 = 91.
  setRegister(kSequencer, 0x02, 0x02);
  machine->poke(0xA000, 91, 1);
  // Pixel (359, 479): plane 3 at 479 * 90 + 89.
  setRegister(kSequencer, 0x02, 0x08);
  machine->poke(0xA000, 479 * 90 + 89, 2);
  Screenshot shot = machine->screenshot();
  EXPECT_EQ(pixel(shot, 5, 1)[0], 255);
  EXPECT_EQ(pixel(shot, 4, 1)[0], 0);
  EXPECT_EQ(pixel(shot, 6, 1)[0], 0);
  EXPECT_EQ(pixel(shot, 359, 479)[1], 255);
  auto& card = dynamic_cast<VgaCard&>(machine->card());
  EXPECT_EQ(card.displayMemory()[91 * 4 + 1], 1);

  // All four planes at once, and a load through Read Map Select.
  setRegister(kSequencer, 0x02, 0x0F);
  machine->poke(0xA000, 0, 2);
  for (int x = 0; x < 4; ++x) EXPECT_EQ(pixel(machine->screenshot(), x, 0)[1], 255);
  setRegister(kGraphics, 0x04, 0x01);
  EXPECT_EQ(machine->peek(0xA000, 91), 1);
  setRegister(kGraphics, 0x04, 0x00);
  EXPECT_EQ(machine->peek(0xA000, 91), 0);
}

TEST_F(VgaCardTest, ModeSetWithBit7KeepsMemory) {
  setMode(0x0013);
  machine->poke(0xA000, 100, 9);
  setMode(0x0093);
  EXPECT_EQ(machine->peek(0xA000, 100), 9);
  setMode(0x0013);
  EXPECT_EQ(machine->peek(0xA000, 100), 0);
}

// --- Block stores and clearing, on any card -----------------------------------

void callBios(Machine& m, uint16_t ax, uint16_t bx = 0, uint16_t dx = 0) {
  Registers regs;
  regs.ax = ax;
  regs.bx = bx;
  regs.dx = dx;
  m.int10(regs);
}

void setIndexed(Machine& m, uint16_t port, uint8_t index, uint8_t value) {
  m.out(port, index);
  m.out(static_cast<uint16_t>(port + 1), value);
}

std::vector<uint8_t> displayMemory(Machine& m) {
  auto memory = dynamic_cast<VgaCard&>(m.card()).displayMemory();
  return {memory.begin(), memory.end()};
}

std::vector<uint8_t> conventionalMemory(Machine& m) {
  std::vector<uint8_t> bytes(kCardMemoryStart);
  for (uint32_t at = 0; at < kCardMemoryStart; ++at) bytes[at] = m.peek(static_cast<uint16_t>(at >> 4), at & 0x0F);
  return bytes;
}

// A block store leaves memory as its bytes stored one by one would: on
// chained, unchained and banked windows, where the offset wraps within its
// segment, where a block runs from one part of the memory map into the next
// and where the window reaches past the end of display memory.
TEST(BlockStoreTest, IsItsBytesStoredOneByOne) {
  struct Case {
    const char* label;
    CardConfig card;
    void (*setUp)(Machine&);
    uint16_t segment;
    uint16_t offset;
    size_t count;
  };
  const CardConfig vga{.name = "vga", .memoryKb = 256};
  const auto mode13 = [](Machine& m) { callBios(m, 0x0013); };
  const auto textMode = [](Machine&) {};
  const auto unchained = [](Machine& m) {
    callBios(m, 0x0013);
    setIndexed(m, kSequencer, 0x04, 0x06);  // chain 4 off
    setIndexed(m, kSequencer, 0x02, 0x05);  // planes 0 and 2
  };
  const Case cases[] = {
      {"mode 13h, the whole screen", vga, mode13, 0xA000, 0x0000, 64000},
      {"mode 13h, the offset wraps at the window's end", vga, mode13, 0xA000, 0xFFF0, 32},
      {"conventional memory into the window", vga, mode13, 0x9FFF, 0x0000, 32},
      {"the window into the undecoded B000h", vga, mode13, 0xA800, 0x7FF0, 32},
      {"the text window into the ROM", vga, textMode, 0xB800, 0x7FF0, 32},
      {"the end of the address space to address 0", vga, textMode, 0xFFFF, 0x0000, 32},
      {"unchained, two planes", vga, unchained, 0xA000, 0xFF00, 512},
      {"banked, past the end of display memory",
       {.name = "vesa", .memoryKb = 512, .vesaGranularityKb = 4},
       [](Machine& m) {
         callBios(m, 0x4F02, 0x101);
         callBios(m, 0x4F05, 0, 125);  // the window from 500 KB on
       },
       0xA000,
       0x2F00,
       512},
      {"the text window past the end of display memory",
       {.name = "paradise", .memoryKb = 512},
       [](Machine& m) {
         setIndexed(m, kGraphics, 0x0F, 0x05);  // PR5 unlocked
         setIndexed(m, kGraphics, 0x09, 0x7F);  // PR0A: 508 KB
       },
       0xB800,
       0x0F00,
       512},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto byBlock = Machine::forTest(c.card), byByte = Machine::forTest(c.card);
    c.setUp(*byBlock);
    c.setUp(*byByte);
    std::vector<uint8_t> bytes(c.count);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 1);
    byBlock->pokeBlock(c.segment, c.offset, bytes);
    for (size_t i = 0; i < bytes.size(); ++i) byByte->poke(c.segment, static_cast<uint16_t>(c.offset + i), bytes[i]);
    EXPECT_EQ(displayMemory(*byBlock), displayMemory(*byByte));
    EXPECT_EQ(conventionalMemory(*byBlock), conventionalMemory(*byByte));
  }
}

// Whatever was stored (the text window, any bank, the planes, by byte or by
// block) stays through a mode set with bit 7 and reads as zero after a mode
// set that clears, the text window blank after text mode; so again once
// stored afresh after a clear.
TEST(BlockStoreTest, ModeSetClearsEveryStoreAndBit7KeepsThem) {
  struct Case {
    const char* label;
    CardConfig card;
    void (*enter)(Machine&, bool clear);
    void (*store)(Machine&);
  };
  const Case cases[] = {
      {"vga: mode 13h, the planes, the text window",
       {.name = "vga", .memoryKb = 256},
       [](Machine& m, bool clear) { callBios(m, clear ? 0x0013 : 0x0093); },
       [](Machine& m) {
         m.poke(0xA000, 0x0000, 1);
         m.pokeBlock(0xA000, 0xEFF0, std::vector<uint8_t>(0x1010, 2));
         m.pokeBlock(0xB800, 0x7F00, std::vector<uint8_t>(0x100, 3));
         setIndexed(m, kSequencer, 0x04, 0x06);  // unchained
         setIndexed(m, kSequencer, 0x02, 0x0F);
         m.poke(0xA000, 0xFFFF, 4);
         m.pokeBlock(0xA000, 0x8000, std::vector<uint8_t>(0x10, 5));
       }},
      {"vesa: banks all over 2 MB, the text window",
       {.name = "vesa", .memoryKb = 2048},
       [](Machine& m, bool clear) { callBios(m, 0x4F02, clear ? 0x0101 : 0x8101); },
       [](Machine& m) {
         for (uint16_t position : {0, 5, 17, 31}) {
           callBios(m, 0x4F05, 0, position);
           m.poke(0xA000, 0x0000, 6);
           m.poke(0xA000, 0xFFFF, 7);
           m.pokeBlock(0xA000, 0x7FF8, std::vector<uint8_t>(0x2010, 8));
         }
         m.poke(0xB800, 0x1234, 9);
       }},
  };
  std::vector<uint8_t> blankText(0x8000);
  for (size_t i = 0; i < blankText.size(); i += 2) blankText[i] = ' ', blankText[i + 1] = 0x07;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto machine = Machine::forTest(c.card);
    const std::vector<uint8_t> zeros(static_cast<size_t>(c.card.memoryKb) * 1024, 0);
    std::vector<uint8_t> textScreen = zeros;
    std::copy(blankText.begin(), blankText.end(), textScreen.begin());

    c.enter(*machine, true);
    EXPECT_EQ(displayMemory(*machine), zeros) << "the blanks of power-on cleared";
    c.store(*machine);
    const std::vector<uint8_t> stored = displayMemory(*machine);
    ASSERT_NE(stored, zeros);
    c.enter(*machine, false);
    EXPECT_EQ(displayMemory(*machine), stored);
    c.enter(*machine, true);
    EXPECT_EQ(displayMemory(*machine), zeros);

    c.store(*machine);
    callBios(*machine, 0x0083);  // text mode, memory kept
    EXPECT_EQ(displayMemory(*machine), stored);
    callBios(*machine, 0x0003);
    EXPECT_EQ(displayMemory(*machine), textScreen);
  }
}

TEST_F(VgaCardTest, PlainVgaHasNoBankAndNoLog) {
  setMode(0x0013);
  machine->poke(0xA000, 0xFFFF, 3);
  EXPECT_EQ(dynamic_cast<VgaCard&>(machine->card()).displayMemory()[0xFFFF], 3);
  EXPECT_TRUE(machine->card().bankSwitches().empty());
}

// The video ROM as the program reads it: an option ROM where the card has
// a BIOS of its own, and the two signatures a probe looks for (ATI's "31"
// at 40h, the AT&T board's "16" at 39h) on their own card and no other, so
// that no card is taken for another by its ROM.
TEST(CardRomTest, EachSignatureAProbeReadsStandsOnItsOwnCardAlone) {
  auto romBytes = [](Machine& machine, uint16_t offset, size_t count) {
    std::string bytes;
    for (size_t i = 0; i < count; ++i) bytes += static_cast<char>(machine.peek(0xC000, static_cast<uint16_t>(offset + i)));
    return bytes;
  };
  // An option ROM opens with 55h AAh and its size in 512-byte blocks.
  const std::string header("\x55\xAA\x40", 3);
  for (const std::string& card : cardNames()) {
    SCOPED_TRACE(card);
    auto machine = Machine::forTest(CardConfig{.name = card, .memoryKb = defaultMemoryKb(card)});
    EXPECT_EQ(romBytes(*machine, 0, 3) == header, card != "vga") << "an option ROM on every card with a BIOS of its own";
    EXPECT_EQ(romBytes(*machine, 0x40, 2) == "31", card == "ati");
    EXPECT_EQ(romBytes(*machine, 0x39, 2) == "16", card == "att600");
  }
}

}  // namespace
}  // namespace pc

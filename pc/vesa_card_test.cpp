/*
 * Drives the VESA card through a whole machine: interrupt 10h is called with chosen registers, and
 * the answer blocks are read back from a buffer at 2000h:0100h. Banked stores go in through the
 * A000h window and are checked in display memory itself. make() replaces the machine, so window
 * positions and logged bank switches do not carry over between configurations. Configurations that
 * must be refused go straight to makeCard().
 */
#include "pc/vesa_card.h"

#include <gtest/gtest.h>

#include "pc/machine.h"

namespace pc {
namespace {

constexpr uint16_t kBufferSegment = 0x2000;
constexpr uint16_t kBufferOffset = 0x0100;

class VesaCardTest : public ::testing::Test {
 protected:
  void make(CardConfig config) { machine = Machine::forTest(config); }
  // ES:DI points at the buffer for every function, and the registers come back as the BIOS left
  // them.
  Registers call(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    Registers regs{.ax = ax, .bx = bx, .cx = cx, .dx = dx, .di = kBufferOffset, .es = kBufferSegment};
    machine->int10(regs);
    return regs;
  }
  uint16_t bufferWord(uint16_t at) { return machine->peekWord(kBufferSegment, kBufferOffset + at); }
  uint8_t bufferByte(uint16_t at) { return machine->peek(kBufferSegment, kBufferOffset + at); }
  void fillBuffer(uint8_t value) {
    for (int i = 0; i < 256; ++i) machine->poke(kBufferSegment, kBufferOffset + i, value);
  }
  // A reference cast throws if the configured card is not a VGA, so a wrong configuration fails
  // the test at once.
  const VgaCard& card() { return dynamic_cast<VgaCard&>(machine->card()); }

  std::unique_ptr<Machine> machine = Machine::forTest();
};

TEST_F(VesaCardTest, ControllerBlockIsVbe12WithTheModeListInRom) {
  // 101h stands before 100h on purpose: a list that came back sorted would fail.
  make(CardConfig{.name = "vesa", .memoryKb = 1024, .vesaModes = {0x101, 0x100, 0x105}});
  EXPECT_EQ(call(0x4F00).ax, 0x004F);
  std::string signature;
  for (int i = 0; i < 4; ++i) signature += static_cast<char>(bufferByte(i));
  EXPECT_EQ(signature, "VESA");
  EXPECT_EQ(bufferWord(0x04), 0x0102);
  EXPECT_EQ(bufferWord(0x12), 16);  // 1024 KB in 64 KB units
  uint16_t listOffset = bufferWord(0x0E);
  uint16_t listSegment = bufferWord(0x10);
  EXPECT_EQ(listSegment, 0xC000);
  std::vector<uint16_t> list;
  // Follows the pointer from the block, as a program would, and relies on FFFFh to stop.
  for (uint16_t at = listOffset; machine->peekWord(listSegment, at) != 0xFFFF; at += 2) {
    list.push_back(machine->peekWord(listSegment, at));
  }
  EXPECT_EQ(list, (std::vector<uint16_t>{0x101, 0x100, 0x105}));
}

TEST_F(VesaCardTest, ALongModeListIsKeptWhole) {
  std::vector<uint16_t> modes(1000, 0x0120);
  // The odd one out sits at the very end, so a list cut short or overwritten shows up.
  modes.back() = 0x107;
  make(CardConfig{.name = "vesa", .memoryKb = 2048, .vesaModes = modes});
  call(0x4F00);
  uint16_t at = bufferWord(0x0E);
  EXPECT_EQ(machine->peekWord(0xC000, at + 999 * 2), 0x107);
  EXPECT_EQ(machine->peekWord(0xC000, at + 1000 * 2), 0xFFFF);
  EXPECT_EQ(makeCard(CardConfig{.name = "vesa", .vesaModes = std::vector<uint16_t>(1025, 0x100)}, InterruptFlag{}),
            nullptr);
}

TEST_F(VesaCardTest, ModeBlockDescribesAListedMode) {
  // Granularity 4 differs from the window size of 64, so swapped fields would be noticed.
  make(CardConfig{.name = "vesa", .memoryKb = 2048, .vesaGranularityKb = 4});
  EXPECT_EQ(call(0x4F01, 0, 0x103).ax, 0x004F);
  EXPECT_EQ(bufferWord(0x00) & 0x01, 0x01);  // supported
  EXPECT_EQ(bufferWord(0x04), 4);            // granularity KB
  EXPECT_EQ(bufferWord(0x06), 64);           // window KB
  EXPECT_EQ(bufferWord(0x08), 0xA000);
  EXPECT_EQ(bufferWord(0x10), 800);  // bytes per line
  EXPECT_EQ(bufferWord(0x12), 800);
  EXPECT_EQ(bufferWord(0x14), 600);
  EXPECT_EQ(bufferByte(0x19), 8);
  EXPECT_EQ(bufferByte(0x1B), 4);  // packed pixel
}

TEST_F(VesaCardTest, UnlistedUnknownOrTooBigModesAreRefusedAndNothingIsWritten) {
  make(CardConfig{.name = "vesa", .memoryKb = 1024, .vesaModes = {0x100, 0x101, 0x107, 0x1234}});
  for (uint16_t mode : {0x103, 0x107, 0x1234}) {  // unlisted; 1280 x 1024 > 1 MB; unknown
    SCOPED_TRACE(mode);
    // The EEh pattern makes a stray write to the block visible.
    fillBuffer(0xEE);
    EXPECT_EQ(call(0x4F01, 0, mode).ax, 0x014F);
    EXPECT_EQ(bufferWord(0x00), 0xEEEE);
    EXPECT_EQ(call(0x4F02, mode).ax, 0x014F);
    // A refused set must leave the power-on text mode in place.
    EXPECT_FALSE(machine->card().inGraphicsMode());
  }
  EXPECT_EQ(call(0x4F02, 0x101).ax, 0x004F);
  EXPECT_EQ(machine->screenshot().width, 640);
  EXPECT_EQ(machine->screenshot().height, 480);
}

TEST_F(VesaCardTest, WindowPositionCountsInGranularityUnitsBeyondBank255) {
  struct Row {
    int granularityKb;
    uint16_t position;
    // Position 300 does not fit a byte and must reach 1,228,800; granularity 0 steps by 1 KB. All
    // bases lie below 2 MB, so wrapping plays no part here.
    uint32_t base;
  } rows[] = {{64, 3, 3 * 65536}, {4, 1, 4096}, {4, 300, 300 * 4096}, {1, 1279, 1279 * 1024}, {0, 5, 5 * 1024}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.granularityKb);
    make(CardConfig{.name = "vesa", .memoryKb = 2048, .vesaGranularityKb = row.granularityKb});
    call(0x4F02, 0x107);
    EXPECT_EQ(call(0x4F05, 0x0000, 0, row.position).ax, 0x004F);
    machine->poke(0xA000, 0x0010, 0x77);
    EXPECT_EQ(card().displayMemory()[row.base + 0x10], 0x77);
    // Exactly one entry: the mode set itself is not logged, only the move away from base 0.
    ASSERT_EQ(machine->card().bankSwitches().size(), 1u);
    EXPECT_EQ(machine->card().bankSwitches()[0].base, row.base);
    EXPECT_TRUE(machine->card().bankSwitches()[0].interruptsEnabled);
    // BH = 1 reads the position back in granularity units, not bytes.
    EXPECT_EQ(call(0x4F05, 0x0100).dx, row.position);
  }
}

TEST_F(VesaCardTest, BankedStoresWrapAtTheMemorySize) {
  make(CardConfig{.name = "vesa", .memoryKb = 512});
  call(0x4F02, 0x101);
  call(0x4F05, 0, 0, 7);  // 448 KB: the window's last 0 KB .. 64 KB end at 512 KB
  machine->poke(0xA000, 0xFFFF, 0x11);
  EXPECT_EQ(card().displayMemory()[512 * 1024 - 1], 0x11);
  call(0x4F05, 0, 0, 9);  // 576 KB lies 64 KB past the end
  // 576 KB wraps to 64 KB in a 512 KB memory, so offset 2 lands at 64 KB + 2.
  machine->poke(0xA000, 0x0002, 0x22);
  EXPECT_EQ(card().displayMemory()[64 * 1024 + 2], 0x22);
}

TEST_F(VesaCardTest, GranularityAbove64IsRefused) {
  EXPECT_EQ(makeCard(CardConfig{.name = "vesa", .vesaGranularityKb = 65}, InterruptFlag{}), nullptr);
}

}  // namespace
}  // namespace pc

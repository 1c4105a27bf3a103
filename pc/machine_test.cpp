#include "pc/machine.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace pc {
namespace {

TEST(MachineTest, ConventionalMemoryKeepsBytesAndWordsAtSegmentOffset) {
  auto machine = Machine::forTest();
  machine->pokeWord(0x1000, 0x0010, 0xBEEF);
  EXPECT_EQ(machine->peek(0x1001, 0x0000), 0xEF);  // 1000h:0010h is 1001h:0000h
  EXPECT_EQ(machine->peek(0x1001, 0x0001), 0xBE);
  EXPECT_EQ(machine->peekWord(0x1000, 0x0010), 0xBEEF);
}

TEST(MachineTest, CursorServicesGoToTheConsoleNotTheCard) {
  auto machine = Machine::forTest();
  Registers regs;
  regs.setAh(0x03);
  machine->int10(regs);
  EXPECT_EQ(regs.dh(), 0);
  EXPECT_EQ(regs.dl(), 0);
  regs.setAh(0x02);
  machine->int10(regs);
  EXPECT_EQ(machine->console().captured(), "");  // no escapes off a terminal
  EXPECT_FALSE(machine->card().inGraphicsMode());
}

TEST(MachineTest, TickCountComesBackInCxDx) {
  auto machine =
      std::make_unique<Machine>(CardConfig{}, std::make_unique<Console>(), std::make_unique<ScriptedKeyboard>(),
                                std::make_unique<SteppingClock>(0x12345678, 1));
  Registers regs;
  machine->int1A(regs);
  EXPECT_EQ(regs.cx, 0x1234);
  EXPECT_EQ(regs.dx, 0x5678);
}

TEST(HostClockTest, CountsAboutEighteenTicksASecondWithinOneDay) {
  HostClock clock;
  constexpr uint32_t kTicksPerDay = 1573040;  // 24 h at 1193182 / 65536 Hz
  uint32_t before = clock.ticks();
  usleep(120 * 1000);  // more than two ticks
  uint32_t after = clock.ticks();
  EXPECT_LT(before, kTicksPerDay);
  EXPECT_LT(after, kTicksPerDay);
  if (after < before) GTEST_SKIP() << "midnight passed";
  EXPECT_GE(after - before, 2u);
  EXPECT_LE(after - before, 100u);
}

TEST(MachineTest, SpeakerSoundsWhileGateAndDataAreOn) {
  auto machine = Machine::forTest();
  machine->out(0x43, 0xB6);
  machine->out(0x42, 0x54);  // 1193182 / 0x0354 = 1400 Hz
  machine->out(0x42, 0x03);
  machine->out(0x61, machine->in(0x61) | 0x01);  // gate alone: silent
  EXPECT_TRUE(machine->speaker().tones().empty());
  machine->out(0x61, machine->in(0x61) | 0x03);
  machine->out(0x61, machine->in(0x61) & ~0x03);
  ASSERT_EQ(machine->speaker().tones().size(), 2u);
  EXPECT_EQ(machine->speaker().tones()[0].frequencyHz, 1400);
  EXPECT_FALSE(machine->speaker().tones()[1].on);
}

TEST(MachineTest, AToneRingsTheBellOnlyOnATerminal) {
  for (bool terminal : {false, true}) {
    SCOPED_TRACE(terminal);
    std::FILE* sink = std::tmpfile();
    ASSERT_NE(sink, nullptr);
    {
      Machine machine(CardConfig{}, std::make_unique<Console>(sink, terminal), std::make_unique<ScriptedKeyboard>(),
                      std::make_unique<SteppingClock>());
      machine.out(0x61, 0x03);
      machine.out(0x61, 0x00);
      machine.console().flush();
    }
    EXPECT_EQ(std::ftell(sink), terminal ? 1 : 0);
    std::fclose(sink);
  }
}

TEST(MachineTest, UnknownCardIsRefused) {
  EXPECT_THROW(Machine::forTest(CardConfig{.name = "hercules"}), std::invalid_argument);
}

TEST(ConsoleTest, EscapesOnlyOnATerminal) {
  for (bool terminal : {false, true}) {
    SCOPED_TRACE(terminal);
    std::FILE* sink = std::tmpfile();
    ASSERT_NE(sink, nullptr);
    {
      Console console(sink, terminal);
      console.setTextAttribute(14);
      console.write("Whoa");
      console.setTextAttribute(7);
      console.flush();
    }
    std::rewind(sink);
    char text[64] = {};
    size_t length = std::fread(text, 1, sizeof text - 1, sink);
    std::fclose(sink);
    EXPECT_EQ(std::string(text, length), terminal ? "\x1b[1;33mWhoa\x1b[0m" : "Whoa");
  }
}

TEST(KeyboardTest, PipedBytesAreKeysAndEndOfInputEndsTheWait) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], "ab", 2), 2);
  close(fds[1]);
  StreamKeyboard keyboard(fds[0]);
  EXPECT_TRUE(keyboard.keyWaiting());
  EXPECT_EQ(keyboard.readKey(), 'a');
  EXPECT_EQ(keyboard.readKey(), 'b');
  EXPECT_FALSE(keyboard.keyWaiting());
  EXPECT_EQ(keyboard.readKey(), 0);  // at once: nobody can press a key
  close(fds[0]);
}

TEST(KeyboardTest, ScriptedKeyAppearsAtItsPoll) {
  ScriptedKeyboard keyboard(2);
  EXPECT_FALSE(keyboard.keyWaiting());
  EXPECT_FALSE(keyboard.keyWaiting());
  EXPECT_TRUE(keyboard.keyWaiting());
  EXPECT_TRUE(keyboard.keyWaiting());  // waits until read
  keyboard.readKey();
  EXPECT_FALSE(keyboard.keyWaiting());
  EXPECT_EQ(keyboard.readKey(), 0);  // the final wait is answered at once
}

}  // namespace
}  // namespace pc

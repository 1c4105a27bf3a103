/*
 * Drives Services against scripted devices and checks what reaches the console, keyboard, clock
 * and speaker. Fixture tests share one pc::Machine::forTest() per test, while tests that depend on
 * a terminal or a clock assemble their own pc::Machine from the parts they need. The clock tests
 * keep a raw pointer to the clock before moving it into the machine, so its counters can be read
 * while the machine is alive.
 */
#include "support/services.h"

#include <gtest/gtest.h>

#include "pc/machine.h"
#include "support/termination.h"

namespace verix {
namespace {

class ServicesTest : public ::testing::Test {
 protected:
  std::string output() const { return machine_->console().captured(); }
  // The cast is unchecked: it holds as long as forTest() installs a ScriptedKeyboard.
  pc::ScriptedKeyboard& keyboard() { return static_cast<pc::ScriptedKeyboard&>(machine_->keyboard()); }

  // Declared before services_, which keeps a reference to the machine; members are built in this
  // order and destroyed in reverse.
  std::unique_ptr<pc::Machine> machine_ = pc::Machine::forTest();
  Services services_{*machine_};
};

// The percentage is value * 100 / total in whole numbers: a start of -3 and an update of 1 give
// 100 / 3 = 33. Successive updates run together in the captured text, since moving the cursor back
// leaves no mark there.
TEST_F(ServicesTest, ProgressShowsPercentSignThenThreeColumns) {
  struct Case {
    int32_t start;
    std::vector<int32_t> updates;
    std::string text;
  } cases[] = {
      {-200, {100}, "% 50"},   {-3, {1}, "% 33"}, {-100, {0, 7, 100}, "%  0%  7%100"},
      {-10, {25}, "%250"},  // beyond the total: as many columns as it takes
      {-10, {1000}, "%10000"}, {-1, {1}, "%100"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // A new machine for each case keeps the captured text and the remembered total from carrying
    // over.
    auto machine = pc::Machine::forTest();
    Services services(*machine);
    services.progressShow(c.start);
    EXPECT_EQ(machine->console().captured(), "");  // a start prints nothing
    for (int32_t value : c.updates) services.progressShow(value);
    EXPECT_EQ(machine->console().captured(), c.text);
  }
}

// With no start the total is still 0, so both updates take the branch that gives 100 instead of
// dividing by zero.
TEST_F(ServicesTest, ProgressBeforeAnyStartShowsOneHundred) {
  services_.progressShow(0);
  services_.progressShow(5);
  EXPECT_EQ(output(), "%100%100");
}

// With a total of 4, updates 1 and 4 show 25 and 100. The expected text is split after each \x1b
// because a hex escape would otherwise take in the 7 or 8 that follows as another digit.
TEST(ServicesTerminalTest, ProgressOnATerminalGoesBackToItsField) {
  std::FILE* sink = std::tmpfile();
  ASSERT_NE(sink, nullptr);
  {
    pc::Machine machine(pc::CardConfig{}, std::make_unique<pc::Console>(sink, true),
                        std::make_unique<pc::ScriptedKeyboard>(), std::make_unique<pc::SteppingClock>());
    Services services(machine);
    services.print("Pass: ");
    services.progressShow(-4);
    services.progressShow(1);
    services.progressShow(4);
    services.print("Done!\n");
    // The text must be in the sink before it is rewound and read back below.
    machine.console().flush();
  }
  std::rewind(sink);
  char text[128] = {};
  size_t length = std::fread(text, 1, sizeof text - 1, sink);
  std::fclose(sink);
  // The start remembers the cursor (ESC 7); each update returns to it (ESC 8).
  EXPECT_EQ(std::string(text, length),
            "Pass: \x1b"
            "7% 25\x1b"
            "8%100\x1b"
            "8Done!\n");
}

TEST_F(ServicesTest, AbortDrainsEveryWaitingKey) {
  for (char key : {'a', 'b', 'c'}) keyboard().press(key);
  // Caught by hand rather than with EXPECT_THROW, so that the status and the fatal flag can be
  // checked too.
  try {
    services_.abortToText(0);
    FAIL() << "returned";
  } catch (const Termination& ending) {
    EXPECT_FALSE(ending.fatal);
    EXPECT_EQ(ending.status, 0);
  }
  EXPECT_EQ(keyboard().keysLeft(), 0u);
  EXPECT_EQ(keyboard().keysRead(), 3);
  EXPECT_EQ(output(), "");  // nothing is printed
}

// The first poll runs with no key pressed and must return; the same call throws once a key waits.
TEST_F(ServicesTest, PollEndsTheRunOnlyWhenAKeyWaits) {
  EXPECT_NO_THROW(services_.pollKeyAbort());
  keyboard().press(' ');
  EXPECT_THROW(services_.pollKeyAbort(), Termination);
}

// Each case counts the clock reads and rests of one wait. From 0x10005 with step 1 the start reads
// as 5 and the next read, 6, ends the loop: two reads, no rest. With step 0 the second read is
// still 5, so the processor rests once, and the third read finds 6.
TEST(WaitTickTest, WaitsForTheNextTickUnlessTheCountWouldWrap) {
  struct Case {
    uint32_t start, step;
    int reads, tickWaits;
  } cases[] = {
      {0x1FFFF, 1, 1, 0},  // low 16 bits 0xFFFF: no wait
      {0x10005, 1, 2, 0},  // the next read is already one tick on
      {0x2FFFE, 1, 2, 0},  // from 0xFFFE to 0xFFFF
      {0x10005, 0, 3, 1},  // a count that stands still: rest until it moves
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    auto clock = std::make_unique<pc::SteppingClock>(c.start, c.step);
    // Ownership moves into the machine below, so this pointer is good for as long as the machine
    // lives.
    pc::SteppingClock* ticks = clock.get();
    pc::Machine machine(pc::CardConfig{}, std::make_unique<pc::Console>(), std::make_unique<pc::ScriptedKeyboard>(),
                        std::move(clock));
    Services(machine).waitTick();
    EXPECT_EQ(ticks->reads(), c.reads);
    EXPECT_EQ(ticks->tickWaits(), c.tickWaits);
  }
}

// The host's clock, counting how often it is read and waited on.
class CountingHostClock : public pc::Clock {
 public:
  uint32_t ticks() override {
    ++reads;
    return host_.ticks();
  }
  void sleepUntilNextTick() override {
    ++tickWaits;
    host_.sleepUntilNextTick();
  }
  int reads = 0;
  int tickWaits = 0;

 private:
  pc::HostClock host_;
};

// waitTick reads once for its starting count and once for each loop test, so n rests cost n + 2
// reads. One rest makes 3 reads; the limits of 4 and 2 leave room for one more rest, should the
// first end before the count has moved.
TEST(WaitTickTest, RestsUntilTheHostsTickInsteadOfReadingItOverAndOver) {
  auto clock = std::make_unique<CountingHostClock>();
  CountingHostClock* counted = clock.get();
  pc::Machine machine(pc::CardConfig{}, std::make_unique<pc::Console>(), std::make_unique<pc::ScriptedKeyboard>(),
                      std::move(clock));
  Services(machine).waitTick();
  // Reading the clock until it moves would take thousands of reads.
  EXPECT_LE(counted->reads, 4);
  EXPECT_LE(counted->tickWaits, 2);
}

// The divisor is 1193182 / 1000 = 1193, which gives back 1000 in whole hertz. Opening and closing
// the gate make the two recorded tones, on and then off.
TEST(BeepTest, SoundsOneThousandHertzTimedByATickOnlyWhereItIsHeard) {
  for (bool terminal : {false, true}) {
    SCOPED_TRACE(terminal);
    std::FILE* sink = std::tmpfile();
    ASSERT_NE(sink, nullptr);
    {
      // Step 0 keeps the count at 5 until something rests on it, so a heard beep costs three reads
      // and one rest, and an unheard one leaves the clock untouched.
      auto clock = std::make_unique<pc::SteppingClock>(5, 0);
      pc::SteppingClock* ticks = clock.get();
      pc::Machine machine(pc::CardConfig{}, std::make_unique<pc::Console>(sink, terminal),
                          std::make_unique<pc::ScriptedKeyboard>(), std::move(clock));
      Services(machine).beep();
      // The tone is programmed either way; only a terminal's bell sounds it.
      const auto& tones = machine.speaker().tones();
      ASSERT_EQ(tones.size(), 2u);
      EXPECT_TRUE(tones[0].on);
      EXPECT_EQ(tones[0].frequencyHz, 1000);
      EXPECT_FALSE(tones[1].on);
      EXPECT_EQ(ticks->tickWaits(), terminal ? 1 : 0);
      EXPECT_EQ(ticks->reads(), terminal ? 3 : 0);
    }
    std::fclose(sink);
  }
}

}  // namespace
}  // namespace verix

#include "pc/machine.h"

#include <gtest/gtest.h>

#include <memory>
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
  // forTest picks its own clock, so the machine is built by hand with a chosen first count, whose
  // halves differ to show which register gets which.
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
  // A tick lasts about 55 ms, so 120 ms is some 2.2 ticks and the count moves by at least 2; the
  // limit of 100 leaves room for a slow host.
  EXPECT_GE(after - before, 2u);
  EXPECT_LE(after - before, 100u);
}

TEST(HostClockTest, ASleepUntilTheNextTickEndsOnceTheCountMovedOn) {
  HostClock clock;
  for (int i = 0; i < 3; ++i) {
    uint32_t before = clock.ticks();
    clock.sleepUntilNextTick();
    uint32_t after = clock.ticks();
    if (after < before) GTEST_SKIP() << "midnight passed";
    EXPECT_GE(after, before + 1) << "woke before the tick";
    // The slack up to 5 allows for a host that wakes the test late.
    EXPECT_LE(after, before + 5) << "slept through several ticks";
  }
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
  // The list holds changes, so one tone leaves two entries, its start and its stop.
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
      EXPECT_EQ(machine.speakerAudible(), terminal);
      // Setting both low bits at once starts a tone and clearing them stops it. The bell is
      // written for the start alone, so the terminal's file ends up one byte long.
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
    // Colour 14 comes out as bold yellow and 7 as a plain reset, so both calls leave a mark in the
    // terminal's text.
    EXPECT_EQ(std::string(text, length), terminal ? "\x1b[1;33mWhoa\x1b[0m" : "Whoa");
  }
}

// A monitor that shows the picture while `watched`, and takes `keys` in
// itself when it `takesKeys`; it stops being watched after `closesAfter`
// waits (a person closing a window without a key).
class FakeMonitor : public Monitor {
 public:
  FakeMonitor(bool watched, bool takesKeys) : watched_(watched), takesKeys_(takesKeys) {}
  void modeChanged(bool graphics) override { modes.push_back(graphics); }
  void show(const Screenshot&) override {
    ++pictures;
    if (showMs > 0) usleep(static_cast<useconds_t>(showMs) * 1000);
  }
  void showText(const TextScreen& screen) override { texts.push_back(screen); }
  void finishPicture() override { ++finishes; }
  std::optional<uint8_t> pollKey() override {
    if (keys.empty()) return std::nullopt;
    uint8_t key = keys.front();
    keys.erase(keys.begin());
    return key;
  }
  bool watched() const override { return watched_; }
  bool takesKeys() const override { return takesKeys_; }
  std::optional<uint8_t> waitKey(int) override {
    ++waits;
    if (waits == keyAtWait) return 'w';
    if (waits == closesAfter) watched_ = false;
    return std::nullopt;
  }

  int keyAtWait = 0;  // 0: none
  int closesAfter = 0;
  int waits = 0;
  int finishes = 0;
  int pictures = 0;
  int showMs = 0;  // how long showing a picture takes
  std::vector<TextScreen> texts;  // every text screen it was shown
  std::vector<uint8_t> keys;  // pressed in it, waiting
  std::vector<bool> modes;  // every change of mode it was told of

 private:
  bool watched_;
  bool takesKeys_;
};

TEST(MachineTest, TheKeyWaitWaitsOnlyWhileAPersonSeesThePicture) {
  constexpr int kAtOnce = 0;
  constexpr int kWhileKeysCanCome = Keyboard::kWaitWhileKeysCanCome;
  struct Case {
    const char* name;
    bool hasMonitor, watched, takesKeys;
    int keyAtWait, closesAfter;
    char typed;  // typed at the keyboard before the wait; 0 for nothing
    uint8_t key;
    std::optional<int> keyboardTimeoutMs;  // of the keyboard read, if any
    int waits;                             // slices waited in the monitor
    int finishes;                          // pictures finished for a wait
    uint8_t inMonitor = 0;                 // pressed in the monitor before the read
  };
  const Case cases[] = {
      {"no monitor", false, false, false, 0, 0, 0, 0, kAtOnce, 0, 0},
      {"no monitor, a key typed", false, false, false, 0, 0, 'k', 'k', kAtOnce, 0, 0},
      {"a window not open", true, false, true, 0, 0, 0, 0, kAtOnce, 0, 1},
      {"the terminal showing it", true, true, false, 0, 0, 0, 0, kWhileKeysCanCome, 0, 1},
      {"a window, a key in it", true, true, true, 3, 0, 0, 'w', std::nullopt, 3, 1},
      {"a window, a key at the keyboard", true, true, true, 0, 0, 'k', 'k', kAtOnce, 0, 0},
      {"a window, a key in it already", true, true, true, 0, 0, 0, 'm', std::nullopt, 0, 0, 'm'},
      {"a window closed", true, true, true, 0, 2, 0, 0, kAtOnce, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto machine = Machine::forTest();
    auto& keyboard = static_cast<ScriptedKeyboard&>(machine->keyboard());
    if (c.typed != 0) keyboard.press(c.typed);
    FakeMonitor* monitor = nullptr;
    if (c.hasMonitor) {
      auto owned = std::make_unique<FakeMonitor>(c.watched, c.takesKeys);
      owned->keyAtWait = c.keyAtWait;
      owned->closesAfter = c.closesAfter;
      if (c.inMonitor != 0) owned->keys.push_back(c.inMonitor);
      monitor = owned.get();
      machine->attachMonitor(std::move(owned));
    }
    EXPECT_EQ(machine->dosReadKey(), c.key);
    EXPECT_EQ(keyboard.lastReadTimeoutMs(), c.keyboardTimeoutMs);
    EXPECT_EQ(monitor != nullptr ? monitor->waits : 0, c.waits);
    EXPECT_EQ(monitor != nullptr ? monitor->finishes : 0, c.finishes) << "finished only for a read that waits";
  }
}

// A key abort drains the waiting keys, each read finding its key there: the
// monitor is never told the program waits, as it is at the closing wait.
TEST(MachineTest, TheDrainOfAKeyAbortFinishesNoPicture) {
  auto machine = Machine::forTest();
  auto& keyboard = static_cast<ScriptedKeyboard&>(machine->keyboard());
  auto owned = std::make_unique<FakeMonitor>(true, true);
  FakeMonitor& monitor = *owned;
  machine->attachMonitor(std::move(owned));
  monitor.keys = {'a', 'b'};
  keyboard.press('c');
  std::string drained;
  while (machine->dosKeyWaiting()) drained += static_cast<char>(machine->dosReadKey());
  EXPECT_EQ(drained, "abc");
  EXPECT_EQ(monitor.finishes, 0);
  EXPECT_EQ(monitor.waits, 0);

  monitor.keyAtWait = 1;
  EXPECT_EQ(machine->dosReadKey(), 'w');
  EXPECT_EQ(monitor.finishes, 1) << "the closing wait";
}

// Every observer is told of the screen before each BIOS call that may end
// a graphics mode, so each keeps the mode's last picture; a DAC register
// set, which cannot end it, tells none.
TEST(MachineTest, EveryObserverKeepsTheLastPictureOfAGraphicsMode) {
  auto machine = Machine::forTest();
  const LastGraphicsScreen& first = machine->addObserver(std::make_unique<LastGraphicsScreen>());
  const LastGraphicsScreen& second = machine->addObserver(std::make_unique<LastGraphicsScreen>());
  auto bios = [&machine](uint16_t ax, uint16_t bx = 0) {
    Registers regs;
    regs.ax = ax;
    regs.bx = bx;
    machine->int10(regs);
  };
  bios(0x0003);  // text mode: nothing to keep
  EXPECT_EQ(first.screen().width, 0);
  bios(0x0013);
  machine->poke(0xA000, 0, 1);
  bios(0x1010, 1);  // DAC register 1, left black
  bios(0x0F00);     // the mode's number: a function this BIOS lacks
  EXPECT_EQ(first.screen().width, 0) << "only a mode set ends the mode";
  const Screenshot drawn = machine->screenshot();
  bios(0x0013);  // the same mode again is a new picture
  for (const LastGraphicsScreen* observer : {&first, &second}) {
    EXPECT_EQ(observer->screen().width, 320);
    EXPECT_EQ(observer->screen().rgb, drawn.rgb);
  }
  machine->poke(0xA000, 1, 1);
  const Screenshot redrawn = machine->screenshot();
  ASSERT_NE(redrawn.rgb, drawn.rgb);
  bios(0x0003);
  for (const LastGraphicsScreen* observer : {&first, &second}) EXPECT_EQ(observer->screen().rgb, redrawn.rgb);
  bios(0x0003);  // from text mode, nothing to keep
  EXPECT_EQ(first.screen().rgb, redrawn.rgb);
}

TEST(MachineTest, AMonitorIsConnectedOnlyWhenTheCardFirstEntersAGraphicsMode) {
  auto machine = Machine::forTest();
  int connects = 0;
  FakeMonitor* monitor = nullptr;
  machine->attachMonitorWhenDrawing([&] {
    ++connects;
    auto owned = std::make_unique<FakeMonitor>(true, false);
    monitor = owned.get();
    return owned;
  });
  auto setMode = [&](uint8_t mode) {
    Registers regs;
    regs.ax = mode;
    machine->int10(regs);
  };
  // Text mode, the console and the keyboard need no monitor.
  setMode(0x03);
  machine->dosWrite("text");
  EXPECT_FALSE(machine->dosKeyWaiting());
  // Checked after a mode set, a write and a key poll, since int10 and dosKeyWaiting both try to
  // connect.
  EXPECT_EQ(connects, 0);

  setMode(0x13);
  // This has to stop the test on failure, since monitor is still null if the connector did not
  // run.
  ASSERT_EQ(connects, 1);
  EXPECT_EQ(monitor->modes, std::vector<bool>{true}) << "told of the mode it was connected for";
  setMode(0x03);
  setMode(0x13);
  EXPECT_EQ(connects, 1);
  EXPECT_EQ(monitor->modes, (std::vector<bool>{true, false, true}));

  // A connection that gives no monitor leaves the machine without one.
  auto bare = Machine::forTest();
  bare->attachMonitorWhenDrawing([&] {
    // The counter is shared with the first machine, so the one call here brings it from 1 to 2.
    ++connects;
    return nullptr;
  });
  Registers regs;
  regs.ax = 0x13;
  bare->int10(regs);
  EXPECT_EQ(connects, 2);
  EXPECT_EQ(bare->dosReadKey(), 0) << "nobody sees the picture: answered at once";
}

// Where the console keeps a text screen, the monitor is shown it in text
// modes: a finished line at once, the counting of a pass at the latest when
// the program reads a key.
TEST(MachineTest, InTextModesTheMonitorIsShownTheConsolesTextScreen) {
  auto machine = Machine::forTest();
  machine->console().keepTextScreen();
  auto owned = std::make_unique<FakeMonitor>(true, true);
  FakeMonitor& monitor = *owned;
  machine->attachMonitor(std::move(owned));
  auto firstCells = [](const TextScreen& screen, int row, int count) {
    std::string text;
    for (int column = 0; column < count; ++column) text += static_cast<char>(screen.cell(row, column).character);
    return text;
  };
  machine->dosWrite("one\n");
  machine->dosWrite("two\n");
  ASSERT_EQ(monitor.texts.size(), 2u) << "each line at once";
  EXPECT_EQ(firstCells(monitor.texts.back(), 1, 3), "two");
  Registers regs;
  regs.setAh(0x03);
  machine->int10(regs);
  machine->dosWrite("%  0");
  regs.setAh(0x02);
  machine->int10(regs);
  machine->dosWrite("% 50");
  monitor.keyAtWait = 1;
  EXPECT_EQ(machine->dosReadKey(), 'w');
  EXPECT_EQ(firstCells(monitor.texts.back(), 2, 4), "% 50") << "the count in its place";

  regs.ax = 0x13;
  machine->int10(regs);
  size_t texts = monitor.texts.size();
  machine->dosWrite("unseen\n");
  EXPECT_FALSE(machine->dosKeyWaiting());
  EXPECT_EQ(monitor.texts.size(), texts) << "graphics modes show the card's screen";
  EXPECT_GT(monitor.pictures, 0);
}

TEST(MachineTest, PicturesArePacedFromTheEndOfTheLastAndByWhatItCost) {
  auto machine = Machine::forTest();
  auto owned = std::make_unique<FakeMonitor>(true, false);
  FakeMonitor* monitor = owned.get();
  monitor->showMs = 50;  // longer than the interval between pictures
  machine->attachMonitor(std::move(owned));
  Registers regs;
  regs.ax = 0x13;
  machine->int10(regs);
  ASSERT_EQ(monitor->pictures, 1) << "a new mode is shown at once";

  // Right after a slow picture the program runs on: no poll shows another.
  for (int i = 0; i < 10; ++i) machine->dosKeyWaiting();
  EXPECT_EQ(monitor->pictures, 1);
  // Once it has run three times as long as the picture took, the next one.
  usleep(200 * 1000);
  machine->dosKeyWaiting();
  EXPECT_EQ(monitor->pictures, 2);
}

}  // namespace
}  // namespace pc

#include "monitors/terminal_monitor.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "pc/keyboard.h"
#include "pc/machine.h"

namespace monitors {
namespace {

// DEC private modes: 1049 switches the alternate screen and 25 the cursor's visibility, with a
// final h to set and l to reset.
constexpr std::string_view kEnter = "\x1b[?1049h";
constexpr std::string_view kLeave = "\x1b[?1049l";
constexpr std::string_view kHideCursor = "\x1b[?25l";
constexpr std::string_view kShowCursor = "\x1b[?25h";

struct Rgb {
  uint8_t red, green, blue;
  // How chafa sets the colour on a truecolour terminal (foreground or
  // background).
  std::string direct() const {
    // The prefix 38 or 48 is left out so that either ground matches. The leading ";2;" and the
    // closing "m" pin both ends: blue gives ";2;0;0;255m", which a last component of 25 cannot
    // match.
    return ";2;" + std::to_string(red) + ";" + std::to_string(green) + ";" + std::to_string(blue) + "m";
  }
};
constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kGreen{0, 255, 0};
constexpr Rgb kBlue{0, 0, 255};
constexpr Rgb kWhite{255, 255, 255};

// A screen of `top` above `bottom`, split at half height.
pc::Screenshot screenOf(int width, int height, Rgb top, Rgb bottom) {
  pc::Screenshot screen{width, height, {}};
  for (int y = 0; y < height; ++y) {
    // Integer division gives an odd row to the bottom: of 5 rows, 0 and 1 are `top` and 2 to 4 are
    // `bottom`.
    Rgb colour = y < height / 2 ? top : bottom;
    for (int x = 0; x < width; ++x) screen.rgb.insert(screen.rgb.end(), {colour.red, colour.green, colour.blue});
  }
  return screen;
}

pc::Screenshot solid(Rgb colour, int width = 320, int height = 200) { return screenOf(width, height, colour, colour); }

// The cursor positions a frame moves to, 1-based as the escapes have them.
std::vector<std::pair<int, int>> cursorMoves(const std::string& text) {
  std::vector<std::pair<int, int>> moves;
  // ESC [ row ; column H
  auto digits = [&](size_t& at) {
    size_t start = at;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) ++at;
    return at > start ? std::stoi(text.substr(start, at - start)) : -1;
  };
  for (size_t at = text.find("\x1b["); at != std::string::npos; at = text.find("\x1b[", at + 1)) {
    size_t next = at + 2;
    int row = digits(next);
    if (row < 0 || next >= text.size() || text[next] != ';') continue;
    ++next;
    int column = digits(next);
    if (column < 0 || next >= text.size() || text[next] != 'H') continue;
    moves.emplace_back(row, column);
  }
  return moves;
}

size_t count(const std::string& text, std::string_view piece) {
  size_t found = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++found;
  return found;
}

class TerminalMonitorTest : public ::testing::Test {
 protected:
  // A truecolour terminal of `size_`; the clock stands still unless a test
  // moves it, and a picture takes `drawMs_` to draw.
  std::unique_ptr<TerminalMonitor> make(std::vector<std::string> environment = {"TERM=xterm-256color",
                                                                                "COLORTERM=truecolor"}) {
    TerminalMonitor::Config config;
    config.environment = std::move(environment);
    config.measure = [this] {
      // The monitor asks for the size before every picture, so time added here falls within that
      // picture's drawing and is counted as its cost.
      nowMs_ += drawMs_;
      return size_;
    };
    config.clockMs = [this] { return nowMs_; };
    std::unique_ptr<TerminalMonitor> monitor = TerminalMonitor::create(console_, std::move(config));
    // A fatal ASSERT would not compile here, because it returns void from a function that has to
    // return a monitor.
    if (!monitor) ADD_FAILURE() << "libchafa does not load";
    return monitor;
  }
  // What the monitor wrote since the last call.
  std::string written() {
    // The capture keeps growing, so `seen_` marks how far earlier calls have read. Calling this
    // without using the result skips what has been written so far.
    std::string text = console_.captured().substr(seen_);
    seen_ = console_.captured().size();
    return text;
  }

  pc::Console console_;
  size_t seen_ = 0;
  TerminalSize size_;
  int64_t nowMs_ = 0;
  int64_t drawMs_ = 0;
};

TEST(PictureAreaTest, LargestFourToThreeAreaCentredAboveTheLastRow) {
  struct Case {
    const char* name;
    TerminalSize size;
    CellArea area;
  };
  // Worked by hand: the cells' pixel proportions turn the free rows and all
  // columns into a 4:3 rectangle, rounded to whole cells.
  const Case cases[] = {
      // 23 rows of 1:2 cells are 46 units high, so 61.3 columns wide.
      {"80 x 24, cells of unknown size", {80, 24, 0, 0}, {9, 0, 61, 23}},
      {"200 x 60", {200, 60, 0, 0}, {21, 0, 157, 59}},
      // 40 columns give 30 units, 15 rows, centred in 49.
      {"tall and narrow", {40, 50, 0, 0}, {0, 17, 40, 15}},
      // 100 columns are 75 units high: 37.5 rows, a half that rounds up,
      // so 38 rows centred in 49 start at the sixth.
      {"100 x 50, a half row", {100, 50, 0, 0}, {0, 5, 100, 38}},
      // Square cells of 10 px: 230 px high, 306.7 px = 31 cells wide.
      {"pixels told, square cells", {80, 24, 800, 240}, {24, 0, 31, 23}},
      {"pixels told, 1:2 cells", {80, 24, 720, 432}, {9, 0, 61, 23}},
      {"a single cell", {1, 1, 0, 0}, {0, 0, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(pictureArea(c.size), c.area);
  }
}

TEST_F(TerminalMonitorTest, GraphicsModeIsShownOnTheAlternateScreenBetweenTheMessages) {
  auto monitor = make();
  console_.write("before\n");
  monitor->show(solid(kRed));  // text mode: nothing to show
  EXPECT_EQ(written(), "before\n");

  monitor->modeChanged(true);
  monitor->show(solid(kRed));
  monitor->modeChanged(false);
  console_.write("after\n");

  std::string text = written();
  size_t enter = text.find(kEnter);
  size_t hide = text.find(kHideCursor);
  size_t picture = text.find(kRed.direct());
  size_t show = text.find(kShowCursor);
  size_t leave = text.find(kLeave);
  size_t after = text.find("after\n");
  ASSERT_NE(enter, std::string::npos);
  ASSERT_NE(picture, std::string::npos) << "no red in the picture";
  ASSERT_NE(leave, std::string::npos);
  EXPECT_EQ(enter, 0u);
  EXPECT_LT(enter, hide);
  EXPECT_LT(hide, picture);
  EXPECT_LT(picture, show);
  EXPECT_LT(show, leave);
  // "after\n" is 6 bytes long, so this also proves that nothing follows it.
  EXPECT_EQ(after, text.size() - 6);
  EXPECT_EQ(count(text, kEnter), 1u);
  EXPECT_EQ(count(text, kLeave), 1u);
  EXPECT_FALSE(monitor->pictureOwed());
}

TEST_F(TerminalMonitorTest, EachFrameIsFittedToTheTerminalAsItIsThen) {
  auto monitor = make();
  monitor->modeChanged(true);
  written();
  monitor->show(solid(kRed, 1280, 1024));
  std::string frame = written();
  // No line feed: nothing may scroll the alternate screen.
  EXPECT_EQ(frame.find('\n'), std::string::npos);
  std::vector<std::pair<int, int>> moves = cursorMoves(frame);
  ASSERT_EQ(moves.size(), 23u);  // pictureArea of 80 x 24: rows 0-22 at column 9
  for (int row = 0; row < 23; ++row) EXPECT_EQ(moves[row], std::make_pair(row + 1, 10));

  size_ = TerminalSize{40, 13, 0, 0};
  // The clock has not moved, but the first picture cost 0 ms, so this one is due at once and is
  // not held back.
  monitor->show(solid(kRed, 1280, 1024));
  frame = written();
  // rfind with position 0 can match only at the start, so the clear must come before anything else
  // in the frame.
  EXPECT_EQ(frame.rfind("\x1b[2J", 0), 0u) << "a new size clears what the old picture left";
  moves = cursorMoves(frame);
  ASSERT_EQ(moves.size(), 12u);  // pictureArea of 40 x 13: 12 rows, 32 columns from column 4
  for (int row = 0; row < 12; ++row) EXPECT_EQ(moves[row], std::make_pair(row + 1, 5));
}

TEST_F(TerminalMonitorTest, PictureIsTheRightWayUp) {
  auto monitor = make();
  monitor->modeChanged(true);
  written();
  monitor->show(screenOf(640, 480, kGreen, kBlue));
  std::string frame = written();
  size_t firstRow = frame.find("\x1b[1;10H");
  size_t secondRow = frame.find("\x1b[2;10H");
  size_t lastRow = frame.find("\x1b[23;10H");
  ASSERT_NE(secondRow, std::string::npos);
  ASSERT_NE(lastRow, std::string::npos);
  // Only the outermost rows are compared. The split at half height falls inside row 12 of the 23,
  // where both colours may rightly appear.
  std::string top = frame.substr(firstRow, secondRow - firstRow);
  std::string bottom = frame.substr(lastRow);
  EXPECT_NE(top.find(kGreen.direct()), std::string::npos);
  EXPECT_EQ(top.find(kBlue.direct()), std::string::npos);
  EXPECT_NE(bottom.find(kBlue.direct()), std::string::npos);
  EXPECT_EQ(bottom.find(kGreen.direct()), std::string::npos);
}

TEST_F(TerminalMonitorTest, SlowPicturesAreSkippedAndTheLastIsDrawnBeforeTheWait) {
  drawMs_ = 100;  // so a picture is due 500 ms after the last one began
  auto monitor = make();
  monitor->modeChanged(true);
  monitor->show(solid(kRed));  // the first of a mode is always drawn
  EXPECT_NE(written().find(kRed.direct()), std::string::npos);
  EXPECT_FALSE(monitor->pictureOwed());

  // The first picture began at 0 and cost 100 ms, so at 300 the next is not due yet.
  nowMs_ = 300;
  monitor->show(solid(kGreen));
  EXPECT_EQ(written(), "");
  EXPECT_TRUE(monitor->pictureOwed()) << "a skipped picture is still owed";

  // Blue is due now and replaces the owed green, which is never drawn.
  nowMs_ = 500;
  monitor->show(solid(kBlue));
  EXPECT_NE(written().find(kBlue.direct()), std::string::npos);
  EXPECT_FALSE(monitor->pictureOwed());

  // Blue began at 500, so the next picture is due at 1000 and white has to wait; finishPicture
  // then draws it regardless of the time.
  nowMs_ = 700;
  monitor->show(solid(kWhite));
  EXPECT_EQ(written(), "");
  EXPECT_TRUE(monitor->pictureOwed());
  monitor->finishPicture();
  EXPECT_NE(written().find(kWhite.direct()), std::string::npos);
  EXPECT_FALSE(monitor->pictureOwed());

  // Leaving the mode forgets a picture still owed.
  nowMs_ = 800;
  // White was drawn starting at 700, so green at 800 is again too early and becomes the owed
  // picture.
  monitor->show(solid(kGreen));
  monitor->modeChanged(false);
  EXPECT_FALSE(monitor->pictureOwed());
  std::string rest = written();
  EXPECT_EQ(rest.find(kGreen.direct()), std::string::npos);
  EXPECT_NE(rest.find(kLeave), std::string::npos);
}

TEST_F(TerminalMonitorTest, MachineDrawsTheFinishedPictureBeforeItWaitsForTheKey) {
  drawMs_ = 1000;  // every picture after the first is skipped
  auto machine = pc::Machine::forTest();
  // The machine takes over the monitor, but its output still lands in the fixture's console, where
  // written() can read it.
  machine->attachMonitor(make());
  pc::Registers regs;
  // AH 0 sets the video mode and AL 13h chooses 320 x 200 in 256 colours, one byte per pixel at
  // segment A000.
  regs.ax = 0x0013;
  machine->int10(regs);
  EXPECT_NE(console_.captured().find(kEnter), std::string::npos);
  written();

  // The program draws: palette entry 1 white, the whole screen in it.
  machine->out(0x3C8, 1);
  // The palette port takes red, green and blue in turn, each of 6 bits, so 63 is full intensity
  // and should appear as 255.
  for (int part = 0; part < 3; ++part) machine->out(0x3C9, 63);
  for (uint16_t offset = 0; offset < 320 * 200; ++offset) machine->poke(0xA000, offset, 1);
  // Asking whether a key waits does not block, so the picture may stay owed; the blocking read
  // below must draw it first.
  machine->dosKeyWaiting();
  EXPECT_EQ(written().find(kWhite.direct()), std::string::npos) << "drawn although drawing was too slow";

  EXPECT_EQ(machine->dosReadKey(), 0);  // no keys in the test keyboard
  EXPECT_NE(written().find(kWhite.direct()), std::string::npos) << "the finished picture was not drawn";
}

TEST_F(TerminalMonitorTest, GraphicsAreTheBestTheTerminalSpeaks) {
  struct Case {
    const char* environment;
    TerminalMonitor::Graphics graphics;
  };
  const Case cases[] = {
      {"TERM=xterm-kitty", TerminalMonitor::Graphics::kKitty},
      {"TERM_PROGRAM=iTerm.app", TerminalMonitor::Graphics::kIterm2},
      {"TERM=mlterm", TerminalMonitor::Graphics::kSixels},
      {"TERM=xterm-256color", TerminalMonitor::Graphics::kSymbols},
      {"TERM=linux", TerminalMonitor::Graphics::kSymbols},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.environment);
    // Each entry is the whole environment, so no COLORTERM is left over from make()'s default.
    EXPECT_EQ(make({c.environment})->graphics(), c.graphics);
  }
}

TEST_F(TerminalMonitorTest, KittyGetsOneImageAtTheAreaAndForgetsItOnLeaving) {
  auto monitor = make({"TERM=xterm-kitty"});
  monitor->modeChanged(true);
  written();
  monitor->show(solid(kRed));
  std::string frame = written();
  std::vector<std::pair<int, int>> moves = cursorMoves(frame);
  ASSERT_FALSE(moves.empty());
  EXPECT_EQ(moves.front(), std::make_pair(1, 10));
  // In kitty's graphics protocol a=T transmits an image and displays it, and a=d deletes images.
  size_t image = frame.find("\x1b_Ga=T");
  EXPECT_NE(image, std::string::npos);
  EXPECT_EQ(count(frame, "\x1b_Ga=T"), 1u);
  monitor->modeChanged(false);
  std::string leaving = written();
  EXPECT_LT(leaving.find("\x1b_Ga=d"), leaving.find(kLeave));
}

TEST_F(TerminalMonitorTest, SixteenColourTerminalGetsNoDirectColour) {
  auto monitor = make({"TERM=linux"});
  monitor->modeChanged(true);
  written();
  monitor->show(solid(kRed));
  std::string frame = written();
  EXPECT_EQ(frame.find(";2;"), std::string::npos);
  EXPECT_EQ(frame.find("38;5;"), std::string::npos);
  // Shows that a picture was drawn at all; without it, an empty frame would pass the two checks
  // above.
  EXPECT_NE(frame.find("\x1b[1;10H"), std::string::npos);
}

}  // namespace
}  // namespace monitors

#include "pc/text_screen.h"

#include <gtest/gtest.h>

#include <string>

#include "pc/console.h"
#include "pc/machine.h"

namespace pc {
namespace {

// The characters of one row, trailing blanks dropped.
std::string rowText(const TextScreen& screen, int row) {
  std::string text;
  for (int column = 0; column < TextScreen::kColumns; ++column) text += static_cast<char>(screen.cell(row, column).character);
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

TEST(TextScreenTest, WritesAsTheTeletypeDoes) {
  struct Case {
    const char* name;
    std::string text;
    int row;  // where `expected` is, and where the cursor ends
    std::string expected;
    int cursorRow, cursorColumn;
  };
  const std::string full(TextScreen::kColumns, 'x');
  const Case cases[] = {
      {"a line feed returns the carriage", "ab\ncd", 1, "cd", 1, 2},
      {"a carriage return overwrites", "abc\rX", 0, "Xbc", 0, 1},
      {"a backspace steps back", "ab\bX", 0, "aX", 0, 2},
      {"a tab goes to the next stop", "a\tb", 0, "a       b", 0, 9},
      {"the bell prints nothing", "a\ab", 0, "ab", 0, 2},
      {"a full row wraps", full + "y", 1, "y", 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextScreen screen;
    screen.write(c.text, 7);
    EXPECT_EQ(rowText(screen, c.row), c.expected);
    EXPECT_EQ(screen.cursorRow(), c.cursorRow);
    EXPECT_EQ(screen.cursorColumn(), c.cursorColumn);
  }
}

// A line feed on the last row moves every row up by one and gives the new
// last row blank, whatever the row before it held.
TEST(TextScreenTest, TheLastLineScrollsTheScreenUp) {
  TextScreen screen;
  for (int row = 0; row < TextScreen::kRows; ++row) screen.write("line " + std::to_string(row) + "\n", 7);
  EXPECT_EQ(rowText(screen, 0), "line 1") << "the first line scrolled away";
  EXPECT_EQ(rowText(screen, TextScreen::kRows - 2), "line " + std::to_string(TextScreen::kRows - 1));
  EXPECT_EQ(rowText(screen, TextScreen::kRows - 1), "") << "the new last row is blank";
  EXPECT_EQ(screen.cursorRow(), TextScreen::kRows - 1);
  EXPECT_EQ(screen.cursorColumn(), 0);
  screen.write("z", 7);
  EXPECT_EQ(rowText(screen, TextScreen::kRows - 1), "z");
}

// The console fills its text screen as the PC's showed it: the banner in
// yellow, the percentage counting in one place, blank after a mode set.
TEST(TextScreenTest, TheConsoleKeepsItsTextScreen) {
  auto machine = Machine::forTest();
  Console& console = machine->console();
  EXPECT_EQ(console.textScreen(), nullptr) << "kept only when asked";
  console.keepTextScreen();
  const TextScreen& screen = *console.textScreen();

  machine->dosWrite(" * Pass 1 ");
  Registers regs;
  regs.setAh(0x03);  // read cursor: the progress display starts here
  machine->int10(regs);
  for (const char* field : {"%  0", "% 50", "%100"}) {
    machine->dosWrite(field);
    regs.setAh(0x02);  // back to where the field begins
    machine->int10(regs);
  }
  machine->dosWrite("Done!\n");
  EXPECT_EQ(rowText(screen, 0), " * Pass 1 Done!") << "each field over the last, then the word over the field";

  machine->setTextAttribute(14);
  machine->dosWrite("Whoa");
  machine->setTextAttribute(7);
  machine->dosWrite("!");
  EXPECT_EQ(screen.cell(1, 0), (TextCell{'W', 14}));
  EXPECT_EQ(screen.cell(1, 3), (TextCell{'a', 14}));
  EXPECT_EQ(screen.cell(1, 4), (TextCell{'!', 7}));
  EXPECT_EQ(console.captured(), " * Pass 1 %  0% 50%100Done!\nWhoa!") << "standard output is as before";

  for (uint8_t mode : {0x13, 0x03}) {
    regs.ax = mode;
    machine->int10(regs);
  }
  EXPECT_EQ(rowText(screen, 0), "") << "text mode set anew: a blank screen";
  EXPECT_EQ(screen.cursorRow(), 0);
}

}  // namespace
}  // namespace pc

#include "pc/text_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// The codes of a row's first `count` cells.
std::vector<uint8_t> rowCodes(const TextScreen& screen, int row, int count) {
  std::vector<uint8_t> codes;
  for (int column = 0; column < count; ++column) codes.push_back(screen.cell(row, column).character);
  return codes;
}

// A name in UTF-8 takes one cell a character: code page 437's code where
// the PC has the character, `?` where it has none or the bytes are no
// UTF-8. Codes from the PC's character table (Ä 8Eh, é 82h, ü 81h...).
TEST(TextScreenTest, UtfEightIsShownAsThePcsCharacterSetCan) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<uint8_t> codes;
  };
  const Case cases[] = {
      {"letters of code page 437", "\xc3\x9c\xc3\xa4\xc3\xa9\xc3\x9f", {0x9A, 0x84, 0x82, 0xE1}},
      {"a dash it lacks", "a\xe2\x80\x93" "b", {'a', '?', 'b'}},
      {"a symbol of its controls' codes", "\xe2\x86\x91\xe2\x99\xa5", {0x18, 0x03}},
      {"box lines and Greek", "\xe2\x95\x94\xce\xb1\xe2\x82\xa7", {0xC9, 0xE0, 0x9E}},
      {"a character beyond the basic plane", "\xf0\x9f\x99\x82" "!", {'?', '!'}},
      {"Latin-1 bytes, no UTF-8", "\xc4" "hre", {'?', 'h', 'r', 'e'}},
      {"a character cut short", "\xc3" "z", {'?', 'z'}},
      {"a stray continuation byte", "\x80" "z", {'?', 'z'}},
      {"an overlong form", "\xc0\xaf" "z", {'?', '?', 'z'}},
      {"a surrogate", "\xed\xa0\x80" "z", {'?', 'z'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextScreen screen;
    screen.write(c.text, 7);
    const int cells = static_cast<int>(c.codes.size());
    EXPECT_EQ(rowCodes(screen, 0, cells), c.codes);
    EXPECT_EQ(screen.cell(0, cells), TextCell{}) << "one cell a character, nothing more";
    EXPECT_EQ(screen.cursorColumn(), cells);
  }

  TextScreen split;
  split.write("\xc3", 7);
  split.write("\x84" "!", 14);
  EXPECT_EQ(rowCodes(split, 0, 2), (std::vector<uint8_t>{0x8E, '!'})) << "a character split between two writes";
}

TEST(TextScreenTest, CodePageAndUnicodeMapBothWays) {
  for (int code = 1; code < 256; ++code) {
    SCOPED_TRACE(code);
    EXPECT_EQ(cp437Of(unicodeOfCp437(static_cast<uint8_t>(code))), static_cast<uint8_t>(code));
  }
  EXPECT_EQ(unicodeOfCp437(0x8E), 0xC4u);  // Ä
  EXPECT_EQ(unicodeOfCp437(0x01), 0x263Au);  // the smiling face
  EXPECT_EQ(cp437Of('\n'), std::nullopt) << "a control is no character";
  EXPECT_EQ(cp437Of(0x20AC), std::nullopt) << "the euro came after the PC";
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

  // Standard error's line stands under the text, where a window shows it.
  machine->setTextAttribute(14);
  machine->dosWrite("\n\xc3\x84" "rger!\n");
  machine->dosWriteError("verix: x.tga: Permission denied\n");
  EXPECT_EQ(rowText(screen, 2), "\x8E" "rger!");
  EXPECT_EQ(rowText(screen, 3), "verix: x.tga: Permission denied");
  EXPECT_EQ(screen.cell(3, 0), (TextCell{'v', 7})) << "plain text, not the banner's yellow";
  EXPECT_EQ(console.capturedErrors(), "verix: x.tga: Permission denied\n");
  EXPECT_EQ(console.captured(), " * Pass 1 %  0% 50%100Done!\nWhoa!\n\xc3\x84" "rger!\n") << "the name's bytes as they are";
  machine->setTextAttribute(7);

  for (uint8_t mode : {0x13, 0x03}) {
    regs.ax = mode;
    machine->int10(regs);
  }
  EXPECT_EQ(rowText(screen, 0), "") << "text mode set anew: a blank screen";
  EXPECT_EQ(screen.cursorRow(), 0);
}

}  // namespace
}  // namespace pc

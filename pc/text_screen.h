// The PC's text screen as the console fills it: 80 x 25 cells, each a
// character of code page 437 and its attribute, written as the BIOS
// teletype writes them (line feeds, carriage returns, scrolling at the last
// line). Text comes in UTF-8, as file names do on the host.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace pc {

// The character a cell of code `code` shows, as a Unicode code point: code
// page 437, the PC's own set, whose codes 01h to 1Fh and 7Fh are symbols
// (a smiling face, card suits, arrows...). Code 00h shows nothing (0).
uint32_t unicodeOfCp437(uint8_t code);
// The code that shows `point`, or nullopt where code page 437 has no such
// character. The controls (00h to 1Fh, 7Fh) are no characters and have none.
std::optional<uint8_t> cp437Of(uint32_t point);

struct TextCell {
  uint8_t character = ' ';
  uint8_t attribute = 7;  // light grey on black
  bool operator==(const TextCell&) const = default;
};

class TextScreen {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;

  // Writes `text`, UTF-8, at the cursor in `attribute`: one cell a
  // character, a character code page 437 lacks (or a byte that is no
  // UTF-8) as `?`. A line feed also returns the carriage, as DOS writes
  // text to its console. A character split between two writes is whole.
  void write(std::string_view text, uint8_t attribute);
  // Blank cells, the cursor at the first one: what setting a mode leaves.
  void clear();

  const TextCell& cell(int row, int column) const { return cells_[row * kColumns + column]; }
  int cursorRow() const { return cursorRow_; }
  int cursorColumn() const { return cursorColumn_; }
  void setCursor(int row, int column);
  // Changes with every write or clear, so a monitor can tell a new screen.
  uint64_t version() const { return version_; }

 private:
  void lineFeed();
  void put(uint8_t code, uint8_t attribute);
  // Places the pending character, or `?` for an unfinished one.
  void endCharacter(uint8_t attribute);

  std::array<TextCell, kColumns * kRows> cells_{};
  int cursorRow_ = 0;
  int cursorColumn_ = 0;
  uint64_t version_ = 0;
  // A UTF-8 character begun: its bits so far, how many bytes it still
  // needs, and the least code point its length may carry.
  uint32_t pendingPoint_ = 0;
  int pendingBytes_ = 0;
  uint32_t pendingLeast_ = 0;
};

}  // namespace pc

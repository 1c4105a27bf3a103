// The PC's text screen as the console fills it: 80 x 25 cells, each a
// character and its attribute, written as the BIOS teletype writes them
// (line feeds, carriage returns, scrolling at the last line).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace pc {

struct TextCell {
  uint8_t character = ' ';
  uint8_t attribute = 7;  // light grey on black
  bool operator==(const TextCell&) const = default;
};

class TextScreen {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;

  // Writes `text` at the cursor in `attribute`. A line feed also returns
  // the carriage, as DOS writes text to its console.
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

  std::array<TextCell, kColumns * kRows> cells_{};
  int cursorRow_ = 0;
  int cursorColumn_ = 0;
  uint64_t version_ = 0;
};

}  // namespace pc

// The console of the emulated PC: standard output, the text attribute and
// the cursor, turned into terminal escapes only when output is a terminal.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "pc/text_screen.h"

namespace pc {

class Console {
 public:
  // Writes to `stream`; escapes go out only when `isTerminal`.
  Console(std::FILE* stream, bool isTerminal);
  // Collects everything in a string, as a file would (no escapes).
  Console();

  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // DOS write to standard output.
  void write(std::string_view text);
  // DOS write to standard error: plain text, never an escape. Standard
  // output is flushed first, so the two keep their order on one terminal.
  // A kept text screen shows it too, in light grey.
  void writeError(std::string_view text);

  // PC text attribute: colour in the low nibble, background in the high.
  void setTextAttribute(uint8_t attribute);
  uint8_t textAttribute() const { return attribute_; }

  // BIOS read cursor (int 10h AH = 03h): the terminal is never asked where
  // its cursor is, so the position is remembered (ESC 7) and reported
  // as the first cell (BIOS numbering, from 0).
  void readCursor(uint8_t& row, uint8_t& column);
  // BIOS set cursor (int 10h AH = 02h): going back to the remembered
  // position restores it (ESC 8); any other position is not tracked.
  void setCursor(uint8_t row, uint8_t column);

  bool isTerminal() const { return isTerminal_; }
  void flush();

  // From now on every write also goes to a text screen, as a PC's console
  // showed it, for a monitor that shows text too. The cursor services then
  // save and restore its cursor as they do the terminal's.
  void keepTextScreen() { textScreen_ = std::make_unique<TextScreen>(); }
  // Null unless kept.
  const TextScreen* textScreen() const { return textScreen_.get(); }
  // A mode set blanks the text screen.
  void clearTextScreen() {
    if (textScreen_) textScreen_->clear();
  }

  // What a capturing console has collected.
  const std::string& captured() const { return captured_; }
  const std::string& capturedErrors() const { return capturedErrors_; }

 private:
  void emit(std::string_view bytes);

  std::FILE* stream_ = nullptr;
  bool isTerminal_ = false;
  std::string captured_;
  std::string capturedErrors_;
  uint8_t attribute_ = 7;
  uint8_t savedRow_ = 0;
  uint8_t savedColumn_ = 0;
  bool cursorSaved_ = false;
  std::unique_ptr<TextScreen> textScreen_;
  int savedScreenRow_ = 0;
  int savedScreenColumn_ = 0;
};

}  // namespace pc

#include "pc/console.h"

namespace pc {

namespace {
// The two attributes the program uses, as terminal colours.
constexpr uint8_t kYellowOnBlack = 14;
// Standard error's lines are plain text: on the text screen, the console's
// own light grey.
constexpr uint8_t kErrorAttribute = 7;
constexpr std::string_view kYellow = "\x1b[1;33m";
constexpr std::string_view kNormal = "\x1b[0m";
constexpr std::string_view kSaveCursor =
    "\x1b"
    "7";
constexpr std::string_view kRestoreCursor =
    "\x1b"
    "8";
// The position the BIOS reports: the text screen's first cell. Only a
// return to it is meaningful.
constexpr uint8_t kReportedRow = 0;
constexpr uint8_t kReportedColumn = 0;
}  // namespace

Console::Console(std::FILE* stream, bool isTerminal) : stream_(stream), isTerminal_(isTerminal) {}

Console::Console() = default;

void Console::emit(std::string_view bytes) {
  if (stream_ != nullptr) {
    std::fwrite(bytes.data(), 1, bytes.size(), stream_);
  } else {
    captured_.append(bytes);
  }
}

void Console::write(std::string_view text) {
  emit(text);
  if (textScreen_) textScreen_->write(text, attribute_);
}

void Console::writeError(std::string_view text) {
  // Where the text screen is all a person sees, the reason stands there too.
  if (textScreen_) textScreen_->write(text, kErrorAttribute);
  if (stream_ == nullptr) {
    capturedErrors_.append(text);
    return;
  }
  std::fflush(stream_);
  std::fwrite(text.data(), 1, text.size(), stderr);
}

void Console::setTextAttribute(uint8_t attribute) {
  if (attribute == attribute_) return;
  attribute_ = attribute;
  if (isTerminal_) emit(attribute == kYellowOnBlack ? kYellow : kNormal);
}

void Console::readCursor(uint8_t& row, uint8_t& column) {
  if (isTerminal_) emit(kSaveCursor);
  if (textScreen_) {
    savedScreenRow_ = textScreen_->cursorRow();
    savedScreenColumn_ = textScreen_->cursorColumn();
  }
  savedRow_ = kReportedRow;
  savedColumn_ = kReportedColumn;
  cursorSaved_ = true;
  row = savedRow_;
  column = savedColumn_;
}

void Console::setCursor(uint8_t row, uint8_t column) {
  if (!cursorSaved_ || row != savedRow_ || column != savedColumn_) return;
  if (isTerminal_) emit(kRestoreCursor);
  if (textScreen_) textScreen_->setCursor(savedScreenRow_, savedScreenColumn_);
}

void Console::flush() {
  if (stream_ != nullptr) std::fflush(stream_);
}

}  // namespace pc

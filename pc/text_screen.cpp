#include "pc/text_screen.h"

#include <algorithm>

namespace pc {

namespace {
constexpr uint8_t kLineFeed = '\n';
constexpr uint8_t kCarriageReturn = '\r';
constexpr uint8_t kBackspace = '\b';
constexpr uint8_t kBell = '\a';
constexpr uint8_t kTab = '\t';
constexpr int kTabStop = 8;
}  // namespace

void TextScreen::write(std::string_view text, uint8_t attribute) {
  for (char c : text) {
    auto byte = static_cast<uint8_t>(c);
    switch (byte) {
      case kLineFeed:
        cursorColumn_ = 0;
        lineFeed();
        break;
      case kCarriageReturn:
        cursorColumn_ = 0;
        break;
      case kBackspace:
        if (cursorColumn_ > 0) --cursorColumn_;
        break;
      case kBell:
        break;
      case kTab:
        write(std::string_view("        ", kTabStop - cursorColumn_ % kTabStop), attribute);
        break;
      default:
        cells_[cursorRow_ * kColumns + cursorColumn_] = {byte, attribute};
        if (++cursorColumn_ == kColumns) {
          cursorColumn_ = 0;
          lineFeed();
        }
        break;
    }
  }
  ++version_;
}

void TextScreen::lineFeed() {
  if (cursorRow_ + 1 < kRows) {
    ++cursorRow_;
    return;
  }
  // The last line scrolls the screen up by one.
  std::copy(cells_.begin() + kColumns, cells_.end(), cells_.begin());
  std::fill(cells_.end() - kColumns, cells_.end(), TextCell{});
}

void TextScreen::clear() {
  cells_.fill(TextCell{});
  cursorRow_ = cursorColumn_ = 0;
  ++version_;
}

void TextScreen::setCursor(int row, int column) {
  cursorRow_ = std::clamp(row, 0, kRows - 1);
  cursorColumn_ = std::clamp(column, 0, kColumns - 1);
}

}  // namespace pc

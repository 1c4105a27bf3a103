// The console's 8 x 16 font, and the text screen drawn with it as a VGA
// drew it: 80 x 25 cells of 8 x 16 pixels in the console's sixteen colours.
// The font is one of the PSF console fonts the host has, found through a
// search list and read when a window first shows text; a plain font of
// our own stands in when none is there.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pc/text_screen.h"
#include "pc/video_card.h"

namespace monitors {

class ConsoleFont {
 public:
  static constexpr int kWidth = 8;
  static constexpr int kHeight = 16;
  // One byte a row, the leftmost pixel in the top bit.
  using Glyph = std::array<uint8_t, kHeight>;

  // The plain font: ASCII 20h to 7Eh, 5 x 7 strokes doubled in height,
  // and the accented letters of code page 437 (Ä, é, ñ, Ç...) as their
  // letter with its mark; every other character blank.
  static ConsoleFont plain();
  // A PSF font (version 1 or 2, not compressed) of 8 x 16 glyphs, or
  // nullopt for any other file. Glyphs are indexed by code page 437's
  // codes, as the text screen holds them: with a Unicode table each code
  // gets the glyph the table names for its character; without, the glyph
  // at its code.
  static std::optional<ConsoleFont> fromPsf(std::span<const uint8_t> bytes);
  // The first of `paths` that reads as an 8 x 16 PSF font, gzip-compressed
  // or not, or nullopt. Compressed fonts need zlib, loaded only here.
  static std::optional<ConsoleFont> firstOf(const std::vector<std::string>& paths);
  // The host's console font from searchList(), else the plain one.
  static ConsoleFont forHost();
  // Where Debian's console fonts of 8 x 16 lie, the PC's own shape first.
  static const std::vector<std::string>& searchList();

  const Glyph& glyph(uint8_t character) const { return glyphs_[character]; }
  // Where the font came from: its file, or "plain".
  const std::string& source() const { return source_; }

 private:
  std::array<Glyph, 256> glyphs_{};
  std::string source_;
};

// The console's colour for a text attribute's 4-bit colour (0 black ...
// 7 light grey, 14 yellow, 15 white), 8 bits a channel.
struct ConsoleColor {
  uint8_t red = 0, green = 0, blue = 0;
};
ConsoleColor consoleColor(int color);

// The text screen as the card showed it: 640 x 400 pixels, each cell its
// glyph in the attribute's foreground on its background.
pc::Screenshot paintTextScreen(const pc::TextScreen& screen, const ConsoleFont& font);

}  // namespace monitors

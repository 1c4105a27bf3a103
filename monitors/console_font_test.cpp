#include "monitors/console_font.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace monitors {
namespace {

using Glyph = ConsoleFont::Glyph;

bool blank(const Glyph& glyph) {
  for (uint8_t row : glyph)
    if (row != 0) return false;
  return true;
}

// A glyph that tells its number: row 0 holds it, row 15 is full.
Glyph numbered(int n) {
  Glyph glyph{};
  glyph[0] = static_cast<uint8_t>(n);
  glyph[15] = 0xFF;
  return glyph;
}

void put32(std::vector<uint8_t>& bytes, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A PSF 2 font of `count` numbered glyphs, `height` high, with a Unicode
// table giving glyph 1 the letter A (and a sequence naming B, which does
// not count).
std::vector<uint8_t> psf2(uint32_t count, uint32_t height, bool table) {
  std::vector<uint8_t> bytes = {0x72, 0xB5, 0x4A, 0x86};
  put32(bytes, 0);
  put32(bytes, 32);
  put32(bytes, table ? 1 : 0);
  put32(bytes, count);
  put32(bytes, height);
  put32(bytes, height);
  put32(bytes, 8);
  for (uint32_t n = 0; n < count; ++n) {
    Glyph glyph = numbered(static_cast<int>(n));
    bytes.insert(bytes.end(), glyph.begin(), glyph.begin() + height);
  }
  if (table) {
    for (uint32_t n = 0; n < count; ++n) {
      if (n == 1) bytes.push_back('A');
      if (n == 2) bytes.insert(bytes.end(), {0xC3, 0x84, 0xFE, 'B', 0xCC, 0x88});  // Ä, then B + diaeresis
      if (n == 3) bytes.insert(bytes.end(), {0xE2, 0x99, 0xA5});                    // a heart
      bytes.push_back(0xFF);
    }
  }
  return bytes;
}

// A PSF 1 font of 256 numbered glyphs, 8 x 16, no table.
std::vector<uint8_t> psf1() {
  std::vector<uint8_t> bytes = {0x36, 0x04, 0x00, 16};
  for (int n = 0; n < 256; ++n) {
    Glyph glyph = numbered(n);
    bytes.insert(bytes.end(), glyph.begin(), glyph.end());
  }
  return bytes;
}

TEST(ConsoleFontTest, ThePlainFontDrawsEveryPrintableCharacterDifferently) {
  ConsoleFont font = ConsoleFont::plain();
  EXPECT_TRUE(blank(font.glyph(' ')));
  std::set<Glyph> seen;
  for (int c = '!'; c <= '~'; ++c) {
    SCOPED_TRACE(std::string(1, static_cast<char>(c)));
    EXPECT_FALSE(blank(font.glyph(static_cast<uint8_t>(c))));
    EXPECT_TRUE(seen.insert(font.glyph(static_cast<uint8_t>(c))).second) << "drawn like another";
  }
  // The accented letters of code page 437 (Ä 8Eh, é 82h, Ñ A5h, Ç 80h,
  // í A1h): each unlike its plain letter and unlike the others.
  const std::pair<uint8_t, char> accented[] = {{0x8E, 'A'}, {0x84, 'a'}, {0x82, 'e'}, {0x8A, 'e'},
                                               {0xA5, 'N'}, {0x80, 'C'}, {0xA1, 'i'}, {0x9A, 'U'}};
  for (const auto& [code, letter] : accented) {
    SCOPED_TRACE(code);
    EXPECT_NE(font.glyph(code), font.glyph(static_cast<uint8_t>(letter)));
    EXPECT_TRUE(seen.insert(font.glyph(code)).second) << "drawn like another";
  }
  EXPECT_TRUE(blank(font.glyph(0xB0))) << "no shading, box lines or Greek";
}

TEST(ConsoleFontTest, APsfFontGivesEachCharacterItsGlyph) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool read;
    int glyphOfA;  // -1: blank
  };
  const std::vector<uint8_t> whole = psf1();
  const std::vector<uint8_t> cut(whole.begin(), whole.end() - 1);
  const Case cases[] = {
      {"PSF 1, no table: by code", psf1(), true, 'A'},
      {"PSF 2, no table: by code", psf2(256, 16, false), true, 'A'},
      {"PSF 2 with a table: as it names", psf2(256, 16, true), true, 1},
      {"PSF 2 with a table, 512 glyphs", psf2(512, 16, true), true, 1},
      {"8 x 14 glyphs", psf2(256, 14, false), false, 0},
      {"cut short", cut, false, 0},
      {"no font at all", {'G', 'I', 'F', '8', '7', 'a'}, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<ConsoleFont> font = ConsoleFont::fromPsf(c.bytes);
    ASSERT_EQ(font.has_value(), c.read);
    if (!font) continue;
    EXPECT_EQ(font->glyph('A'), numbered(c.glyphOfA));
  }
  ConsoleFont tabled = *ConsoleFont::fromPsf(psf2(256, 16, true));
  EXPECT_TRUE(blank(tabled.glyph('B'))) << "a sequence names no single character";
  // Code page 437's codes: Ä is 8Eh, the heart 03h; C4h, a box line, is
  // named by no glyph of this table.
  EXPECT_EQ(tabled.glyph(0x8E), numbered(2));
  EXPECT_EQ(tabled.glyph(0x03), numbered(3));
  EXPECT_TRUE(blank(tabled.glyph(0xC4)));
  EXPECT_EQ(ConsoleFont::fromPsf(psf1())->glyph(0x8E), numbered(0x8E)) << "without a table, by code";
}

TEST(ConsoleFontTest, TheFirstFontOfTheListThatReadsIsTaken) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("console_font_test." + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  auto write = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string path = (dir / name).string();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    return path;
  };
  std::string notFont = write("not.psf", {'n', 'o', 'p', 'e'});
  std::string good = write("good.psf", psf2(256, 16, true));
  std::string other = write("other.psf", psf1());
  std::optional<ConsoleFont> font = ConsoleFont::firstOf({(dir / "missing.psf").string(), notFont, good, other});
  ASSERT_TRUE(font.has_value());
  EXPECT_EQ(font->source(), good);
  EXPECT_EQ(font->glyph('A'), numbered(1));
  EXPECT_FALSE(ConsoleFont::firstOf({(dir / "missing.psf").string(), notFont}).has_value());
  std::filesystem::remove_all(dir);
}

// Debian's own fonts, compressed, as the window reads them.
TEST(ConsoleFontTest, TheHostsConsoleFontsRead) {
#ifndef VERIX_HAVE_ZLIB
  GTEST_SKIP() << "built without zlib: compressed fonts are not read";
#else
  int found = 0;
  for (const std::string& path : ConsoleFont::searchList()) {
    if (!std::filesystem::exists(path)) continue;
    ++found;
    SCOPED_TRACE(path);
    std::optional<ConsoleFont> font = ConsoleFont::firstOf({path});
    ASSERT_TRUE(font.has_value());
    for (int c = '!'; c <= '~'; ++c) EXPECT_FALSE(blank(font->glyph(static_cast<uint8_t>(c)))) << char(c);
    EXPECT_NE(font->glyph('A'), font->glyph('B'));
    // Ä, é and ü by code page 437's codes, through the font's own table.
    for (uint8_t code : {0x8E, 0x82, 0x81}) EXPECT_FALSE(blank(font->glyph(code))) << int(code);
    EXPECT_NE(font->glyph(0x8E), font->glyph('A'));
  }
  if (found == 0) GTEST_SKIP() << "no console font installed (console-data, console-setup-linux)";
  EXPECT_NE(ConsoleFont::forHost().source(), "plain");
#endif
}

TEST(ConsoleFontTest, TheTextScreenIsPaintedInTheConsolesColours) {
  pc::TextScreen screen;
  screen.write("A", 14);  // yellow on black, as the banner
  screen.write("B", 0x17);  // light grey on blue
  ConsoleFont font = ConsoleFont::plain();
  pc::Screenshot shot = paintTextScreen(screen, font);
  ASSERT_EQ(shot.width, 640);
  ASSERT_EQ(shot.height, 400);
  using Rgb = std::vector<int>;
  auto pixel = [&](int x, int y) {
    const uint8_t* p = &shot.rgb[(static_cast<size_t>(y) * shot.width + x) * 3];
    return Rgb{p[0], p[1], p[2]};
  };
  const Rgb yellow{255, 255, 85}, black{0, 0, 0}, grey{170, 170, 170}, blue{0, 0, 170};
  int inked = 0;
  for (int y = 0; y < ConsoleFont::kHeight; ++y) {
    for (int x = 0; x < ConsoleFont::kWidth; ++x) {
      bool set = font.glyph('A')[y] & (0x80 >> x);
      inked += set;
      EXPECT_EQ(pixel(x, y), set ? yellow : black);
      bool setB = font.glyph('B')[y] & (0x80 >> x);
      EXPECT_EQ(pixel(8 + x, y), setB ? grey : blue);
    }
  }
  EXPECT_GT(inked, 0);
  EXPECT_EQ(pixel(639, 399), black) << "blank cells are black";
}

}  // namespace
}  // namespace monitors

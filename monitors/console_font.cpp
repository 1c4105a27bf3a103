#include "monitors/console_font.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "pc/text_screen.h"
#include "pc/utf8.h"

#ifdef VERIX_HAVE_ZLIB
#include <zlib.h>

#include "monitors/shared_library.h"
#endif

namespace monitors {

namespace {
// PSF version 1: magic 36h 04h, mode, bytes a glyph (its height, 8 wide);
// 256 glyphs, 512 with mode bit 0; a Unicode table follows with bit 1 or 2.
// Each glyph's entry in the table is a list of 16-bit little-endian code
// points ending in FFFFh (FFFEh starts sequences, which name no single
// character).
//
//   offset  size  field
//   0       2     magic
//   2       1     mode
//   3       1     charsize
constexpr uint8_t kPsf1Magic[] = {0x36, 0x04};
constexpr size_t kPsf1HeaderBytes = 4;
constexpr uint8_t kPsf1Has512 = 0x01;
constexpr uint8_t kPsf1HasTable = 0x02 | 0x04;
constexpr uint16_t kPsf1Separator = 0xFFFF;
constexpr uint16_t kPsf1StartSequence = 0xFFFE;
// PSF version 2: a header of little-endian 32-bit words; the table holds
// UTF-8 strings, each glyph's ending in FFh (FEh starts sequences).
//
//   offset  field
//   0       magic 72h B5h 4Ah 86h
//   4       version
//   8       headersize (offset of the glyphs)
//   12      flags (bit 0: a Unicode table)
//   16      length (number of glyphs)
//   20      charsize (bytes a glyph)
//   24      height
//   28      width
constexpr uint8_t kPsf2Magic[] = {0x72, 0xB5, 0x4A, 0x86};
constexpr size_t kPsf2HeaderBytes = 32;
constexpr uint32_t kPsf2HasTable = 0x01;
constexpr uint8_t kPsf2Separator = 0xFF;
constexpr uint8_t kPsf2StartSequence = 0xFE;

constexpr int kCodes = 256;
// A larger font file is no console font.
constexpr size_t kMaxFontBytes = 1 << 20;

uint32_t word32(std::span<const uint8_t> bytes, size_t offset) {
  return bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 | static_cast<uint32_t>(bytes[offset + 3]) << 24;
}


// The glyphs of `bytes` from `glyphsAt`, and which glyph each code of the
// PC's character set (code page 437) is, from the table (-1: the table
// names none).
struct PsfFont {
  size_t glyphsAt = 0;
  size_t glyphCount = 0;
  std::array<int, kCodes> glyphOfCode{};
  bool hasTable = false;
};

// The table names `glyph` for `point`: the glyph of its code, the first
// time a glyph is named for that code.
void nameGlyph(PsfFont& font, uint32_t point, size_t glyph) {
  std::optional<uint8_t> code = pc::cp437Of(point);
  if (code && font.glyphOfCode[*code] < 0) font.glyphOfCode[*code] = static_cast<int>(glyph);
}

std::optional<PsfFont> readPsf1(std::span<const uint8_t> bytes) {
  if (bytes.size() < kPsf1HeaderBytes || !std::equal(std::begin(kPsf1Magic), std::end(kPsf1Magic), bytes.begin()))
    return std::nullopt;
  uint8_t mode = bytes[2];
  if (bytes[3] != ConsoleFont::kHeight) return std::nullopt;
  PsfFont font;
  font.glyphsAt = kPsf1HeaderBytes;
  font.glyphCount = (mode & kPsf1Has512) ? 512 : 256;
  size_t tableAt = font.glyphsAt + font.glyphCount * ConsoleFont::kHeight;
  if (bytes.size() < tableAt) return std::nullopt;
  font.glyphOfCode.fill(-1);
  font.hasTable = (mode & kPsf1HasTable) != 0;
  size_t glyph = 0;
  bool inSequence = false;
  for (size_t at = tableAt; font.hasTable && at + 1 < bytes.size() && glyph < font.glyphCount; at += 2) {
    uint16_t point = static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
    if (point == kPsf1Separator) {
      ++glyph;
      inSequence = false;
    } else if (point == kPsf1StartSequence) {
      inSequence = true;
    } else if (!inSequence) {
      nameGlyph(font, point, glyph);
    }
  }
  return font;
}

std::optional<PsfFont> readPsf2(std::span<const uint8_t> bytes) {
  if (bytes.size() < kPsf2HeaderBytes || !std::equal(std::begin(kPsf2Magic), std::end(kPsf2Magic), bytes.begin()))
    return std::nullopt;
  uint32_t headerBytes = word32(bytes, 8), flags = word32(bytes, 12), length = word32(bytes, 16);
  uint32_t charBytes = word32(bytes, 20), height = word32(bytes, 24), width = word32(bytes, 28);
  if (width != ConsoleFont::kWidth || height != ConsoleFont::kHeight || charBytes != ConsoleFont::kHeight)
    return std::nullopt;
  if (headerBytes < kPsf2HeaderBytes || length == 0 || length > bytes.size()) return std::nullopt;
  PsfFont font;
  font.glyphsAt = headerBytes;
  font.glyphCount = length;
  size_t tableAt = font.glyphsAt + font.glyphCount * charBytes;
  if (headerBytes > bytes.size() || bytes.size() < tableAt) return std::nullopt;
  font.glyphOfCode.fill(-1);
  font.hasTable = (flags & kPsf2HasTable) != 0;
  size_t glyph = 0;
  bool inSequence = false;
  for (size_t at = tableAt; font.hasTable && at < bytes.size() && glyph < font.glyphCount;) {
    if (bytes[at] == kPsf2Separator) {
      ++glyph;
      inSequence = false;
      ++at;
    } else if (bytes[at] == kPsf2StartSequence) {
      inSequence = true;
      ++at;
    } else {
      const std::optional<char32_t> point = pc::nextCodePoint(bytes.data(), bytes.size(), at);
      if (!inSequence && point) nameGlyph(font, *point, glyph);
    }
  }
  return font;
}

#ifdef VERIX_HAVE_ZLIB
// The three functions of zlib that read a file, compressed or not.
struct ZlibLibrary {
  static std::optional<ZlibLibrary> load() {
    auto library = SharedLibrary::open(VERIX_ZLIB_SONAME);
    if (!library) return std::nullopt;
    ZlibLibrary zlib;
    if (!library->resolve("gzopen", zlib.open) || !library->resolve("gzread", zlib.read) ||
        !library->resolve("gzclose", zlib.close))
      return std::nullopt;
    return zlib;
  }
  decltype(&gzopen) open = nullptr;
  decltype(&gzread) read = nullptr;
  decltype(&gzclose) close = nullptr;
};
#endif

// The file's bytes, unpacked when it is gzip-compressed; nullopt when it
// cannot be read, or is too large for a font.
std::optional<std::vector<uint8_t>> readFontFile(const std::string& path) {
  std::vector<uint8_t> bytes;
  uint8_t chunk[16384];
#ifdef VERIX_HAVE_ZLIB
  static const std::optional<ZlibLibrary> zlib = ZlibLibrary::load();
  if (zlib) {
    gzFile file = zlib->open(path.c_str(), "rb");
    if (file == nullptr) return std::nullopt;
    int got = 0;
    while ((got = zlib->read(file, chunk, sizeof chunk)) > 0 && bytes.size() <= kMaxFontBytes)
      bytes.insert(bytes.end(), chunk, chunk + got);
    zlib->close(file);
    if (got < 0 || bytes.size() > kMaxFontBytes) return std::nullopt;
    return bytes;
  }
#endif
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return std::nullopt;
  size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0 && bytes.size() <= kMaxFontBytes)
    bytes.insert(bytes.end(), chunk, chunk + got);
  std::fclose(file);
  if (bytes.size() > kMaxFontBytes) return std::nullopt;
  return bytes;
}

// The plain font, drawn 5 x 7 for ASCII 20h to 7Eh in order.
constexpr int kPlainRows = 7;
constexpr int kPlainColumns = 5;
constexpr uint8_t kPlainFirst = ' ';
constexpr const char* kPlainGlyphs[][kPlainRows] = {
    {".....", ".....", ".....", ".....", ".....", ".....", "....."},  // space
    {"..#..", "..#..", "..#..", "..#..", "..#..", ".....", "..#.."},  // !
    {".#.#.", ".#.#.", ".....", ".....", ".....", ".....", "....."},  // "
    {".#.#.", ".#.#.", "#####", ".#.#.", "#####", ".#.#.", ".#.#."},  // #
    {"..#..", ".####", "#.#..", ".###.", "..#.#", "####.", "..#.."},  // $
    {"##...", "##..#", "...#.", "..#..", ".#...", "#..##", "...##"},  // %
    {".##..", "#..#.", "#.#..", ".#...", "#.#.#", "#..#.", ".##.#"},  // &
    {"..#..", "..#..", ".....", ".....", ".....", ".....", "....."},  // '
    {"...#.", "..#..", ".#...", ".#...", ".#...", "..#..", "...#."},  // (
    {".#...", "..#..", "...#.", "...#.", "...#.", "..#..", ".#..."},  // )
    {".....", "..#..", "#.#.#", ".###.", "#.#.#", "..#..", "....."},  // *
    {".....", "..#..", "..#..", "#####", "..#..", "..#..", "....."},  // +
    {".....", ".....", ".....", ".....", ".##..", "..#..", ".#..."},  // ,
    {".....", ".....", ".....", "#####", ".....", ".....", "....."},  // -
    {".....", ".....", ".....", ".....", ".....", ".##..", ".##.."},  // .
    {".....", "....#", "...#.", "..#..", ".#...", "#....", "....."},  // /
    {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."},  // 0
    {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."},  // 1
    {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"},  // 2
    {"#####", "...#.", "..#..", "...#.", "....#", "#...#", ".###."},  // 3
    {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."},  // 4
    {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."},  // 5
    {"..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."},  // 6
    {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."},  // 7
    {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."},  // 8
    {".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."},  // 9
    {".....", ".##..", ".##..", ".....", ".##..", ".##..", "....."},  // :
    {".....", ".##..", ".##..", ".....", ".##..", "..#..", ".#..."},  // ;
    {"...#.", "..#..", ".#...", "#....", ".#...", "..#..", "...#."},  // <
    {".....", ".....", "#####", ".....", "#####", ".....", "....."},  // =
    {".#...", "..#..", "...#.", "....#", "...#.", "..#..", ".#..."},  // >
    {".###.", "#...#", "....#", "...#.", "..#..", ".....", "..#.."},  // ?
    {".###.", "#...#", "....#", ".##.#", "#.#.#", "#.#.#", ".###."},  // @
    {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"},  // A
    {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."},  // B
    {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."},  // C
    {"###..", "#..#.", "#...#", "#...#", "#...#", "#..#.", "###.."},  // D
    {"#####", "#....", "#....", "####.", "#....", "#....", "#####"},  // E
    {"#####", "#....", "#....", "####.", "#....", "#....", "#...."},  // F
    {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"},  // G
    {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"},  // H
    {".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."},  // I
    {"..###", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##.."},  // J
    {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"},  // K
    {"#....", "#....", "#....", "#....", "#....", "#....", "#####"},  // L
    {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"},  // M
    {"#...#", "#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#"},  // N
    {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."},  // O
    {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."},  // P
    {".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"},  // Q
    {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"},  // R
    {".####", "#....", "#....", ".###.", "....#", "....#", "####."},  // S
    {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."},  // T
    {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."},  // U
    {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."},  // V
    {"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "#.#.#", ".#.#."},  // W
    {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"},  // X
    {"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."},  // Y
    {"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"},  // Z
    {".###.", ".#...", ".#...", ".#...", ".#...", ".#...", ".###."},  // [
    {".....", "#....", ".#...", "..#..", "...#.", "....#", "....."},  // backslash
    {".###.", "...#.", "...#.", "...#.", "...#.", "...#.", ".###."},  // ]
    {"..#..", ".#.#.", "#...#", ".....", ".....", ".....", "....."},  // ^
    {".....", ".....", ".....", ".....", ".....", ".....", "#####"},  // _
    {".#...", "..#..", ".....", ".....", ".....", ".....", "....."},  // `
    {".....", ".....", ".###.", "....#", ".####", "#...#", ".####"},  // a
    {"#....", "#....", "#.##.", "##..#", "#...#", "#...#", "####."},  // b
    {".....", ".....", ".###.", "#....", "#....", "#...#", ".###."},  // c
    {"....#", "....#", ".##.#", "#..##", "#...#", "#...#", ".####"},  // d
    {".....", ".....", ".###.", "#...#", "#####", "#....", ".###."},  // e
    {"..##.", ".#..#", ".#...", "###..", ".#...", ".#...", ".#..."},  // f
    {".....", ".####", "#...#", "#...#", ".####", "....#", ".###."},  // g
    {"#....", "#....", "#.##.", "##..#", "#...#", "#...#", "#...#"},  // h
    {"..#..", ".....", ".##..", "..#..", "..#..", "..#..", ".###."},  // i
    {"...#.", ".....", "..##.", "...#.", "...#.", "#..#.", ".##.."},  // j
    {"#....", "#....", "#..#.", "#.#..", "##...", "#.#..", "#..#."},  // k
    {".##..", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."},  // l
    {".....", ".....", "##.#.", "#.#.#", "#.#.#", "#...#", "#...#"},  // m
    {".....", ".....", "#.##.", "##..#", "#...#", "#...#", "#...#"},  // n
    {".....", ".....", ".###.", "#...#", "#...#", "#...#", ".###."},  // o
    {".....", "####.", "#...#", "#...#", "####.", "#....", "#...."},  // p
    {".....", ".####", "#...#", "#...#", ".####", "....#", "....#"},  // q
    {".....", ".....", "#.##.", "##..#", "#....", "#....", "#...."},  // r
    {".....", ".....", ".###.", "#....", ".###.", "....#", "####."},  // s
    {".#...", ".#...", "###..", ".#...", ".#...", ".#..#", "..##."},  // t
    {".....", ".....", "#...#", "#...#", "#...#", "#..##", ".##.#"},  // u
    {".....", ".....", "#...#", "#...#", "#...#", ".#.#.", "..#.."},  // v
    {".....", ".....", "#...#", "#...#", "#.#.#", "#.#.#", ".#.#."},  // w
    {".....", ".....", "#...#", ".#.#.", "..#..", ".#.#.", "#...#"},  // x
    {".....", "#...#", "#...#", "#...#", ".####", "....#", ".###."},  // y
    {".....", ".....", "#####", "...#.", "..#..", ".#...", "#####"},  // z
    {"...#.", "..#..", "..#..", ".#...", "..#..", "..#..", "...#."},  // {
    {"..#..", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."},  // |
    {".#...", "..#..", "..#..", "...#.", "..#..", "..#..", ".#..."},  // }
    {".....", ".....", ".#...", "#.#.#", "...#.", ".....", "....."},  // ~
};
// Each stroke row fills two glyph rows from the second; one column of
// room on the left, two on the right. Letters that reach below the line
// are drawn one stroke row lower, their last row cut by the cell's end.
constexpr int kPlainTop = 1;
constexpr std::string_view kPlainDescenders = "gpqy";
constexpr uint8_t kPlainLeftBit = 0x40;

// The accented letters of code page 437, each its letter with a mark. A
// mark is three single rows: above a small letter in glyph rows 1 to 3
// (an i's dot gives way to it); above a capital in rows 0 to 2, the
// capital then squeezed into rows 4 to 15 (its first and middle stroke
// rows single). A cedilla hangs in the last row.
enum class PlainMark { kAcute, kGrave, kCircumflex, kDiaeresis, kRing, kTilde, kCedilla };
constexpr const char* kPlainMarks[][3] = {
    {"...#.", "..#..", "....."},  // acute
    {".#...", "..#..", "....."},  // grave
    {"..#..", ".#.#.", "....."},  // circumflex
    {".....", ".#.#.", "....."},  // diaeresis
    {"..#..", ".#.#.", "..#.."},  // ring
    {".##.#", "#..#.", "....."},  // tilde
};
constexpr const char* kPlainCedilla = "..#..";
constexpr int kSmallMarkTop = 1;
constexpr int kCapitalTop = 4;
constexpr int kCapitalRowHeights[kPlainRows] = {1, 2, 2, 1, 2, 2, 2};
struct PlainAccented {
  uint8_t code;
  char letter;
  PlainMark mark;
};
constexpr PlainAccented kPlainAccented[] = {
    {0x80, 'C', PlainMark::kCedilla},    {0x81, 'u', PlainMark::kDiaeresis},  {0x82, 'e', PlainMark::kAcute},
    {0x83, 'a', PlainMark::kCircumflex}, {0x84, 'a', PlainMark::kDiaeresis},  {0x85, 'a', PlainMark::kGrave},
    {0x86, 'a', PlainMark::kRing},       {0x87, 'c', PlainMark::kCedilla},    {0x88, 'e', PlainMark::kCircumflex},
    {0x89, 'e', PlainMark::kDiaeresis},  {0x8A, 'e', PlainMark::kGrave},      {0x8B, 'i', PlainMark::kDiaeresis},
    {0x8C, 'i', PlainMark::kCircumflex}, {0x8D, 'i', PlainMark::kGrave},      {0x8E, 'A', PlainMark::kDiaeresis},
    {0x8F, 'A', PlainMark::kRing},       {0x90, 'E', PlainMark::kAcute},      {0x93, 'o', PlainMark::kCircumflex},
    {0x94, 'o', PlainMark::kDiaeresis},  {0x95, 'o', PlainMark::kGrave},      {0x96, 'u', PlainMark::kCircumflex},
    {0x97, 'u', PlainMark::kGrave},      {0x98, 'y', PlainMark::kDiaeresis},  {0x99, 'O', PlainMark::kDiaeresis},
    {0x9A, 'U', PlainMark::kDiaeresis},  {0xA0, 'a', PlainMark::kAcute},      {0xA1, 'i', PlainMark::kAcute},
    {0xA2, 'o', PlainMark::kAcute},      {0xA3, 'u', PlainMark::kAcute},      {0xA4, 'n', PlainMark::kTilde},
    {0xA5, 'N', PlainMark::kTilde},
};

uint8_t plainBits(const char* strokes) {
  uint8_t bits = 0;
  for (int column = 0; column < kPlainColumns; ++column)
    if (strokes[column] == '#') bits |= kPlainLeftBit >> column;
  return bits;
}

// The sixteen colours of the PC's text modes, as the console shows them.
constexpr ConsoleColor kConsoleColors[16] = {
    {0, 0, 0},     {0, 0, 170},    {0, 170, 0},    {0, 170, 170},  {170, 0, 0},    {170, 0, 170},
    {170, 85, 0},  {170, 170, 170}, {85, 85, 85},  {85, 85, 255},  {85, 255, 85},  {85, 255, 255},
    {255, 85, 85}, {255, 85, 255},  {255, 255, 85}, {255, 255, 255},
};
}  // namespace

ConsoleFont ConsoleFont::plain() {
  ConsoleFont font;
  font.source_ = "plain";
  int character = kPlainFirst;
  for (const auto& strokes : kPlainGlyphs) {
    const bool descends = kPlainDescenders.find(static_cast<char>(character)) != std::string_view::npos;
    const int top = kPlainTop + (descends ? 2 : 0);
    Glyph& glyph = font.glyphs_[character++];
    for (int row = 0; row < kPlainRows; ++row) {
      uint8_t bits = plainBits(strokes[row]);
      for (int y = top + 2 * row; y < top + 2 * row + 2 && y < kHeight; ++y) glyph[y] = bits;
    }
  }
  for (const PlainAccented& accented : kPlainAccented) {
    Glyph& glyph = font.glyphs_[accented.code];
    glyph = font.glyphs_[static_cast<uint8_t>(accented.letter)];
    if (accented.mark == PlainMark::kCedilla) {
      glyph[kHeight - 1] = plainBits(kPlainCedilla);
      continue;
    }
    const auto& mark = kPlainMarks[static_cast<int>(accented.mark)];
    int markTop = kSmallMarkTop;
    if (accented.letter >= 'A' && accented.letter <= 'Z') {
      markTop = 0;
      glyph = {};
      const auto& strokes = kPlainGlyphs[accented.letter - kPlainFirst];
      int y = kCapitalTop;
      for (int row = 0; row < kPlainRows; ++row)
        for (int i = 0; i < kCapitalRowHeights[row]; ++i) glyph[y++] = plainBits(strokes[row]);
    }
    for (int row = 0; row < 3; ++row) glyph[markTop + row] = plainBits(mark[row]);
  }
  return font;
}

std::optional<ConsoleFont> ConsoleFont::fromPsf(std::span<const uint8_t> bytes) {
  std::optional<PsfFont> psf = readPsf1(bytes);
  if (!psf) psf = readPsf2(bytes);
  if (!psf) return std::nullopt;
  ConsoleFont font;
  auto copyGlyph = [&](int character, size_t index) {
    if (index >= psf->glyphCount) return;
    auto from = bytes.begin() + static_cast<std::ptrdiff_t>(psf->glyphsAt + index * kHeight);
    std::copy(from, from + kHeight, font.glyphs_[character].begin());
  };
  for (int character = 0; character < kCodes; ++character) {
    if (!psf->hasTable) {
      copyGlyph(character, static_cast<size_t>(character));
    } else if (psf->glyphOfCode[character] >= 0) {
      copyGlyph(character, static_cast<size_t>(psf->glyphOfCode[character]));
    }
  }
  return font;
}

std::optional<ConsoleFont> ConsoleFont::firstOf(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    std::optional<std::vector<uint8_t>> bytes = readFontFile(path);
    if (!bytes) continue;
    if (std::optional<ConsoleFont> font = fromPsf(*bytes)) {
      font->source_ = path;
      return font;
    }
  }
  return std::nullopt;
}

ConsoleFont ConsoleFont::forHost() {
  if (std::optional<ConsoleFont> font = firstOf(searchList())) return *std::move(font);
  return plain();
}

const std::vector<std::string>& ConsoleFont::searchList() {
  static const std::vector<std::string> list = {
      "/usr/share/consolefonts/default8x16.psf.gz",  // console-data: the VGA's own
      "/usr/share/consolefonts/Lat15-VGA16.psf.gz",  // console-setup-linux
      "/usr/share/consolefonts/Uni2-VGA16.psf.gz",
      "/usr/share/consolefonts/Lat2-VGA16.psf.gz",
      "/usr/share/kbd/consolefonts/default8x16.psfu.gz",  // kbd, elsewhere
      "/usr/share/kbd/consolefonts/default8x16.psf.gz",
      "/usr/lib/kbd/consolefonts/default8x16.psfu.gz",
  };
  return list;
}

ConsoleColor consoleColor(int color) { return kConsoleColors[color & 0x0F]; }

pc::Screenshot paintTextScreen(const pc::TextScreen& screen, const ConsoleFont& font) {
  constexpr int kWidth = pc::TextScreen::kColumns * ConsoleFont::kWidth;
  constexpr int kHeight = pc::TextScreen::kRows * ConsoleFont::kHeight;
  pc::Screenshot shot;
  shot.width = kWidth;
  shot.height = kHeight;
  shot.rgb.resize(static_cast<size_t>(kWidth) * kHeight * 3);
  for (int row = 0; row < pc::TextScreen::kRows; ++row) {
    for (int column = 0; column < pc::TextScreen::kColumns; ++column) {
      const pc::TextCell& cell = screen.cell(row, column);
      const ConsoleFont::Glyph& glyph = font.glyph(cell.character);
      ConsoleColor ink = consoleColor(cell.attribute & 0x0F);
      ConsoleColor paper = consoleColor(cell.attribute >> 4 & 0x07);  // bit 7 blinks
      for (int y = 0; y < ConsoleFont::kHeight; ++y) {
        uint8_t* pixel = &shot.rgb[((static_cast<size_t>(row) * ConsoleFont::kHeight + y) * kWidth +
                                    static_cast<size_t>(column) * ConsoleFont::kWidth) *
                                   3];
        for (int x = 0; x < ConsoleFont::kWidth; ++x) {
          const ConsoleColor& color = (glyph[y] & (0x80 >> x)) ? ink : paper;
          *pixel++ = color.red;
          *pixel++ = color.green;
          *pixel++ = color.blue;
        }
      }
    }
  }
  return shot;
}

}  // namespace monitors

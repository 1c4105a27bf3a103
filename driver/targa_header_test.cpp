/*
 * Checks how header bytes become fields and how a header is then classified. Most tests describe a
 * file as a TargaLayout, turn it into bytes with targaPrologue and pass these to kindOf, which
 * parses and classifies them as a caller would. The file length is given separately, so a file cut
 * short can be tested without cutting its bytes. The tables go through headers that agree with
 * themselves, headers that do not, truncated files and the opening bytes of other formats.
 */
#include "driver/targa_header.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "support/targa_writer.h"

namespace verix {

// GoogleTest finds this by argument-dependent lookup, so it has to be in the namespace of
// TargaKind. Failures then show a name in place of raw bytes.
void PrintTo(TargaKind kind, std::ostream* out) {
  // Indexed by the enum value, so the names must keep the order of the enumerators.
  constexpr const char* kNames[] = {"Plain", "Declared", "Undeclared", "OtherFormat"};
  *out << kNames[static_cast<int>(kind)];
}

namespace {

std::array<uint8_t, kTargaHeaderBytes> firstBytes(const std::vector<uint8_t>& file) {
  std::array<uint8_t, kTargaHeaderBytes> bytes{};
  // Copies no more than the file has; the rest stays 0, as parseTargaHeader expects for a short
  // file.
  std::copy_n(file.begin(), std::min(file.size(), bytes.size()), bytes.begin());
  return bytes;
}

// The kind of a file of `fileBytes` bytes that begins with `file`.
TargaKind kindOf(const std::vector<uint8_t>& file, size_t fileBytes) {
  const auto bytes = firstBytes(file);
  // The answer depends on fileBytes alone, not on how many bytes `file` really has.
  return classifyTarga(parseTargaHeader(bytes), bytes,
                       [&](int32_t offset) { return offset >= 0 && static_cast<size_t>(offset) < fileBytes; });
}

// Gives a 4 x 3 layout that the tests then change in one place or another. Types and depths are
// not checked here, so it also serves for headers that must be refused.
TargaLayout layout(uint8_t imageType, uint8_t pixelDepth) {
  TargaLayout l;
  l.imageType = imageType;
  l.pixelDepth = pixelDepth;
  l.width = 4;
  l.height = 3;
  // The RLE bit is masked off so that both mapped forms get a map: 2 entries of 3 bytes, which
  // makes the 6 bytes below.
  if ((imageType & ~kRleType) == kColorMapped) {
    l.colorMapType = kWithColorMap;
    l.colorMapLength = 2;
    l.colorMapEntrySize = kDepth24;
    l.colorMap = std::vector<uint8_t>(6, 0x80);
  }
  return l;
}

TEST(TargaHeaderTest, ReadsEveryFieldLittleEndian) {
  // Worked by hand: ID 5, map type 1, type 9, first entry 0x0127, length
  // 0x0048, entries of 24 bits, origin ignored, 0x0203 x 0x8001, depth 8,
  // descriptor 0x30.
  const std::array<uint8_t, kTargaHeaderBytes> bytes = {5,    1,    9,    0x27, 0x01, 0x48, 0x00, 24, 0xEE,
                                                        0xEE, 0xEE, 0xEE, 0x03, 0x02, 0x01, 0x80, 8,  0x30};
  const TargaHeader header = parseTargaHeader(bytes);
  EXPECT_EQ(header.idLength, 5);
  EXPECT_EQ(header.colorMapType, 1);
  EXPECT_EQ(header.imageType, 9);
  EXPECT_EQ(header.firstEntry, 0x0127);
  EXPECT_EQ(header.colorMapLength, 0x48);
  EXPECT_EQ(header.colorMapEntrySize, 24);
  EXPECT_EQ(header.width, 0x0203);
  // The bytes 0x01, 0x80 make 0x8001 = 32769, which as a signed 16-bit number is 32769 - 65536 =
  // -32767.
  EXPECT_EQ(header.height, -32767);  // sizes are signed
  EXPECT_EQ(header.pixelDepth, 8);
  EXPECT_EQ(header.descriptor, 0x30);
  EXPECT_TRUE(header.rle());
  // Type 9 is 8 + 1, the RLE flag and the colour-mapped type.
  EXPECT_EQ(header.baseType(), kColorMapped);
  EXPECT_TRUE(header.topRowFirst());
  EXPECT_TRUE(header.rightToLeft());
  // 0x48 is 72 entries of 3 bytes, so the pixels begin at 18 + 5 + 216 = 239.
  EXPECT_EQ(header.pixelDataOffset(), 18 + 5 + 0x48 * 3);
}

TEST(TargaHeaderTest, EachConsistentHeaderIsDeclaredAndOnlyThePlainOneIsPlain) {
  struct Case {
    std::string name;
    TargaLayout layout;
    TargaKind kind;
  };
  std::vector<Case> cases;
  auto add = [&](std::string name, TargaLayout l, TargaKind kind) { cases.push_back({std::move(name), l, kind}); };
  add("plain, top row first", layout(kTrueColor, kDepth24), TargaKind::Plain);
  TargaLayout bottomFirst = layout(kTrueColor, kDepth24);
  bottomFirst.descriptor = 0;
  add("plain, bottom row first", bottomFirst, TargaKind::Plain);
  TargaLayout alphaBits = layout(kTrueColor, kDepth24);
  // Of the descriptor, only the right-to-left bit can keep a file from being plain, so the low
  // bits change nothing.
  alphaBits.descriptor = kTopRowFirstBit | 0x08;
  add("plain, alpha bits counted", alphaBits, TargaKind::Plain);
  TargaLayout withId = layout(kTrueColor, kDepth24);
  // One byte of ID moves the pixels from offset 18 to 19, which a plain file does not allow.
  withId.imageId = {'x'};
  add("24 bits with an ID", withId, TargaKind::Declared);
  TargaLayout rightToLeft = layout(kTrueColor, kDepth24);
  rightToLeft.descriptor = kRightToLeftBit;
  add("24 bits right to left", rightToLeft, TargaKind::Declared);
  // A true-colour file may carry a map it does not use. Its one 2-byte entry still has to be
  // passed over to reach the pixels at offset 20.
  TargaLayout skippedMap = layout(kTrueColor, kDepth24);
  skippedMap.colorMapType = kWithColorMap;
  skippedMap.colorMapLength = 1;
  skippedMap.colorMapEntrySize = kDepth16;
  skippedMap.colorMap = {0, 0};
  add("24 bits with a map to skip", skippedMap, TargaKind::Declared);
  TargaLayout ignoredMapFields = layout(kTrueColor, kDepth24);
  ignoredMapFields.colorMapLength = 9;
  // A size of 7 would be refused if there were a map. Without one it is not looked at, and the map
  // counts as 0 bytes long.
  ignoredMapFields.colorMapEntrySize = 7;
  add("map fields without a map", ignoredMapFields, TargaKind::Plain);
  // Depth 24 is missing from this loop because uncompressed it is the plain kind, already covered
  // above. The RLE loop below includes it.
  for (uint8_t depth : {kDepth15, kDepth16, kDepth32}) {
    add("true colour " + std::to_string(depth), layout(kTrueColor, depth), TargaKind::Declared);
  }
  for (uint8_t depth : {kDepth15, kDepth16, kDepth24, kDepth32}) {
    add("RLE true colour " + std::to_string(depth), layout(kTrueColor + kRleType, depth), TargaKind::Declared);
    TargaLayout entries = layout(kColorMapped, kDepth8);
    entries.colorMapEntrySize = depth;
    // Entries are rounded up to whole bytes, so 15 bits take 2 and the two entries take 4, 4, 6 or
    // 8 bytes. The map has to be this long, or the file would end before the last byte the
    // classifier asks for.
    entries.colorMap.resize(entries.colorMapLength * ((depth + 7) / 8));
    add("mapped, entries of " + std::to_string(depth), entries, TargaKind::Declared);
  }
  add("RLE mapped", layout(kColorMapped + kRleType, kDepth8), TargaKind::Declared);
  for (uint8_t depth : {kDepth8, kDepth16}) {
    add("grey " + std::to_string(depth), layout(kGrey, depth), TargaKind::Declared);
    add("RLE grey " + std::to_string(depth), layout(kGrey + kRleType, depth), TargaKind::Declared);
  }
  TargaLayout emptyMap = layout(kColorMapped, kDepth8);
  // With no ID and no entries there is nothing the file must hold, so its length is not asked
  // about.
  emptyMap.colorMapLength = 0;
  emptyMap.colorMap.clear();
  add("mapped, map of no entries", emptyMap, TargaKind::Declared);

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // No pixels are written, since a file that ends after its map can still be declared.
    const std::vector<uint8_t> file = targaPrologue(c.layout);
    EXPECT_EQ(kindOf(file, file.size()), c.kind);
  }
}

TEST(TargaHeaderTest, InconsistentHeadersAreUndeclared) {
  // Takes the layout by value and returns the changed copy, so `mapped` and `trueColor` stay valid
  // for the next case.
  auto with = [](TargaLayout l, auto change) {
    change(l);
    return l;
  };
  const TargaLayout mapped = layout(kColorMapped, kDepth8);
  const TargaLayout trueColor = layout(kTrueColor, kDepth24);
  // Type 8 is the RLE flag without a base type. The case of 0-bit entries only switches the map on
  // and leaves the entry size as the layout had it.
  struct Case {
    const char* name;
    TargaLayout layout;
  } cases[] = {
      {"type 0", layout(0, kDepth24)},
      {"type 4", layout(4, kDepth24)},
      {"type 8", layout(kRleType, kDepth24)},
      {"type 32", layout(32, kDepth24)},
      {"mapped without a map", with(mapped, [](TargaLayout& l) { l.colorMapType = kNoColorMap; })},
      {"mapped with 16-bit indices", with(mapped, [](TargaLayout& l) { l.pixelDepth = kDepth16; })},
      {"mapped, entries of 8 bits", with(mapped, [](TargaLayout& l) { l.colorMapEntrySize = kDepth8; })},
      {"true colour of 8 bits", layout(kTrueColor, kDepth8)},
      {"true colour of 25 bits", layout(kTrueColor, 25)},
      {"grey of 24 bits", layout(kGrey, kDepth24)},
      {"RLE grey of 15 bits", layout(kGrey + kRleType, kDepth15)},
      {"map type 2", with(trueColor, [](TargaLayout& l) { l.colorMapType = 2; })},
      {"a map of 0-bit entries", with(trueColor, [](TargaLayout& l) { l.colorMapType = kWithColorMap; })},
      {"width 0", with(trueColor, [](TargaLayout& l) { l.width = 0; })},
      {"height 0", with(mapped, [](TargaLayout& l) { l.height = 0; })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> file = targaPrologue(c.layout);
    // These headers begin with an ID length of 0 and no known signature starts with a zero byte,
    // so the result cannot be OtherFormat.
    EXPECT_EQ(kindOf(file, file.size()), TargaKind::Undeclared);
  }
}

TEST(TargaHeaderTest, AnUncompressedFileMustHoldItsIdAndMap) {
  TargaLayout mapped = layout(kColorMapped, kDepth8);
  mapped.imageId = {'a', 'b'};
  const std::vector<uint8_t> prologue = targaPrologue(mapped);  // 18 + 2 + 6 bytes
  struct Case {
    const char* name;
    uint8_t imageType;
    // The last map byte is at offset 25, so 26 bytes are enough and 25 are not. The RLE cases pass
    // at any length, because their length is never asked about.
    size_t fileBytes;
    TargaKind kind;
  } cases[] = {
      {"cut inside the ID", kColorMapped, 19, TargaKind::Undeclared},
      {"cut inside the map", kColorMapped, 25, TargaKind::Undeclared},
      {"map whole, no pixels", kColorMapped, 26, TargaKind::Declared},
      {"RLE, cut inside the map", kColorMapped + kRleType, 25, TargaKind::Declared},
      {"RLE, header alone", kColorMapped + kRleType, 18, TargaKind::Declared},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> file = prologue;
    // Only the type byte is replaced, so the RLE cases keep the same ID and map as the
    // uncompressed ones.
    file[kImageTypeOffset] = c.imageType;
    EXPECT_EQ(kindOf(file, c.fileBytes), c.kind);
  }
}

TEST(TargaHeaderTest, OtherPictureFormatsAreKnownByTheirFirstBytes) {
  using namespace std::string_literals;
  struct Case {
    const char* name;
    // The s suffix keeps the zero bytes inside these texts, which a plain literal turned into a
    // string would be cut at. In the PPM case the third byte is a newline, 10, which reads as RLE
    // true colour; the depth byte lies past the text, reads as 0 and fails the header, so the
    // signature decides.
    std::string start;
    TargaKind kind;
  } cases[] = {
      {"PNG", "\x89PNG\r\n\x1A\n\0\0\0\rIHDR"s, TargaKind::OtherFormat},
      {"JPEG", "\xFF\xD8\xFF\xE0\0\x10JFIF\0"s, TargaKind::OtherFormat},
      {"GIF87a", "GIF87a\x01\0\x01\0"s, TargaKind::OtherFormat},
      {"GIF89a", "GIF89a\x01\0\x01\0"s, TargaKind::OtherFormat},
      {"BMP", "BM\x36\0\x0C\0\0\0\0\0\x36\0\0\0"s, TargaKind::OtherFormat},
      {"TIFF, Intel order", "II*\0\x08\0\0\0"s, TargaKind::OtherFormat},
      {"TIFF, Motorola order", "MM\0*\0\0\0\x08"s, TargaKind::OtherFormat},
      {"BigTIFF", "II+\0\x08\0\0\0"s, TargaKind::OtherFormat},
      {"WebP", "RIFF\x24\0\0\0WEBPVP8 "s, TargaKind::OtherFormat},
      {"PPM", "P6\n640 480\n255\n"s, TargaKind::OtherFormat},
      {"PBM, plain", "P1 8 8\n"s, TargaKind::OtherFormat},
      {"PAM", "P7\nWIDTH 4\n"s, TargaKind::OtherFormat},
      {"RIFF but not WebP", "RIFF\x24\0\0\0AVI LIST"s, TargaKind::Undeclared},
      {"P8", "P8\n"s, TargaKind::Undeclared},
      {"P6 without white space", "P6x"s, TargaKind::Undeclared},
      {"GIF, another version", "GIF90a"s, TargaKind::Undeclared},
      {"JPEG, two bytes", "\xFF\xD8"s, TargaKind::Undeclared},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> file(c.start.begin(), c.start.end());
    // Most of these texts are shorter than a header and are filled up with zeros. The two JPEG
    // bytes are therefore followed by 0, not 0xFF, and do not match.
    EXPECT_EQ(kindOf(file, file.size()), c.kind);
  }
}

}  // namespace
}  // namespace verix

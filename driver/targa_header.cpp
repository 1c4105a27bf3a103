/*
 * Decodes the fixed-size header at the start of a file and decides how the file is to be read. The
 * fields are first tested against each other, and an uncompressed file must also reach the end of
 * its ID field and colour map. Only when that fails are the first bytes compared with the
 * signatures of other picture formats, so a consistent header wins over a chance match.
 */
#include "driver/targa_header.h"

#include <algorithm>
#include <string_view>

namespace verix {

namespace {

using namespace std::string_view_literals;

// The low byte comes first: 0x27, 0x01 gives 0x0127.
uint16_t wordAt(std::span<const uint8_t, kTargaHeaderBytes> bytes, int32_t offset) {
  return static_cast<uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

bool isOneOf(int value, std::initializer_list<int> allowed) {
  return std::find(allowed.begin(), allowed.end(), value) != allowed.end();
}

// Every field but the file's length.
bool fieldsAreConsistent(const TargaHeader& header) {
  if (!isOneOf(header.imageType,
               {kColorMapped, kTrueColor, kGrey, kColorMapped + kRleType, kTrueColor + kRleType, kGrey + kRleType})) {
    return false;
  }
  // The type test above lets only three base types through, so the default branch is reached by
  // grey alone.
  switch (header.baseType()) {
    case kColorMapped:
      if (header.colorMapType != kWithColorMap || header.pixelDepth != kDepth8) return false;
      break;
    case kTrueColor:
      if (!isOneOf(header.pixelDepth, {kDepth15, kDepth16, kDepth24, kDepth32})) return false;
      break;
    default:  // grey, or grey and alpha
      if (!isOneOf(header.pixelDepth, {kDepth8, kDepth16})) return false;
      break;
  }
  if (header.colorMapType != kNoColorMap && header.colorMapType != kWithColorMap) return false;
  // The entry size counts only when there is a map; without one it may hold anything.
  if (header.hasColorMap() && !isOneOf(header.colorMapEntrySize, {kDepth15, kDepth16, kDepth24, kDepth32})) {
    return false;
  }
  return header.width != 0 && header.height != 0;
}

// A signature: `bytes` at `offset`, and `more` at `moreOffset` when given.
struct Signature {
  std::string_view bytes;
  int moreOffset = 0;
  std::string_view more = {};
};
// The sv suffix keeps the zero bytes inside the literals. A view made from a plain character
// pointer would end "MM\0*" after two bytes.
constexpr Signature kOtherFormats[] = {
    {"\x89PNG\r\n\x1A\n"sv},  // PNG
    {"\xFF\xD8\xFF"sv},       // JPEG
    {"GIF87a"sv},             // GIF
    {"GIF89a"sv},             // GIF
    {"BM"sv},                 // BMP
    {"II*\0"sv},              // TIFF, little-endian
    {"MM\0*"sv},              // TIFF, big-endian
    {"II+\0"sv},              // BigTIFF
    {"MM\0+"sv},              // BigTIFF
    {"RIFF"sv, 8, "WEBP"sv},  // WebP
};

// The caller keeps offset plus length within the header bytes. An empty text matches at any such
// offset.
bool matchesAt(std::span<const uint8_t, kTargaHeaderBytes> bytes, int offset, std::string_view expected) {
  return std::equal(expected.begin(), expected.end(), bytes.begin() + offset,
                    [](char e, uint8_t b) { return static_cast<uint8_t>(e) == b; });
}

// P1 to P6 (PBM, PGM, PPM, plain and raw) and P7 (PAM), then white space.
bool isNetpbm(std::span<const uint8_t, kTargaHeaderBytes> bytes) {
  return bytes[0] == 'P' && bytes[1] >= '1' && bytes[1] <= '7' && isOneOf(bytes[2], {' ', '\t', '\r', '\n'});
}

}  // namespace

TargaHeader parseTargaHeader(std::span<const uint8_t, kTargaHeaderBytes> bytes) {
  TargaHeader header;
  header.idLength = bytes[kIdLengthOffset];
  header.colorMapType = bytes[kColorMapTypeOffset];
  header.imageType = bytes[kImageTypeOffset];
  header.firstEntry = wordAt(bytes, kFirstEntryOffset);
  header.colorMapLength = wordAt(bytes, kColorMapLengthOffset);
  header.colorMapEntrySize = bytes[kColorMapEntrySizeOffset];
  header.width = static_cast<int16_t>(wordAt(bytes, kWidthOffset));
  header.height = static_cast<int16_t>(wordAt(bytes, kHeightOffset));
  header.pixelDepth = bytes[kPixelDepthOffset];
  header.descriptor = bytes[kDescriptorOffset];
  return header;
}

bool startsWithOtherFormat(std::span<const uint8_t, kTargaHeaderBytes> bytes) {
  for (const Signature& signature : kOtherFormats) {
    // Where no second part is given, the second call compares an empty text and succeeds. RIFF
    // needs WEBP at offset 8 as well, so other RIFF files do not match.
    if (matchesAt(bytes, 0, signature.bytes) && matchesAt(bytes, signature.moreOffset, signature.more)) return true;
  }
  return isNetpbm(bytes);
}

TargaKind classifyTarga(const TargaHeader& header, std::span<const uint8_t, kTargaHeaderBytes> bytes,
                        const std::function<bool(int32_t offset)>& fileHasByteAt) {
  bool declared = fieldsAreConsistent(header);
  // An uncompressed file must hold its ID field and map; its pixels may
  // still be cut short.
  const int32_t idAndMapBytes = header.idLength + header.colorMapBytes();
  if (declared && !header.rle() && idAndMapBytes > 0) {
    // Asks for the last byte needed: with a 2-byte ID and a 6-byte map that is offset 18 + 8 - 1 =
    // 25.
    declared = fileHasByteAt(kTargaHeaderBytes + idAndMapBytes - 1);
  }
  if (!declared) return startsWithOtherFormat(bytes) ? TargaKind::OtherFormat : TargaKind::Undeclared;
  // Row order is not tested here, so top-first and bottom-first files are both plain.
  const bool plain = header.imageType == kTrueColor && header.pixelDepth == kDepth24 && header.idLength == 0 &&
                     header.colorMapType == kNoColorMap && !header.rightToLeft();
  return plain ? TargaKind::Plain : TargaKind::Declared;
}

}  // namespace verix

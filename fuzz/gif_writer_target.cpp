/*
 * Turns fuzz input into a small picture, writes it as a GIF and compares what giflib reads back.
 * pictureOf takes the size, depth, background and indices from the input, writeGif collects the
 * file and watches the order in which rows are asked for, and gifWriterFault decodes the file and
 * checks it against the picture. The first difference is returned as text; nullopt means that none
 * was found or that the input was too short to describe a picture.
 */
#include "fuzz/gif_writer_target.h"

#include <algorithm>
#include <vector>

#include "fuzz/gif_decoding.h"
#include "gif/gif_stream.h"
#include "support/shared_tables.h"

namespace verix::fuzz {

namespace {

// Enough for several resets of the string table at 8 bits a pixel.
constexpr int kMaxPixels = 1 << 14;
// Sits in the third setup byte, just above the three bits that give the depth.
constexpr uint8_t kDriftBit = 0x08;
constexpr int kDriftStep = 17;  // odd, so a shifted repeat differs in every index

struct Picture {
  int16_t width = 0;
  int16_t height = 0;
  int16_t bitsPerPixel = 8;
  uint8_t background = 0;
  std::vector<uint8_t> indices;  // row by row from the top
};

Picture pictureOf(std::span<const uint8_t> input) {
  const int16_t width = input[0];
  // The height is cut to keep the picture within kMaxPixels: a width of 255 allows 16384 / 255 =
  // 64 rows. A width of 0 has no pixels to limit and must not reach the division.
  const auto height = static_cast<int16_t>(width == 0 ? input[1] : std::min(int{input[1]}, kMaxPixels / width));
  Picture picture{width, height, static_cast<int16_t>((input[2] & 7) + 1), input[3], {}};
  const std::span<const uint8_t> given = input.subspan(kPictureSetupBytes);
  const bool drift = (input[2] & kDriftBit) != 0;
  const unsigned mask = (1u << picture.bitsPerPixel) - 1;
  picture.indices.resize(size_t(picture.width) * picture.height);
  // Input shorter than the picture is repeated; with nothing after the setup bytes the indices
  // stay 0.
  for (size_t i = 0; i < picture.indices.size() && !given.empty(); ++i) {
    const size_t repeat = i / given.size();
    // With drift each repeat is shifted further: {1, 2} at 8 bits becomes 1, 2, 18, 19, 35, 36.
    // The mask keeps the result within the depth, so a 1-bit picture holds only 0 and 1.
    picture.indices[i] = static_cast<uint8_t>((given[i % given.size()] + (drift ? repeat * kDriftStep : 0)) & mask);
  }
  return picture;
}

// Entries whose high bytes are not 0, so that the file shows only low bytes
// are written.
ColorTable colorTable() {
  ColorTable colors;
  for (int i = 0; i < kPaletteEntries; ++i) {
    colors.red[i] = static_cast<int16_t>(0x1200 + i);
    colors.green[i] = static_cast<int16_t>(0x3400 + 255 - i);
    // The low bytes run differently in each channel, so that swapped channels show: entry 40 is
    // 40, 215 and 280 - 256 = 24.
    colors.blue[i] = static_cast<int16_t>(0x5600 + (i * 7 & 0xFF));
  }
  return colors;
}

// The one use of the writer. `orderFault` tells of a row asked for out of
// order or twice.
std::vector<uint8_t> writeGif(const Picture& picture, const ColorTable& colors, std::string& orderFault) {
  std::vector<uint8_t> file;
  int next = 0;  // the row that should be asked for next
  gifWrite([&file](std::span<const uint8_t> bytes) { file.insert(file.end(), bytes.begin(), bytes.end()); },
           picture.width, picture.height, picture.background, picture.bitsPerPixel, colors,
           [&](int16_t y) -> const uint8_t* {
             // Only the first row out of order is reported, since one slip can put all later rows
             // out of step.
             if (orderFault.empty() && y != next) {
               orderFault = "row " + std::to_string(y) + " asked for out of order";
             }
             ++next;
             return picture.indices.data() + size_t(y) * picture.width;
           });
  // Rows missing or added at the end keep the order intact, so only the total shows them. Pictures
  // of width 0 are exempt from this count.
  if (orderFault.empty() && picture.width > 0 && next != picture.height) {
    orderFault = std::to_string(next) + " rows asked for, not " + std::to_string(picture.height);
  }
  return file;
}

}  // namespace

std::optional<std::string> gifWriterFault(std::span<const uint8_t> input) {
  // pictureOf indexes the setup bytes without checking the size, so shorter input has to stop
  // here.
  if (input.size() < kPictureSetupBytes) return std::nullopt;
  const Picture picture = pictureOf(input);
  const ColorTable colors = colorTable();
  std::string orderFault;
  const std::vector<uint8_t> file = writeGif(picture, colors, orderFault);
  // Reported before decoding, because wrong rows would otherwise surface below as a less telling
  // difference in the indices.
  if (!orderFault.empty()) return orderFault;

  const DecodedGif decoded = decodeGif(file);
  // Comes before the comparisons, as a refused file may leave the decoded fields only partly
  // filled.
  if (!decoded.error.empty()) return "giflib refuses the GIF: " + decoded.error;
  if (decoded.screenWidth != picture.width || decoded.screenHeight != picture.height || decoded.imageCount != 1 ||
      decoded.imageWidth != picture.width || decoded.imageHeight != picture.height || decoded.interlaced) {
    return "giflib reads another layout";
  }
  if (decoded.background != picture.background) return "giflib reads another background";
  std::vector<uint8_t> table;
  // The expected table has one entry for each index the depth allows: 3 bits give 8 entries, 24
  // bytes. The casts keep the low byte, so red 0x1205 becomes 5.
  for (int i = 0; i < 1 << picture.bitsPerPixel; ++i) {
    table.insert(table.end(), {static_cast<uint8_t>(colors.red[i]), static_cast<uint8_t>(colors.green[i]),
                               static_cast<uint8_t>(colors.blue[i])});
  }
  if (decoded.colorTable != table) return "giflib reads another colour table";
  // For a picture without pixels both sides are empty and compare equal.
  if (decoded.indices != picture.indices) return "giflib reads other indices";
  return std::nullopt;
}

}  // namespace verix::fuzz

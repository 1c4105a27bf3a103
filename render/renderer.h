// The pixel renderer: every output pixel is dithered, matched to the nearest
// palette entry, drawn on the screen (reduced when the picture is larger
// than the screen) and recorded in IndexRow for the GIF writer.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "display/display.h"
#include "render/random.h"
#include "support/checked_alloc.h"
#include "support/shared_tables.h"

namespace verix {

// ErrorRows has room for this many columns.
constexpr int16_t kMaxRenderColumns = 1500;

// The grey of DitherMode 7. The weights add up to 9 and the divisor is 10,
// so white gives 229.
constexpr int16_t greyOf(uint8_t red, uint8_t green, uint8_t blue) {
  return static_cast<int16_t>((3 * red + 4 * green + 2 * blue) / 10);
}

// How a next-row term enters the new row: whole from DitherMode 3 up, only
// its remainder of 4 (-3..3, keeping its sign) below that.
constexpr int16_t carriedIntoRow(int16_t term, int16_t ditherMode) {
  return ditherMode >= 3 ? term : static_cast<int16_t>(term % 4);
}

// The share of an error: 1/8 (rounded toward minus infinity) to each of
// the next-row neighbours, 3/8 straight below, the rest to the next pixel.
struct ErrorShare {
  int16_t eighth = 0;
  int16_t carry = 0;
};
constexpr ErrorShare shareError(int16_t err) {
  const auto eighth = static_cast<int16_t>(err >> 3);
  return {eighth, static_cast<int16_t>(err - 5 * eighth)};
}

// The first of the entries 0..paletteSize - 1 nearest to a 6-bit target by
// the sum of absolute differences; 0 for an empty palette.
uint8_t nearestPaletteEntry(const ColorTable& palette, int16_t paletteSize, int16_t red6, int16_t green6,
                            int16_t blue6);

class Renderer {
 public:
  // `tables` and `display` must outlive the renderer, and the palette must
  // not change while it lives (its matches are remembered). The screen size
  // is read from the display, whose mode must be selected already.
  //
  // With `fullSizeIndexRow` (a GIF file is written), every pixel of a
  // picture larger than the screen is dithered and matched at full size
  // into IndexRow, and so the file; the screen shows, of the pixels that
  // fall on one screen position, the first. Without it, pixels that the
  // screen reduction drops are not rendered at all, and IndexRow holds the
  // drawn indices at their screen columns.
  // REQUIRES: 1 <= targetWidth <= kMaxRenderColumns, targetHeight >= 1.
  Renderer(const SharedTables& tables, Display& display, int16_t targetWidth, int16_t targetHeight,
           bool fullSizeIndexRow);
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Renders one output pixel. The run starts with one call (0, 0, 0, 0, 0),
  // which allocates IndexRow and seeds the error terms; then every pixel
  // once, rows from the top, even rows left to right, odd rows right to left.
  void renderPixel(int16_t x, int16_t y, uint8_t red, uint8_t green, uint8_t blue);

  // targetWidth indices; null before the first call.
  const uint8_t* IndexRow() const { return indexRow_.data(); }

  // The diffusion state as it stands, channel 0 red, 1 green, 2 blue: entry
  // i < W is the term collected for column i of the next row, entry W + i
  // that of column i of the current row; the carry is the error handed on
  // to the next pixel of the row.
  int16_t errorTerm(int channel, int16_t entry) const { return ErrorRows[channel][entry]; }
  int16_t carry(int channel) const { return errorCarry[channel]; }

 private:
  static constexpr int kChannels = 3;  // red, green, blue
  static constexpr int16_t kNoColumn = -1;

  void startRow();
  void shiftErrorRows(int16_t y);
  uint8_t matchTarget(int16_t red6, int16_t green6, int16_t blue6);

  const SharedTables& tables_;
  Display& display_;
  const int16_t W;
  const int16_t H;
  const int16_t screenWidth;
  const int16_t screenHeight;
  const bool fullSizeIndexRow_;

  // Per channel: entries 0..W-1 collect the next row's terms, W..2W-1 hold
  // the current row's (W + x for column x).
  std::array<std::array<int16_t, 2 * kMaxRenderColumns>, kChannels> ErrorRows{};
  std::array<int16_t, kChannels> errorCarry{};
  int16_t lastShiftRow = -1;
  Block indexRow_;
  std::array<int16_t, kPaletteEntries> DacLoaded{};
  int16_t plottedRow = -1;
  int16_t rowFloor = -1;
  int16_t plottedColumn = kNoColumn;
  Random random_;

  // The match depends only on the 6-bit target: entry + 1 per target once
  // it has been searched, 0 before.
  std::vector<uint16_t> matchMemo_;
};

}  // namespace verix

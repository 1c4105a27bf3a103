// The pixel renderer: every output pixel is dithered, matched to the nearest
// palette entry, drawn on the screen (reduced when the picture is larger
// than the screen) and recorded in IndexRow for the GIF writer.
#pragma once

#include <array>
#include <cstdint>

#include "display/display.h"
#include "gif/compression_beside.h"
#include "render/palette_match.h"
#include "render/random.h"
#include "render/screen_reduction.h"
#include "support/checked_alloc.h"
#include "support/shared_tables.h"
#include "support/targa_format.h"

namespace verix {

// ErrorRows has room for this many columns, the screen reduction for this
// many columns and rows.
constexpr int16_t kMaxRenderColumns = 1500;
static_assert(kMaxRenderColumns <= kMaxReducedSize);

// The grey of DitherMode 7. The weights add up to 9 and the divisor is 10,
// so white gives 229.
constexpr int16_t greyOf(uint8_t red, uint8_t green, uint8_t blue) {
  return static_cast<int16_t>((3 * red + 4 * green + 2 * blue) / 10);
}

// How a next-row term enters the new row: whole from DitherMode 3 up, only
// its remainder of 4 (-3..3, keeping its sign) below that.
constexpr bool carriesWholeTerms(int16_t ditherMode) { return ditherMode >= 3; }
// term % 4, in a shift, a mask and two sums, which a loop of vectors takes
// as they are where it has no division of its own (WebAssembly's): the
// multiple of 4 that term rounds to toward 0, taken from term.
constexpr int16_t remainderOf4(int16_t term) {
  const int t = term;
  return static_cast<int16_t>(t - ((t + ((t >> 15) & 3)) & ~3));
}
constexpr int16_t carriedIntoRow(int16_t term, int16_t ditherMode) {
  return carriesWholeTerms(ditherMode) ? term : remainderOf4(term);
}

// The share of an error: 1/8 (rounded toward minus infinity) to each of
// the next-row neighbours, 3/8 straight below, the rest to the next pixel.
// The one rule of every pixel loop: for a channel's error, or for a
// pixel's three side by side as the lanes of one vector. The loop over
// words of channel lanes (channel_lanes.h) is tested against it.
template <class Error>
struct ErrorShare {
  Error eighth;
  Error carry;
};
template <class Error>
constexpr ErrorShare<Error> shareError(Error err) {
  const auto eighth = static_cast<Error>(err >> 3);
  return {eighth, static_cast<Error>(err - 5 * eighth)};
}

class Renderer {
 public:
  // `tables` and `display` must outlive the renderer, and the palette, its
  // colour map and flags must not change while it lives (its matches are
  // remembered). The screen size is read from the display, whose mode must
  // be selected already.
  //
  // With `fullSizeIndexRow` (a GIF file is written), every pixel of a
  // picture larger than the screen is dithered and matched at full size
  // into IndexRow, and so the file; the screen shows, of the pixels that
  // fall on one screen position, the first. Without it, pixels that the
  // screen reduction drops are not rendered at all, and IndexRow holds the
  // drawn indices at their screen columns.
  // REQUIRES: 1 <= targetWidth, targetHeight <= kMaxRenderColumns.
  Renderer(const SharedTables& tables, Display& display, int16_t targetWidth, int16_t targetHeight,
           bool fullSizeIndexRow);
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Renders one output pixel. The run starts with one call (0, 0, 0, 0, 0),
  // which allocates IndexRow and seeds the error terms; then every pixel
  // once, rows from the top, even rows left to right, odd rows right to left.
  void renderPixel(int16_t x, int16_t y, uint8_t red, uint8_t green, uint8_t blue);

  // Renders output row y whole, exactly as renderPixel for each of its
  // pixels in serpentine order, and then draws the row's screen pixels.
  // `pixels` holds the row's targetWidth pixels, column 0 first, three
  // bytes each as the TARGA file stores them: blue, green, red.
  void renderRow(int16_t y, const uint8_t* pixels);
  // renderRow in two steps: ditherRow fills IndexRow and touches neither
  // the screen nor the DAC; drawDitheredRow then draws what it left.
  // REQUIRES: each ditherRow is followed by its drawDitheredRow before the
  // next row.
  void ditherRow(int16_t y, const uint8_t* pixels);
  void drawDitheredRow();
  // ditherRow, with the row before compressed beside it: a pixel of it
  // for each pixel of the row as it is dithered, so that the two kinds of
  // work share the processor's waits. REQUIRES: the full-size IndexRow,
  // and the row before as long as this one.
  void ditherRow(int16_t y, const uint8_t* pixels, CompressionBeside& compression);

  // targetWidth indices; null before the first call.
  const uint8_t* IndexRow() const { return indexRow_.data(); }

  // The diffusion state as it stands, channel 0 red, 1 green, 2 blue: entry
  // i < W is the term collected for column i of the next row (once a row
  // is rendered whole, already as the next row takes it: carriedIntoRow),
  // entry W + i that of column i of the current row; the carry is the error
  // handed on to the next pixel of the row.
  int16_t errorTerm(int channel, int16_t entry) const {
    if (entry < W && nextStale_) return 0;
    return ErrorRows[entry < W ? nextAt_ + entry : W - nextAt_ + (entry - W)][channel];
  }
  int16_t carry(int channel) const { return errorCarry[channel]; }

 private:
  static constexpr int kChannels = 3;  // red, green, blue
  static constexpr int16_t kNoColumn = -1;

  // How a DitherMode forms and spreads its error, each its own copy of the
  // pixel loop.
  enum class Dither { kNoSpread, kTargetLevels, kGrey, kPlain };
  // Calls `work` with the Dither of DitherMode as a compile-time constant.
  template <class Work>
  decltype(auto) withDither(Work&& work) const;

  void startRow();
  void shiftErrorRows(int16_t y);
  // Zeroes the next row's terms where they are still the old ones.
  void clearStaleTerms();
  // The row test of the screen reduction, for a pixel of row y: false when
  // the row is dropped; otherwise its screen row.
  bool passesRowTest(int16_t y, int16_t& screenY);
  // The column test, for a pixel of a row that passed the row test.
  bool passesColumnTest(int16_t x, int16_t& screenX);
  // What the pixels of a row work on, held apart from the members while a
  // row renders, so that no store can be taken to change them.
  // A column's terms, red, green and blue, side by side.
  using Terms = std::array<int16_t, 4>;
  struct RowState {
    int width;
    Terms* next;           // the next row's terms
    const Terms* current;  // the current row's
    std::array<int, kChannels> carries;
    uint8_t* indexRow;
  };
  RowState rowState();
  void keepCarries(const RowState& state);
  // The row's pixel loops (row_dithering.cpp), each picked as follows.
  // All give the indices and terms that ditherPixel gives pixel by pixel,
  // and share each error by shareError.
  //
  //   | loop            | picked by                                        |
  //   |-----------------|--------------------------------------------------|
  //   | ditherPixel     | renderPixel, one pixel at a time                 |
  //   | noSpreadRun     | DitherMode 0 (ditherPixel for each pixel)        |
  //   | targetLevelsRun | DitherMode 1                                     |
  //   | plainOrGreyRun  | the other modes                                  |
  //   | steadyRow       | a plain or grey whole row after a steady row     |
  //
  // ditherRun picks by the mode, ditherWholeRow between steadyRow and
  // ditherRun. A run dithers `count` columns of the current row from
  // `first` on, a column further by `step` each, the pixel of column c at
  // pixels + 3 c; `beside(i)` is called for its i-th pixel (from 0) as it
  // is dithered: work of another kind done in the same loop, whose waits
  // and the dithering's then overlap.
  //
  // Dithers and matches one pixel at `column` of the current row, keeps
  // the index in IndexRow and returns it.
  template <Dither kDither>
  uint8_t ditherPixel(RowState& state, int column, uint8_t red, uint8_t green, uint8_t blue);
  uint8_t ditherPixel(int16_t column, uint8_t red, uint8_t green, uint8_t blue);
  template <Dither kDither, class Beside>
  void ditherRun(RowState& state, int first, int step, int count, const uint8_t* pixels, Beside& beside);
  template <Dither kDither, class Beside>
  void noSpreadRun(RowState& state, int first, int step, int count, const uint8_t* pixels, Beside& beside);
  // The runs below keep each pixel's eighths at its column, and the next
  // row's terms take them when the run is through (spreadEighths).
  // DitherMode 1 measures the error from the target's level.
  template <class Beside>
  void targetLevelsRun(RowState& state, int first, int step, int count, const uint8_t* pixels, Beside& beside);
  // The plain and grey modes measure it from the target itself, each
  // pixel's channels side by side in one word (channel_lanes.h).
  template <Dither kDither, class Beside>
  void plainOrGreyRun(RowState& state, int first, int step, int count, const uint8_t* pixels, Beside& beside);
  // Adds the eighths of columns low to high of the current row into the
  // next row's terms.
  void spreadEighths(const RowState& state, int low, int high);
  // Column c's eighths at entry c, c from -1 to W.
  Terms* columnEighths() { return ColumnEighths.data() + 1; }
  // Dithers the whole current row from column `first` (0 or W - 1).
  template <Dither kDither, class Beside>
  void ditherWholeRow(RowState& state, int first, int step, const uint8_t* pixels, Beside& beside);
  // Returns how many of the row's pixels were not in the sure box.
  template <Dither kDither, class Beside>
  int steadyRow(RowState& state, int first, int step, const uint8_t* pixels, Beside& beside);
  template <Dither kDither, class Beside>
  void renderRowAs(int16_t y, const uint8_t* pixels, Beside& beside);
  // Both ditherRows, with `beside(i)` for each pixel of the row.
  template <class Beside>
  void ditherRowBeside(int16_t y, const uint8_t* pixels, Beside& beside);
  // Draws the row's `count` screen pixels from `firstX` on, a column
  // further by `step` each, and loads each index's DAC register right
  // after its first pixel; `loadsDac` is false when every register the row
  // uses is loaded already.
  void drawScreenRow(int16_t screenY, int16_t firstX, int16_t step, int16_t count, bool loadsDac);
  void loadDacOnFirstUse(uint8_t k);

  const SharedTables& tables_;
  Display& display_;
  const int16_t W;
  [[maybe_unused]] const int16_t H;  // read only by the checks of a debug build
  const bool fullSizeIndexRow_;
  const ScreenReduction columns_;
  const ScreenReduction rows_;
  // Every column its own; with a reduction, of the columns that fall on
  // each screen column the first and the last, and how many screen columns
  // the picture covers.
  std::array<int16_t, kMaxRenderColumns> sameColumn_{};
  std::array<int16_t, kMaxRenderColumns> firstOnScreenColumn_{};
  std::array<int16_t, kMaxRenderColumns> lastOnScreenColumn_{};
  int16_t screenColumns_ = 0;

  // Two rows of terms, at 0 and at W: the one at nextAt_ collects the next
  // row's terms, the other holds the current row's. They change places at
  // each new row.
  std::array<Terms, 2 * kMaxRenderColumns> ErrorRows{};
  int nextAt_ = 0;
  // The next row's room still holds terms of rows before, which count as 0.
  bool nextStale_ = false;
  // The next row's terms are already as that row carries them.
  bool nextCarried_ = false;
  std::array<int16_t, kChannels> errorCarry{};
  // The eighths of each pixel's error, red, green and blue, as a run left
  // them, with a column of 0 at either end; the fourth lane is always 0.
  std::array<Terms, kMaxRenderColumns + 2> ColumnEighths{};
  int16_t lastShiftRow = -1;
  Block indexRow_;
  std::array<int16_t, kPaletteEntries> DacLoaded{};
  int16_t plottedRow = -1;
  int16_t rowFloor = -1;
  int16_t plottedColumn = kNoColumn;
  Random random_;
  PaletteMatch match_;
  // Each entry as the error is measured against it: its GifColorMap
  // colour, and whether DitherMode 1 passes nothing on from it.
  struct Shown {
    std::array<int16_t, kChannels> color;
    bool lone;
  };
  std::array<Shown, kPaletteEntries> shown_{};
  // The same colours as words of channel lanes.
  std::array<uint64_t, kPaletteEntries> shownLanes_{};
  // For plainOrGreyRun: each column's pixel and current-row terms, added up.
  std::array<Terms, kMaxRenderColumns> pixelsAndTerms_{};
  // Per entry, as the steady rows see it, made when one first meets it:
  // its shown colour, and the box of 8-bit targets that surely match it,
  // its low end and its width less one per channel, each offset by half
  // the 16-bit range.
  struct Steady {
    Terms shown;
    Terms lowBiased;
    Terms spanBiased;
    bool known;
  };
  const Steady& steadyEntry(uint8_t k);
  std::array<Steady, kPaletteEntries> steady_{};
  bool steadyRows_ = false;
  uint8_t steadyIndex_ = 0;  // the entry of the last pixel of the row before
  // The indices a row draws on the screen, in the order it draws them,
  // and where they go: `count` pixels from column firstX of screenY, a
  // column further by `step` each.
  std::array<uint8_t, kMaxRenderColumns> screenRow_{};
  // Without the full-size row, the pixels of a row that the screen shows,
  // at their screen columns.
  std::array<uint8_t, kBytesPerPixel * kMaxRenderColumns> drawnPixels_{};
  struct ScreenSpan {
    int16_t screenY = 0;
    int16_t firstX = 0;
    int16_t step = 1;
    int16_t count = 0;
    bool loadsDac = false;
  };
  ScreenSpan pending_{};
};

}  // namespace verix

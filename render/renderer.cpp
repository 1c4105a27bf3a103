#include "render/renderer.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <tuple>

#include "render/channel_lanes.h"
#include "support/targa_format.h"

namespace verix {

namespace {
constexpr int kRandomRange = 32768;  // nextRandom gives 0..32767
constexpr int kSeedValues = 3;       // seeds are -1, 0 or 1
}  // namespace

Renderer::Renderer(const SharedTables& tables, Display& display, int16_t targetWidth, int16_t targetHeight,
                   bool fullSizeIndexRow)
    : tables_(tables),
      display_(display),
      W(targetWidth),
      H(targetHeight),
      fullSizeIndexRow_(fullSizeIndexRow),
      columns_(targetWidth, display.geometry().screenWidth),
      rows_(targetHeight, display.geometry().screenHeight),
      match_(tables.Palette, tables.paletteSize) {
  assert(W >= 1 && W <= kMaxRenderColumns && "ErrorRows has room for 1500 columns");
  assert(H >= 1 && H <= kMaxRenderColumns && "a picture has rows, at most 1500");
  for (int k = 0; k < kPaletteEntries; ++k) {
    shown_[k] = {{tables.GifColorMap.red[k], tables.GifColorMap.green[k], tables.GifColorMap.blue[k]},
                 tables.DitherMode == 1 && tables.OrphanFlags[k] == 1};
    const std::array<int16_t, kChannels>& color = shown_[k].color;
    assert(std::all_of(color.begin(), color.end(), [](int16_t c) { return c >= 0 && c <= lanes::kTargetMax; }) &&
           "GIF colours are bytes");
    shownLanes_[k] =
        lanes::word(static_cast<uint64_t>(color[0]), static_cast<uint64_t>(color[1]), static_cast<uint64_t>(color[2]));
  }
  for (int16_t x = 0; x < W; ++x) sameColumn_[x] = x;
  screenColumns_ = W;
  if (columns_.reduces()) {
    // Screen positions grow with the column, by at most one at a time.
    screenColumns_ = static_cast<int16_t>(columns_.screenPosition(static_cast<int16_t>(W - 1)) + 1);
    for (int16_t x = W - 1; x >= 0; --x) firstOnScreenColumn_[columns_.screenPosition(x)] = x;
    for (int16_t x = 0; x < W; ++x) lastOnScreenColumn_[columns_.screenPosition(x)] = x;
  }
}
void Renderer::startRow() {
  plottedColumn = kNoColumn;
  rowFloor = plottedRow;
  if (indexRow_) return;
  // The first call of the run.
  indexRow_ = checkedAlloc(W);
  for (int i = 0; i < 2 * W; ++i) {
    for (int c = 0; c < kChannels; ++c) {
      ErrorRows[i][c] = static_cast<int16_t>(random_.nextRandom() * kSeedValues / kRandomRange - 1);
    }
  }
}

// The row that collected the next row's terms becomes the current one, and
// the current row's room collects the terms of the row after.
// The row that collected the next row's terms may have taken none: they
// are 0. The room left for the row after keeps its old terms, which count
// as 0 until a pixel or a run writes there (clearStaleTerms, spreadEighths).
void Renderer::shiftErrorRows(int16_t y) {
  const int16_t mode = tables_.DitherMode;
  clearStaleTerms();
  nextAt_ = W - nextAt_;
  // The terms as one run of numbers, so that the loop works on many at once.
  int16_t* const current = ErrorRows[W - nextAt_].data();
  const int count = W * static_cast<int>(std::tuple_size_v<Terms>);
  if (!carriesWholeTerms(mode) && !nextCarried_) {
    for (int i = 0; i < count; ++i) current[i] = carriedIntoRow(current[i], mode);
  }
  nextCarried_ = false;
  nextStale_ = true;
  lastShiftRow = y;
  errorCarry = {};
}

void Renderer::clearStaleTerms() {
  if (!nextStale_) return;
  std::memset(ErrorRows[nextAt_].data(), 0, W * sizeof(Terms));
  nextStale_ = false;
}

// Every pixel of a row falls on the same screen row, so the test of its
// first pixel holds for all of them.
bool Renderer::passesRowTest(int16_t y, int16_t& screenY) {
  screenY = y;
  if (!rows_.reduces()) return true;
  const int16_t row = rows_.screenPosition(y);
  if (row <= rowFloor) return false;
  plottedRow = row;
  screenY = row;
  return true;
}

// The first pixel that falls on a screen column is drawn, the others not.
bool Renderer::passesColumnTest(int16_t x, int16_t& screenX) {
  screenX = x;
  if (!columns_.reduces()) return true;
  const int16_t column = columns_.screenPosition(x);
  if (column == plottedColumn) return false;
  plottedColumn = column;
  screenX = column;
  return true;
}

Renderer::RowState Renderer::rowState() {
  return {W,
          ErrorRows.data() + nextAt_,
          ErrorRows.data() + (W - nextAt_),
          {errorCarry[0], errorCarry[1], errorCarry[2]},
          indexRow_.data()};
}

void Renderer::keepCarries(const RowState& state) {
  for (int c = 0; c < kChannels; ++c) errorCarry[c] = static_cast<int16_t>(state.carries[c]);
}
void Renderer::loadDacOnFirstUse(uint8_t k) {
  if (DacLoaded[k] != 0) return;
  display_.setDacColor(k, tables_.Palette.red[k], tables_.Palette.green[k], tables_.Palette.blue[k]);
  DacLoaded[k] = 1;
}

void Renderer::renderPixel(int16_t x, int16_t y, uint8_t red, uint8_t green, uint8_t blue) {
  assert(x >= 0 && x < W && y >= 0 && y < H && "a pixel of the picture");
  const bool oddRow = (y & 1) != 0;
  if ((!oddRow && x == 0) || (oddRow && x == W - 1)) startRow();
  // Also for a row whose pixels the reduction then drops.
  if (y != lastShiftRow) shiftErrorRows(y);

  int16_t screenX = x;
  int16_t screenY = y;
  const bool drawn = passesRowTest(y, screenY) && passesColumnTest(x, screenX);
  if (!drawn && !fullSizeIndexRow_) return;
  // Without the full-size row, the screen column stands for the picture
  // column in everything that follows.
  const uint8_t k = ditherPixel(fullSizeIndexRow_ ? x : screenX, red, green, blue);
  if (!drawn) return;
  display_.writeScreenPixel(screenX, screenY, k);
  loadDacOnFirstUse(k);
}
void Renderer::renderRow(int16_t y, const uint8_t* pixels) {
  ditherRow(y, pixels);
  drawDitheredRow();
}
void Renderer::drawDitheredRow() {
  drawScreenRow(pending_.screenY, pending_.firstX, pending_.step, pending_.count, pending_.loadsDac);
  pending_ = {};
}

// Pixel by pixel the order is writeScreenPixel, then the DAC register if
// the index is new; the pixels between two new indices go out in one span.
void Renderer::drawScreenRow(int16_t screenY, int16_t firstX, int16_t step, int16_t count, bool loadsDac) {
  int16_t start = 0;
  auto writeUpTo = [&](int16_t end) {
    if (end == start) return;
    display_.writeScreenSpan(static_cast<int16_t>(firstX + step * start), screenY, step,
                             static_cast<int16_t>(end - start), &screenRow_[start]);
    start = end;
  };
  for (int16_t i = 0; loadsDac && i < count; ++i) {
    const uint8_t k = screenRow_[i];
    if (DacLoaded[k] != 0) continue;
    writeUpTo(static_cast<int16_t>(i + 1));
    loadDacOnFirstUse(k);
  }
  writeUpTo(count);
}

}  // namespace verix
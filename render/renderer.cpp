#include "render/renderer.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <type_traits>

#include "support/targa_format.h"

namespace verix {

namespace {
constexpr int16_t kTargetMax = 255;
constexpr int kSixBitShift = 2;  // 8-bit target to the DAC's 6 bits
constexpr int16_t kSixBitMax = 63;
constexpr int kRandomRange = 32768;  // nextRandom gives 0..32767
constexpr int kSeedValues = 3;       // seeds are -1, 0 or 1

// The 8-bit value of each 6-bit level, as DitherMode 1 measures its error.
constexpr std::array<int16_t, kSixBitMax + 1> kLevelTargets = [] {
  std::array<int16_t, kSixBitMax + 1> levels{};
  for (int t6 = 0; t6 <= kSixBitMax; ++t6) levels[t6] = static_cast<int16_t>(t6 * kTargetMax / kSixBitMax);
  return levels;
}();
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
  }
}

template <class Work>
decltype(auto) Renderer::withDither(Work&& work) const {
  using enum Dither;
  switch (tables_.DitherMode) {
    case 0:
      return work(std::integral_constant<Dither, kNoSpread>{});
    case 1:
      return work(std::integral_constant<Dither, kTargetLevels>{});
    case 7:
      return work(std::integral_constant<Dither, kGrey>{});
    default:
      return work(std::integral_constant<Dither, kPlain>{});
  }
}

void Renderer::startRow() {
  plottedColumn = kNoColumn;
  rowFloor = plottedRow;
  if (indexRow_) return;
  // The first call of the run.
  indexRow_ = checkedAlloc(W);
  for (int i = 0; i < 2 * W; ++i) {
    for (auto& row : ErrorRows) row[i] = static_cast<int16_t>(random_.nextRandom() * kSeedValues / kRandomRange - 1);
  }
}

void Renderer::shiftErrorRows(int16_t y) {
  const int16_t mode = tables_.DitherMode;
  // Held apart, so that the stores cannot be taken to change it.
  const int width = W;
  for (auto& row : ErrorRows) {
    const int16_t* next = row.data();
    int16_t* current = row.data() + width;
    if (carriesWholeTerms(mode)) {
      std::copy_n(next, width, current);
    } else {
      for (int i = 0; i < width; ++i) current[i] = carriedIntoRow(next[i], mode);
    }
    std::fill_n(row.data(), width, int16_t{0});
  }
  lastShiftRow = y;
  errorCarry = {};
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
  RowState state{W, {}, {}, {errorCarry[0], errorCarry[1], errorCarry[2]}, indexRow_.data()};
  for (int c = 0; c < kChannels; ++c) {
    state.next[c] = ErrorRows[c].data();
    state.current[c] = ErrorRows[c].data() + W;
  }
  return state;
}

void Renderer::keepCarries(const RowState& state) {
  for (int c = 0; c < kChannels; ++c) errorCarry[c] = static_cast<int16_t>(state.carries[c]);
}

template <Renderer::Dither kDither>
[[gnu::always_inline]] inline uint8_t Renderer::ditherPixel(RowState& state, int column, uint8_t red, uint8_t green,
                                                            uint8_t blue) {
  std::array<int, kChannels> component{red, green, blue};
  if constexpr (kDither == Dither::kGrey) component.fill(greyOf(red, green, blue));

  std::array<int, kChannels> target{};
  std::array<int, kChannels> target6{};
  for (int c = 0; c < kChannels; ++c) {
    // No term or carry strays far enough for 16 bits to wrap.
    const int sum = component[c] + state.current[c][column] + state.carries[c];
    target[c] = std::clamp<int>(sum, 0, kTargetMax);
    target6[c] = target[c] >> kSixBitShift;
    if constexpr (kDither == Dither::kTargetLevels) target[c] = kLevelTargets[target6[c]];
  }

  const uint8_t k = match_.nearest(target6[0], target6[1], target6[2]);

  if constexpr (kDither != Dither::kNoSpread) {
    const Shown& shown = shown_[k];
    const bool lone = kDither == Dither::kTargetLevels && shown.lone;
    for (int c = 0; c < kChannels; ++c) {
      const auto err = lone ? int16_t{0} : static_cast<int16_t>(target[c] - shown.color[c]);
      const ErrorShare share = shareError(err);
      int16_t* next = state.next[c];
      if (column > 0) next[column - 1] = static_cast<int16_t>(next[column - 1] + share.eighth);
      if (column < state.width - 1) next[column + 1] = static_cast<int16_t>(next[column + 1] + share.eighth);
      next[column] = static_cast<int16_t>(next[column] + 3 * share.eighth);
      state.carries[c] = share.carry;
    }
  }

  state.indexRow[column] = k;
  return k;
}

uint8_t Renderer::ditherPixel(int16_t column, uint8_t red, uint8_t green, uint8_t blue) {
  RowState state = rowState();
  const uint8_t k =
      withDither([&](auto dither) { return ditherPixel<decltype(dither)::value>(state, column, red, green, blue); });
  keepCarries(state);
  return k;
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

template <Renderer::Dither kDither>
void Renderer::renderRowAs(int16_t y, const uint8_t* pixels) {
  int16_t screenY = y;
  const bool rowDrawn = passesRowTest(y, screenY);
  pending_ = {};
  if (!rowDrawn && !fullSizeIndexRow_) return;

  const bool oddRow = (y & 1) != 0;
  const int16_t step = oddRow ? -1 : 1;
  int16_t x = oddRow ? static_cast<int16_t>(W - 1) : int16_t{0};
  int16_t drawnCount = 0;
  int16_t firstScreenX = 0;
  RowState state = rowState();
  const bool fullSize = fullSizeIndexRow_;
  for (int i = 0; i < state.width; ++i, x = static_cast<int16_t>(x + step)) {
    int16_t screenX = x;
    const bool drawn = rowDrawn && passesColumnTest(x, screenX);
    if (!drawn && !fullSize) continue;
    const uint8_t* pixel = pixels + kBytesPerPixel * x;
    const uint8_t k =
        ditherPixel<kDither>(state, fullSize ? x : screenX, pixel[kPixelRed], pixel[kPixelGreen], pixel[kPixelBlue]);
    if (!drawn) continue;
    if (drawnCount == 0) firstScreenX = screenX;
    // The reduction never skips a screen column, so the drawn pixels lie
    // side by side.
    assert(screenX == firstScreenX + step * drawnCount && "drawn pixels lie side by side");
    screenRow_[drawnCount++] = k;
  }
  keepCarries(state);
  pending_ = {screenY, firstScreenX, step, drawnCount};
}

void Renderer::renderRow(int16_t y, const uint8_t* pixels) {
  ditherRow(y, pixels);
  drawDitheredRow();
}

void Renderer::ditherRow(int16_t y, const uint8_t* pixels) {
  assert(y >= 0 && y < H && "a row of the picture");
  startRow();
  if (y != lastShiftRow) shiftErrorRows(y);
  withDither([&](auto dither) { renderRowAs<decltype(dither)::value>(y, pixels); });
}

void Renderer::drawDitheredRow() {
  drawScreenRow(pending_.screenY, pending_.firstX, pending_.step, pending_.count);
  pending_ = {};
}

// Pixel by pixel the order is writeScreenPixel, then the DAC register if
// the index is new; the pixels between two new indices go out in one span.
void Renderer::drawScreenRow(int16_t screenY, int16_t firstX, int16_t step, int16_t count) {
  int16_t start = 0;
  auto writeUpTo = [&](int16_t end) {
    if (end == start) return;
    display_.writeScreenSpan(static_cast<int16_t>(firstX + step * start), screenY, step,
                             static_cast<int16_t>(end - start), &screenRow_[start]);
    start = end;
  };
  for (int16_t i = 0; i < count; ++i) {
    const uint8_t k = screenRow_[i];
    if (DacLoaded[k] != 0) continue;
    writeUpTo(static_cast<int16_t>(i + 1));
    loadDacOnFirstUse(k);
  }
  writeUpTo(count);
}

}  // namespace verix

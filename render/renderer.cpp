#include "render/renderer.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstdlib>

namespace verix {

namespace {
constexpr int16_t kTargetMax = 255;
constexpr int kSixBitShift = 2;  // 8-bit target to the DAC's 6 bits
constexpr int16_t kSixBitMax = 63;
constexpr int kRandomRange = 32768;  // nextRandom gives 0..32767
constexpr int kSeedValues = 3;       // seeds are -1, 0 or 1

// Six bits a channel, red highest: the index of a target in the memo.
constexpr int32_t memoKey(int16_t red6, int16_t green6, int16_t blue6) {
  return (int32_t{red6} << 12) | (int32_t{green6} << 6) | blue6;
}
static_assert(memoKey(kSixBitMax, kSixBitMax, kSixBitMax) == kSixBitColors - 1);

// The screen position a picture coordinate falls on: the ratio is formed
// first, in double precision, and the quotient truncated.
int16_t reduced(int16_t coordinate, int16_t pictureSize, int16_t screenSize) {
  const double ratio = static_cast<double>(pictureSize) / static_cast<double>(screenSize);
  return static_cast<int16_t>(static_cast<double>(coordinate) / ratio);
}
}  // namespace

uint8_t nearestPaletteEntry(const ColorTable& palette, int16_t paletteSize, int16_t red6, int16_t green6,
                            int16_t blue6) {
  // The first entry at the smallest distance: the same winner as a search
  // that keeps only strictly smaller distances and stops at the first exact
  // match, but in two plain passes that the compiler turns into vector code.
  std::array<int16_t, kPaletteEntries> distance;
  const int size = std::clamp<int>(paletteSize, 0, kPaletteEntries);
  int16_t nearest = INT16_MAX;
  for (int k = 0; k < size; ++k) {
    const auto dr = static_cast<int16_t>(palette.red[k] - red6);
    const auto dg = static_cast<int16_t>(palette.green[k] - green6);
    const auto db = static_cast<int16_t>(palette.blue[k] - blue6);
    distance[k] = static_cast<int16_t>((dr < 0 ? -dr : dr) + (dg < 0 ? -dg : dg) + (db < 0 ? -db : db));
    nearest = std::min(nearest, distance[k]);
  }
  for (int k = 0; k < size; ++k) {
    if (distance[k] == nearest) return static_cast<uint8_t>(k);
  }
  return 0;
}

Renderer::Renderer(const SharedTables& tables, Display& display, int16_t targetWidth, int16_t targetHeight,
                   bool fullSizeIndexRow)
    : tables_(tables),
      display_(display),
      W(targetWidth),
      H(targetHeight),
      screenWidth(display.geometry().screenWidth),
      screenHeight(display.geometry().screenHeight),
      fullSizeIndexRow_(fullSizeIndexRow),
      matchMemo_(kSixBitColors, 0) {
  assert(W >= 1 && W <= kMaxRenderColumns && "ErrorRows has room for 1500 columns");
  assert(H >= 1 && "a picture has rows");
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
  for (auto& row : ErrorRows) {
    for (int i = 0; i < W; ++i) {
      row[W + i] = carriedIntoRow(row[i], mode);
      row[i] = 0;
    }
  }
  lastShiftRow = y;
  errorCarry = {};
}

uint8_t Renderer::matchTarget(int16_t red6, int16_t green6, int16_t blue6) {
  uint16_t& memo = matchMemo_[memoKey(red6, green6, blue6)];
  if (memo == 0) memo = nearestPaletteEntry(tables_.Palette, tables_.paletteSize, red6, green6, blue6) + 1;
  return static_cast<uint8_t>(memo - 1);
}

void Renderer::renderPixel(int16_t x, int16_t y, uint8_t red, uint8_t green, uint8_t blue) {
  assert(x >= 0 && x < W && y >= 0 && y < H && "a pixel of the picture");
  const bool oddRow = (y & 1) != 0;
  if ((!oddRow && x == 0) || (oddRow && x == W - 1)) startRow();
  // Also for a row whose pixels the reduction then drops.
  if (y != lastShiftRow) shiftErrorRows(y);

  // Screen reduction: the first pixel that falls on a screen position is
  // drawn, the others are not.
  bool drawn = true;
  int16_t screenX = x;
  int16_t screenY = y;
  if (H > screenHeight) {
    const int16_t row = reduced(y, H, screenHeight);
    if (row <= rowFloor) {
      drawn = false;
    } else {
      plottedRow = row;
      screenY = row;
    }
  }
  if (drawn && W > screenWidth) {
    const int16_t column = reduced(x, W, screenWidth);
    if (column == plottedColumn) {
      drawn = false;
    } else {
      plottedColumn = column;
      screenX = column;
    }
  }
  if (!drawn && !fullSizeIndexRow_) return;
  // Without the full-size row, the screen column stands for the picture
  // column in everything that follows.
  const int16_t column = fullSizeIndexRow_ ? x : screenX;

  const int16_t mode = tables_.DitherMode;
  std::array<int16_t, kChannels> component{red, green, blue};
  if (mode == 7) component.fill(greyOf(red, green, blue));

  std::array<int16_t, kChannels> target{};
  std::array<int16_t, kChannels> target6{};
  for (int c = 0; c < kChannels; ++c) {
    const auto sum = static_cast<int16_t>(component[c] + ErrorRows[c][W + column] + errorCarry[c]);
    target[c] = std::clamp<int16_t>(sum, 0, kTargetMax);
    target6[c] = static_cast<int16_t>(target[c] >> kSixBitShift);
    if (mode == 1) target[c] = static_cast<int16_t>(target6[c] * kTargetMax / kSixBitMax);
  }

  const uint8_t k = matchTarget(target6[0], target6[1], target6[2]);

  if (mode != 0) {
    const bool lone = mode == 1 && tables_.OrphanFlags[k] == 1;
    const std::array<const std::array<int16_t, kPaletteEntries>*, kChannels> gifMap{
        &tables_.GifColorMap.red, &tables_.GifColorMap.green, &tables_.GifColorMap.blue};
    for (int c = 0; c < kChannels; ++c) {
      const auto err = lone ? int16_t{0} : static_cast<int16_t>(target[c] - (*gifMap[c])[k]);
      const ErrorShare share = shareError(err);
      auto& next = ErrorRows[c];
      if (column > 0) next[column - 1] = static_cast<int16_t>(next[column - 1] + share.eighth);
      if (column < W - 1) next[column + 1] = static_cast<int16_t>(next[column + 1] + share.eighth);
      next[column] = static_cast<int16_t>(next[column] + 3 * share.eighth);
      errorCarry[c] = share.carry;
    }
  }

  indexRow_[column] = k;
  if (!drawn) return;
  display_.writeScreenPixel(screenX, screenY, k);
  if (DacLoaded[k] == 0) {
    display_.setDacColor(k, tables_.Palette.red[k], tables_.Palette.green[k], tables_.Palette.blue[k]);
    DacLoaded[k] = 1;
  }
}

}  // namespace verix

// The pixel loops that dither a row, and the row's way through them: which
// loop a row takes is in the table beside their declarations (renderer.h).
#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <tuple>
#include <type_traits>

#include "render/channel_lanes.h"
#include "render/renderer.h"
#include "render/wider_vectors.h"
#include "support/targa_format.h"

namespace verix {

namespace {
// What a row's pixels may have done beside them: nothing, or the
// compression of the row before (CompressionBeside).
struct NothingBeside {
  void operator()(int /*pixel*/) {}
};

// The terms as one run of numbers, four to a column, so that the loop
// works on many at once: each lane's new term from the eighths at the same
// place in `eighths`, and those of the columns either side, `kTermLanes`
// away. `stale`: the old terms count as 0. `carried`: the terms are kept
// as a row in `mode` carries them.
constexpr int kTermLanes = 4;
VERIX_WIDER_VECTORS void addEighths(int16_t* next, const int16_t* eighths, int count, bool stale, bool carried,
                                    int16_t mode) {
  for (int i = 0; i < count; ++i) {
    const auto term = static_cast<int16_t>((stale ? 0 : next[i]) + eighths[i - kTermLanes] + 3 * eighths[i] +
                                           eighths[i + kTermLanes]);
    next[i] = carried ? carriedIntoRow(term, mode) : term;
  }
}

// A column's terms or a pixel's components as one vector of four lanes:
// red, green, blue and a fourth that is always 0.
using Lanes = int16_t __attribute__((vector_size(8)));
using UnsignedLanes = uint16_t __attribute__((vector_size(8)));
Lanes loadLanes(const void* from) {
  Lanes lanes;
  std::memcpy(&lanes, from, sizeof lanes);
  return lanes;
}
void storeLanes(void* to, Lanes lanes) { std::memcpy(to, &lanes, sizeof lanes); }
uint64_t bitsOf(Lanes lanes) {
  uint64_t bits;
  std::memcpy(&bits, &lanes, sizeof bits);
  return bits;
}

// The start of each column's target for plainOrGreyRun, `count` columns:
// its pixel and its current-row terms, added up as a word of channel lanes
// (channel_lanes.h), grey in every lane for the grey mode. Four columns at
// a time, where `pixels` has the 16 bytes to read.
VERIX_WIDER_VECTORS void addPixelsToTerms(int16_t* __restrict sums, const int16_t* __restrict terms,
                                          const uint8_t* __restrict pixels, int count, bool grey) {
  constexpr auto kOffset = static_cast<int16_t>(lanes::kPixelTermsOffset);
  int c = 0;
  if (!grey) {
    using Bytes = uint8_t __attribute__((vector_size(16)));
    using Words = int16_t __attribute__((vector_size(32)));
    const Words offset = {kOffset, kOffset, kOffset, 0, kOffset, kOffset, kOffset, 0,
                          kOffset, kOffset, kOffset, 0, kOffset, kOffset, kOffset, 0};
    const Bytes zero = {};
    static_assert(kPixelBlue == 0 && kPixelGreen == 1 && kPixelRed == 2);
    for (; kBytesPerPixel * c + 16 <= kBytesPerPixel * count; c += 4) {
      Bytes bytes;
      std::memcpy(&bytes, pixels + kBytesPerPixel * c, sizeof bytes);
      // Blue, green, red to red, green, blue and a 0.
      const Bytes ordered = __builtin_shufflevector(bytes, zero, 2, 1, 0, 16, 5, 4, 3, 16, 8, 7, 6, 16, 11, 10, 9, 16);
      Words sum;
      std::memcpy(&sum, terms + kTermLanes * c, sizeof sum);
      sum += __builtin_convertvector(ordered, Words) + offset;
      std::memcpy(sums + kTermLanes * c, &sum, sizeof sum);
    }
  }
  for (; c < count; ++c) {
    const uint8_t* pixel = pixels + kBytesPerPixel * c;
    std::array<int16_t, 3> value{pixel[kPixelRed], pixel[kPixelGreen], pixel[kPixelBlue]};
    if (grey) value.fill(greyOf(pixel[kPixelRed], pixel[kPixelGreen], pixel[kPixelBlue]));
    for (int channel = 0; channel < 3; ++channel) {
      sums[kTermLanes * c + channel] = static_cast<int16_t>(value[channel] + terms[kTermLanes * c + channel] + kOffset);
    }
    sums[kTermLanes * c + 3] = 0;
  }
}

constexpr int16_t kTargetMax = 255;
constexpr int kSixBitShift = 2;  // 8-bit target to the DAC's 6 bits
constexpr int16_t kSixBitMax = 63;

// The 8-bit value of each 6-bit level, as DitherMode 1 measures its error.
constexpr std::array<int16_t, kSixBitMax + 1> kLevelTargets = [] {
  std::array<int16_t, kSixBitMax + 1> levels{};
  for (int t6 = 0; t6 <= kSixBitMax; ++t6) levels[t6] = static_cast<int16_t>(t6 * kTargetMax / kSixBitMax);
  return levels;
}();
}  // namespace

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
template <Renderer::Dither kDither>
[[gnu::always_inline]] inline uint8_t Renderer::ditherPixel(RowState& state, int column, uint8_t red, uint8_t green,
                                                            uint8_t blue) {
  std::array<int, kChannels> component{red, green, blue};
  if constexpr (kDither == Dither::kGrey) component.fill(greyOf(red, green, blue));

  std::array<int, kChannels> target{};
  std::array<int, kChannels> target6{};
  for (int c = 0; c < kChannels; ++c) {
    // No term or carry strays far enough for 16 bits to wrap.
    const int sum = component[c] + state.current[column][c] + state.carries[c];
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
      Terms* next = state.next;
      if (column > 0) next[column - 1][c] = static_cast<int16_t>(next[column - 1][c] + share.eighth);
      if (column < state.width - 1) next[column + 1][c] = static_cast<int16_t>(next[column + 1][c] + share.eighth);
      next[column][c] = static_cast<int16_t>(next[column][c] + 3 * share.eighth);
      state.carries[c] = share.carry;
    }
  }

  state.indexRow[column] = k;
  return k;
}

uint8_t Renderer::ditherPixel(int16_t column, uint8_t red, uint8_t green, uint8_t blue) {
  assert(!nextCarried_ && "no pixel after the row's run");
  clearStaleTerms();
  RowState state = rowState();
  const uint8_t k =
      withDither([&](auto dither) { return ditherPixel<decltype(dither)::value>(state, column, red, green, blue); });
  keepCarries(state);
  return k;
}

template <Renderer::Dither kDither, class Beside>
void Renderer::ditherRun(RowState& state, int first, int step, int count, const uint8_t* pixels, Beside& beside) {
  if constexpr (kDither == Dither::kPlain || kDither == Dither::kGrey) {
    plainOrGreyRun<kDither>(state, first, step, count, pixels, beside);
  } else if constexpr (kDither == Dither::kTargetLevels) {
    targetLevelsRun(state, first, step, count, pixels, beside);
  } else {
    noSpreadRun<kDither>(state, first, step, count, pixels, beside);
  }
}

template <Renderer::Dither kDither, class Beside>
void Renderer::noSpreadRun(RowState& state, int first, int step, int count, const uint8_t* pixels,
                           Beside& besideWork) {
  // A copy of its own, which the loop can keep in registers.
  Beside beside = besideWork;
  for (int i = 0, column = first; i < count; ++i, column += step) {
    beside(i);
    const uint8_t* pixel = pixels + kBytesPerPixel * column;
    ditherPixel<kDither>(state, column, pixel[kPixelRed], pixel[kPixelGreen], pixel[kPixelBlue]);
  }
  besideWork = beside;
}

template <class Beside>
void Renderer::targetLevelsRun(RowState& state, int first, int step, int count, const uint8_t* pixels,
                               Beside& besideWork) {
  if (count <= 0) return;
  Beside beside = besideWork;
  const Terms* const current = state.current;
  uint8_t* const indexRow = state.indexRow;
  Terms* const eighths = columnEighths();
  PaletteMatch& match = match_;
  const Shown* const shownEntries = shown_.data();
  int carryR = state.carries[0], carryG = state.carries[1], carryB = state.carries[2];

  int column = first;
  const uint8_t* pixel = pixels + kBytesPerPixel * first;
  const int pixelStep = kBytesPerPixel * step;
  for (int i = 0; i < count; ++i, column += step, pixel += pixelStep) {
    beside(i);
    const Terms& terms = current[column];
    int targetR = pixel[kPixelRed] + terms[0] + carryR;
    int targetG = pixel[kPixelGreen] + terms[1] + carryG;
    int targetB = pixel[kPixelBlue] + terms[2] + carryB;
    // A sum seldom leaves the byte range: one test, nearly never taken,
    // keeps the clamping off the path from one pixel to the next.
    const auto anyOutside =
        static_cast<unsigned>(targetR) | static_cast<unsigned>(targetG) | static_cast<unsigned>(targetB);
    if (__builtin_expect(anyOutside > unsigned{kTargetMax}, 0)) {
      targetR = std::clamp<int>(targetR, 0, kTargetMax);
      targetG = std::clamp<int>(targetG, 0, kTargetMax);
      targetB = std::clamp<int>(targetB, 0, kTargetMax);
    }
    const int r6 = targetR >> kSixBitShift, g6 = targetG >> kSixBitShift, b6 = targetB >> kSixBitShift;
    const uint8_t k = match.nearest(r6, g6, b6);
    indexRow[column] = k;
    const Shown& shown = shownEntries[k];
    // The error is measured from the level's 8-bit value.
    const int errR = shown.lone ? 0 : kLevelTargets[r6] - shown.color[0];
    const int errG = shown.lone ? 0 : kLevelTargets[g6] - shown.color[1];
    const int errB = shown.lone ? 0 : kLevelTargets[b6] - shown.color[2];
    const ErrorShare<int> shareR = shareError(errR), shareG = shareError(errG), shareB = shareError(errB);
    carryR = shareR.carry;
    carryG = shareG.carry;
    carryB = shareB.carry;
    Terms& own = eighths[column];
    own[0] = static_cast<int16_t>(shareR.eighth);
    own[1] = static_cast<int16_t>(shareG.eighth);
    own[2] = static_cast<int16_t>(shareB.eighth);
  }
  state.carries = {carryR, carryG, carryB};
  besideWork = beside;
  const int last = column - step;
  spreadEighths(state, std::min(first, last), std::max(first, last));
}

// Each pixel as ditherPixel has it, with the channels side by side in
// words (channel_lanes.h): the target is the pixel and terms added before
// the run, and the carry; its cube and place in the cube give the entry;
// the error from the entry's colour, its eighths and the carry follow.
template <Renderer::Dither kDither, class Beside>
void Renderer::plainOrGreyRun(RowState& state, int first, int step, int count, const uint8_t* pixels,
                              Beside& besideWork) {
  static_assert(kDither == Dither::kPlain || kDither == Dither::kGrey);
  if (count <= 0) return;
  const int last = first + step * (count - 1);
  const int low = std::min(first, last);
  const int high = std::max(first, last);
  const Terms* const sums = pixelsAndTerms_.data();
  addPixelsToTerms(pixelsAndTerms_[low].data(), state.current[low].data(), pixels + kBytesPerPixel * low,
                   high - low + 1, kDither == Dither::kGrey);

  Beside beside = besideWork;
  uint8_t* const indexRow = state.indexRow;
  Terms* const eighths = columnEighths();
  PaletteMatch& match = match_;
  const uint64_t* const shown = shownLanes_.data();
  auto carryLane = [&](int c) { return static_cast<uint64_t>(state.carries[c] + lanes::kCarryOffset); };
  uint64_t carry = lanes::word(carryLane(0), carryLane(1), carryLane(2));
  constexpr auto kEighthOffset = static_cast<int16_t>(lanes::kEighthOffset);
  const Lanes eighthOffset = {kEighthOffset, kEighthOffset, kEighthOffset, 0};
  for (int i = 0, column = first; i < count; ++i, column += step) {
    beside(i);
    uint64_t target = lanes::wordAt(&sums[column]) + carry;
    if (__builtin_expect(!lanes::inByteRange(target), 0)) target = lanes::clamped(target);
    const uint8_t k = match.nearestInCube(lanes::cubeOf(target), lanes::inCubeOf(target));
    indexRow[column] = k;
    const uint64_t error = target - shown[k];
    const uint64_t eighthsWord = lanes::eighthsOf(error);
    carry = lanes::carryOf(error, eighthsWord);
    // Without their offset, as spreadEighths adds them up.
    storeLanes(&eighths[column], loadLanes(&eighthsWord) - eighthOffset);
  }
  for (int c = 0; c < kChannels; ++c) state.carries[c] = lanes::lane(carry, c) - lanes::kCarryOffset;
  besideWork = beside;
  spreadEighths(state, low, high);
}

// Every next-row term between columns low - 1 and high + 1 takes 1/8 of the
// errors of the pixels beside it and 3/8 of the one above: the eighths of
// the row at its column, three times, and those of the columns either side.
// The eighths outside the runs stay 0, and so do their fourth lanes.
//
// A run over the whole row gives the next row all its terms: they are
// written over the old ones, not added to them, where those count as 0,
// and taken as the next row carries them (carriedIntoRow) at once.
void Renderer::spreadEighths(const RowState& state, int low, int high) {
  const int from = std::max(0, low - 1);
  const int to = std::min(state.width - 1, high + 1);
  const bool wholeRow = from == 0 && to == state.width - 1;
  if (!wholeRow) clearStaleTerms();
  const int16_t mode = tables_.DitherMode;
  const bool carried = wholeRow && !carriesWholeTerms(mode);
  static_assert(std::tuple_size_v<Terms> == kTermLanes);
  addEighths(state.next[from].data(), columnEighths()[from].data(), (to - from + 1) * kTermLanes, nextStale_, carried,
             mode);
  nextStale_ = false;
  nextCarried_ = carried;
}

namespace {
// A lane as unsigned, offset by half the range, so that one signed
// comparison tells an unsigned one.
constexpr int16_t kHalfRange = INT16_MIN;
// How far a sure box reaches from its entry's colour, in 6-bit levels.
constexpr int kSureReach = 4;
// A row goes the steady way after a row in which fewer than one pixel in
// this many changed its entry, and again after a steady row in which fewer
// than one in this many left the sure box.
constexpr int kSteadyChangeShare = 16;
constexpr int kSteadyMissShare = 8;
}  // namespace

const Renderer::Steady& Renderer::steadyEntry(uint8_t k) {
  Steady& steady = steady_[k];
  if (steady.known) return steady;
  const PaletteMatch::Box box = match_.sureBox(k, kSureReach);
  for (int c = 0; c < kChannels; ++c) {
    steady.shown[c] = shown_[k].color[c];
    // The 8-bit targets whose 6 bits fall in the box.
    const auto low = static_cast<int16_t>(box.low[c] << kSixBitShift);
    const auto span = static_cast<int16_t>(((box.high[c] - box.low[c] + 1) << kSixBitShift) - 1);
    steady.lowBiased[c] = static_cast<int16_t>(static_cast<uint16_t>(low) - static_cast<uint16_t>(kHalfRange));
    steady.spanBiased[c] = static_cast<int16_t>(static_cast<uint16_t>(span) + static_cast<uint16_t>(kHalfRange));
  }
  // The fourth lane is 0: it passes, or with an empty box fails.
  const bool empty = box.low[0] > box.high[0];
  steady.lowBiased[kChannels] =
      static_cast<int16_t>(static_cast<uint16_t>(empty ? 1 : 0) - static_cast<uint16_t>(kHalfRange));
  steady.spanBiased[kChannels] = kHalfRange;
  steady.known = true;
  return steady;
}

// The same as ditherRun over a whole row, for rows whose pixels mostly
// take the entry of the pixel before. While a target lies in that entry's
// sure box the entry stands without a match, and the error goes on to the
// next pixel at once; otherwise the pixel is matched as ditherRun does.
template <Renderer::Dither kDither, class Beside>
int Renderer::steadyRow(RowState& state, int first, int step, const uint8_t* pixels, Beside& besideWork) {
  static_assert(kDither == Dither::kPlain || kDither == Dither::kGrey);
  Beside beside = besideWork;
  const int width = state.width;
  const Terms* const current = state.current;
  uint8_t* const indexRow = state.indexRow;
  Terms* const eighths = columnEighths();
  Lanes carry = {static_cast<int16_t>(state.carries[0]), static_cast<int16_t>(state.carries[1]),
                 static_cast<int16_t>(state.carries[2]), 0};
  uint8_t k = steadyIndex_;
  const Steady* steady = &steadyEntry(k);
  Lanes shown = loadLanes(&steady->shown);
  Lanes lowBiased = loadLanes(&steady->lowBiased);
  Lanes spanBiased = loadLanes(&steady->spanBiased);
  int misses = 0;

  const uint8_t* pixel = pixels + kBytesPerPixel * first;
  const int pixelStep = kBytesPerPixel * step;
  int column = first;
  for (int i = 0; i < width; ++i, column += step, pixel += pixelStep) {
    beside(i);
    Lanes component;
    if constexpr (kDither == Dither::kGrey) {
      const int16_t grey = greyOf(pixel[kPixelRed], pixel[kPixelGreen], pixel[kPixelBlue]);
      component = Lanes{grey, grey, grey, 0};
    } else {
      component = Lanes{pixel[kPixelRed], pixel[kPixelGreen], pixel[kPixelBlue], 0};
    }
    Lanes target = component + loadLanes(&current[column]) + carry;
    const auto fromLow =
        reinterpret_cast<Lanes>(reinterpret_cast<UnsignedLanes>(target) - reinterpret_cast<UnsignedLanes>(lowBiased));
    if (__builtin_expect(bitsOf(fromLow > spanBiased) != 0, 0)) {
      ++misses;
      for (int c = 0; c < kChannels; ++c) target[c] = std::clamp<int16_t>(target[c], 0, kTargetMax);
      const uint8_t matched =
          match_.nearest(target[0] >> kSixBitShift, target[1] >> kSixBitShift, target[2] >> kSixBitShift);
      if (matched != k) {
        k = matched;
        steady = &steadyEntry(k);
        shown = loadLanes(&steady->shown);
        lowBiased = loadLanes(&steady->lowBiased);
        spanBiased = loadLanes(&steady->spanBiased);
      }
    }
    indexRow[column] = k;
    const ErrorShare<Lanes> share = shareError(target - shown);
    carry = share.carry;
    storeLanes(&eighths[column], share.eighth);
  }
  state.carries = {carry[0], carry[1], carry[2]};
  besideWork = beside;
  steadyIndex_ = k;
  spreadEighths(state, 0, width - 1);
  return misses;
}

// Which of the two ways a row goes is chosen by how the row before went:
// both give the same indices and terms.
template <Renderer::Dither kDither, class Beside>
void Renderer::ditherWholeRow(RowState& state, int first, int step, const uint8_t* pixels, Beside& beside) {
  if constexpr (kDither == Dither::kPlain || kDither == Dither::kGrey) {
    if (steadyRows_) {
      const int misses = steadyRow<kDither>(state, first, step, pixels, beside);
      steadyRows_ = misses * kSteadyMissShare < W;
      return;
    }
  }
  ditherRun<kDither>(state, first, step, W, pixels, beside);
  const uint8_t* indexRow = state.indexRow;
  int changes = 0;
  for (int x = 1; x < W; ++x) changes += indexRow[x] != indexRow[x - 1] ? 1 : 0;
  steadyRows_ = changes * kSteadyChangeShare < W;
  // Where the row ended, the next begins.
  steadyIndex_ = indexRow[first + step * (W - 1)];
}

// Out of line, each mode's rows a function of its own: the web build's
// engine compiles a function again once it runs hot, and one holding every
// mode took it longer than a small picture takes to convert.
template <Renderer::Dither kDither, class Beside>
[[gnu::noinline]] void Renderer::renderRowAs(int16_t y, const uint8_t* pixels, Beside& beside) {
  int16_t screenY = y;
  const bool rowDrawn = passesRowTest(y, screenY);
  pending_ = {};
  if (!rowDrawn && !fullSizeIndexRow_) return;

  const bool oddRow = (y & 1) != 0;
  const int16_t step = oddRow ? -1 : 1;
  const bool reduces = columns_.reduces();
  const int16_t shownColumns = screenColumns_;
  // Of the columns that fall on one screen column, the first in the row's
  // order is drawn.
  const int16_t* drawnColumn = oddRow ? lastOnScreenColumn_.data() : firstOnScreenColumn_.data();
  RowState state = rowState();
  if (reduces && !fullSizeIndexRow_) {
    // Only the drawn pixels, each at its screen column.
    for (int16_t x = 0; x < shownColumns; ++x) {
      std::copy_n(pixels + kBytesPerPixel * drawnColumn[x], kBytesPerPixel, &drawnPixels_[kBytesPerPixel * x]);
    }
    ditherRun<kDither>(state, oddRow ? shownColumns - 1 : 0, step, shownColumns, drawnPixels_.data(), beside);
  } else {
    ditherWholeRow<kDither>(state, oddRow ? W - 1 : 0, step, pixels, beside);
  }
  keepCarries(state);
  if (!rowDrawn) return;

  // The drawn indices in the order the row met them.
  const int16_t* indexColumn = reduces && fullSizeIndexRow_ ? drawnColumn : sameColumn_.data();
  const uint8_t* indexRow = indexRow_.data();
  const auto firstX = static_cast<int16_t>(oddRow ? shownColumns - 1 : 0);
  // Whether any DAC register is still to be loaded for the row, told here
  // so that a row without one is drawn without looking again.
  int unloaded = 0;
  for (int i = 0, screenX = firstX; i < shownColumns; ++i, screenX += step) {
    const uint8_t k = indexRow[indexColumn[screenX]];
    screenRow_[i] = k;
    unloaded |= DacLoaded[k] ^ 1;
  }
  if (reduces) plottedColumn = static_cast<int16_t>(oddRow ? 0 : shownColumns - 1);
  pending_ = {screenY, firstX, step, shownColumns, unloaded != 0};
}
template <class Beside>
void Renderer::ditherRowBeside(int16_t y, const uint8_t* pixels, Beside& beside) {
  assert(y >= 0 && y < H && "a row of the picture");
  startRow();
  if (y != lastShiftRow) shiftErrorRows(y);
  withDither([&](auto dither) { renderRowAs<decltype(dither)::value>(y, pixels, beside); });
}

void Renderer::ditherRow(int16_t y, const uint8_t* pixels) {
  NothingBeside nothing;
  ditherRowBeside(y, pixels, nothing);
}

void Renderer::ditherRow(int16_t y, const uint8_t* pixels, CompressionBeside& compression) {
  assert(fullSizeIndexRow_ && "every pixel of the row dithered, one for each of the row before");
  ditherRowBeside(y, pixels, compression);
}

}  // namespace verix

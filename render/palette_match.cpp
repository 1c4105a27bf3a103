#include "render/palette_match.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstdlib>
#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

// The cube search works on many targets at once.
#include "render/wider_vectors.h"

namespace verix {

namespace {
constexpr int16_t kMaxLevel = 63;

// Distance and index in one number, so that the smallest is the nearest
// entry and, among equals, the lowest index. Distances reach 3 x 63. The
// number is offset by half the 16-bit range and held signed: processors
// without an unsigned 16-bit minimum have a signed one.
constexpr int kIndexBits = 8;
constexpr int kKeyOffset = 1 << 15;
constexpr int16_t key(int distance, int index) {
  return static_cast<int16_t>((distance << kIndexBits | index) - kKeyOffset);
}
constexpr uint8_t indexOfKey(int16_t key) { return static_cast<uint8_t>(key + kKeyOffset); }
static_assert((3 * kMaxLevel << kIndexBits | (kPaletteEntries - 1)) <= UINT16_MAX);

int16_t distance1(int16_t a, int16_t b) { return static_cast<int16_t>(a > b ? a - b : b - a); }

// Of `kGroup` entries' distances, a bit for each within `bound`.
constexpr int kGroup = 16;
uint32_t candidateMask(const int16_t* distances, int16_t bound) {
#if defined(__SSE2__)
  const __m128i limit = _mm_set1_epi16(bound);
  const __m128i low = _mm_cmpgt_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(distances)), limit);
  const __m128i high = _mm_cmpgt_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(distances + 8)), limit);
  return ~static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(low, high))) & 0xFFFF;
#elif defined(__wasm_simd128__)
  const v128_t limit = wasm_i16x8_splat(bound);
  const v128_t low = wasm_i16x8_le(wasm_v128_load(distances), limit);
  const v128_t high = wasm_i16x8_le(wasm_v128_load(distances + 8), limit);
  return wasm_i8x16_bitmask(wasm_i8x16_narrow_i16x8(low, high));
#else
  uint32_t mask = 0;
  for (int i = 0; i < kGroup; ++i) mask |= uint32_t{distances[i] <= bound} << i;
  return mask;
#endif
}

// Fills `memo` with the nearest entries of the cube's targets, whose corner
// nearest 0 is red0, green0, blue0. An entry that is nearest to some target
// of the cube lies no farther from that target than the entry whose
// farthest corner is nearest, so it is no farther from the cube than that
// corner. Entries beyond it cannot win, nor tie, for any target of the cube.
VERIX_WIDER_VECTORS void searchTargets(const ColorTable& palette, int size, int16_t red0, int16_t green0, int16_t blue0,
                                       uint8_t* memo) {
  constexpr int kCubeShift = PaletteMatch::kCubeShift;
  constexpr int kCubeSide = PaletteMatch::kCubeSide;
  constexpr int kCubeMask = PaletteMatch::kCubeMask;
  constexpr int kCubeTargets = PaletteMatch::kCubeTargets;

  // Per entry, how far the cube's nearest and farthest targets lie.
  const int16_t far = kCubeSide - 1;
  std::array<int16_t, kPaletteEntries> nearestToCube;
  int16_t bound = INT16_MAX;
  for (int k = 0; k < size; ++k) {
    const int16_t r = palette.red[k], g = palette.green[k], b = palette.blue[k];
    const auto nearR = std::max<int16_t>({0, static_cast<int16_t>(red0 - r), static_cast<int16_t>(r - red0 - far)});
    const auto nearG = std::max<int16_t>({0, static_cast<int16_t>(green0 - g), static_cast<int16_t>(g - green0 - far)});
    const auto nearB = std::max<int16_t>({0, static_cast<int16_t>(blue0 - b), static_cast<int16_t>(b - blue0 - far)});
    const auto farR = std::max<int16_t>(static_cast<int16_t>(r - red0), static_cast<int16_t>(red0 + far - r));
    const auto farG = std::max<int16_t>(static_cast<int16_t>(g - green0), static_cast<int16_t>(green0 + far - g));
    const auto farB = std::max<int16_t>(static_cast<int16_t>(b - blue0), static_cast<int16_t>(blue0 + far - b));
    nearestToCube[k] = static_cast<int16_t>(nearR + nearG + nearB);
    bound = std::min(bound, static_cast<int16_t>(farR + farG + farB));
  }

  // The targets of the cube, red slowest.
  std::array<int16_t, kCubeTargets> targetRed, targetGreen, targetBlue;
  std::array<int16_t, kCubeTargets> best;
  for (int i = 0; i < kCubeTargets; ++i) {
    targetRed[i] = static_cast<int16_t>(red0 + (i >> (2 * kCubeShift)));
    targetGreen[i] = static_cast<int16_t>(green0 + (i >> kCubeShift & kCubeMask));
    targetBlue[i] = static_cast<int16_t>(blue0 + (i & kCubeMask));
    best[i] = INT16_MAX;
  }
  // The candidates in index order, listed without a branch per entry,
  // which would go either way unforeseeably; each against all targets at
  // once.
  std::array<uint8_t, kPaletteEntries> candidates;
  int count = 0;
  for (int k = size; k < kPaletteEntries; ++k) nearestToCube[k] = INT16_MAX;
  for (int group = 0; group < size; group += kGroup) {
    uint32_t mask = candidateMask(&nearestToCube[group], bound);
    while (mask != 0) {
      candidates[count++] = static_cast<uint8_t>(group + __builtin_ctz(mask));
      mask &= mask - 1;
    }
  }
  for (int c = 0; c < count; ++c) {
    const int k = candidates[c];
    const int16_t r = palette.red[k], g = palette.green[k], b = palette.blue[k];
    for (int i = 0; i < kCubeTargets; ++i) {
      const auto d =
          static_cast<int16_t>(distance1(r, targetRed[i]) + distance1(g, targetGreen[i]) + distance1(b, targetBlue[i]));
      best[i] = std::min(best[i], key(d, k));
    }
  }
  for (int i = 0; i < kCubeTargets; ++i) memo[i] = indexOfKey(best[i]);
}
}  // namespace

PaletteMatch::PaletteMatch(const ColorTable& palette, int16_t paletteSize)
    : palette_(palette), size_(std::clamp<int>(paletteSize, 0, kPaletteEntries)) {
  for (int k = 0; k < size_; ++k) {
    assert(palette.red[k] >= 0 && palette.red[k] <= kMaxLevel && palette.green[k] >= 0 &&
           palette.green[k] <= kMaxLevel && palette.blue[k] >= 0 && palette.blue[k] <= kMaxLevel &&
           "6-bit palette entries");
  }
}

void PaletteMatch::searchCube(int cube) {
  searched_[cube] = 1;
  constexpr int kAxisMask = kLevels / kCubeSide - 1;
  const auto red0 = static_cast<int16_t>((cube >> (2 * kCubeAxisBits)) << kCubeShift);
  const auto green0 = static_cast<int16_t>((cube >> kCubeAxisBits & kAxisMask) << kCubeShift);
  const auto blue0 = static_cast<int16_t>((cube & kAxisMask) << kCubeShift);
  uint8_t* memo = &memo_[cube * kCubeTargets];
  if (size_ == 0) {
    std::fill_n(memo, kCubeTargets, uint8_t{0});
    return;
  }
  searchTargets(palette_, size_, red0, green0, blue0, memo);
}

// Grows the box a shell at a time, while every target of the next shell
// goes to k.
PaletteMatch::Box PaletteMatch::sureBox(uint8_t k, int reach) {
  const std::array<int, 3> own{palette_.red[k], palette_.green[k], palette_.blue[k]};
  auto boxOf = [&](int h) {
    Box box{};
    for (int c = 0; c < 3; ++c) {
      box.low[c] = static_cast<int16_t>(std::max(0, own[c] - h));
      box.high[c] = static_cast<int16_t>(std::min<int>(kMaxLevel, own[c] + h));
    }
    return box;
  };
  if (k >= size_ || nearest(own[0], own[1], own[2]) != k) return {{1, 1, 1}, {0, 0, 0}};
  int h = 0;
  for (; h < reach; ++h) {
    const Box outer = boxOf(h + 1);
    const Box inner = boxOf(h);
    bool allK = true;
    for (int r = outer.low[0]; allK && r <= outer.high[0]; ++r) {
      for (int g = outer.low[1]; allK && g <= outer.high[1]; ++g) {
        const bool insideRG = r >= inner.low[0] && r <= inner.high[0] && g >= inner.low[1] && g <= inner.high[1];
        for (int b = outer.low[2]; allK && b <= outer.high[2]; ++b) {
          // The inner box is known already.
          if (insideRG && b >= inner.low[2] && b <= inner.high[2]) b = inner.high[2] + 1;
          if (b > outer.high[2]) break;
          allK = nearest(r, g, b) == k;
        }
      }
    }
    if (!allK) break;
  }
  return boxOf(h);
}

}  // namespace verix

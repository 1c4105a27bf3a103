#include "render/screen_reduction.h"

#include <bit>
#include <cassert>

namespace verix {

namespace {
constexpr int kSignificandBits = 52;  // a double's stored fraction bits
}  // namespace

// Write c, P and S for the coordinate, the picture and the screen size,
// v = cS/P = k + f/P with k = floor(cS/P) and f = cS mod P; the double
// arithmetic gives trunc(w), w = RN(c / r), r = RN(P / S).
//
// f != 0: r = (P/S)(1 + e) with |e| <= 2^-53, so |c/r - v| < v 2^-52 < 2^-41
// (v < 1500 < 2^11), and rounding w adds at most half an ulp, 2^-43. But v
// lies at least 1/P > 2^-11 from every integer, so trunc(w) = k.
//
// f = 0 (v = k, an integer): when r <= P/S, c/r >= k, and w = k since k is
// a double and rounding is monotonic. When r > P/S, c/r falls short of k,
// and w is the double below k exactly when c/r < k - g/2, g being the gap
// from k down to that double (at a tie w is k, whose last significand bit,
// k being small, is 0). With c = kP/S that reads 2k(Sr - P) > gSr. Write
// r = R 2^(n - 52), n = floor(log2(P/S)), R = RN(P 2^(52 - n) / S) with
// ties to even, and g = 2^-G: then 2kD 2^G > SR with D = SR - P 2^(52 - n),
// which for integers is 2kD > floor(SR / 2^G). Every number here fits 64
// bits unsigned: SR and P 2^(52 - n) are below S 2^53 <= 1500 2^53.
int16_t reducedCoordinate(int16_t coordinate, int16_t pictureSize, int16_t screenSize) {
  assert(screenSize >= 1 && screenSize < pictureSize && pictureSize <= kMaxReducedSize && "a reduction");
  assert(coordinate >= 0 && coordinate < pictureSize && "a coordinate of the picture");
  const uint64_t c = static_cast<uint64_t>(coordinate);
  const uint64_t p = static_cast<uint64_t>(pictureSize);
  const uint64_t s = static_cast<uint64_t>(screenSize);
  const uint64_t k = c * s / p;
  if (c * s % p != 0 || k == 0) return static_cast<int16_t>(k);

  // r = R 2^(n - 52): the ratio as the double division rounds it.
  const int n = std::bit_width(p / s) - 1;
  const uint64_t numerator = p << (kSignificandBits - n);
  uint64_t r = numerator / s;
  const uint64_t remainder = numerator % s;
  if (2 * remainder > s || (2 * remainder == s && (r & 1) != 0)) ++r;
  if (s * r <= numerator) return static_cast<int16_t>(k);  // r <= P/S

  // g = 2^-G: below a power of two the doubles lie twice as close.
  const int e = std::bit_width(k) - 1;
  const int gapShift = kSignificandBits - e + (std::has_single_bit(k) ? 1 : 0);
  const uint64_t d = s * r - numerator;
  const bool roundsBelow = 2 * k * d > ((s * r) >> gapShift);
  return static_cast<int16_t>(roundsBelow ? k - 1 : k);
}

ScreenReduction::ScreenReduction(int16_t pictureSize, int16_t screenSize) : reduces_(pictureSize > screenSize) {
  assert(pictureSize >= 1 && pictureSize <= kMaxReducedSize && "the table has room for the picture");
  if (!reduces_) return;
  for (int16_t i = 0; i < pictureSize; ++i) positions_[i] = reducedCoordinate(i, pictureSize, screenSize);
}

}  // namespace verix

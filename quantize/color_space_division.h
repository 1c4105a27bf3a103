// The geometry of the colour-space division: how far the box of a chosen
// colour reaches in each pass, and the pixel threshold that shrinks it.
#pragma once

#include <cstdint>

#include "quantize/quantizer_context.h"

namespace verix {

// The box reaches from `low` to `high` around a component, both included;
// low <= 0 <= high for a chosen colour's box.
struct ChannelRange {
  int low = 0;
  int high = 0;
  bool operator==(const ChannelRange&) const = default;
};

struct BoxOffsets {
  ChannelRange red;
  ChannelRange green;
  ChannelRange blue;
  bool operator==(const BoxOffsets&) const = default;
};

// The base box of pass p: every channel's extent grows by one each eight
// passes, and the three low bits of p add one to blue (bit 0), red (bit 1)
// and green (bit 2) in between. An extent e reaches e / 2 below and
// e - e / 2 above.
BoxOffsets baseOffsets(int16_t pass);

// Bright components get smaller boxes: the low end moves in from 13 and
// from 39 on, the high end from 26 and from 52 on.
constexpr int kBrightnessStep = 13;
constexpr int lowAdjust(int component) { return (component / kBrightnessStep + 1) / 2; }
constexpr int highAdjust(int component) { return component / kBrightnessStep / 2; }

// The threshold M of a colour when `remainingPixels` (J) have not been
// walked yet and `freeSlots` (n) palette entries are free:
// floor(floor(J x w / 960) / n), w = 2880 - 3 red - 4 green - 2 blue.
int32_t divisionThreshold(int32_t remainingPixels, int red, int green, int blue, int32_t freeSlots);

// How much a box with `count` pixels shrinks, 0 to 5: floor(5 x count / M).
// REQUIRES: 1 <= count <= threshold.
int shrinkLevel(int32_t count, int32_t threshold);

// The box of a colour chosen with shrink level `shrink` in a pass whose base
// box is `base`.
BoxOffsets colorBox(const BoxOffsets& base, int red, int green, int blue, int shrink);

// Clears in `map` every colour of the box around (red, green, blue), the box
// clipped to the colour space (it never wraps around).
void clearBox(uint8_t* map, int red, int green, int blue, const BoxOffsets& box);

class ColorSpaceDivision {
 public:
  // `context` outlives the division.
  explicit ColorSpaceDivision(QuantizerContext& context) : context_(context) {}
  ColorSpaceDivision(const ColorSpaceDivision&) = delete;
  ColorSpaceDivision& operator=(const ColorSpaceDivision&) = delete;

  // Writes Palette, paletteSize (1 to 255) and OrphanFlags from the first
  // distinctColors records; a waiting key at the start of a pass ends the
  // run with status 0.
  void divideColorSpace();

  // The number of the last division pass, -1 before the division.
  int16_t divisionPass() const { return pass_; }

 private:
  QuantizerContext& context_;
  int16_t pass_ = -1;
};

}  // namespace verix

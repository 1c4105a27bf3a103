#include "quantize/color_space_division.h"

#include <algorithm>
#include <cassert>
#include <vector>

#include "quantize/color_map.h"

namespace verix {

namespace {
constexpr int kPassesPerStep = 8;
constexpr int kRedExtentBit = 1;
constexpr int kGreenExtentBit = 2;
constexpr int kBlueExtentBit = 0;

constexpr int32_t kWeightBase = 2880;
constexpr int kRedWeight = 3;
constexpr int kGreenWeight = 4;
constexpr int kBlueWeight = 2;
constexpr int32_t kWeightDivisor = 960;
constexpr int kShrinkLevels = 5;

// Entry 0 is black; a pass that reaches this many entries is abandoned.
constexpr int kFullPalette = kPaletteEntries;

ChannelRange baseRange(int extent) {
  int low = -(extent / 2);
  return {low, low + extent};
}

ChannelRange shrunk(ChannelRange base, int component, int lowShrink, int highShrink) {
  return {std::min(0, base.low + lowAdjust(component) + lowShrink),
          std::max(0, base.high - highAdjust(component) - highShrink)};
}

// The part of [component + low, component + high] inside 0..63.
ChannelRange clipped(int component, ChannelRange range) {
  return {std::max(0, component + range.low), std::min(kChannelLevels - 1, component + range.high)};
}
}  // namespace

BoxOffsets baseOffsets(int16_t pass) {
  int q = pass / kPassesPerStep;
  int s = pass & (kPassesPerStep - 1);
  return {baseRange(q + (s >> kRedExtentBit & 1)), baseRange(q + (s >> kGreenExtentBit & 1)),
          baseRange(q + (s >> kBlueExtentBit & 1))};
}

namespace {
// The weight w of a colour in its threshold.
constexpr int32_t colorWeight(int red, int green, int blue) {
  return kWeightBase - kRedWeight * red - kGreenWeight * green - kBlueWeight * blue;
}

int32_t weightedThreshold(int32_t remainingPixels, int32_t weight, int32_t freeSlots) {
  // J x w passes 32 bits for large pictures.
  return static_cast<int32_t>(int64_t{remainingPixels} * weight / kWeightDivisor / freeSlots);
}

// A record as every pass reads it, decoded once for all of them.
struct Candidate {
  int red, green, blue;
  int32_t count;
  int32_t weight;
};
}  // namespace

int32_t divisionThreshold(int32_t remainingPixels, int red, int green, int blue, int32_t freeSlots) {
  return weightedThreshold(remainingPixels, colorWeight(red, green, blue), freeSlots);
}

int shrinkLevel(int32_t count, int32_t threshold) {
  assert(count <= threshold && "only colours within the threshold get a box");
  // Only a colour of no pixels meets a threshold of 0; the census never
  // hands one over, and it must not divide by zero if one came.
  if (threshold <= 0) return 0;
  return static_cast<int>(int64_t{kShrinkLevels} * count / threshold);
}

BoxOffsets colorBox(const BoxOffsets& base, int red, int green, int blue, int shrink) {
  int lowShrink = shrink / 2;
  int highShrink = shrink - lowShrink;
  return {shrunk(base.red, red, lowShrink, highShrink), shrunk(base.green, green, lowShrink, highShrink),
          shrunk(base.blue, blue, lowShrink, highShrink)};
}

void clearBox(uint8_t* map, int red, int green, int blue, const BoxOffsets& box) {
  ChannelRange reds = clipped(red, box.red);
  ChannelRange greens = clipped(green, box.green);
  ChannelRange blues = clipped(blue, box.blue);
  for (int r = reds.low; r <= reds.high; ++r) {
    for (int g = greens.low; g <= greens.high; ++g) clearBlueRun(map, r, g, blues.low, blues.high);
  }
}

void ColorSpaceDivision::divideColorSpace() {
  Services& services = context_.services;
  SharedTables& tables = context_.tables;
  services.print(" * Dividing Color Space: ");
  services.progressShow(-100);
  ColorTable& palette = tables.Palette;
  const int32_t pixels = int32_t{context_.sourceWidth} * context_.sourceHeight;
  std::vector<Candidate> candidates;
  candidates.reserve(static_cast<size_t>(tables.distinctColors));
  for (int32_t i = 0; i < tables.distinctColors; ++i) {
    const ColorCount color = context_.record(i);
    candidates.push_back(
        {color.red, color.green, color.blue, color.count, colorWeight(color.red, color.green, color.blue)});
  }
  pass_ = -1;
  do {
    services.pollKeyAbort();
    palette.red[0] = palette.green[0] = palette.blue[0] = 0;
    tables.paletteSize = 1;
    ++pass_;
    services.progressShow(pass_);
    const BoxOffsets base = baseOffsets(pass_);
    std::copy_n(context_.PresenceMap.data(), kColorMapBytes, context_.WorkingMap.data());
    uint8_t* working = context_.WorkingMap.data();
    int32_t freeSlots = kFullPalette;
    int32_t remaining = pixels;

    for (const Candidate& color : candidates) {
      const int r = color.red, g = color.green, b = color.blue;
      if (colorPresent(working, r, g, b)) {
        const int16_t entry = tables.paletteSize;
        palette.red[entry] = static_cast<int16_t>(r);
        palette.green[entry] = static_cast<int16_t>(g);
        palette.blue[entry] = static_cast<int16_t>(b);
        const int32_t threshold = weightedThreshold(remaining, color.weight, freeSlots);
        if (threshold >= color.count) {
          clearBox(working, r, g, b, colorBox(base, r, g, b, shrinkLevel(color.count, threshold)));
          tables.OrphanFlags[entry] = 0;
        } else {
          // More pixels than the threshold: the colour stands alone and its
          // neighbours may still get entries of their own.
          clearColor(working, r, g, b);
          tables.OrphanFlags[entry] = 1;
        }
        if (++tables.paletteSize == kFullPalette) break;
        --freeSlots;
      }
      remaining -= color.count;
    }
  } while (tables.paletteSize == kFullPalette);
  services.print("Done!\n");
}

}  // namespace verix

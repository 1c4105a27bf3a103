// The adaptive palette: a census of the picture's colours at 6 bits a
// channel, the rarest dropped and the rest sorted by pixel count, then a
// division of the colour space that gives the most frequent colours the
// palette entries and lets each cover a box of its neighbours.
#pragma once

#include "quantize/color_census.h"
#include "quantize/color_space_division.h"
#include "quantize/count_pruning.h"
#include "quantize/quantizer_context.h"

namespace verix {

// The three steps over one context, for one picture.
class Quantizer {
 public:
  // REQUIRES: rowBuffer holds a row; PresenceMap and WorkingMap hold 32768
  // bytes each.
  explicit Quantizer(QuantizerContext context);
  Quantizer(const Quantizer&) = delete;
  Quantizer& operator=(const Quantizer&) = delete;

  // Census, pruning and sorting, division, one after the other: fills the
  // Palette, paletteSize and OrphanFlags, and leaves distinctColors at the
  // number of colours kept.
  void buildAdaptivePalette();

  // The steps one by one, and what they share.
  ColorCensus& census() { return census_; }
  CountPruning& pruning() { return pruning_; }
  ColorSpaceDivision& division() { return division_; }
  QuantizerContext& context() { return context_; }

 private:
  QuantizerContext context_;
  ColorCensus census_{context_};
  CountPruning pruning_{context_};
  ColorSpaceDivision division_{context_};
};

}  // namespace verix

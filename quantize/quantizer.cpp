/*
 * Runs the adaptive palette's steps in a fixed order over one shared context, which the
 * constructor takes over and checks for block sizes by assertion.
 */
#include "quantize/quantizer.h"

#include <cassert>
#include <utility>

#include "quantize/color_map.h"

namespace verix {

Quantizer::Quantizer(QuantizerContext context) : context_(std::move(context)) {
  assert(context_.PresenceMap.size() == kColorMapBytes && context_.WorkingMap.size() == kColorMapBytes &&
         "maps of 32 KB");
  assert(context_.rowBuffer.size() >= context_.rowBytes() && "room for one row");
}

void Quantizer::buildAdaptivePalette() {
  census_.colorSensingPass();
  census_.buildCountArray();
  census_.imageEvaluationPass();
  // Counting comes first because it relies on colour order, which sorting by count gives up.
  pruning_.pruneCountArray();
  pruning_.sortCountArray();
  division_.divideColorSpace();
}

}  // namespace verix

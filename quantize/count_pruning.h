// Cutting the count array down to the colours the division can walk, and
// ordering them most frequent first.
#pragma once

#include <cstdint>

#include "quantize/color_count.h"
#include "quantize/quantizer_context.h"

namespace verix {

// At most this many records go to the sort, and at most this many bytes.
constexpr int32_t kSortRecordLimit = 3000;
constexpr int32_t kSortByteLimit = 32000;

// One pruning sweep over the first `inUse` records of `records` (7 bytes
// each): those whose count exceeds `threshold` end up in front, in the order
// the exchanges leave them, the others behind. Returns how many stay.
int32_t pruneSweep(uint8_t* records, int32_t inUse, int32_t threshold);

// Negative when a has more pixels than b, 0 for equal counts, positive when
// fewer: the sign of b's count - a's count.
int compareCounts(const ColorCount& a, const ColorCount& b);

// Sorts the first `count` records by descending count; equal counts keep
// their order.
void sortByCount(uint8_t* records, int32_t count);

class CountPruning {
 public:
  // `context` outlives the pruning.
  explicit CountPruning(QuantizerContext& context) : context_(context) {}
  CountPruning(const CountPruning&) = delete;
  CountPruning& operator=(const CountPruning&) = delete;

  // Drops the rarest colours until at most 3000 are left, lowering
  // distinctColors; sets sortCount.
  void pruneCountArray();
  // Orders the first sortCount records by descending count; records of
  // equal count keep their order.
  void sortCountArray();

  // The records in use when the last sweep began; the census count when no
  // sweep ran.
  int32_t sortCount() const { return sortCount_; }

 private:
  QuantizerContext& context_;
  int32_t sortCount_ = 0;
};

}  // namespace verix

#include "quantize/count_pruning.h"

#include <algorithm>
#include <vector>

namespace verix {

int32_t pruneSweep(uint8_t* records, int32_t inUse, int32_t threshold) {
  int32_t front = 0;
  int32_t back = inUse - 1;
  while (front <= back) {
    uint8_t* atFront = records + front * kColorCountBytes;
    if (loadCount(atFront) > threshold) {
      ++front;
      continue;
    }
    // The record at front goes; a keeper from the back takes its place and
    // is examined next, from front.
    uint8_t* atBack = records + back * kColorCountBytes;
    if (loadCount(atBack) > threshold) std::swap_ranges(atFront, atFront + kColorCountBytes, atBack);
    --inUse;
    --back;
  }
  return inUse;
}

namespace {
bool anyCountAbove(const uint8_t* records, int32_t inUse, int32_t threshold) {
  for (int32_t i = 0; i < inUse; ++i) {
    if (loadCount(records + i * kColorCountBytes) > threshold) return true;
  }
  return false;
}
}  // namespace

int compareCounts(const ColorCount& a, const ColorCount& b) { return (b.count > a.count) - (b.count < a.count); }

void sortByCount(uint8_t* records, int32_t count) {
  std::vector<ColorCount> sorted(count);
  for (int32_t i = 0; i < count; ++i) sorted[i] = loadColorCount(records + i * kColorCountBytes);
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const ColorCount& a, const ColorCount& b) { return compareCounts(a, b) < 0; });
  for (int32_t i = 0; i < count; ++i) storeColorCount(records + i * kColorCountBytes, sorted[i]);
}

void CountPruning::pruneCountArray() {
  int32_t& distinctColors = context_.tables.distinctColors;
  // 32 bits: a 16-bit threshold would wrap before it passed a colour of
  // more than 32767 pixels, and the sweeps would never end.
  int32_t threshold = 1;
  sortCount_ = distinctColors;
  // The test reads sortCount, the number in use when the last sweep began,
  // so one more sweep follows the one that gets below the limits.
  while (sortCount_ * kColorCountBytes > kSortByteLimit || sortCount_ > kSortRecordLimit) {
    sortCount_ = distinctColors;
    // A sweep that would leave no colour (all counts equal, as in a smooth
    // gradient) is not run: every colour still in use is kept.
    if (!anyCountAbove(context_.CountArray.data(), distinctColors, threshold)) break;
    distinctColors = pruneSweep(context_.CountArray.data(), distinctColors, threshold);
    ++threshold;
  }
}

void CountPruning::sortCountArray() {
  context_.services.print(" * Sorting.\n");
  sortByCount(context_.CountArray.data(), sortCount_);
}

}  // namespace verix

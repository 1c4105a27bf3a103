#include "quantize/count_pruning.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>
#include <span>
#include <vector>

namespace verix {

namespace {
constexpr int kWordBits = 64;

// Positions 0 to size - 1, one bit each.
class PositionBits {
 public:
  explicit PositionBits(int32_t size) : words_(static_cast<size_t>(size + kWordBits - 1) / kWordBits) {}
  void set(int32_t p) { words_[p / kWordBits] |= uint64_t{1} << (p % kWordBits); }
  bool test(int32_t p) const { return (words_[p / kWordBits] >> (p % kWordBits) & 1) != 0; }
  // Clears positions 0 to end - 1.
  void clearBelow(int32_t end) {
    std::fill(words_.begin(), words_.begin() + (end + kWordBits - 1) / kWordBits, uint64_t{0});
  }
  // Calls visit(p) for each set p below `end`, ascending.
  template <typename Visit>
  void forEachBelow(int32_t end, Visit visit) const {
    for (int32_t w = 0; w * kWordBits < end; ++w) {
      uint64_t bits = words_[w];
      if (end - w * kWordBits < kWordBits) bits &= (uint64_t{1} << (end - w * kWordBits)) - 1;
      for (; bits != 0; bits &= bits - 1) visit(w * kWordBits + std::countr_zero(bits));
    }
  }

 private:
  std::vector<uint64_t> words_;
};

// The exchanges of one sweep over positions 0 to inUse - 1, where `lost`
// colours go, those whose positions are set in `losers`. A sweep moves its
// front over the keepers; each colour it meets that goes takes the last
// keeper from the back, and the goers the back passes stay where they
// are: the losers in front of the inUse - lost places kept are, from the
// left, exchanged with the keepers behind them, from the right. Returns
// the number kept.
template <typename Exchange>
int32_t exchangeLosers(const PositionBits& losers, int32_t inUse, int32_t lost, Exchange exchange) {
  const int32_t kept = inUse - lost;
  int32_t back = inUse - 1;
  losers.forEachBelow(kept, [&](int32_t front) {
    while (losers.test(back)) --back;
    exchange(front, back--);
  });
  return kept;
}
}  // namespace

int32_t pruneSweep(uint8_t* records, int32_t inUse, int32_t threshold) {
  PositionBits losers(inUse);
  int32_t lost = 0;
  for (int32_t p = 0; p < inUse; ++p) {
    if (loadCount(records + p * kColorCountBytes) <= threshold) {
      losers.set(p);
      ++lost;
    }
  }
  return exchangeLosers(losers, inUse, lost, [records](int32_t front, int32_t back) {
    uint8_t* atFront = records + front * kColorCountBytes;
    std::swap_ranges(atFront, atFront + kColorCountBytes, records + back * kColorCountBytes);
  });
}

int compareCounts(const ColorCount& a, const ColorCount& b) { return (b.count > a.count) - (b.count < a.count); }

void sortByCount(uint8_t* records, int32_t count) {
  std::vector<ColorCount> sorted(count);
  for (int32_t i = 0; i < count; ++i) sorted[i] = loadColorCount(records + i * kColorCountBytes);
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const ColorCount& a, const ColorCount& b) { return compareCounts(a, b) < 0; });
  for (int32_t i = 0; i < count; ++i) storeColorCount(records + i * kColorCountBytes, sorted[i]);
}

namespace {
bool overSortLimits(int32_t records) {
  return records * kColorCountBytes > kSortByteLimit || records > kSortRecordLimit;
}

// The colours of each count from 1 up to a limit, by their number in the
// census; those of fewer pixels than 1 go with those of 1.
class CountGroups {
 public:
  CountGroups(const uint8_t* records, int32_t colors, int32_t limit) : starts_(static_cast<size_t>(limit) + 2) {
    for (int32_t i = 0; i < colors; ++i) {
      if (const int32_t count = groupOf(records, i); count <= limit) ++starts_[count + 1];
    }
    for (size_t c = 1; c < starts_.size(); ++c) starts_[c] += starts_[c - 1];
    members_.resize(static_cast<size_t>(starts_.back()));
    std::vector<int32_t> next(starts_.begin(), starts_.end() - 1);
    for (int32_t i = 0; i < colors; ++i) {
      if (const int32_t count = groupOf(records, i); count <= limit) members_[next[count]++] = i;
    }
  }
  std::span<const int32_t> ofCount(int32_t count) const {
    return {members_.data() + starts_[count], static_cast<size_t>(starts_[count + 1] - starts_[count])};
  }

 private:
  static int32_t groupOf(const uint8_t* records, int32_t i) {
    return std::max(loadCount(records + i * kColorCountBytes), int32_t{1});
  }

  std::vector<int32_t> starts_;
  std::vector<int32_t> members_;
};

}  // namespace

void CountPruning::pruneCountArray() {
  int32_t& distinctColors = context_.tables.distinctColors;
  uint8_t* records = context_.CountArray.data();
  const int32_t colors = distinctColors;
  sortCount_ = colors;
  if (!overSortLimits(colors)) return;

  // Sweep t leaves the colours of more than t pixels, so the colours in use
  // when it begins have t pixels or more, and those that go have exactly
  // t. It runs only after a sweep that began with more than 3000 of them,
  // so t stays below pixels / 3000 + 2, and only colours of fewer pixels
  // ever go. The sweeps find their losers by where those colours stand,
  // without visiting the keepers.
  int64_t pixels = 0;
  for (int32_t i = 0; i < colors; ++i) pixels += loadCount(records + i * kColorCountBytes);
  const auto limit = static_cast<int32_t>(pixels / kSortRecordLimit + 2);
  const CountGroups groups(records, colors, limit);
  std::vector<int32_t> census(static_cast<size_t>(colors));  // at each position
  std::vector<int32_t> position(static_cast<size_t>(colors));
  for (int32_t i = 0; i < colors; ++i) census[i] = position[i] = i;
  PositionBits losers(colors);

  // 32 bits: a 16-bit threshold would wrap before it passed a colour of
  // more than 32767 pixels, and the sweeps would never end.
  int32_t threshold = 1;
  // The test reads sortCount, the number in use when the last sweep began,
  // so one more sweep follows the one that gets below the limits.
  while (overSortLimits(sortCount_)) {
    sortCount_ = distinctColors;
    assert(threshold < limit && "a sweep's colours are grouped");
    const std::span<const int32_t> going = groups.ofCount(threshold);
    // A sweep that would leave no colour (all counts equal, as in a smooth
    // gradient) is not run: every colour still in use is kept.
    if (static_cast<int32_t>(going.size()) == distinctColors) break;
    for (int32_t i : going) losers.set(position[i]);
    const int32_t inUse = distinctColors;
    distinctColors =
        exchangeLosers(losers, inUse, static_cast<int32_t>(going.size()), [&](int32_t front, int32_t back) {
          uint8_t* atFront = records + front * kColorCountBytes;
          std::swap_ranges(atFront, atFront + kColorCountBytes, records + back * kColorCountBytes);
          std::swap(census[front], census[back]);
          position[census[front]] = front;
          position[census[back]] = back;
        });
    losers.clearBelow(inUse);
    ++threshold;
  }
}

void CountPruning::sortCountArray() {
  context_.services.print(" * Sorting.\n");
  sortByCount(context_.CountArray.data(), sortCount_);
}

}  // namespace verix

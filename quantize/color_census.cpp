#include "quantize/color_census.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <utility>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif
#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "quantize/color_map.h"
#include "support/row_bands.h"
#include "support/targa_format.h"
#include "support/termination.h"

namespace verix {

namespace {
constexpr int32_t pixelKey(const uint8_t* pixel) {
  return colorKey(sixBits(pixel[kPixelRed]), sixBits(pixel[kPixelGreen]), sixBits(pixel[kPixelBlue]));
}

// The bytes at `bytes` as one number, the first the lowest.
template <typename Word>
inline Word loadWord(const uint8_t* bytes) {
  Word word = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&word, bytes, sizeof word);
  } else {
    for (size_t i = 0; i < sizeof word; ++i) word |= Word{bytes[i]} << (kBitsPerByte * i);
  }
  return word;
}

// The key of a pixel from its bytes and the next one's, read as one word:
// each component's six high bits shifted into place at once.
constexpr int kDroppedBits = 2;
constexpr int32_t wordKey(uint32_t word) {
  constexpr int kMax = kChannelLevels - 1;
  return static_cast<int32_t>(
      (word >> (kBitsPerByte * kPixelBlue + kDroppedBits) & colorKey(0, 0, kMax)) |
      (word >> (kBitsPerByte * kPixelGreen + kDroppedBits - kGreenShift) & colorKey(0, kMax, 0)) |
      (word >> (kBitsPerByte * kPixelRed + kDroppedBits - kRedShift) & colorKey(kMax, 0, 0)));
}

// Calls `visit` with the key of each of the `width` pixels of `row`, in
// order. All but the last are read with the next pixel's first byte.
template <typename Visit>
inline void forEachKey(const uint8_t* row, int32_t width, Visit visit) {
  const uint8_t* last = row + (width - 1) * kBytesPerPixel;
  for (const uint8_t* pixel = row; pixel < last; pixel += kBytesPerPixel) visit(wordKey(loadWord<uint32_t>(pixel)));
  visit(pixelKey(last));
}

// The key of the first pixel of `row` whose colour is not in `presence`.
// REQUIRES: there is one.
int32_t firstAbsentKey(const uint8_t* presence, const uint8_t* row) {
  for (const uint8_t* pixel = row;; pixel += kBytesPerPixel) {
    if (!colorPresent(presence, pixelKey(pixel))) return pixelKey(pixel);
  }
}

// A bit for each of eight counts that is not 0, the first the lowest.
uint8_t nonZeroBits(const std::array<int32_t, kBitsPerByte>& counts) {
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i low = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(counts.data())), zero);
  const __m128i high = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(counts.data() + 4)), zero);
  constexpr int kHalf = 4;
  const int zeros = _mm_movemask_ps(_mm_castsi128_ps(low)) | _mm_movemask_ps(_mm_castsi128_ps(high)) << kHalf;
  return static_cast<uint8_t>(~zeros);
#elif defined(__wasm_simd128__)
  const v128_t zero = wasm_i32x4_splat(0);
  const v128_t low = wasm_i32x4_ne(wasm_v128_load(counts.data()), zero);
  const v128_t high = wasm_i32x4_ne(wasm_v128_load(counts.data() + 4), zero);
  constexpr int kHalf = 4;
  return static_cast<uint8_t>(wasm_i32x4_bitmask(low) | wasm_i32x4_bitmask(high) << kHalf);
#else
  unsigned bits = 0;
  for (int bit = 0; bit < kBitsPerByte; ++bit) bits |= unsigned{counts[bit] != 0} << bit;
  return static_cast<uint8_t>(bits);
#endif
}

// Pass 2 keeps the counts of fewer colours than this by record number.
constexpr int32_t kRecordTableColors = 1 << 16;
// The colours set in the map bytes before a byte, with fewer colours than
// kRecordTableColors: 16 bits hold every such number.
using Rank = uint16_t;
static_assert(kRecordTableColors - 1 <= UINT16_MAX);

// Whether pass 2 keeps its counts by record number, with `workers` of its
// own over `pixels`. The table stays in the cache; one of every key is a
// megabyte of fresh memory for each worker, which pays for itself only
// over a million pixels or so.
constexpr int64_t kKeyTablePixels = 1 << 20;
bool countsByRecord(int32_t colors, int64_t pixels, int workers) {
  return colors < kRecordTableColors && pixels / workers < kKeyTablePixels;
}
// How pass 1 takes a picture's colours; the sizes that choose stand here
// alone.
enum class Sensing {
  // A small picture's colours are set in the map as they are met: the
  // 256 KB of marks would cost more in fresh memory than the waits on the
  // map's bytes that they save. Its pass has no threads (kThreadedPixels).
  kInMap,
  // Each stream of rows marks its colours on its own; the marks are then
  // gathered into the map.
  kMarksPerStream,
  // Where one stream's pass 2 would count by key whatever the colours,
  // pass 1 counts the pixels as it reads them, and its colours are those it
  // counted; pass 2 then has nothing left to read. So it does with more
  // streams: a megabyte of fresh memory for each costs less than reading
  // every row again.
  kCountsPerStream,
};
// Pass 1's marks or counts are gathered into the map in parts of this
// many bytes, one part a band.
constexpr int32_t kMapPart = 1024;

Sensing sensingFor(int64_t pixels) {
  if (pixels < kThreadedPixels) return Sensing::kInMap;
  return pixels >= kKeyTablePixels ? Sensing::kCountsPerStream : Sensing::kMarksPerStream;
}

// Pass 1's marks of one stream of rows: a byte for every colour key, 1 once
// the colour is met. A mark is a store that waits for no other, where
// setting a bit in the map waits for the last change to its byte.
class KeyMarks {
 public:
  // `marks`: kSixBitColors bytes of zero, the stream's while it lasts.
  explicit KeyMarks(uint8_t* marks) : marks_(marks) {}

  void markRow(const uint8_t* row, int32_t width) {
    uint8_t* marks = marks_;
    forEachKey(row, width, [marks](int32_t key) { marks[key] = 1; });
  }
  // The marks of map byte `byte`, one to a byte, the lowest key first.
  uint64_t marksOfByte(int32_t byte) const { return loadWord<uint64_t>(marks_ + byte * kBitsPerByte); }

 private:
  uint8_t* marks_;
};

// Sets in map bytes `first` to `end` - 1 the colours marked in any of
// `marks`.
void addMarks(const std::vector<KeyMarks>& marks, uint8_t* map, int32_t first = 0, int32_t end = kColorMapBytes) {
  // Multiplied by this, eight bytes of 0 or 1 bring the low bit of byte j to
  // bit 56 + j, and nothing else to the top byte.
  constexpr uint64_t kGatherLowBits = 0x0102040810204080;
  constexpr int kTopByteShift = 56;
  for (int32_t byte = first; byte < end; ++byte) {
    uint64_t met = 0;
    for (const KeyMarks& stream : marks) met |= stream.marksOfByte(byte);
    map[byte] |= static_cast<uint8_t>(met * kGatherLowBits >> kTopByteShift);
  }
}

}  // namespace

// Pass 2's count of one stream of rows. A picture of few colours keeps its
// counts by record number, a table small enough to stay in the cache, the
// number found from the map; one of many by colour key, where a table of
// every key costs no more and needs no look-up.
class PixelTally {
 public:
  // `ranks`: for each byte of `presence`, the number of colours set in the
  // bytes before it; null to keep the counts by colour key. `counts`: the
  // stream's zero counts, countSlots(ranks, colors) of them.
  PixelTally(const uint8_t* presence, const Rank* ranks, int32_t* counts)
      : presence_(presence), ranks_(ranks), counts_(counts) {}

  static int32_t countSlots(const Rank* ranks, int32_t colors) {
    // A colour without record counts at the next one's number, which may
    // be one past the last.
    return ranks != nullptr ? colors + 1 : kSixBitColors;
  }

  // Counts the `width` pixels of `row`; false when one of their colours is
  // not in the map, which has no record for it. Without a map (pass 1
  // counting), every colour is one to count.
  bool tallyRow(const uint8_t* row, int32_t width) {
    int32_t changes = 0;
    if (ranks_ != nullptr) {
      changes = tally<true, true>(row, width);
    } else if (presence_ != nullptr) {
      changes = tally<false, true>(row, width);
    } else {
      changes = tally<false, false>(row, width);
    }
    runsPay_ = changes * kRunsPayBelow < width;
    return present_;
  }
  // The pixels of record `record`, of colour `key`.
  int32_t count(int32_t record, int32_t key) const { return counts_[ranks_ != nullptr ? record : key]; }
  // The pixels of colour `key` and those after it, counted by key.
  const int32_t* countsOfKeys(int32_t key) const { return counts_ + key; }

 private:
  // Rows whose colour changes at fewer than one pixel in this many are
  // counted run by run; in the rest hardly two pixels side by side have
  // the same colour, and they are counted without a branch on it.
  static constexpr int32_t kRunsPayBelow = 4;

  template <bool kByRecord>
  int32_t slotOf(int32_t key) const {
    if constexpr (!kByRecord) return key;
    return ranks_[colorMapByte(key)] + colorsSetBelow(presence_, key);
  }

  // All return the number of colour changes in the row.
  template <bool kByRecord, bool kChecked>
  int32_t tally(const uint8_t* row, int32_t width) {
    return runsPay_ ? tallyRuns<kByRecord, kChecked>(row, width) : tallyPixels<kByRecord, kChecked>(row, width);
  }
  template <bool kByRecord, bool kChecked>
  int32_t tallyPixels(const uint8_t* row, int32_t width) {
    int32_t* counts = counts_;
    bool present = true;
    int32_t changes = 0;
    int32_t previous = pixelKey(row);
    forEachKey(row, width, [&](int32_t key) {
      if constexpr (kChecked) present &= colorPresent(presence_, key);
      changes += key != previous;
      previous = key;
      ++counts[slotOf<kByRecord>(key)];
    });
    present_ = present;
    return changes;
  }
  // A run's pixels are added to its count at once: adding each pixel would
  // wait for the addition before it.
  template <bool kByRecord, bool kChecked>
  int32_t tallyRuns(const uint8_t* row, int32_t width) {
    int32_t* counts = counts_;
    int32_t current = pixelKey(row);
    bool present = !kChecked || colorPresent(presence_, current);
    int32_t changes = 0;
    int32_t run = 0;
    forEachKey(row, width, [&](int32_t key) {
      if (key != current) {
        counts[slotOf<kByRecord>(current)] += run;
        run = 0;
        current = key;
        ++changes;
        if constexpr (kChecked) present &= colorPresent(presence_, key);
      }
      ++run;
    });
    counts[slotOf<kByRecord>(current)] += run;
    present_ = present;
    return changes;
  }

  const uint8_t* presence_;
  const Rank* ranks_;
  int32_t* counts_;
  bool runsPay_ = false;
  bool present_ = true;
};

namespace {
// One worker's reading: a band of stored rows at a time, as many as fill
// kReadBytes. A read of the file costs far more than a row's bytes.
class BandReader {
 public:
  static constexpr int32_t kReadBytes = 64 * 1024;
  static int32_t bandRows(int32_t rowBytes) { return std::max(int32_t{1}, kReadBytes / rowBytes); }

  // `buffer`: room for bandRows(rowBytes) rows.
  BandReader(const RowSource& rows, int32_t rowBytes, int32_t height, uint8_t* buffer)
      : rows_(rows), rowBytes_(rowBytes), height_(height), bandRows_(bandRows(rowBytes)), buffer_(buffer) {}

  // Stored row k: its band is read at its first row. REQUIRES: the rows of
  // a band are asked for one after the other, from its first.
  const uint8_t* row(int32_t k) {
    if (k % bandRows_ == 0) {
      const int32_t count = std::min(bandRows_, height_ - k);
      rows_.readRowsAt(k, count, {buffer_, static_cast<size_t>(count) * rowBytes_}, scratch_);
    }
    return buffer_ + static_cast<size_t>(k % bandRows_) * rowBytes_;
  }

 private:
  const RowSource& rows_;
  int32_t rowBytes_;
  int32_t height_;
  int32_t bandRows_;
  uint8_t* buffer_;
  RowSource::Scratch scratch_;
};

// However the scope of a pass is left, no thread works on its rows after.
class PassEnd {
 public:
  explicit PassEnd(RowBands& bands) : bands_(bands) {}
  ~PassEnd() { bands_.endPass(); }
  PassEnd(const PassEnd&) = delete;
  PassEnd& operator=(const PassEnd&) = delete;

 private:
  RowBands& bands_;
};

// For each byte of `map`, the number of colours set in the bytes before it.
void rankBytes(const uint8_t* map, Rank* ranks) {
  for (int32_t byte = 0, before = 0; byte < kColorMapBytes; before += kBitCounts[map[byte++]])
    ranks[byte] = static_cast<Rank>(before);
}

// Zero-filled memory a worker's stream needs, which the census can do
// without by giving the stream's rows to the other workers: empty where
// the system has not that much. On Linux it comes straight from the
// system and goes straight back, leaving no hole in the heap, nor a
// changed heap threshold, that the steps after would have to live with.
class SpareBlock {
 public:
  SpareBlock() = default;
  explicit SpareBlock(size_t bytes) : bytes_(bytes) {
#if defined(__linux__)
    void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    data_ = block == MAP_FAILED ? nullptr : static_cast<uint8_t*>(block);
#else
    data_ = static_cast<uint8_t*>(std::calloc(bytes, 1));
#endif
  }
  ~SpareBlock() { release(); }
  SpareBlock(SpareBlock&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)), bytes_(std::exchange(other.bytes_, 0)) {}
  SpareBlock& operator=(SpareBlock&& other) noexcept {
    release();
    data_ = std::exchange(other.data_, nullptr);
    bytes_ = std::exchange(other.bytes_, 0);
    return *this;
  }

  uint8_t* get() const { return data_; }
  explicit operator bool() const { return data_ != nullptr; }

 private:
  void release() {
    if (data_ == nullptr) return;
#if defined(__linux__)
    munmap(data_, bytes_);
#else
    std::free(data_);
#endif
    data_ = nullptr;
  }

  uint8_t* data_ = nullptr;
  size_t bytes_ = 0;
};

// Whether the heap could give `bytes` right now.
bool heapHasRoom(size_t bytes) {
  // Volatile, so that the compiler keeps the look at the heap.
  void* volatile block = std::malloc(bytes);
  std::free(block);
  return block != nullptr;
}
}  // namespace

// The memory of the passes in bands, in one block taken for both passes
// and given back once: mapping memory in and giving it back cost more than
// the counting. For each worker, a byte for every colour key (pass 1's
// marks, then pass 2's counts by record number) and the rows of a band;
// and pass 2's table of record numbers.
class CensusRoom {
 public:
  // The room of `workers` workers, or null where the heap has not that much.
  static std::shared_ptr<CensusRoom> make(int workers, int32_t rowBytes) {
    auto room = std::shared_ptr<CensusRoom>(new (std::nothrow) CensusRoom(workers, rowBytes));
    return room && room->block_ ? room : nullptr;
  }

  // Zero until pass 1 marks them; then room for counts by record number.
  uint8_t* keyBytes(int worker) { return block_.get() + kRanksBytes + worker * (kSixBitColors + bandBytes_); }
  uint8_t* band(int worker) { return keyBytes(worker) + kSixBitColors; }
  Rank* ranks() { return reinterpret_cast<Rank*>(block_.get()); }

 private:
  CensusRoom(int workers, int32_t rowBytes)
      : bandBytes_(roundedUp(BandReader::bandRows(rowBytes) * rowBytes)),
        block_(SpareBlock(size_t{kRanksBytes} + size_t(workers) * size_t(kSixBitColors + bandBytes_))) {}

  static constexpr int32_t kRanksBytes = kColorMapBytes * int32_t{sizeof(Rank)};
  static_assert(kRecordTableColors * int32_t{sizeof(int32_t)} <= kSixBitColors,
                "the counts of every record and of a colour without one");
  static constexpr int32_t kLineBytes = 64;
  static int32_t roundedUp(int32_t bytes) { return (bytes + kLineBytes - 1) / kLineBytes * kLineBytes; }

  int32_t bandBytes_;
  SpareBlock block_;
};

// Pass 2's tallies (or pass 1's, where it counts), one for each stream of
// rows, and the tables they count in. Counts by record go where pass 1's
// marks were, when the passes have that room; those by key need more.
class PassTallies {
 public:
  // The tallies of `streams` streams, or null where the heap has not the
  // room for their counts. Counts by key of every colour met, for pass 1
  // to take: with as many colours as that, none are counted by record.
  static std::shared_ptr<PassTallies> make(int streams) {
    return make(nullptr, kRecordTableColors, 0, streams, nullptr);
  }
  // `room`: the memory of the passes in bands, or null for one stream in
  // file order.
  static std::shared_ptr<PassTallies> make(const uint8_t* presence, int32_t colors, int64_t pixels, int streams,
                                           CensusRoom* room) {
    auto tallies = std::make_shared<PassTallies>();
    Rank* ranks = nullptr;
    if (countsByRecord(colors, pixels, streams)) {
      if (room != nullptr) {
        ranks = room->ranks();
      } else {
        tallies->ownRanks_.resize(kColorMapBytes);
        ranks = tallies->ownRanks_.data();
      }
      rankBytes(presence, ranks);
    }
    const int32_t slots = PixelTally::countSlots(ranks, colors);
    if (room == nullptr || ranks == nullptr) {
      tallies->counts_ = SpareBlock(size_t(streams) * size_t(slots) * sizeof(int32_t));
      if (!tallies->counts_) return nullptr;
    }
    for (int w = 0; w < streams; ++w) {
      int32_t* own = reinterpret_cast<int32_t*>(tallies->counts_.get()) + w * slots;
      if (!tallies->counts_) {
        own = reinterpret_cast<int32_t*>(room->keyBytes(w));
        std::fill_n(own, slots, 0);
      }
      tallies->tallies_.emplace_back(presence, ranks, own);
    }
    return tallies;
  }

  PixelTally& stream(int w) { return tallies_[w]; }
  // Sets in map bytes `first` to `end` - 1 the colours counted by key.
  void setCountedColors(uint8_t* map, int32_t first, int32_t end) const {
    for (int32_t byte = first; byte < end; ++byte) {
      std::array<int32_t, kBitsPerByte> met{};
      for (const PixelTally& tally : tallies_) {
        const int32_t* counts = tally.countsOfKeys(colorMapKey(byte, 0));
        for (int bit = 0; bit < kBitsPerByte; ++bit) met[bit] |= counts[bit];
      }
      map[byte] |= nonZeroBits(met);
    }
  }
  // The pixels of record `record`, of colour `key`, in all the streams.
  int32_t count(int32_t record, int32_t key) const {
    int32_t count = 0;
    for (const PixelTally& tally : tallies_) count += tally.count(record, key);
    return count;
  }

 private:
  std::vector<Rank> ownRanks_;
  SpareBlock counts_;
  std::vector<PixelTally> tallies_;
};

ColorCensus::ColorCensus(QuantizerContext& context) : context_(context) {}
ColorCensus::~ColorCensus() = default;

int ColorCensus::passWorkers() {
  if (!context_.rows.prepareRowsAnyOrder()) return 0;
  return passThreads(context_.sourceWidth, context_.sourceHeight, context_.threads);
}

void ColorCensus::prepareBands(int workers) {
  if (!bands_) bands_ = std::make_unique<RowBands>(workers);
}

void ColorCensus::fitWorkers(const std::function<bool(int)>& take) {
  // A worker whose memory cannot be had leaves its rows to the others.
  for (int workers = bands_->workers();; --workers) {
    // The threads left out give back their stacks before the next try.
    if (workers < bands_->workers()) bands_->useWorkers(workers);
    if (roomWorkers_ != workers) {
      room_.reset();
      room_ = CensusRoom::make(workers, context_.rowBytes());
      roomWorkers_ = workers;
    }
    if (room_ && take(workers)) {
      bands_->useWorkers(workers);
      return;
    }
    if (workers == 1) fatalError("Not enough memory.");
    threadsShortOfMemory_ = true;
  }
}

bool ColorCensus::shareOut(int32_t parts, const std::function<bool(int32_t)>& work) {
  bands_->startPass(parts, 1, [&](int, int32_t part) { return work(part); });
  const PassEnd passEnd(*bands_);
  bool all = true;
  for (int32_t part = 0; part < parts; ++part) all &= bands_->waitForRow(part);
  return all;
}

void ColorCensus::passInBands(const std::function<bool(int, const uint8_t*)>& countRow) {
  const int32_t height = context_.sourceHeight;
  std::vector<BandReader> readers;
  for (int w = 0; w < bands_->workers(); ++w) {
    readers.emplace_back(context_.rows, context_.rowBytes(), height, room_->band(w));
  }
  bands_->startPass(height, BandReader::bandRows(context_.rowBytes()),
                    [&](int w, int32_t k) { return countRow(w, readers[w].row(k)); });
  const PassEnd passEnd(*bands_);
  awaitBandRows();
  // The row buffer as a pass in file order leaves it: the last stored row.
  RowSource::Scratch scratch;
  context_.rows.readRowAt(height - 1, context_.rowBuffer.data(), scratch);
}

[[gnu::noinline]] void ColorCensus::awaitBandRows() {
  Services& services = context_.services;
  for (int32_t k = 0; k < context_.sourceHeight; ++k) {
    services.progressShow(k);
    // The band ended at a colour without a record.
    if (!bands_->waitForRow(k)) fatalError("Cant find color!");
    services.pollKeyAbort();
  }
}

void ColorCensus::colorSensingPass() {
  context_.services.print("\n * Pass 1, Color Sensing: ");
  context_.services.progressShow(-(int32_t{context_.sourceHeight} - 1));
  uint8_t* map = context_.PresenceMap.data();
  const int32_t width = context_.sourceWidth;
  const Sensing sensing = sensingFor(int64_t{width} * context_.sourceHeight);
  const int workers = passWorkers();
  auto takeCounts = [&](int streams) {
    counted_.reset();
    if (sensing != Sensing::kCountsPerStream) return true;
    counted_ = PassTallies::make(streams);
    return counted_ != nullptr;
  };
  if (workers > 0) {
    prepareBands(workers);
    fitWorkers(takeCounts);
  } else if (!takeCounts(1)) {
    fatalError("Not enough memory.");
  }
  const int streams = workers > 0 ? bands_->workers() : 1;
  Block ownMarks;
  std::vector<KeyMarks> marks;
  if (sensing == Sensing::kMarksPerStream) {
    if (workers == 0) ownMarks = checkedAlloc(kSixBitColors, ZeroFill::kOnFirstTouch);
    for (int w = 0; w < streams; ++w) marks.emplace_back(workers > 0 ? room_->keyBytes(w) : ownMarks.data());
  }
  auto sense = [&](int w, const uint8_t* row) {
    switch (sensing) {
      case Sensing::kInMap:
        forEachKey(row, width, [map](int32_t key) { setColor(map, key); });
        break;
      case Sensing::kMarksPerStream:
        marks[w].markRow(row, width);
        break;
      case Sensing::kCountsPerStream:
        counted_->stream(w).tallyRow(row, width);
        break;
    }
    return true;
  };
  auto gather = [&](int32_t first, int32_t end) {
    if (sensing == Sensing::kCountsPerStream) counted_->setCountedColors(map, first, end);
    if (sensing == Sensing::kMarksPerStream) addMarks(marks, map, first, end);
    return true;
  };
  if (workers > 0) {
    passInBands(sense);
    if (sensing != Sensing::kInMap) {
      shareOut(kColorMapBytes / kMapPart, [&](int32_t part) { return gather(part * kMapPart, (part + 1) * kMapPart); });
    }
  } else {
    senseInFileOrder([&](const uint8_t* row) { sense(0, row); });
    gather(0, kColorMapBytes);
  }
  context_.services.print("Done!\n");
  context_.rows.rewindRows();
  context_.tables.distinctColors = countColors(map);
}

void ColorCensus::senseInFileOrder(const std::function<void(const uint8_t*)>& sense) {
  Services& services = context_.services;
  uint8_t* row = context_.rowBuffer.data();
  for (int32_t k = 0; k < context_.sourceHeight; ++k) {
    services.progressShow(k);
    // A short row keeps the rest of what the buffer held; pass 2 reads the
    // same way and so sees the same colours.
    context_.rows.readNextRow(row);
    sense(row);
    services.pollKeyAbort();
  }
}

void ColorCensus::buildCountArray() {
  Services& services = context_.services;
  services.print(" * Building Count Array: ");
  services.progressShow(-(kChannelLevels - 1));
  const uint8_t* working = context_.WorkingMap.data();
  std::copy_n(context_.PresenceMap.data(), kColorMapBytes, context_.WorkingMap.data());
  // Every record is written before it is read. Pass 1's marks are in the
  // map by now: where the records have no room beside the room of the
  // passes, pass 2 takes that again for as many workers as it then can.
  const int32_t recordBytes = context_.tables.distinctColors * kColorCountBytes;
  if (room_ && !heapHasRoom(size_t(std::max(recordBytes, 0)))) {
    room_.reset();
    roomWorkers_ = 0;
    threadsShortOfMemory_ = true;
  }
  context_.CountArray = checkedAlloc(recordBytes, ZeroFill::kOnFirstTouch);

  int32_t n = 0;
  for (int red = 0; red < kChannelLevels; ++red) {
    RedIndex_[red] = n;
    services.progressShow(red);
    // Bytes in map order, bits from the lowest: green, then blue ascending.
    for (int32_t byte = colorMapByte(red, 0, 0); byte < colorMapByte(red + 1, 0, 0); ++byte) {
      for (unsigned bits = working[byte]; bits != 0; bits &= bits - 1) {
        int32_t key = colorMapKey(byte, std::countr_zero(bits));
        storeColorCount(context_.recordAt(n), {static_cast<uint8_t>(keyRed(key)), static_cast<uint8_t>(keyGreen(key)),
                                               static_cast<uint8_t>(keyBlue(key)), 0});
        ++n;
      }
    }
  }
  services.print("Done!\n");
  RedIndex_[kChannelLevels] = n;
}

void ColorCensus::imageEvaluationPass() {
  Services& services = context_.services;
  services.print(" * Pass 2, Image Evaluation: ");
  services.progressShow(-(int32_t{context_.sourceHeight} - 1));
  assert(context_.CountArray && "pass 1 found at least one colour");
  // The counts go into the records when the pass is through.
  std::shared_ptr<PassTallies> tallies = std::move(counted_);
  const int workers = tallies ? 0 : passWorkers();
  const bool inBands = tallies ? bands_ != nullptr : workers > 0;
  if (tallies) {
    letRowsGoBy();
  } else if (inBands) {
    prepareBands(workers);
    fitWorkers([&](int streams) { return (tallies = makeTallies(streams, room_.get())) != nullptr; });
    passInBands([&](int w, const uint8_t* row) { return tallies->stream(w).tallyRow(row, context_.sourceWidth); });
  } else {
    tallies = makeTallies(1, nullptr);
    if (!tallies) fatalError("Not enough memory.");
    countInFileOrder(tallies->stream(0));
  }
  if (!addCountsToRecords(*tallies, inBands)) fatalError("Cant find color!");
  context_.rows.rewindRows();
  // The threads end while the steps after run, and one of them gives the
  // memory of the passes back; but where memory is short, or the process
  // has a limit of it, this one does, before the steps after need it.
  if (bands_) {
    if (threadsShortOfMemory_ || memoryLimited()) {
      room_.reset();
      tallies.reset();
      bands_->retire();
    } else {
      bands_->retire([room = std::move(room_), tallies = std::move(tallies)] {});
    }
  }
  services.print("Done!\n");
}

[[gnu::noinline]] void ColorCensus::letRowsGoBy() {
  Services& services = context_.services;
  for (int32_t k = 0; k < context_.sourceHeight; ++k) {
    services.progressShow(k);
    services.pollKeyAbort();
  }
}

std::shared_ptr<PassTallies> ColorCensus::makeTallies(int streams, CensusRoom* room) {
  return PassTallies::make(context_.PresenceMap.data(), context_.tables.distinctColors,
                           int64_t{context_.sourceWidth} * context_.sourceHeight, streams, room);
}

void ColorCensus::countInFileOrder(PixelTally& tally) {
  Services& services = context_.services;
  const uint8_t* presence = context_.PresenceMap.data();
  uint8_t* row = context_.rowBuffer.data();
  for (int32_t k = 0; k < context_.sourceHeight; ++k) {
    services.progressShow(k);
    context_.rows.readNextRow(row);
    // An absent colour goes to the search, which ends the run.
    if (!tally.tallyRow(row, context_.sourceWidth)) {
      const int32_t key = firstAbsentKey(presence, row);
      (void)findColorRecord(static_cast<int16_t>(keyRed(key)), static_cast<int16_t>(keyGreen(key)),
                            static_cast<int16_t>(keyBlue(key)));
    }
    services.pollKeyAbort();
  }
}

bool ColorCensus::addCountsToRecords(const PassTallies& tallies, bool inBands) {
  const int32_t colors = context_.tables.distinctColors;
  auto addCounts = [&](int32_t first, int32_t end) {
    for (int32_t i = first; i < end; ++i) {
      uint8_t* record = context_.recordAt(i);
      const int32_t count = tallies.count(i, colorKey(record[kRecordRed], record[kRecordGreen], record[kRecordBlue]));
      if (count == 0) return false;
      storeCount(record, loadCount(record) + count);
    }
    return true;
  };
  if (!inBands) return addCounts(0, colors);
  constexpr int32_t kRecordPart = 4096;
  return shareOut((colors + kRecordPart - 1) / kRecordPart, [&](int32_t part) {
    return addCounts(part * kRecordPart, std::min(colors, (part + 1) * kRecordPart));
  });
}

int32_t ColorCensus::findColorRecord(int16_t red, int16_t green, int16_t blue) const {
  int32_t base = RedIndex_[red];
  int32_t n = RedIndex_[red + 1] - RedIndex_[red];
  const uint8_t key[3] = {static_cast<uint8_t>(red), static_cast<uint8_t>(green), static_cast<uint8_t>(blue)};
  while (n > 0) {
    int32_t half = n >> 1;
    int32_t mid = base + half;
    const uint8_t* record = context_.recordAt(mid);
    int order = 0;
    for (int i = 0; i < 3 && order == 0; ++i) order = int{key[i]} - int{record[kRecordRed + i]};
    if (order == 0) return mid;
    if (order < 0) {
      n = half;
    } else {
      base = mid + 1;
      n = n - half - 1;
    }
  }
  fatalError("Cant find color!");
}

}  // namespace verix

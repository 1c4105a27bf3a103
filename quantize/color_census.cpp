// The census: which colours the picture has (pass 1), one record for each
// (the count array), and how many pixels each has (pass 2).
#include <algorithm>
#include <cassert>
#include <vector>

#include "quantize/color_map.h"
#include "quantize/quantizer.h"
#include "support/files.h"
#include "support/targa_format.h"
#include "support/termination.h"

namespace verix {

namespace {
constexpr int32_t pixelKey(const uint8_t* pixel) {
  return colorKey(sixBits(pixel[kPixelRed]), sixBits(pixel[kPixelGreen]), sixBits(pixel[kPixelBlue]));
}
constexpr int keyRed(int32_t key) { return key >> kRedShift; }
constexpr int keyGreen(int32_t key) { return (key >> kGreenShift) & (kChannelLevels - 1); }
constexpr int keyBlue(int32_t key) { return key & (kChannelLevels - 1); }
}  // namespace

Quantizer::Quantizer(Services& services, SharedTables& tables, int inputHandle, int16_t sourceWidth,
                     int16_t sourceHeight, Block& rowBuffer, Block& PresenceMap, Block& WorkingMap)
    : services_(services),
      tables_(tables),
      inputHandle_(inputHandle),
      sourceWidth_(sourceWidth),
      sourceHeight_(sourceHeight),
      rowBuffer_(rowBuffer),
      PresenceMap_(PresenceMap),
      WorkingMap_(WorkingMap) {
  assert(PresenceMap.size() == kColorMapBytes && WorkingMap.size() == kColorMapBytes && "maps of 32 KB");
  assert(rowBuffer.size() >= rowBytes() && "room for one row");
}

Quantizer::Quantizer(Services& services, SharedTables& tables, RowSource& rows, int16_t sourceWidth,
                     int16_t sourceHeight, Block& rowBuffer, Block& PresenceMap, Block& WorkingMap)
    : Quantizer(services, tables, -1, sourceWidth, sourceHeight, rowBuffer, PresenceMap, WorkingMap) {
  rows_ = &rows;
}

void Quantizer::readStoredRow() {
  if (rows_ != nullptr) {
    rows_->readNextRow(rowBuffer_.data());
  } else {
    (void)readBytes(inputHandle_, rowBuffer_.data(), rowBytes());
  }
}

void Quantizer::rewindStoredRows() {
  if (rows_ != nullptr) {
    rows_->rewindRows();
  } else {
    seekTo(inputHandle_, kPixelOffset);
  }
}

ColorCount Quantizer::record(int32_t index) const { return loadColorCount(recordAt(index)); }

void Quantizer::loadCountArray(std::span<const ColorCount> records) {
  tables_.distinctColors = static_cast<int32_t>(records.size());
  CountArray_ = checkedAlloc(tables_.distinctColors * kColorCountBytes);
  for (int32_t i = 0; i < tables_.distinctColors; ++i) storeColorCount(recordAt(i), records[i]);
}

void Quantizer::colorSensingPass() {
  services_.print("\n * Pass 1, Color Sensing: ");
  services_.progressShow(-(int32_t{sourceHeight_} - 1));
  uint8_t* map = PresenceMap_.data();
  uint8_t* row = rowBuffer_.data();
  const uint8_t* rowEnd = row + rowBytes();
  for (int32_t k = 0; k < sourceHeight_; ++k) {
    services_.progressShow(k);
    // A short read leaves the rest of the row as it was; pass 2 reads the
    // same way and so sees the same colours.
    readStoredRow();
    for (const uint8_t* pixel = row; pixel < rowEnd; pixel += kBytesPerPixel) {
      int32_t key = pixelKey(pixel);
      map[key >> 3] |= static_cast<uint8_t>(1u << (key & 7));
    }
    services_.pollKeyAbort();
  }
  services_.print("Done!\n");
  rewindStoredRows();
  tables_.distinctColors = countColors(map);
}

void Quantizer::buildCountArray() {
  services_.print(" * Building Count Array: ");
  services_.progressShow(-(kChannelLevels - 1));
  const uint8_t* working = WorkingMap_.data();
  std::copy_n(PresenceMap_.data(), kColorMapBytes, WorkingMap_.data());
  CountArray_ = checkedAlloc(tables_.distinctColors * kColorCountBytes);
  ranksBefore_.assign(kColorMapBytes, 0);

  int32_t n = 0;
  for (int red = 0; red < kChannelLevels; ++red) {
    RedIndex_[red] = n;
    services_.progressShow(red);
    // Bytes in map order, bits from the lowest: green, then blue ascending.
    for (int32_t byte = colorMapByte(red, 0, 0); byte < colorMapByte(red + 1, 0, 0); ++byte) {
      ranksBefore_[byte] = n;
      for (unsigned bits = working[byte]; bits != 0; bits &= bits - 1) {
        int32_t key = byte << 3 | __builtin_ctz(bits);
        storeColorCount(recordAt(n), {static_cast<uint8_t>(keyRed(key)), static_cast<uint8_t>(keyGreen(key)),
                                      static_cast<uint8_t>(keyBlue(key)), 0});
        ++n;
      }
    }
  }
  services_.print("Done!\n");
  RedIndex_[kChannelLevels] = n;
}

int32_t Quantizer::rankOf(int32_t key) const {
  int32_t byte = key >> 3;
  unsigned before = (1u << (key & 7)) - 1;
  return ranksBefore_[byte] + kBitCounts[PresenceMap_[byte] & before];
}

void Quantizer::imageEvaluationPass() {
  services_.print(" * Pass 2, Image Evaluation: ");
  services_.progressShow(-(int32_t{sourceHeight_} - 1));
  assert(CountArray_ && "pass 1 found at least one colour");
  const uint8_t* presence = PresenceMap_.data();
  const uint8_t* row = rowBuffer_.data();
  const uint8_t* rowEnd = row + rowBytes();
  // The lookup cache starts at the first record. Pixels of the cached
  // colour are tallied in `run` and added to its count when the colour
  // changes and at the end of each row; the counts, packed four bytes
  // apart, go into the records when the pass is through.
  int32_t cached = 0;
  const ColorCount first = record(0);
  int32_t cachedKey = colorKey(first.red, first.green, first.blue);
  int32_t run = 0;
  std::vector<int32_t> counts(tables_.distinctColors);
  auto addRun = [&] {
    counts[cached] += run;
    run = 0;
  };
  for (int32_t k = 0; k < sourceHeight_; ++k) {
    services_.progressShow(k);
    readStoredRow();
    for (const uint8_t* pixel = row; pixel < rowEnd; pixel += kBytesPerPixel) {
      int32_t key = pixelKey(pixel);
      if (key != cachedKey) {
        addRun();
        // The records are the map's colours in key order, so a present
        // colour's record is its rank; the search would find the same one.
        // An absent colour goes to the search, which ends the run.
        cached = (presence[key >> 3] >> (key & 7) & 1) != 0
                     ? rankOf(key)
                     : findColorRecord(static_cast<int16_t>(keyRed(key)), static_cast<int16_t>(keyGreen(key)),
                                       static_cast<int16_t>(keyBlue(key)));
        cachedKey = key;
      }
      ++run;
    }
    addRun();
    services_.pollKeyAbort();
  }
  for (int32_t i = 0; i < tables_.distinctColors; ++i) storeCount(recordAt(i), loadCount(recordAt(i)) + counts[i]);
  rewindStoredRows();
  services_.print("Done!\n");
}

int32_t Quantizer::findColorRecord(int16_t red, int16_t green, int16_t blue) const {
  int32_t base = RedIndex_[red];
  int32_t n = RedIndex_[red + 1] - RedIndex_[red];
  const uint8_t key[3] = {static_cast<uint8_t>(red), static_cast<uint8_t>(green), static_cast<uint8_t>(blue)};
  while (n > 0) {
    int32_t half = n >> 1;
    int32_t mid = base + half;
    const uint8_t* record = recordAt(mid);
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

#include "quantize/color_census.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <vector>

#include "quantize/color_map.h"
#include "support/row_bands.h"
#include "support/targa_format.h"
#include "support/termination.h"

namespace verix {

namespace {
constexpr int32_t pixelKey(const uint8_t* pixel) {
  return colorKey(sixBits(pixel[kPixelRed]), sixBits(pixel[kPixelGreen]), sixBits(pixel[kPixelBlue]));
}

void markRow(uint8_t* map, const uint8_t* row, const uint8_t* rowEnd) {
  for (const uint8_t* pixel = row; pixel < rowEnd; pixel += kBytesPerPixel) setColor(map, pixelKey(pixel));
}
}  // namespace

int ColorCensus::passBands() {
  const int bands = bandsFor(context_.sourceWidth, context_.sourceHeight, context_.threads);
  return bands > 1 && context_.rows.prepareRowsAnyOrder() ? bands : 1;
}

void ColorCensus::colorSensingPass() {
  Services& services = context_.services;
  services.print("\n * Pass 1, Color Sensing: ");
  services.progressShow(-(int32_t{context_.sourceHeight} - 1));
  uint8_t* map = context_.PresenceMap.data();
  uint8_t* row = context_.rowBuffer.data();
  if (const int bands = passBands(); bands > 1) {
    senseInBands(bands);
  } else {
    for (int32_t k = 0; k < context_.sourceHeight; ++k) {
      services.progressShow(k);
      // A short row keeps the rest of what the buffer held; pass 2 reads the
      // same way and so sees the same colours.
      context_.rows.readNextRow(row);
      markRow(map, row, row + context_.rowBytes());
      services.pollKeyAbort();
    }
  }
  services.print("Done!\n");
  context_.rows.rewindRows();
  context_.tables.distinctColors = countColors(map);
}

void ColorCensus::buildCountArray() {
  Services& services = context_.services;
  services.print(" * Building Count Array: ");
  services.progressShow(-(kChannelLevels - 1));
  const uint8_t* working = context_.WorkingMap.data();
  std::copy_n(context_.PresenceMap.data(), kColorMapBytes, context_.WorkingMap.data());
  context_.CountArray = checkedAlloc(context_.tables.distinctColors * kColorCountBytes);
  ranksBefore_.assign(kColorMapBytes, 0);

  int32_t n = 0;
  for (int red = 0; red < kChannelLevels; ++red) {
    RedIndex_[red] = n;
    services.progressShow(red);
    // Bytes in map order, bits from the lowest: green, then blue ascending.
    for (int32_t byte = colorMapByte(red, 0, 0); byte < colorMapByte(red + 1, 0, 0); ++byte) {
      ranksBefore_[byte] = n;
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

int32_t ColorCensus::rankOf(int32_t key) const {
  return ranksBefore_[colorMapByte(key)] + colorsSetBelow(context_.PresenceMap.data(), key);
}

void ColorCensus::senseInBands(int bands) {
  Services& services = context_.services;
  const int32_t rowBytes = context_.rowBytes();
  // Each band marks a map and reads into a row of its own.
  std::vector<std::vector<uint8_t>> maps(bands, std::vector<uint8_t>(kColorMapBytes));
  std::vector<std::vector<uint8_t>> rows(bands, std::vector<uint8_t>(rowBytes));
  std::vector<RowSource::Scratch> scratch(bands);
  RowBands work(context_.sourceHeight, bands, [&](int b, int32_t k) {
    uint8_t* row = rows[b].data();
    context_.rows.readRowAt(k, row, scratch[b]);
    markRow(maps[b].data(), row, row + rowBytes);
    return true;
  });
  for (int32_t k = 0; k < context_.sourceHeight; ++k) {
    services.progressShow(k);
    (void)work.waitForRow(k);
    services.pollKeyAbort();
  }
  work.join();
  leaveLastRow(scratch[0]);
  uint8_t* map = context_.PresenceMap.data();
  for (const std::vector<uint8_t>& band : maps) {
    for (int32_t i = 0; i < kColorMapBytes; ++i) map[i] |= band[i];
  }
}

void ColorCensus::leaveLastRow(RowSource::Scratch& scratch) {
  context_.rows.readRowAt(context_.sourceHeight - 1, context_.rowBuffer.data(), scratch);
}

ColorCensus::Tally ColorCensus::freshTally() const {
  const ColorCount first = context_.record(0);
  return {std::vector<int32_t>(context_.tables.distinctColors), 0, colorKey(first.red, first.green, first.blue)};
}

int32_t ColorCensus::tallyRow(const uint8_t* row, Tally& tally) const {
  const uint8_t* presence = context_.PresenceMap.data();
  const uint8_t* rowEnd = row + context_.rowBytes();
  // Pixels of the cached colour are tallied in `run` and added to its count
  // when the colour changes and at the end of the row.
  int32_t run = 0;
  for (const uint8_t* pixel = row; pixel < rowEnd; pixel += kBytesPerPixel) {
    int32_t key = pixelKey(pixel);
    if (key != tally.cachedKey) {
      tally.counts[tally.cached] += run;
      run = 0;
      // The records are the map's colours in key order, so a present
      // colour's record is its rank; the search would find the same one.
      if (!colorPresent(presence, key)) return key;
      tally.cached = rankOf(key);
      tally.cachedKey = key;
    }
    ++run;
  }
  tally.counts[tally.cached] += run;
  return -1;
}

void ColorCensus::evaluateInBands(int bands, Tally& total) {
  Services& services = context_.services;
  std::vector<Tally> tallies(bands);
  std::vector<std::vector<uint8_t>> rows(bands, std::vector<uint8_t>(context_.rowBytes()));
  std::vector<RowSource::Scratch> scratch(bands);
  RowBands work(context_.sourceHeight, bands, [&](int b, int32_t k) {
    if (tallies[b].counts.empty()) tallies[b] = freshTally();
    context_.rows.readRowAt(k, rows[b].data(), scratch[b]);
    return tallyRow(rows[b].data(), tallies[b]) < 0;
  });
  for (int32_t k = 0; k < context_.sourceHeight; ++k) {
    services.progressShow(k);
    // The band ended at a colour without a record.
    if (!work.waitForRow(k)) fatalError("Cant find color!");
    services.pollKeyAbort();
  }
  work.join();
  leaveLastRow(scratch[0]);
  for (const Tally& band : tallies) {
    for (size_t i = 0; i < band.counts.size(); ++i) total.counts[i] += band.counts[i];
  }
}

void ColorCensus::imageEvaluationPass() {
  Services& services = context_.services;
  const int32_t colors = context_.tables.distinctColors;
  services.print(" * Pass 2, Image Evaluation: ");
  services.progressShow(-(int32_t{context_.sourceHeight} - 1));
  assert(context_.CountArray && "pass 1 found at least one colour");
  // The counts, packed four bytes apart, go into the records when the pass
  // is through.
  Tally tally = freshTally();
  if (const int bands = passBands(); bands > 1) {
    evaluateInBands(bands, tally);
  } else {
    for (int32_t k = 0; k < context_.sourceHeight; ++k) {
      services.progressShow(k);
      context_.rows.readNextRow(context_.rowBuffer.data());
      // An absent colour goes to the search, which ends the run.
      if (const int32_t key = tallyRow(context_.rowBuffer.data(), tally); key >= 0) {
        (void)findColorRecord(static_cast<int16_t>(keyRed(key)), static_cast<int16_t>(keyGreen(key)),
                              static_cast<int16_t>(keyBlue(key)));
      }
      services.pollKeyAbort();
    }
  }
  // A colour of pass 1 that pass 2 never met: the file changed between the
  // passes, the other way round from a colour without a record.
  if (std::find(tally.counts.begin(), tally.counts.end(), 0) != tally.counts.end()) fatalError("Cant find color!");
  for (int32_t i = 0; i < colors; ++i) {
    uint8_t* record = context_.recordAt(i);
    storeCount(record, loadCount(record) + tally.counts[i]);
  }
  context_.rows.rewindRows();
  services.print("Done!\n");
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

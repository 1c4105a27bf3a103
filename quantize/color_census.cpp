#include "quantize/color_census.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <vector>

#include "quantize/color_map.h"
#include "support/targa_format.h"
#include "support/termination.h"

namespace verix {

namespace {
constexpr int32_t pixelKey(const uint8_t* pixel) {
  return colorKey(sixBits(pixel[kPixelRed]), sixBits(pixel[kPixelGreen]), sixBits(pixel[kPixelBlue]));
}
}  // namespace

void ColorCensus::colorSensingPass() {
  Services& services = context_.services;
  services.print("\n * Pass 1, Color Sensing: ");
  services.progressShow(-(int32_t{context_.sourceHeight} - 1));
  uint8_t* map = context_.PresenceMap.data();
  uint8_t* row = context_.rowBuffer.data();
  const uint8_t* rowEnd = row + context_.rowBytes();
  for (int32_t k = 0; k < context_.sourceHeight; ++k) {
    services.progressShow(k);
    // A short row keeps the rest of what the buffer held; pass 2 reads the
    // same way and so sees the same colours.
    context_.rows.readNextRow(row);
    for (const uint8_t* pixel = row; pixel < rowEnd; pixel += kBytesPerPixel) {
      setColor(map, pixelKey(pixel));
    }
    services.pollKeyAbort();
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

void ColorCensus::imageEvaluationPass() {
  Services& services = context_.services;
  const int32_t colors = context_.tables.distinctColors;
  services.print(" * Pass 2, Image Evaluation: ");
  services.progressShow(-(int32_t{context_.sourceHeight} - 1));
  assert(context_.CountArray && "pass 1 found at least one colour");
  const uint8_t* presence = context_.PresenceMap.data();
  const uint8_t* row = context_.rowBuffer.data();
  const uint8_t* rowEnd = row + context_.rowBytes();
  // The lookup cache starts at the first record. Pixels of the cached
  // colour are tallied in `run` and added to its count when the colour
  // changes and at the end of each row; the counts, packed four bytes
  // apart, go into the records when the pass is through.
  int32_t cached = 0;
  const ColorCount first = context_.record(0);
  int32_t cachedKey = colorKey(first.red, first.green, first.blue);
  int32_t run = 0;
  std::vector<int32_t> counts(colors);
  auto addRun = [&] {
    counts[cached] += run;
    run = 0;
  };
  for (int32_t k = 0; k < context_.sourceHeight; ++k) {
    services.progressShow(k);
    context_.rows.readNextRow(context_.rowBuffer.data());
    for (const uint8_t* pixel = row; pixel < rowEnd; pixel += kBytesPerPixel) {
      int32_t key = pixelKey(pixel);
      if (key != cachedKey) {
        addRun();
        // The records are the map's colours in key order, so a present
        // colour's record is its rank; the search would find the same one.
        // An absent colour goes to the search, which ends the run.
        cached = colorPresent(presence, key)
                     ? rankOf(key)
                     : findColorRecord(static_cast<int16_t>(keyRed(key)), static_cast<int16_t>(keyGreen(key)),
                                       static_cast<int16_t>(keyBlue(key)));
        cachedKey = key;
      }
      ++run;
    }
    addRun();
    services.pollKeyAbort();
  }
  // A colour of pass 1 that pass 2 never met: the file changed between the
  // passes, the other way round from a colour without a record.
  if (std::find(counts.begin(), counts.end(), 0) != counts.end()) fatalError("Cant find color!");
  for (int32_t i = 0; i < colors; ++i) {
    uint8_t* record = context_.recordAt(i);
    storeCount(record, loadCount(record) + counts[i]);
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

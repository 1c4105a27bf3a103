// What the steps of the adaptive palette share: the services they report
// through, the run's tables they fill, the picture's stored rows and the
// blocks the run lends, and the count array the census builds for the
// steps after it.
#pragma once

#include <cstdint>

#include "quantize/color_count.h"
#include "support/checked_alloc.h"
#include "support/row_source.h"
#include "support/services.h"
#include "support/shared_tables.h"
#include "support/targa_format.h"

namespace verix {

// The run names every field it lends; all of them outlive the context.
struct QuantizerContext {
  Services& services;
  SharedTables& tables;
  // Gives the first stored row next; every pass rewinds it at its end.
  RowSource& rows;
  int16_t sourceWidth = 0;
  int16_t sourceHeight = 0;
  // The run's row buffer of sourceWidth x 3 bytes.
  Block& rowBuffer;
  // The run's zero-filled maps of 32768 bytes (color_map.h).
  Block& PresenceMap;
  Block& WorkingMap;
  // Threads the census passes may count rows on (row_bands.h).
  int threads = 1;

  // distinctColors x 7 bytes once the census has built it (color_count.h).
  Block CountArray{};

  uint8_t* recordAt(int32_t index) { return CountArray.data() + index * kColorCountBytes; }
  const uint8_t* recordAt(int32_t index) const { return CountArray.data() + index * kColorCountBytes; }
  ColorCount record(int32_t index) const { return loadColorCount(recordAt(index)); }
  int32_t rowBytes() const { return int32_t{sourceWidth} * kBytesPerPixel; }
};

}  // namespace verix

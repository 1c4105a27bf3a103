// The adaptive palette: a census of the picture's colours at 6 bits a
// channel, the rarest dropped and the rest sorted by pixel count, then a
// division of the colour space that gives the most frequent colours the
// palette entries and lets each cover a box of its neighbours.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "quantize/color_count.h"
#include "support/checked_alloc.h"
#include "support/row_source.h"
#include "support/services.h"
#include "support/shared_tables.h"
#include "support/targa_format.h"

namespace verix {

// Entry r: the position of the first record with red r; entry 64: the
// number of records.
constexpr int kRedIndexEntries = 64 + 1;
using RedIndexTable = std::array<int32_t, kRedIndexEntries>;

class Quantizer {
 public:
  // The input is positioned at byte 18 (the first pixel row); rowBuffer holds
  // sourceWidth * 3 bytes; PresenceMap and WorkingMap are the run's
  // zero-filled 32768-byte blocks. All outlive the Quantizer.
  Quantizer(Services& services, SharedTables& tables, int inputHandle, int16_t sourceWidth, int16_t sourceHeight,
            Block& rowBuffer, Block& PresenceMap, Block& WorkingMap);
  // The same, with the stored rows read from `rows`, which outlives the
  // Quantizer, instead of the file.
  Quantizer(Services& services, SharedTables& tables, RowSource& rows, int16_t sourceWidth, int16_t sourceHeight,
            Block& rowBuffer, Block& PresenceMap, Block& WorkingMap);
  Quantizer(const Quantizer&) = delete;
  Quantizer& operator=(const Quantizer&) = delete;

  // The census. Each pass reads every row once and leaves the input at
  // byte 18; a waiting key after any row ends the run with status 0.
  // Pass 1 marks the colours in the PresenceMap and sets distinctColors.
  void colorSensingPass();
  // One record per marked colour, ascending (red, green, blue), count 0.
  void buildCountArray();
  // Pass 2 counts every pixel into its record. A colour without a record
  // (the file changed since pass 1) ends the run with "Cant find color!".
  void imageEvaluationPass();
  // The record of (red, green, blue), by binary search in its red slice;
  // "Cant find color!" when there is none. Valid between buildCountArray
  // and the pruning, while the records stand in colour order.
  int32_t findColorRecord(int16_t red, int16_t green, int16_t blue) const;

  // Drops the rarest colours until at most 3000 are left, lowering
  // distinctColors; sets sortCount.
  void pruneCountArray();
  // Orders the first sortCount records by descending count; records of
  // equal count keep their order.
  void sortCountArray();

  // Writes Palette, paletteSize (1 to 255) and OrphanFlags from the first
  // distinctColors records; a waiting key at the start of a pass ends the
  // run with status 0.
  void divideColorSpace();

  // --- What the steps leave behind ------------------------------------

  // distinctColors x 7 bytes once built (see color_count.h).
  const Block& CountArray() const { return CountArray_; }
  ColorCount record(int32_t index) const;
  const RedIndexTable& RedIndex() const { return RedIndex_; }
  int32_t sortCount() const { return sortCount_; }
  // The number of the last division pass, -1 before the division.
  int16_t divisionPass() const { return pass_; }

  // Puts `records` in place of a census, in the given order, and sets
  // distinctColors to their number; for trying pruning, sorting and the
  // division on chosen counts. The PresenceMap is left as it is.
  void loadCountArray(std::span<const ColorCount> records);

 private:
  uint8_t* recordAt(int32_t index) { return CountArray_.data() + index * kColorCountBytes; }
  const uint8_t* recordAt(int32_t index) const { return CountArray_.data() + index * kColorCountBytes; }
  // Record number of a colour present in the PresenceMap: the number of
  // colours set before it.
  int32_t rankOf(int32_t key) const;
  int32_t rowBytes() const { return int32_t{sourceWidth_} * kBytesPerPixel; }
  // The next stored row into rowBuffer, and back to the first.
  void readStoredRow();
  void rewindStoredRows();

  Services& services_;
  SharedTables& tables_;
  int inputHandle_;
  RowSource* rows_ = nullptr;  // when given, read instead of the file
  int16_t sourceWidth_;
  int16_t sourceHeight_;
  Block& rowBuffer_;
  Block& PresenceMap_;
  Block& WorkingMap_;

  Block CountArray_;
  RedIndexTable RedIndex_{};
  int32_t sortCount_ = 0;
  int16_t pass_ = -1;
  // For each byte of the map, the number of colours set in the bytes
  // before it; lets pass 2 find a record without a search.
  std::vector<int32_t> ranksBefore_;
};

}  // namespace verix

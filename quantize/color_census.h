// The census: which colours the picture has (pass 1), one record for each
// in colour order (the count array), and how many pixels each has (pass 2).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "quantize/quantizer_context.h"

namespace verix {

// Entry r: the position of the first record with red r; entry 64: the
// number of records.
constexpr int kRedIndexEntries = 64 + 1;
using RedIndexTable = std::array<int32_t, kRedIndexEntries>;

class KeyMarks;
class KeyTally;

class ColorCensus {
 public:
  // `context` outlives the census.
  explicit ColorCensus(QuantizerContext& context) : context_(context) {}
  ColorCensus(const ColorCensus&) = delete;
  ColorCensus& operator=(const ColorCensus&) = delete;

  // Each pass reads every stored row once and rewinds the rows at its end;
  // a waiting key after any row ends the run with status 0.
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

  const RedIndexTable& RedIndex() const { return RedIndex_; }

 private:
  // The stored rows in `bands` bands counted on threads of their own and
  // merged; the progress and the key polls as the rows come in order.
  void senseInBands(int bands, std::vector<KeyMarks>& marks);
  void evaluateInBands(int bands, std::vector<KeyTally>& tallies);
  // The row buffer as a pass in file order leaves it: the last stored row.
  void leaveLastRow(RowSource::Scratch& scratch);
  // How many bands a pass can use: 1 unless the rows can be read in any order.
  int passBands();

  QuantizerContext& context_;
  RedIndexTable RedIndex_{};
};

}  // namespace verix

// The census: which colours the picture has (pass 1), one record for each
// in colour order (the count array), and how many pixels each has (pass 2).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "quantize/quantizer_context.h"

namespace verix {

// Entry r: the position of the first record with red r; entry 64: the
// number of records.
constexpr int kRedIndexEntries = 64 + 1;
using RedIndexTable = std::array<int32_t, kRedIndexEntries>;

class CensusRoom;
class PassTallies;
class PixelTally;
class RowBands;

class ColorCensus {
 public:
  // `context` outlives the census.
  explicit ColorCensus(QuantizerContext& context);
  ~ColorCensus();
  ColorCensus(const ColorCensus&) = delete;
  ColorCensus& operator=(const ColorCensus&) = delete;

  // Each pass goes through every stored row once and rewinds the rows at
  // its end; a waiting key after any row ends the run with status 0.
  // Pass 1 reads the rows, marks the colours in the PresenceMap and sets
  // distinctColors; over a million pixels or so, it counts
  // them too.
  void colorSensingPass();
  // One record per marked colour, ascending (red, green, blue), count 0.
  void buildCountArray();
  // Pass 2 counts every pixel into its record: it reads the rows again,
  // unless pass 1 counted them. A colour without a record (the file changed
  // since pass 1) ends the run with "Cant find color!".
  void imageEvaluationPass();
  // The record of (red, green, blue), by binary search in its red slice;
  // "Cant find color!" when there is none. Valid between buildCountArray
  // and the pruning, while the records stand in colour order.
  int32_t findColorRecord(int16_t red, int16_t green, int16_t blue) const;

  const RedIndexTable& RedIndex() const { return RedIndex_; }

 private:
  // How many threads, this one among them, a pass reads the stored rows
  // on (row_bands.h); 0 when they must be read in file order, each row
  // keeping what the file cannot supply from the row before.
  int passWorkers();
  // The threads of the passes in bands, from the first such pass to the
  // end of pass 2, for `workers` threads, this one among them.
  void prepareBands(int workers);
  // The stored rows in bands, taken in turn by the threads of
  // prepareBands; `countRow(w, row)` counts a row on worker w, false
  // ending its band there. The progress and the key polls as the rows come
  // in order; a band that ended ends the run with "Cant find color!".
  // Leaves the last stored row in the row buffer, as a pass in file order
  // does.
  void passInBands(const std::function<bool(int, const uint8_t*)>& countRow);
  // Its progress and key polls, row by row as the bands reach them. This,
  // senseInFileOrder, countInFileOrder and letRowsGoBy keep the row
  // loops' rule (termination.h).
  void awaitBandRows();
  // Pass 2 where pass 1 counted every pixel already: the rows only go by.
  void letRowsGoBy();
  // Pass 2's tallies of `streams` streams, in `room` or beside it (null for
  // one stream in file order); null where the heap has not the room.
  std::shared_ptr<PassTallies> makeTallies(int streams, CensusRoom* room);
  // The room of the passes in bands, and what `take(n)` takes, for the
  // most workers n the heap has room for; the passes then use n workers.
  // "Not enough memory." where not even one worker's can be had.
  void fitWorkers(const std::function<bool(int)>& take);
  // Pass 2 on this thread alone, the rows in file order.
  void countInFileOrder(PixelTally& tally);
  // Pass 1 on this thread alone: each row in file order to `sense`, with
  // the progress and the key polls.
  void senseInFileOrder(const std::function<void(const uint8_t*)>& sense);
  // Each record's counts of all the streams added into it; false for a
  // colour of pass 1 that pass 2 never met (the file changed between the
  // passes, the other way round from a colour without a record).
  bool addCountsToRecords(const PassTallies& tallies, bool inBands);
  // Parts 0 to parts - 1 of some work, shared out among the same threads;
  // whether work(part) was true for all.
  bool shareOut(int32_t parts, const std::function<bool(int32_t)>& work);

  QuantizerContext& context_;
  RedIndexTable RedIndex_{};
  std::unique_ptr<RowBands> bands_;
  std::shared_ptr<CensusRoom> room_;
  int roomWorkers_ = 0;
  // Pass 1's counts of every pixel, where it takes them; null otherwise.
  std::shared_ptr<PassTallies> counted_;
  bool threadsShortOfMemory_ = false;
};

}  // namespace verix

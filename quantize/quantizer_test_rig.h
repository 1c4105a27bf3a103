// For the quantiser's tests: a picture's stored rows in memory, a test
// machine, and a fresh Quantizer over them, as the run would set them up.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "quantize/color_count.h"
#include "quantize/quantizer.h"
#include "support/checked_alloc.h"
#include "support/row_source.h"
#include "support/services.h"
#include "support/shared_tables.h"
#include "tests/test_files.h"

namespace verix::testing {

// A pixel of 8-bit components whose 6-bit colour is (red, green, blue).
inline Rgb sixBitPixel(int red, int green, int blue) {
  return {static_cast<uint8_t>(red << 2), static_cast<uint8_t>(green << 2), static_cast<uint8_t>(blue << 2)};
}

// The rows of a TARGA file held in memory, from byte 18 on. Where the bytes
// run out, a row keeps the rest of what the buffer held, as a short read
// of the file does.
class MemoryRows : public RowSource {
 public:
  static constexpr size_t kTargaHeaderBytes = 18;

  MemoryRows(int32_t rowBytes, const std::vector<uint8_t>& file) : rowBytes_(rowBytes) { replaceFile(file); }

  void readNextRow(uint8_t* row) override {
    size_t count = std::min(static_cast<size_t>(rowBytes_), stored_.size() - position_);
    std::copy_n(stored_.begin() + static_cast<std::ptrdiff_t>(position_), count, row);
    position_ += count;
  }
  void rewindRows() override { position_ = 0; }

  // The file changes under the reader: the same position reads the new bytes.
  void replaceFile(const std::vector<uint8_t>& file) {
    stored_.assign(file.begin() + static_cast<std::ptrdiff_t>(std::min(file.size(), kTargaHeaderBytes)), file.end());
    position_ = std::min(position_, stored_.size());
  }

 private:
  int32_t rowBytes_;
  std::vector<uint8_t> stored_;
  size_t position_ = 0;
};

class QuantizerRig {
 public:
  // `keyAtPoll`: a key appears at that keyboard poll (counted from 0).
  QuantizerRig(int width, int height, const std::function<Rgb(int, int)>& pixel,
               std::optional<long> keyAtPoll = std::nullopt)
      : QuantizerRig(width, height, targaFile(width, height, pixel), keyAtPoll) {}

  // `file` is a whole TARGA file. Its header is not read: the run would
  // take the size given here from it.
  QuantizerRig(int width, int height, const std::vector<uint8_t>& file, std::optional<long> keyAtPoll = std::nullopt)
      : machine_(std::make_unique<pc::Machine>(pc::CardConfig{}, std::make_unique<pc::Console>(),
                                               std::make_unique<pc::ScriptedKeyboard>(keyAtPoll),
                                               std::make_unique<pc::SteppingClock>())),
        rows_(int32_t{3} * width, file),
        rowBuffer(checkedAlloc(int32_t{3} * width)),
        quantizer_(QuantizerContext{.services = services_,
                                    .tables = tables,
                                    .rows = rows_,
                                    .sourceWidth = static_cast<int16_t>(width),
                                    .sourceHeight = static_cast<int16_t>(height),
                                    .rowBuffer = rowBuffer,
                                    .PresenceMap = PresenceMap,
                                    .WorkingMap = WorkingMap}) {}

  QuantizerRig(const QuantizerRig&) = delete;
  QuantizerRig& operator=(const QuantizerRig&) = delete;

  ColorCensus& census() { return quantizer_.census(); }
  CountPruning& pruning() { return quantizer_.pruning(); }
  ColorSpaceDivision& division() { return quantizer_.division(); }
  QuantizerContext& context() { return quantizer_.context(); }

  // The three census steps.
  void takeCensus() {
    census().colorSensingPass();
    census().buildCountArray();
    census().imageEvaluationPass();
  }
  // The whole adaptive palette, census to division.
  void adaptivePalette() { quantizer_.buildAdaptivePalette(); }

  // Puts `records` in place of a census, in the given order, and sets
  // distinctColors to their number; for trying pruning, sorting and the
  // division on chosen counts. The PresenceMap is left as it is.
  void loadCountArray(std::span<const ColorCount> records) {
    tables.distinctColors = static_cast<int32_t>(records.size());
    context().CountArray = checkedAlloc(tables.distinctColors * kColorCountBytes);
    for (int32_t i = 0; i < tables.distinctColors; ++i) storeColorCount(context().recordAt(i), records[i]);
  }

  // The records in use.
  std::vector<ColorCount> records() {
    std::vector<ColorCount> inUse;
    for (int32_t i = 0; i < tables.distinctColors; ++i) inUse.push_back(context().record(i));
    return inUse;
  }
  const std::string& console() const { return machine_->console().captured(); }
  pc::ScriptedKeyboard& keyboard() { return static_cast<pc::ScriptedKeyboard&>(machine_->keyboard()); }
  MemoryRows& rows() { return rows_; }

 private:
  std::unique_ptr<pc::Machine> machine_;
  Services services_{*machine_};
  MemoryRows rows_;

 public:
  SharedTables tables;
  Block rowBuffer;
  Block PresenceMap = checkedAlloc(32768);
  Block WorkingMap = checkedAlloc(32768);

 private:
  Quantizer quantizer_;
};

}  // namespace verix::testing

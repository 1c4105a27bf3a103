// For the quantiser's tests: a picture written to a TARGA file of its own,
// a test machine, and a fresh Quantizer over them, as the run would set
// them up.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "quantize/quantizer.h"
#include "support/checked_alloc.h"
#include "support/files.h"
#include "support/services.h"
#include "support/shared_tables.h"
#include "tests/test_files.h"

namespace verix::testing {

// A pixel of 8-bit components whose 6-bit colour is (red, green, blue).
inline Rgb sixBitPixel(int red, int green, int blue) {
  return {static_cast<uint8_t>(red << 2), static_cast<uint8_t>(green << 2), static_cast<uint8_t>(blue << 2)};
}

class QuantizerRig {
 public:
  static constexpr int32_t kTargaHeaderBytes = 18;

  // `keyAtPoll`: a key appears at that keyboard poll (counted from 0).
  QuantizerRig(int width, int height, const std::function<Rgb(int, int)>& pixel,
               std::optional<long> keyAtPoll = std::nullopt)
      : QuantizerRig(width, height, targaFile(width, height, pixel), keyAtPoll) {}

  // `file` is a whole TARGA file. Its header is not read: the run would
  // take the size given here from it.
  QuantizerRig(int width, int height, const std::vector<uint8_t>& file, std::optional<long> keyAtPoll = std::nullopt)
      : QuantizerRig(width, height, keyAtPoll) {
    writeFile(path_, file);
    open();
  }

  // A picture that is already in a file.
  QuantizerRig(int width, int height, const std::string& existingPath) : QuantizerRig(width, height, std::nullopt) {
    path_ = existingPath;
    open();
  }

  ~QuantizerRig() { closeFile(handle_); }
  QuantizerRig(const QuantizerRig&) = delete;
  QuantizerRig& operator=(const QuantizerRig&) = delete;

  Quantizer& quantizer() { return *quantizer_; }
  void census() {
    quantizer_->colorSensingPass();
    quantizer_->buildCountArray();
    quantizer_->imageEvaluationPass();
  }
  // The whole adaptive palette, census to division.
  void adaptivePalette() {
    census();
    quantizer_->pruneCountArray();
    quantizer_->sortCountArray();
    quantizer_->divideColorSpace();
  }

  // The records in use.
  std::vector<ColorCount> records() const {
    std::vector<ColorCount> inUse;
    for (int32_t i = 0; i < tables.distinctColors; ++i) inUse.push_back(quantizer_->record(i));
    return inUse;
  }
  const std::string& console() const { return machine_->console().captured(); }
  pc::ScriptedKeyboard& keyboard() { return static_cast<pc::ScriptedKeyboard&>(machine_->keyboard()); }
  const std::string& path() const { return path_; }
  int handle() const { return handle_; }

 private:
  QuantizerRig(int width, int height, std::optional<long> keyAtPoll)
      : width_(width),
        height_(height),
        machine_(std::make_unique<pc::Machine>(pc::CardConfig{}, std::make_unique<pc::Console>(),
                                               std::make_unique<pc::ScriptedKeyboard>(keyAtPoll),
                                               std::make_unique<pc::SteppingClock>())),
        rowBuffer(checkedAlloc(int32_t{3} * width)) {}

  // As the run leaves it: open, at the first pixel row.
  void open() {
    handle_ = openInput(path_.c_str());
    seekTo(handle_, kTargaHeaderBytes);
    quantizer_ = std::make_unique<Quantizer>(services_, tables, handle_, static_cast<int16_t>(width_),
                                             static_cast<int16_t>(height_), rowBuffer, PresenceMap, WorkingMap);
  }

  TempDir dir_;
  std::string path_ = dir_.file("picture.tga");
  int width_;
  int height_;
  std::unique_ptr<pc::Machine> machine_;
  Services services_{*machine_};

 public:
  SharedTables tables;
  Block rowBuffer;
  Block PresenceMap = checkedAlloc(32768);
  Block WorkingMap = checkedAlloc(32768);

 private:
  int handle_ = -1;
  std::unique_ptr<Quantizer> quantizer_;
};

}  // namespace verix::testing

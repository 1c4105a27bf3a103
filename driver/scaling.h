// The output size and the nearest-neighbour tables that map every output
// pixel to a source pixel, and the row feed that hands output rows to the
// renderer, which takes their pixels in serpentine order.
#pragma once

#include <array>
#include <cstdint>

#include "driver/targa_input.h"
#include "support/services.h"

namespace verix {

// The output is at most this many pixels each way, the -x value included.
constexpr int16_t kMaxTargetSize = 1500;

// Whatever takes the output rows (the renderer, or a recording fake).
class RowRenderer {
 public:
  virtual ~RowRenderer() = default;
  // Output row y: targetWidth pixels, column 0 first, three bytes each as
  // the file stores them (blue, green, red). Valid for the call only.
  virtual void renderRow(int16_t y, const uint8_t* pixels) = 0;
};

// The output size for a source of `sourceWidth` x `sourceHeight` and the
// -x value `requestedWidth` (0 for none), before any side is tested.
struct TargetSize {
  int32_t width;
  int32_t height;
};
TargetSize targetSizeOf(int32_t sourceWidth, int32_t sourceHeight, int16_t requestedWidth);

class Scaling {
 public:
  Scaling(Services& services, TargaInput& input) : services_(services), input_(input) {}

  // `requestedWidth` is the -x value, 0 for none. Ends the run with
  // "Too tall!" or "Too wide! Use -x1500 or less." when a side exceeds 1500.
  void computeTargetSize(int16_t requestedWidth);
  // REQUIRES: computeTargetSize.
  void buildScalingTables();

  // Hands output row y to the renderer, then ends the run if a key is
  // waiting.
  void renderOutputRow(int16_t y, RowRenderer& renderer);
  // The pixels renderOutputRow hands the renderer for row y, without the
  // rendering and the key poll; valid until the next call.
  const uint8_t* outputRowPixels(int16_t y);
  // Every output row, from the top.
  void displayImage(RowRenderer& renderer);

  int16_t targetWidth() const { return targetWidth_; }
  int16_t targetHeight() const { return targetHeight_; }
  int16_t sourceRow(int16_t y) const { return SourceRowTable[y]; }
  uint16_t sourceColumnOffset(int16_t x) const { return SourceColumnTable[x]; }

 private:
  Services& services_;
  TargaInput& input_;
  int16_t targetWidth_ = 0;
  int16_t targetHeight_ = 0;
  std::array<int16_t, kMaxTargetSize> SourceRowTable{};
  std::array<uint16_t, kMaxTargetSize> SourceColumnTable{};
  // With every column its own source column, rows go out as read.
  bool columnsUnscaled_ = false;
  // The output row picked from the source row, when columns are scaled.
  std::array<uint8_t, kBytesPerPixel * kMaxTargetSize> outputRow_{};
};

}  // namespace verix

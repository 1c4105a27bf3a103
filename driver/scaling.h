// The output size and the nearest-neighbour tables that map every output
// pixel to a source pixel, and the row feed that hands output pixels to the
// renderer in serpentine order.
#pragma once

#include <array>
#include <cstdint>

#include "driver/targa_input.h"
#include "support/services.h"

namespace verix {

// The output is at most this many pixels each way, the -x value included.
constexpr int16_t kMaxTargetSize = 1500;

// Whatever takes the output pixels (the renderer, or a recording fake).
class PixelRenderer {
 public:
  virtual ~PixelRenderer() = default;
  virtual void renderPixel(int16_t x, int16_t y, uint8_t red, uint8_t green, uint8_t blue) = 0;
};

class Scaling {
 public:
  Scaling(Services& services, TargaInput& input) : services_(services), input_(input) {}

  // `requestedWidth` is the -x value, 0 for none. Ends the run with
  // "Too tall!" or "Too wide! Use -x1500 or less." when a side exceeds 1500.
  void computeTargetSize(int16_t requestedWidth);
  // REQUIRES: computeTargetSize.
  void buildScalingTables();

  // Renders output row y, even rows left to right and odd rows right to
  // left, then ends the run if a key is waiting.
  void renderOutputRow(int16_t y, PixelRenderer& renderer);
  // Every output row, from the top.
  void displayImage(PixelRenderer& renderer);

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
};

}  // namespace verix

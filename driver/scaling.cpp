#include "driver/scaling.h"

#include <algorithm>

#include "support/termination.h"

namespace verix {

void Scaling::computeTargetSize(int16_t requestedWidth) {
  const int32_t sourceWidth = input_.sourceWidth();
  const int32_t sourceHeight = input_.sourceHeight();
  int32_t width = requestedWidth;
  int32_t height = 0;
  if (width != 0) {
    height = width * sourceHeight / sourceWidth;
    // A wide picture scaled very small still keeps one row.
    if (height == 0) height = 1;
  } else {
    width = sourceWidth;
    height = sourceHeight;
  }
  if (height > kMaxTargetSize) fatalError("Too tall!");
  if (width > kMaxTargetSize) fatalError("Too wide! Use -x1500 or less.");
  targetWidth_ = static_cast<int16_t>(width);
  targetHeight_ = static_cast<int16_t>(height);
}

void Scaling::buildScalingTables() {
  const int32_t sourceWidth = input_.sourceWidth();
  const int32_t sourceHeight = input_.sourceHeight();
  for (int32_t y = 0; y < targetHeight_; ++y) {
    SourceRowTable[y] = static_cast<int16_t>(sourceHeight * y / targetHeight_);
  }
  for (int32_t x = 0; x < targetWidth_; ++x) {
    SourceColumnTable[x] = static_cast<uint16_t>(kBytesPerPixel * (sourceWidth * x / targetWidth_));
  }
  columnsUnscaled_ = targetWidth_ == sourceWidth;
}

void Scaling::renderOutputRow(int16_t y, RowRenderer& renderer) {
  renderer.renderRow(y, outputRowPixels(y));
  services_.pollKeyAbort();
}

const uint8_t* Scaling::outputRowPixels(int16_t y) {
  input_.fetchSourceRow(SourceRowTable[y]);
  const uint8_t* row = input_.rowBuffer().data();
  if (columnsUnscaled_) return row;
  for (int16_t x = 0; x < targetWidth_; ++x) {
    std::copy_n(row + SourceColumnTable[x], kBytesPerPixel, &outputRow_[kBytesPerPixel * x]);
  }
  return outputRow_.data();
}

void Scaling::displayImage(RowRenderer& renderer) {
  input_.forgetSourceRow();
  for (int16_t y = 0; y < targetHeight_; ++y) renderOutputRow(y, renderer);
}

}  // namespace verix

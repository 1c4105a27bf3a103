/*
 * Works out the output size, fills the tables that turn output positions into source positions,
 * and feeds the rows to a renderer. The calls must come in that order, because the tables divide
 * by the target size and the row feed looks its source rows and columns up in them. A key press is
 * polled for after each rendered row.
 */
#include "driver/scaling.h"

#include <algorithm>

#include "support/termination.h"

namespace verix {

TargetSize targetSizeOf(int32_t sourceWidth, int32_t sourceHeight, int16_t requestedWidth) {
  if (requestedWidth == 0) return {sourceWidth, sourceHeight};
  // Truncating division: 640 x 480 at width 100 gives 100 x 480 / 640 = 75. The source width must
  // not be 0.
  const int32_t height = requestedWidth * sourceHeight / sourceWidth;
  // A wide picture scaled very small still keeps one row.
  return {requestedWidth, height == 0 ? 1 : height};
}

void Scaling::computeTargetSize(int16_t requestedWidth) {
  const TargetSize size = targetSizeOf(input_.sourceWidth(), input_.sourceHeight(), requestedWidth);
  if (size.height > kMaxTargetSize) fatalError("Too tall!");
  if (size.width > kMaxTargetSize) fatalError("Too wide! Use -x1500 or less.");
  targetWidth_ = static_cast<int16_t>(size.width);
  targetHeight_ = static_cast<int16_t>(size.height);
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
  // When enlarging, neighbouring output rows ask for the same source row: 2 rows shown as 4 ask
  // for 0, 0, 1, 1.
  input_.fetchSourceRow(SourceRowTable[y]);
  const uint8_t* row = input_.sourceRow();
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

#include "driver/targa_input.h"

#include <limits>

#include "support/files.h"
#include "support/termination.h"

namespace verix {

namespace {
int16_t readInt16(int handle) {
  uint8_t bytes[2] = {0, 0};  // a short read leaves zero
  readBytes(handle, bytes, 2);
  return static_cast<int16_t>(bytes[0] | (bytes[1] << 8));
}
}  // namespace

void TargaInput::readTargaHeader() {
  seekTo(inputHandle_, kWidthOffset);
  sourceWidth_ = readInt16(inputHandle_);
  sourceHeight_ = readInt16(inputHandle_);
  imageDescriptor_ = static_cast<uint16_t>(readInt16(inputHandle_));
  services_.print(" * Image size is %dx%d.\n", sourceWidth_, sourceHeight_);
  // Sizes of 32768 and more read as negative.
  if (sourceHeight_ <= 0 || sourceWidth_ <= 0) fatalError("Something's not right...");
  seekTo(inputHandle_, kPixelOffset);
}

void TargaInput::allocateRowBuffer() {
  int32_t rowBytes = int32_t{sourceWidth_} * kBytesPerPixel;
  // The count is a signed 16-bit number: a longer row is a negative size,
  // never one wrapped round to a buffer smaller than the row.
  if (rowBytes > std::numeric_limits<int16_t>::max()) rowBytes = -rowBytes;
  rowBuffer_ = checkedAlloc(rowBytes);
}

void TargaInput::fetchSourceRow(int16_t r) {
  if (r == lastSourceRow_) return;
  int32_t fileRow = (imageDescriptor_ & kTopRowFirst) ? r : sourceHeight_ - 1 - r;
  int32_t rowBytes = int32_t{sourceWidth_} * kBytesPerPixel;
  seekTo(inputHandle_, kPixelOffset + fileRow * rowBytes);
  readBytes(inputHandle_, rowBuffer_.data(), rowBytes);
  lastSourceRow_ = r;
  ++rowsRead_;
}

void TargaInput::readNextRow(uint8_t* row) { readBytes(inputHandle_, row, int32_t{sourceWidth_} * kBytesPerPixel); }

void TargaInput::rewindRows() { seekTo(inputHandle_, kPixelOffset); }

}  // namespace verix

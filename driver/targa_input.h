// The TARGA file, read one row at a time; the picture is never held whole.
//
//   offset  size  field
//   0       12    ID length, colour-map type, image type, colour-map fields,
//                 x and y origin (not read: every file is taken as
//                 uncompressed 24-bit without ID or colour map)
//   12      2     width                  (little-endian, signed)
//   14      2     height
//   16      2     pixel depth (low byte), descriptor (high byte)
//   18      ...   rows of width x 3 bytes: blue, green, red
//
// Descriptor bit 0x2000 set: the first row in the file is the picture's top
// row; clear: its bottom row.
#pragma once

#include <cstdint>

#include "support/checked_alloc.h"
#include "support/services.h"

namespace verix {

constexpr int32_t kWidthOffset = 12;
constexpr int32_t kPixelOffset = 18;
constexpr uint16_t kTopRowFirst = 0x2000;
constexpr int kBytesPerPixel = 3;

class TargaInput {
 public:
  // `inputHandle` stays the caller's to close.
  TargaInput(Services& services, int inputHandle) : services_(services), inputHandle_(inputHandle) {}

  // Reads width, height and descriptor, prints the size line, refuses sizes
  // nothing downstream can show, and leaves the file at the first row.
  void readTargaHeader();

  // The row buffer of sourceWidth x 3 bytes. A width whose byte count does
  // not fit a signed 16-bit number ends the run with "malloc <=0.".
  void allocateRowBuffer();

  // Makes rowBuffer hold picture row r (0 = top); no read when it already does.
  void fetchSourceRow(int16_t r);
  // The next fetch always reads.
  void forgetSourceRow() { lastSourceRow_ = -1; }

  int inputHandle() const { return inputHandle_; }
  int16_t sourceWidth() const { return sourceWidth_; }
  int16_t sourceHeight() const { return sourceHeight_; }
  uint16_t imageDescriptor() const { return imageDescriptor_; }
  Block& rowBuffer() { return rowBuffer_; }
  int16_t lastSourceRow() const { return lastSourceRow_; }
  // Rows actually read by fetchSourceRow.
  int32_t rowsRead() const { return rowsRead_; }

 private:
  Services& services_;
  int inputHandle_;
  int16_t sourceWidth_ = 0;
  int16_t sourceHeight_ = 0;
  uint16_t imageDescriptor_ = 0;
  Block rowBuffer_;
  int16_t lastSourceRow_ = -1;
  int32_t rowsRead_ = 0;
};

}  // namespace verix

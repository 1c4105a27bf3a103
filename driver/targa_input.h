// The TARGA file, read one row at a time; the picture is never held whole.
// Its layout is drawn in support/targa_format.h.
#pragma once

#include <cstdint>

#include "support/checked_alloc.h"
#include "support/row_source.h"
#include "support/services.h"
#include "support/targa_format.h"

namespace verix {

class TargaInput : public RowSource {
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

  // The stored rows in file order from byte 18, for the census passes.
  void readNextRow(uint8_t* row) override;
  void rewindRows() override;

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

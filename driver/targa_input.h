// The TARGA file, read one row at a time; the picture is never held whole.
// The plain file, and any file whose header declares nothing, is read as
// rows of blue, green, red from byte 18; every other kind as its header
// declares (layout in support/targa_format.h). Either way the rest of the
// program sees the same row buffer of blue, green, red bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "driver/rle_row_index.h"
#include "driver/targa_header.h"
#include "driver/targa_pixels.h"
#include "support/checked_alloc.h"
#include "support/row_source.h"
#include "support/services.h"
#include "support/targa_format.h"

namespace verix {

class TargaInput : public RowSource {
 public:
  // `inputHandle` stays the caller's to close; `inputName` names the file
  // in messages.
  TargaInput(Services& services, int inputHandle, std::string inputName)
      : services_(services), inputHandle_(inputHandle), inputName_(std::move(inputName)) {}
  TargaInput(const TargaInput&) = delete;
  TargaInput& operator=(const TargaInput&) = delete;

  // Refuses another picture format with "%s is not a TARGA file!" before
  // anything else; then reads width, height and descriptor, prints the
  // size line, refuses sizes nothing downstream can show, and leaves the
  // file at byte 18.
  void readTargaHeader();

  // The row buffer of sourceWidth x 3 bytes. A width whose byte count does
  // not fit a signed 16-bit number ends the run with "malloc <=0.".
  void allocateRowBuffer();

  // For a file that ends before its last stored row: one line on standard
  // error with its name, the rows it holds whole and the header's height.
  // A whole file says nothing. The run calls it once, before the passes;
  // reading rows never says it. REQUIRES: readTargaHeader.
  void reportEarlyEnd();

  // Makes sourceRow() picture row r (0 = top); no read when it already is.
  // REQUIRES: allocateRowBuffer.
  void fetchSourceRow(int16_t r);
  // The pixels of the row fetched last: in the row buffer, or where the
  // rows read ahead are held, until the next fetch.
  const uint8_t* sourceRow() const { return sourceRow_; }
  // The next fetch always reads.
  void forgetSourceRow() { lastSourceRow_ = -1; }

  // The stored rows in file order, as the census passes read them.
  // REQUIRES: readTargaHeader; `row` holds sourceWidth x 3 bytes.
  void readNextRow(uint8_t* row) override;
  void rewindRows() override { nextStoredRow_ = 0; }
  bool prepareRowsAnyOrder() override;
  void readRowAt(int32_t k, uint8_t* row, Scratch& scratch) const override { readStoredRow(k, row, scratch); }
  // The rows in one read.
  void readRowsAt(int32_t k, int32_t count, std::span<uint8_t> rows, Scratch& scratch) const override;

  int inputHandle() const { return inputHandle_; }
  TargaKind kind() const { return kind_; }
  int16_t sourceWidth() const { return sourceWidth_; }
  int16_t sourceHeight() const { return sourceHeight_; }
  uint16_t imageDescriptor() const { return imageDescriptor_; }
  Block& rowBuffer() { return rowBuffer_; }
  int16_t lastSourceRow() const { return lastSourceRow_; }
  // Rows actually read by fetchSourceRow.
  int32_t rowsRead() const { return rowsRead_; }

 private:
  bool readsAsDeclared() const { return kind_ == TargaKind::Declared; }
  // The pixel decoder and colour map of a declared file.
  void prepareDeclaredPixels();
  // The RLE row index, built when first needed.
  void indexRleRows();
  // The stored rows, from the first on, whose every pixel is in the file.
  int32_t wholeStoredRows();
  // Stored row `fileRow` into `row`; what the file cannot supply keeps
  // what `row` held. Positioned reads only: safe on several threads, each
  // with its own `scratch`. REQUIRES: indexRleRows for an RLE file.
  void readStoredRow(int32_t fileRow, uint8_t* row, Scratch& scratch) const;
  void readDeclaredRow(int32_t fileRow, uint8_t* row, Scratch& scratch) const;
  void readDeclaredRows(int32_t k, int32_t count, std::span<uint8_t> rows, Scratch& scratch) const;
  // Whether fetchSourceRow reads rows ahead: every row is whole in the
  // file, so that no row keeps bytes of the one before.
  bool readsAhead();
  // Reads the rows from fileRow on, going `direction` (1 or -1) through the
  // file, into the rows read ahead.
  void readAhead(int32_t fileRow, int direction);

  Services& services_;
  int inputHandle_;
  std::string inputName_;
  TargaHeader header_;
  TargaKind kind_ = TargaKind::Undeclared;
  int16_t sourceWidth_ = 0;
  int16_t sourceHeight_ = 0;
  uint16_t imageDescriptor_ = 0;
  Block rowBuffer_;
  const uint8_t* sourceRow_ = nullptr;
  int16_t lastSourceRow_ = -1;
  int32_t rowsRead_ = 0;
  int32_t nextStoredRow_ = 0;

  // Declared files only.
  ColorLookup colorMap_;
  std::optional<PixelDecoder> decoder_;
  std::optional<RleRowIndex> rleIndex_;  // built when first needed
  Scratch scratch_;                      // the reads of this thread

  // Stored rows aheadFirst_ on, aheadCount_ of them, read ahead.
  static constexpr int32_t kReadAheadBytes = 64 * 1024;
  std::optional<bool> readsAhead_;
  Block ahead_;
  int32_t aheadFirst_ = 0;
  int32_t aheadCount_ = 0;
};

}  // namespace verix

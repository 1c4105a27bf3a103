// The picture's rows in the order the file stores them, as the census passes
// read them: each row is sourceWidth pixels of blue, green, red bytes,
// whatever kind of file they came from.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace verix {

class RowSource {
 public:
  virtual ~RowSource() = default;

  // Fills `row` (sourceWidth x 3 bytes) with the next stored row, the first
  // one after rewindRows(). Bytes the file cannot supply (a file cut short)
  // keep what `row` held, so two passes over the same file see the same
  // colours.
  virtual void readNextRow(uint8_t* row) = 0;
  // The next readNextRow gives the first stored row again.
  virtual void rewindRows() = 0;

  // Working room of one reader of readRowAt.
  struct Scratch {
    std::vector<uint8_t> stored;
    std::vector<uint8_t> packets;
  };
  // Whether readRowAt may serve the rows: every stored row is whole in the
  // file, so no row keeps bytes of the one read before it and the rows can
  // be read in any order. Called before any readRowAt, on one thread.
  virtual bool prepareRowsAnyOrder() { return false; }
  // Fills `row` with stored row k. Several threads may call it at once,
  // each with a scratch of its own. REQUIRES: prepareRowsAnyOrder() was true.
  virtual void readRowAt(int32_t /*k*/, uint8_t* /*row*/, Scratch& /*scratch*/) const {}
  // Fills `rows` with `count` stored rows from row k on, back to back, as
  // readRowAt would one by one.
  virtual void readRowsAt(int32_t k, int32_t count, std::span<uint8_t> rows, Scratch& scratch) const {
    const size_t rowBytes = rows.size() / static_cast<size_t>(count);
    for (int32_t i = 0; i < count; ++i) readRowAt(k + i, rows.data() + i * rowBytes, scratch);
  }
};

}  // namespace verix

// The picture's rows in the order the file stores them, as the census passes
// read them: each row is sourceWidth pixels of blue, green, red bytes,
// whatever kind of file they came from.
#pragma once

#include <cstdint>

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
};

}  // namespace verix

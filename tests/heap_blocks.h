// For tests that run out of memory on purpose, in a child process whose
// address space is capped: the heap taken block by block.
#pragma once

#include <cstddef>
#include <cstdlib>

namespace verix::testing {

// Takes blocks of `bytes` from the heap until it has none left, each block
// holding the address of the one before, so that none goes unused; returns
// the last block taken, or `last` if none was. REQUIRES: bytes >= the size
// of a pointer.
inline void* takeEveryBlock(size_t bytes, void* last = nullptr) {
  while (void* block = std::malloc(bytes)) {
    *static_cast<void**>(block) = last;
    last = block;
  }
  return last;
}

}  // namespace verix::testing

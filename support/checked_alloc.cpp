#include "support/checked_alloc.h"

#include <cstdlib>

#include "support/termination.h"

namespace verix {

Block checkedAlloc(int32_t size) {
  if (size < 0) fatalError("malloc <=0.");
  Block block;
  if (size == 0) return block;
  // Large blocks come as fresh pages, already zero: nothing is written
  // until the block's user writes it.
  block.bytes_.reset(static_cast<uint8_t*>(std::calloc(static_cast<size_t>(size), 1)));
  if (!block.bytes_) fatalError("Not enough memory.");
  block.size_ = size;
  return block;
}

}  // namespace verix

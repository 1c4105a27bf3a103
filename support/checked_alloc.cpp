#include "support/checked_alloc.h"

#include <new>

#include "support/termination.h"

namespace verix {

Block checkedAlloc(int32_t size) {
  if (size < 0) fatalError("malloc <=0.");
  Block block;
  if (size == 0) return block;
  block.bytes_.reset(new (std::nothrow) uint8_t[size]());  // () zero-fills every byte
  if (!block.bytes_) fatalError("Not enough memory.");
  block.size_ = size;
  return block;
}

}  // namespace verix

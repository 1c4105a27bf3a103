#include "support/checked_alloc.h"

#include <cstdlib>
#include <new>

#include "support/termination.h"

namespace verix {

Block checkedAlloc(int32_t size, ZeroFill fill) {
  if (size < 0) fatalError("malloc <=0.");
  Block block;
  if (size == 0) return block;
  const auto bytes = static_cast<size_t>(size);
  if (fill == ZeroFill::kNow) {
    // () zero-fills every byte, here and now.
    block.bytes_ = {new (std::nothrow) uint8_t[bytes](), [](uint8_t* taken) { delete[] taken; }};
  } else {
    // Large blocks come as fresh pages, which the system fills with zero
    // when they are first touched.
    block.bytes_ = {static_cast<uint8_t*>(std::calloc(bytes, 1)), [](uint8_t* taken) { std::free(taken); }};
  }
  if (!block.bytes_) fatalError("Not enough memory.");
  block.size_ = size;
  return block;
}

}  // namespace verix

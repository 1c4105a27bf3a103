#include "support/checked_alloc.h"

#include <cstdlib>
#include <cstring>

#include "support/termination.h"

namespace verix {

namespace {
constexpr size_t kBlockAlignment = 64;
}  // namespace

Block checkedAlloc(int32_t size, ZeroFill fill) {
  if (size < 0) fatalError("malloc <=0.");
  Block block;
  if (size == 0) return block;
  const auto bytes = static_cast<size_t>(size);
  if (fill == ZeroFill::kNow) {
    // On a cache line of its own: two blocks the heap hands out one after
    // the other lie 16 bytes past a multiple of 4 KB apart, and a large copy
    // between two such blocks runs many times slower on some processors.
    const size_t rounded = (bytes + kBlockAlignment - 1) / kBlockAlignment * kBlockAlignment;
    block.bytes_ = {static_cast<uint8_t*>(std::aligned_alloc(kBlockAlignment, rounded)),
                    [](uint8_t* taken) { std::free(taken); }};
    if (block.bytes_) std::memset(block.bytes_.get(), 0, bytes);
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

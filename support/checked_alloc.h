// Zero-filled memory blocks whose size depends on the picture.
#pragma once

#include <cstdint>
#include <memory>

namespace verix {

// When a block's zero bytes are written: all at once, or by the system as
// each page is first touched. The second costs nothing for pages never
// touched, but a page read before it is written is mapped twice.
enum class ZeroFill { kNow, kOnFirstTouch };

// An owned, zero-filled block; freed when its owner goes.
class Block {
 public:
  Block() = default;
  uint8_t* data() { return bytes_.get(); }
  const uint8_t* data() const { return bytes_.get(); }
  int32_t size() const { return size_; }
  explicit operator bool() const { return bytes_ != nullptr; }
  uint8_t& operator[](int32_t i) { return bytes_[i]; }
  const uint8_t& operator[](int32_t i) const { return bytes_[i]; }

 private:
  friend Block checkedAlloc(int32_t size, ZeroFill fill);
  // Frees as the bytes were taken.
  using Release = void (*)(uint8_t*);
  std::unique_ptr<uint8_t[], Release> bytes_{nullptr, nullptr};
  int32_t size_ = 0;
};

// A negative size ends the run with "malloc <=0.", a size the heap cannot
// supply with "Not enough memory."; size 0 gives an empty block (null data)
// without a message.
Block checkedAlloc(int32_t size, ZeroFill fill = ZeroFill::kNow);

}  // namespace verix

// Zero-filled memory blocks whose size depends on the picture.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace verix {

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
  friend Block checkedAlloc(int32_t size);
  struct Free {
    void operator()(uint8_t* bytes) const { std::free(bytes); }
  };
  std::unique_ptr<uint8_t[], Free> bytes_;
  int32_t size_ = 0;
};

// A negative size ends the run with "malloc <=0.", a size the heap cannot
// supply with "Not enough memory."; size 0 gives an empty block (null data)
// without a message.
Block checkedAlloc(int32_t size);

}  // namespace verix

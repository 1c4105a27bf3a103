// Large blocks of emulated memory that start as all zeros. The host hands
// them out zero-filled and untouched, so a block costs nothing until the
// program writes to it: the 2 MB of display memory and the 640 KB below
// it are not cleared byte by byte every time a machine is built.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

namespace pc {

// `bytes` of zeros, untouched; null when the host has no room. A block of
// a megabyte or more lies, beyond its first 256 KB, in large pages where
// the host has them: a picture drawn over most of the display memory then
// costs the host one page fault instead of hundreds, and a small mode,
// which writes only the start, no more than before.
void* allocateZeroed(std::size_t bytes);
// Gives back a block of allocateZeroed(bytes).
void freeZeroed(void* block, std::size_t bytes);

template <typename T>
struct ZeroedAllocator {
  using value_type = T;

  ZeroedAllocator() = default;
  template <typename U>
  ZeroedAllocator(const ZeroedAllocator<U>&) {}

  T* allocate(std::size_t count) {
    void* block = allocateZeroed(count * sizeof(T));
    if (block == nullptr) throw std::bad_alloc();
    return static_cast<T*>(block);
  }
  void deallocate(T* block, std::size_t count) { freeZeroed(block, count * sizeof(T)); }

  // An element made without a value keeps the zero the block holds.
  template <typename U>
  void construct(U* element) {
    ::new (static_cast<void*>(element)) U;
  }
  template <typename U, typename... Args>
  void construct(U* element, Args&&... args) {
    ::new (static_cast<void*>(element)) U(std::forward<Args>(args)...);
  }

  template <typename U>
  bool operator==(const ZeroedAllocator<U>&) const {
    return true;
  }
};

// Bytes that read 0 until written. A block of `size` is made with
// ZeroedBytes(size); giving a value (ZeroedBytes(size, 0)) writes it.
using ZeroedBytes = std::vector<uint8_t, ZeroedAllocator<uint8_t>>;

}  // namespace pc

#include "pc/zeroed_memory.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(__linux__)
#include <sys/mman.h>
#endif
#if defined(__EMSCRIPTEN__)
#include <unistd.h>
#endif

namespace pc {

#if defined(__linux__) && defined(MADV_HUGEPAGE)
namespace {
constexpr std::size_t kLargeBlockBytes = std::size_t{1} << 20;
constexpr std::size_t kLargePageBytes = std::size_t{2} << 20;
constexpr std::size_t kSmallPagesBytes = 256 * 1024;
// The mapping's own start sits a page before the block, where it is kept.
constexpr std::size_t kHeaderBytes = 4096;

// How much is mapped for a block: room to put the block's 256 KB mark on a
// large-page boundary, and the large page the block's end falls in.
std::size_t mappedBytes(std::size_t bytes) { return kHeaderBytes + bytes + 2 * kLargePageBytes; }
}  // namespace

void* allocateZeroed(std::size_t bytes) {
  if (bytes < kLargeBlockBytes) return std::calloc(bytes, 1);
  const std::size_t mapped = mappedBytes(bytes);
  void* mapping = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) return nullptr;
  const auto base = reinterpret_cast<std::uintptr_t>(mapping);
  const std::uintptr_t large = (base + kHeaderBytes + kSmallPagesBytes + kLargePageBytes - 1) & ~(kLargePageBytes - 1);
  auto* block = reinterpret_cast<uint8_t*>(large - kSmallPagesBytes);
  // Without large pages the block keeps small ones.
  (void)madvise(reinterpret_cast<void*>(large), base + mapped - large, MADV_HUGEPAGE);
  std::memcpy(block - sizeof mapping, &mapping, sizeof mapping);
  return block;
}

void freeZeroed(void* block, std::size_t bytes) {
  if (block == nullptr) return;
  if (bytes < kLargeBlockBytes) return std::free(block);
  void* mapping;
  std::memcpy(&mapping, static_cast<uint8_t*>(block) - sizeof mapping, sizeof mapping);
  munmap(mapping, mappedBytes(bytes));
}
#elif defined(__EMSCRIPTEN__)
// The memory past the break has never been handed out, and the engine
// gives it zero-filled; this allocator never gives memory back to the
// break. Only the part of a block below where the break stood may hold
// old bytes: clearing a whole 2 MB block cost a first run milliseconds.
void* allocateZeroed(std::size_t bytes) {
  auto* const pastBreak = static_cast<uint8_t*>(sbrk(0));
  auto* block = static_cast<uint8_t*>(std::malloc(bytes));
  if (block != nullptr && block < pastBreak) {
    std::memset(block, 0, std::min<std::size_t>(bytes, static_cast<std::size_t>(pastBreak - block)));
  }
  return block;
}
void freeZeroed(void* block, std::size_t) { std::free(block); }
#else
void* allocateZeroed(std::size_t bytes) { return std::calloc(bytes, 1); }
void freeZeroed(void* block, std::size_t) { std::free(block); }
#endif

}  // namespace pc

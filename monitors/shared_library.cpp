#include "monitors/shared_library.h"

namespace monitors {

std::optional<SharedLibrary> SharedLibrary::open(const char* soname) {
  // Symbols stay local: the library's names never stand in for ours.
  void* handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return std::nullopt;
  return SharedLibrary(handle);
}

}  // namespace monitors

// A shared library opened while the program runs, so that only a run that
// shows its picture on a monitor loads what that monitor needs.
#pragma once

#include <dlfcn.h>

#include <optional>

namespace monitors {

class SharedLibrary {
 public:
  // The library of `soname`, or nullopt when the host has none that loads.
  // It is never unloaded: toolkits keep threads and handlers in it until
  // the process ends.
  static std::optional<SharedLibrary> open(const char* soname);

  // Points `function` at the library's `name` (found in its dependencies
  // too); false, with `function` null, when there is no such symbol.
  template <typename Function>
  bool resolve(const char* name, Function*& function) const {
    function = reinterpret_cast<Function*>(dlsym(handle_, name));
    return function != nullptr;
  }

 private:
  explicit SharedLibrary(void* handle) : handle_(handle) {}

  void* handle_;
};

}  // namespace monitors

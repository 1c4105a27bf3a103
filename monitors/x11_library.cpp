#include "monitors/x11_library.h"

#include "monitors/shared_library.h"

namespace monitors {

std::optional<X11Library> X11Library::load(const char* soname) {
  auto library = SharedLibrary::open(soname != nullptr ? soname : VERIX_X11_SONAME);
  if (!library) return std::nullopt;
  X11Library x11;
  if (!library->resolve("XDeleteProperty", x11.DeleteProperty) ||
      !library->resolve("XChangeProperty", x11.ChangeProperty) || !library->resolve("XInternAtom", x11.InternAtom) ||
      !library->resolve("XSetWindowBackground", x11.SetWindowBackground) || !library->resolve("XFlush", x11.Flush))
    return std::nullopt;
  return x11;
}

}  // namespace monitors

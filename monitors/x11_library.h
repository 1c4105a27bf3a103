// The few functions of libX11 that the window calls, found when a window
// opens on an X11 display (where SDL2 has loaded libX11 already).
#pragma once

#include <X11/Xlib.h>

#include <optional>

namespace monitors {

struct X11Library {
  // The host's libX11 (`soname`, by default the one verix was built with),
  // or nullopt when it does not load.
  static std::optional<X11Library> load(const char* soname = nullptr);

  decltype(&XDeleteProperty) DeleteProperty = nullptr;
  decltype(&XChangeProperty) ChangeProperty = nullptr;
  decltype(&XInternAtom) InternAtom = nullptr;
  decltype(&XSetWindowBackground) SetWindowBackground = nullptr;
  decltype(&XFlush) Flush = nullptr;
};

}  // namespace monitors

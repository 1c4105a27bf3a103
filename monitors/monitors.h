// Which monitor a run shows the card's screen on: a window when a display
// server answers, else the terminal when standard output is one that can
// show it, else none.
#pragma once

#include <memory>
#include <string>

#include "pc/console.h"
#include "pc/monitor.h"

namespace monitors {

// What the host offers a monitor.
struct MonitorHost {
  // DISPLAY or WAYLAND_DISPLAY names a display server. Without one no
  // window is ever tried.
  bool displayServerNamed = false;
  // The terminal the console writes to, for its size; -1 when the output
  // is no terminal, or one that cannot show pictures (TERM unset or dumb).
  int terminalFd = -1;
  // The name of the picture's file, as the window's title gives it.
  std::string pictureName;
  // The libraries the window and the terminal load, by soname; null for
  // those verix was built with.
  const char* windowLibrary = nullptr;
  const char* terminalLibrary = nullptr;
};

// This process's host, showing `pictureName`: its environment and its
// standard output.
MonitorHost thisHost(std::string pictureName);

// The monitor for `host`, drawing through `console` (which must outlive
// it); null for none. A window needs SDL2 and the display server to accept
// a connection; the terminal needs libchafa. Each library is loaded only
// here, when its monitor is tried. Never waits for a person.
std::unique_ptr<pc::Monitor> chooseMonitor(pc::Console& console, const MonitorHost& host);

// The window as the whole monitor, for a run started from the desktop: it
// shows the console's text screen (which `console` keeps from now on, and
// which must outlive it) drawn with the host's console font, as well as
// the graphics modes. Null when no window can open; the console is then
// left as it was.
std::unique_ptr<pc::Monitor> wholeMonitorWindow(pc::Console& console, const MonitorHost& host);

}  // namespace monitors

#include "monitors/monitors.h"

#include <unistd.h>

#include <cstdlib>
#include <utility>

#include "pc/terminal.h"

#include "monitors/console_font.h"
#ifdef VERIX_HAVE_SDL2
#include "monitors/window_monitor.h"
#endif
#ifdef VERIX_HAVE_CHAFA
#include "monitors/terminal_monitor.h"
#endif

namespace monitors {

namespace {
bool isSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}
}  // namespace

MonitorHost thisHost(std::string pictureName) {
  MonitorHost host;
  host.pictureName = std::move(pictureName);
  host.displayServerNamed = isSet("DISPLAY") || isSet("WAYLAND_DISPLAY");
  host.terminalFd = pc::isCapableTerminal(STDOUT_FILENO) ? STDOUT_FILENO : -1;
  return host;
}

std::unique_ptr<pc::Monitor> chooseMonitor([[maybe_unused]] pc::Console& console,
                                           [[maybe_unused]] const MonitorHost& host) {
#ifdef VERIX_HAVE_SDL2
  if (host.displayServerNamed) {
    if (auto window = WindowMonitor::connect(host.pictureName, host.windowLibrary)) return window;
  }
#endif
#ifdef VERIX_HAVE_CHAFA
  if (host.terminalFd >= 0) {
    if (auto terminal = TerminalMonitor::forTerminal(console, host.terminalFd, host.terminalLibrary)) return terminal;
  }
#endif
  return nullptr;
}

std::unique_ptr<pc::Monitor> wholeMonitorWindow([[maybe_unused]] pc::Console& console,
                                                [[maybe_unused]] const MonitorHost& host) {
#ifdef VERIX_HAVE_SDL2
  if (!host.displayServerNamed) return nullptr;
  auto window = WindowMonitor::connect(host.pictureName, host.windowLibrary);
  if (!window) return nullptr;
  window->showTextWith(ConsoleFont::forHost());
  console.keepTextScreen();
  return window;
#else
  return nullptr;
#endif
}

}  // namespace monitors

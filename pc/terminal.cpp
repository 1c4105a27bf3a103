#include "pc/terminal.h"

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string_view>

namespace pc {

namespace {
// A signal handler can reach only what is static; this is the one piece of
// process-wide state, and it holds nothing but what the handler restores.
struct SavedTerminal {
  volatile sig_atomic_t active = 0;
  volatile sig_atomic_t alternateScreen = 0;
  int fd = -1;
  termios mode{};
};
SavedTerminal saved;

void restoreAndExit(int signal) {
  if (saved.alternateScreen) {
    (void)!::write(STDOUT_FILENO, kShowCursor.data(), kShowCursor.size());
    (void)!::write(STDOUT_FILENO, kLeaveAlternateScreen.data(), kLeaveAlternateScreen.size());
  }
  if (saved.active) tcsetattr(saved.fd, TCSANOW, &saved.mode);
  _exit(128 + signal);
}

void installHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  struct sigaction action {};
  action.sa_handler = restoreAndExit;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}
}  // namespace

bool isCapableTerminal(int fd, const char* term) {
  constexpr std::string_view kDumb = "dumb";
  if (term == nullptr || *term == '\0' || term == kDumb) return false;
  return isatty(fd) == 1;
}

bool isCapableTerminal(int fd) { return isCapableTerminal(fd, std::getenv("TERM")); }

void rememberTerminalMode(int fd, const termios& mode) {
  saved.fd = fd;
  saved.mode = mode;
  saved.active = 1;
  installHandlers();
}

void forgetTerminalMode() { saved.active = 0; }

void noteAlternateScreen(bool entered) {
  saved.alternateScreen = entered ? 1 : 0;
  if (entered) installHandlers();
}

}  // namespace pc

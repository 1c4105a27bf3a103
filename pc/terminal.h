// Putting the user's terminal back on every way out, Ctrl-C included.
#pragma once

#include <termios.h>

namespace pc {

// Remembers the mode to restore if the program is interrupted (SIGINT,
// SIGTERM): the handler restores it, leaves the alternate screen if it was
// entered, and ends the program with status 128 + the signal.
void rememberTerminalMode(int fd, const termios& mode);
void forgetTerminalMode();
void noteAlternateScreen(bool entered);

}  // namespace pc

// The user's terminal: whether it can show what the program draws, and
// putting it back on every way out, Ctrl-C included.
#pragma once

#include <termios.h>

#include <string_view>

namespace pc {

// What the terminal is told when graphics take it over and give it back.
constexpr std::string_view kEnterAlternateScreen = "\x1b[?1049h";
constexpr std::string_view kLeaveAlternateScreen = "\x1b[?1049l";
constexpr std::string_view kHideCursor = "\x1b[?25l";
constexpr std::string_view kShowCursor = "\x1b[?25h";

// Whether `fd` is a terminal that can show escapes and pictures: one whose
// `term` (the value of TERM, null when it is unset) is set and not "dumb".
bool isCapableTerminal(int fd, const char* term);
// The same, with this process's TERM.
bool isCapableTerminal(int fd);

// Remembers the mode to restore if the program is interrupted (SIGINT,
// SIGTERM): the handler restores it, leaves the alternate screen if it was
// entered, and ends the program with status 128 + the signal.
void rememberTerminalMode(int fd, const termios& mode);
void forgetTerminalMode();
void noteAlternateScreen(bool entered);

}  // namespace pc

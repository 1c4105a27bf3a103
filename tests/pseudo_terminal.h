// A pseudo-terminal of a given size, so that a terminal can be had where
// the tests run without one: the terminal's side is what a program gets as
// its standard input or output, the other side is the person at it.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <string_view>

namespace verix::testing {

class PseudoTerminal {
 public:
  explicit PseudoTerminal(unsigned short columns = 80, unsigned short rows = 24, unsigned short widthPx = 0,
                          unsigned short heightPx = 0) {
    person_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (person_ < 0 || grantpt(person_) != 0 || unlockpt(person_) != 0) return;
    const char* name = ptsname(person_);
    if (name == nullptr) return;
    terminal_ = open(name, O_RDWR | O_NOCTTY);
    winsize size{rows, columns, widthPx, heightPx};
    if (terminal_ >= 0) ioctl(terminal_, TIOCSWINSZ, &size);
  }
  ~PseudoTerminal() {
    closeTerminal();
    if (person_ >= 0) ::close(person_);
  }
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  // The terminal's side; -1 when none could be had (or it was closed).
  int fd() const { return terminal_; }
  // The person's side: what is written here is typed, and what the
  // terminal shows is read here.
  int personFd() const { return person_; }

  // Keys typed at the terminal, as a person types them.
  bool type(std::string_view keys) const {
    return ::write(person_, keys.data(), keys.size()) == static_cast<ssize_t>(keys.size());
  }
  // The terminal's mode as it stands.
  termios mode() const {
    termios now{};
    tcgetattr(terminal_, &now);
    return now;
  }
  // Closes this process's copy of the terminal's side, so that the person's
  // side ends when the programs given it have ended.
  void closeTerminal() {
    if (terminal_ >= 0) ::close(terminal_);
    terminal_ = -1;
  }

 private:
  int person_ = -1;
  int terminal_ = -1;
};

}  // namespace verix::testing

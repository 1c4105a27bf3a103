/*
 * Hands out key bytes from a terminal or from a prepared queue. The terminal reader saves the line
 * settings, turns off buffering and echo, and restores them when destroyed; both its calls go
 * through fill, which queues at most one byte at a time. Once ended_ is set nothing more is polled
 * or read, but bytes already queued are still returned.
 */
#include "pc/keyboard.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "pc/terminal.h"

namespace pc {

TerminalKeyboard::TerminalKeyboard(int fd) : fd_(fd) {
  if (isatty(fd_) != 1 || tcgetattr(fd_, &saved_) != 0) {
    ended_ = true;
    return;
  }
  termios raw = saved_;
  raw.c_lflag &= ~(ICANON | ECHO);  // ISIG stays: Ctrl-C is still a signal
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(fd_, TCSANOW, &raw) == 0) {
    rawMode_ = true;
    rememberTerminalMode(fd_, saved_);
  }
}

TerminalKeyboard::~TerminalKeyboard() {
  if (rawMode_) {
    tcsetattr(fd_, TCSANOW, &saved_);
    forgetTerminalMode();
  }
}

void TerminalKeyboard::fill(int timeoutMs) {
  if (ended_) return;
  pollfd p{fd_, POLLIN, 0};
  int ready = ::poll(&p, 1, timeoutMs);
  // A signal that cuts the poll short is no end of input; the unlimited wait in readKey polls
  // again.
  if (ready < 0 && errno == EINTR) return;
  if (ready <= 0) {
    if (ready < 0) ended_ = true;
    return;
  }
  // A hang-up passes too, so that the read can report the end.
  if ((p.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) == 0) return;
  uint8_t byte = 0;
  ssize_t got = ::read(fd_, &byte, 1);
  if (got == 1) {
    pending_.push_back(byte);
  } else if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) {
    ended_ = true;
  }
}

bool TerminalKeyboard::keyWaiting() {
  if (pending_.empty()) fill(0);
  return !pending_.empty();
}

uint8_t TerminalKeyboard::readKey(int timeoutMs) {
  if (pending_.empty()) {
    if (timeoutMs < 0) {
      while (pending_.empty() && !ended_) fill(-1);
    } else {
      fill(timeoutMs);
    }
  }
  if (pending_.empty()) return 0;
  uint8_t key = pending_.front();
  pending_.pop_front();
  return key;
}

bool ScriptedKeyboard::keyWaiting() {
  // Compared before the count goes up: with keyAtPoll_ 2 the third call queues the key.
  if (keyAtPoll_ && polls_ == *keyAtPoll_) queue_.push_back(' ');
  ++polls_;
  return !queue_.empty();
}

uint8_t ScriptedKeyboard::readKey(int timeoutMs) {
  ++keysRead_;
  lastReadTimeoutMs_ = timeoutMs;
  if (queue_.empty()) return 0;
  uint8_t key = queue_.front();
  queue_.pop_front();
  return key;
}

}  // namespace pc

// The emulated PC's keyboard, behind the two DOS services the program uses:
// is a key waiting (int 21h 0Bh) and read a key without echo (int 21h 07h).
#pragma once

#include <termios.h>

#include <cstdint>
#include <deque>
#include <optional>

namespace pc {

class Keyboard {
 public:
  // A time-out for readKey: as long as a key can still come.
  static constexpr int kWaitWhileKeysCanCome = -1;

  virtual ~Keyboard() = default;
  // Never waits.
  virtual bool keyWaiting() = 0;
  // The next key, waiting up to `timeoutMs` for one (0: not at all); 0 when
  // none came. When none ever can, returns at once whatever the time-out.
  virtual uint8_t readKey(int timeoutMs) = 0;
};

// Keys from the terminal on `fd`, one byte a key, with the terminal in raw
// mode (no echo, no line buffering, signals kept) for the object's life.
// When `fd` is no terminal (a pipe, a file) it is never read: whatever it
// holds belongs to someone else, and no key ever comes.
class TerminalKeyboard : public Keyboard {
 public:
  explicit TerminalKeyboard(int fd);
  ~TerminalKeyboard() override;
  TerminalKeyboard(const TerminalKeyboard&) = delete;
  TerminalKeyboard& operator=(const TerminalKeyboard&) = delete;

  bool keyWaiting() override;
  uint8_t readKey(int timeoutMs) override;

 private:
  // Reads one byte if one comes within `timeoutMs` (negative: for ever).
  void fill(int timeoutMs);

  int fd_;
  // No key can come any more: no terminal, or it hung up.
  bool ended_ = false;
  std::deque<uint8_t> pending_;
  bool rawMode_ = false;
  termios saved_{};
};

// Keys for tests and verix-pc: a queue of keys, and optionally one key
// that appears at the N-th poll (counting keyWaiting calls from 0). It
// never waits: a readKey with nothing queued returns 0 at once.
class ScriptedKeyboard : public Keyboard {
 public:
  ScriptedKeyboard() = default;
  explicit ScriptedKeyboard(std::optional<long> keyAtPoll) : keyAtPoll_(keyAtPoll) {}

  void press(uint8_t key) { queue_.push_back(key); }
  bool keyWaiting() override;
  uint8_t readKey(int timeoutMs) override;

  long polls() const { return polls_; }
  long keysRead() const { return keysRead_; }
  size_t keysLeft() const { return queue_.size(); }
  // The time-out of the last readKey.
  std::optional<int> lastReadTimeoutMs() const { return lastReadTimeoutMs_; }

 private:
  std::optional<long> keyAtPoll_;
  long polls_ = 0;
  long keysRead_ = 0;
  std::optional<int> lastReadTimeoutMs_;
  std::deque<uint8_t> queue_;
};

}  // namespace pc

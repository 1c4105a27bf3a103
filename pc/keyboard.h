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
  virtual ~Keyboard() = default;
  // Never waits.
  virtual bool keyWaiting() = 0;
  // Waits for a key while one can still come; when none ever can (end of
  // input), returns 0 at once, so a run never hangs without a person.
  virtual uint8_t readKey() = 0;
};

// Keys from a file descriptor, one byte a key. A terminal is put into raw
// mode (no echo, no line buffering, signals kept) for the object's life.
class StreamKeyboard : public Keyboard {
 public:
  explicit StreamKeyboard(int fd);
  ~StreamKeyboard() override;
  StreamKeyboard(const StreamKeyboard&) = delete;
  StreamKeyboard& operator=(const StreamKeyboard&) = delete;

  bool keyWaiting() override;
  uint8_t readKey() override;

 private:
  // Reads one byte if one is there (waiting up to `timeoutMs`, -1 for ever).
  void fill(int timeoutMs);

  int fd_;
  bool ended_ = false;
  std::deque<uint8_t> pending_;
  bool rawMode_ = false;
  termios saved_{};
};

// Keys for tests and verix-pc: a queue of keys, and optionally one key
// that appears at the N-th poll (counting keyWaiting calls from 0). With
// `answerFinalWait`, a readKey with nothing queued returns 0 at once.
class ScriptedKeyboard : public Keyboard {
 public:
  ScriptedKeyboard() = default;
  explicit ScriptedKeyboard(std::optional<long> keyAtPoll) : keyAtPoll_(keyAtPoll) {}

  void press(uint8_t key) { queue_.push_back(key); }
  bool keyWaiting() override;
  uint8_t readKey() override;

  long polls() const { return polls_; }
  long keysRead() const { return keysRead_; }
  size_t keysLeft() const { return queue_.size(); }

 private:
  std::optional<long> keyAtPoll_;
  long polls_ = 0;
  long keysRead_ = 0;
  std::deque<uint8_t> queue_;
};

}  // namespace pc

// The PC speaker behind timer channel 2 and port 61h.
//
//   port 43h  timer control word; B6h = channel 2, low then high byte, mode 3
//   port 42h  channel 2 divisor, low byte then high byte
//   port 61h  bit 0: timer 2 gate, bit 1: speaker data; both set = tone
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace pc {

class Speaker {
 public:
  static constexpr uint16_t kControlPort = 0x43;
  static constexpr uint16_t kChannel2Port = 0x42;
  static constexpr uint16_t kSystemPort = 0x61;
  static constexpr double kTimerHz = 1193182.0;

  struct Tone {
    bool on = false;
    int frequencyHz = 0;  // of a tone that starts
  };

  using Bell = std::function<void()>;

  // `bell` is called when a tone starts, so a person can hear it; without
  // one nobody hears the speaker.
  explicit Speaker(Bell bell = {}) : bell_(std::move(bell)) {}

  bool claims(uint16_t port) const;
  uint8_t in(uint16_t port) const;
  void out(uint16_t port, uint8_t value);

  bool audible() const { return static_cast<bool>(bell_); }

  // Every start and stop of the tone, in order.
  const std::vector<Tone>& tones() const { return tones_; }

 private:
  void update();

  Bell bell_;
  uint8_t systemPort_ = 0;
  uint16_t divisor_ = 0;
  bool highBytePending_ = false;
  bool sounding_ = false;
  std::vector<Tone> tones_;
};

}  // namespace pc

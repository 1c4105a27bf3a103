// A monitor shows the card's screen to a person while the card is in a
// graphics mode: a window, the terminal, or nothing.
#pragma once

#include <optional>

#include "pc/text_screen.h"
#include "pc/video_card.h"

namespace pc {

class Monitor {
 public:
  virtual ~Monitor() = default;

  // The card entered a graphics mode (`graphics`) or returned to text mode.
  virtual void modeChanged(bool graphics) = 0;
  // The screen as it stands, offered at most about 30 times a second while
  // in a graphics mode, and once more before the program waits for a key.
  virtual void show(const Screenshot& screen) = 0;
  // The console's text screen as it stands, offered as `show` offers the
  // graphics screen while the card is in a text mode, when the console
  // keeps one. A monitor that shows only graphics ignores it.
  virtual void showText(const TextScreen& /*screen*/) {}
  // The program reads a key and none is there, in the monitor or at the
  // keyboard: it is about to wait (the closing wait after the picture).
  // Whatever picture the monitor still owes goes up now, so the finished
  // one is there during the wait. A read that finds a key waiting (every
  // read of the drain after a key abort) never calls it.
  virtual void finishPicture() = 0;
  // A key pressed in the monitor itself (a window), if any; never waits.
  virtual std::optional<uint8_t> pollKey() = 0;
  // Whether the monitor shows the picture to a person now: only then does
  // the program's closing wait for a key wait.
  virtual bool watched() const = 0;
  // Whether keys can be pressed in the monitor itself (a window). A monitor
  // that takes none leaves the answer to the terminal's keyboard.
  virtual bool takesKeys() const { return true; }
  // Waits up to `timeoutMs` for a key in the monitor; nullopt on time-out,
  // or at once when the monitor went away (a closed window).
  virtual std::optional<uint8_t> waitKey(int timeoutMs) = 0;
};

}  // namespace pc

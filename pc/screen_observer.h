// Observers of the card's screen beside the monitor: they show nothing to a
// person and take no keys. The machine tells any number of them of the
// screen; the run's facts (its input and output names) they ask of the
// machine (Machine::runFacts).
#pragma once

#include <optional>
#include <string>

#include "pc/video_card.h"

namespace pc {

// What the program was started on, as its command line names them.
struct RunFacts {
  std::string inputName;  // empty for the usage screen or the title line
  std::optional<std::string> outputName;
};

class ScreenObserver {
 public:
  virtual ~ScreenObserver() = default;
  // A BIOS call has set a mode while the card was in a graphics mode: the
  // picture of that mode as it stood just before.
  virtual void modeEnded(const Screenshot& lastPicture) = 0;
};

// The screen as it stood when the program last left a graphics mode: what
// verix-pc saves with --screenshot.
class LastGraphicsScreen final : public ScreenObserver {
 public:
  void modeEnded(const Screenshot& lastPicture) override { screen_ = lastPicture; }
  // Empty until the program was in a graphics mode.
  const Screenshot& screen() const { return screen_; }

 private:
  Screenshot screen_;
};

}  // namespace pc

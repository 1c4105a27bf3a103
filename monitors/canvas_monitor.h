// A canvas on a web page as the monitor: the rows of each picture the
// machine offers that changed since the last are drawn into it, the page
// gets its turn after each (its events, its painting), and a key the page
// takes is a key for the program.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "pc/monitor.h"

namespace monitors {

// The page around the canvas, as the monitor needs it.
class CanvasPage {
 public:
  virtual ~CanvasPage() = default;
  // Puts `rows` rows of a `width` x `height` screen, from row `top` down,
  // into the canvas, which takes the screen's size (and is cleared when it
  // changes size): RGBA bytes, row by row, valid only during the call.
  virtual void drawRows(int width, int height, int top, int rows, const uint8_t* rgba) = 0;
  // The card entered a graphics mode, or returned to text mode; the canvas
  // keeps the last picture.
  virtual void screenChanged(bool graphics) = 0;
  // The picture is finished and the program waits for its key.
  virtual void waitingForKey() = 0;
  // The oldest key the page took and the program did not, if any.
  virtual std::optional<uint8_t> takeKey() = 0;
  // Hands control to the page for at least `ms` milliseconds (0: long
  // enough for its waiting events and its painting), then comes back.
  virtual void pause(int ms) = 0;
  // Milliseconds on a clock that only runs forward.
  virtual double nowMs() = 0;
};

class CanvasMonitor : public pc::Monitor {
 public:
  // Draws on `page`, which must outlive the monitor.
  explicit CanvasMonitor(CanvasPage& page);
  CanvasMonitor(const CanvasMonitor&) = delete;
  CanvasMonitor& operator=(const CanvasMonitor&) = delete;

  // In text mode the page gets its turn at least this often, about 30
  // times a second; in a graphics mode each picture is its turn.
  static constexpr double kTurnIntervalMs = 33;
  // ... and the program runs at least this many times as long as the last
  // turn took, so that a slow machine spends its time on the program.
  static constexpr double kRunPerTurnTime = 3;

  void modeChanged(bool graphics) override;
  // Draws the rows that changed since the last picture (a new mode's first
  // one whole), then lets the page paint them.
  void show(const pc::Screenshot& screen) override;
  // Every picture is drawn as it comes: none is owed.
  void finishPicture() override {}
  // In text mode, gives the page its turn when it has waited
  // kTurnIntervalMs, so that its keys reach the program and its text
  // appears as it is written; then the oldest key, if any.
  std::optional<uint8_t> pollKey() override;
  // Somebody looks at the canvas while it shows a graphics screen; in text
  // mode there is no picture to wait over.
  bool watched() const override { return inGraphics_; }
  // Tells the page, once a wait, that the program waits for its key: only
  // here, since a key already there (the one that stops a run) is read
  // without a wait.
  std::optional<uint8_t> waitKey(int timeoutMs) override;

 private:
  // Draws rows `top` to `end` - 1 of the screen as shown.
  void drawRows(int top, int end);
  void turn(int ms);

  CanvasPage& page_;
  bool inGraphics_ = false;
  bool waiting_ = false;  // the page knows that the program waits
  double lastTurnMs_ = 0;
  double turnIntervalMs_ = kTurnIntervalMs;
  pc::Screenshot shown_;  // the screen as the canvas shows it
  std::vector<uint8_t> rgba_;
};

}  // namespace monitors

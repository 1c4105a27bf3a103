// A canvas on a web page as the monitor: every picture the machine offers
// is drawn into it as it comes, the page gets its turn between pictures
// (its events, its painting), and a key pressed on the page, or a click on
// the canvas, is a key for the program.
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
  // Puts `width` x `height` pixels into the canvas, which takes that size:
  // RGBA bytes, row by row from the top, valid only during the call.
  virtual void drawPicture(int width, int height, const uint8_t* rgba) = 0;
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

  // The page gets its turn at least this often while the program runs.
  static constexpr double kTurnIntervalMs = 33;  // about 30 a second

  void modeChanged(bool graphics) override;
  // Draws the picture, then lets the page paint it.
  void show(const pc::Screenshot& screen) override;
  // Every picture is drawn at once: none is owed.
  void finishPicture() override {}
  // Gives the page its turn when it has waited kTurnIntervalMs, so that its
  // keys reach the program and its text appears as it is written.
  std::optional<uint8_t> pollKey() override;
  // Somebody looks at a page.
  bool watched() const override { return true; }
  // Tells the page, once a wait, that the program waits for its key: only
  // here, since a key already there (the one that stops a run) is read
  // without a wait.
  std::optional<uint8_t> waitKey(int timeoutMs) override;

 private:
  void turn(int ms);

  CanvasPage& page_;
  bool inGraphics_ = false;
  bool waiting_ = false;  // the page knows that the program waits
  double lastTurnMs_ = 0;
  std::vector<uint8_t> rgba_;
};

}  // namespace monitors

// The web page as the canvas monitor sees it: the script's page object,
// reached through the module it created, and the browser's event loop.
#pragma once

#include <cstdint>
#include <optional>

#include "monitors/canvas_monitor.h"

namespace web {

class BrowserPage : public monitors::CanvasPage {
 public:
  void drawRows(int width, int height, int top, int rows, const uint8_t* rgba) override;
  void screenChanged(bool graphics) override;
  void waitingForKey() override;
  std::optional<uint8_t> takeKey() override;
  // Returns to the browser's event loop (Asyncify) until the page's pause
  // ends, then resumes the program.
  void pause(int ms) override;
  double nowMs() override;
};

}  // namespace web

/*
 * Turns screenshots into opaque RGBA pictures for the page and fetches the page's keys. Drawing,
 * polling and waiting all give the page control through turn, which also notes the time, so a turn
 * taken for one of them postpones the next one due in pollKey.
 */
#include "monitors/canvas_monitor.h"

#include <algorithm>

namespace monitors {

namespace {
constexpr size_t kRgbBytes = 3;
constexpr size_t kRgbaBytes = 4;
constexpr uint8_t kOpaque = 0xFF;
}  // namespace

CanvasMonitor::CanvasMonitor(CanvasPage& page) : page_(page), lastTurnMs_(page.nowMs()) {}

void CanvasMonitor::modeChanged(bool graphics) {
  inGraphics_ = graphics;
  waiting_ = false;
  page_.screenChanged(graphics);
}

void CanvasMonitor::show(const pc::Screenshot& screen) {
  if (!inGraphics_ || screen.width <= 0 || screen.height <= 0) return;
  const size_t pixels = static_cast<size_t>(screen.width) * screen.height;
  if (screen.rgb.size() < pixels * kRgbBytes) return;
  rgba_.resize(pixels * kRgbaBytes);
  for (size_t i = 0; i < pixels; ++i) {
    // Pixel 1 is copied from bytes 3 to 5 into bytes 4 to 6, and its alpha goes to byte 7.
    std::copy_n(&screen.rgb[i * kRgbBytes], kRgbBytes, &rgba_[i * kRgbaBytes]);
    rgba_[i * kRgbaBytes + kRgbBytes] = kOpaque;
  }
  page_.drawPicture(screen.width, screen.height, rgba_.data());
  turn(0);
}

std::optional<uint8_t> CanvasMonitor::pollKey() {
  if (page_.nowMs() - lastTurnMs_ >= kTurnIntervalMs) turn(0);
  return page_.takeKey();
}

std::optional<uint8_t> CanvasMonitor::waitKey(int timeoutMs) {
  std::optional<uint8_t> key = page_.takeKey();
  if (!key) {
    if (!waiting_) page_.waitingForKey();
    waiting_ = true;
    // A negative timeout becomes a turn of 0 ms.
    turn(std::max(timeoutMs, 0));
    key = page_.takeKey();
  }
  if (key) waiting_ = false;
  return key;
}

void CanvasMonitor::turn(int ms) {
  page_.pause(ms);
  // Read after the pause, so the interval counts from the end of the turn.
  lastTurnMs_ = page_.nowMs();
}

}  // namespace monitors

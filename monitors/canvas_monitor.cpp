/*
 * Keeps a copy of the screen last drawn, compares each new picture with it row by row, and sends
 * the page one band of rows, converted from RGB to RGBA. The page runs only while turn() pauses:
 * after each picture, during a key wait, and now and then from pollKey in text mode.
 */
#include "monitors/canvas_monitor.h"

#include <algorithm>
#include <cstring>

namespace monitors {

namespace {
constexpr size_t kRgbBytes = 3;
constexpr size_t kRgbaBytes = 4;
constexpr uint8_t kOpaque = 0xFF;

// Whether `size` bytes at `a` and `b` are equal, compared eight at a time:
// done a byte at a time, comparing the screen costs as much as taking it.
bool sameBytes(const uint8_t* a, const uint8_t* b, size_t size) {
  // A row of 111 bytes takes 13 steps of eight and 7 single bytes. memcpy allows addresses that
  // are not aligned.
  size_t i = 0;
  for (; i + sizeof(uint64_t) <= size; i += sizeof(uint64_t)) {
    uint64_t left, right;
    std::memcpy(&left, a + i, sizeof left);
    std::memcpy(&right, b + i, sizeof right);
    if (left != right) return false;
  }
  for (; i < size; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}
}  // namespace

CanvasMonitor::CanvasMonitor(CanvasPage& page) : page_(page), lastTurnMs_(page.nowMs()) {}

void CanvasMonitor::modeChanged(bool graphics) {
  inGraphics_ = graphics;
  waiting_ = false;
  shown_ = pc::Screenshot{};  // a new mode's first screen is drawn whole
  page_.screenChanged(graphics);
}

void CanvasMonitor::show(const pc::Screenshot& screen) {
  if (!inGraphics_ || screen.width <= 0 || screen.height <= 0) return;
  const size_t rowBytes = static_cast<size_t>(screen.width) * kRgbBytes;
  if (screen.rgb.size() < rowBytes * screen.height) return;
  int top = 0, end = screen.height;  // the rows to draw: top to end - 1
  if (screen.width == shown_.width && screen.height == shown_.height) {
    top = end = 0;
    for (int y = 0; y < screen.height; ++y) {
      const uint8_t* row = &screen.rgb[y * rowBytes];
      uint8_t* shown = &shown_.rgb[y * rowBytes];
      if (sameBytes(row, shown, rowBytes)) continue;
      std::memcpy(shown, row, rowBytes);
      // top equals end only until the first changed row. If rows 5 and 9 differ, the band is 5 to
      // 9, unchanged rows between them included.
      if (top == end) top = y;
      end = y + 1;
    }
  } else {
    shown_ = screen;
  }
  // An unchanged picture draws nothing, but the page still gets its turn.
  if (top < end) drawRows(top, end);
  turn(0);
}

std::optional<uint8_t> CanvasMonitor::pollKey() {
  if (!inGraphics_ && page_.nowMs() - lastTurnMs_ >= turnIntervalMs_) turn(0);
  return page_.takeKey();
}

std::optional<uint8_t> CanvasMonitor::waitKey(int timeoutMs) {
  std::optional<uint8_t> key = page_.takeKey();
  if (!key) {
    if (!waiting_) page_.waitingForKey();
    // Stays set when the wait times out, so repeated calls tell the page only once until a key
    // comes.
    waiting_ = true;
    turn(std::max(timeoutMs, 0));
    key = page_.takeKey();
  }
  if (key) waiting_ = false;
  return key;
}

void CanvasMonitor::drawRows(int top, int end) {
  const size_t pixels = static_cast<size_t>(shown_.width) * (end - top);
  const uint8_t* rgb = &shown_.rgb[static_cast<size_t>(shown_.width) * top * kRgbBytes];
  rgba_.resize(pixels * kRgbaBytes);
  for (size_t i = 0; i < pixels; ++i) {
    std::copy_n(&rgb[i * kRgbBytes], kRgbBytes, &rgba_[i * kRgbaBytes]);
    rgba_[i * kRgbaBytes + kRgbBytes] = kOpaque;
  }
  page_.drawRows(shown_.width, shown_.height, top, end - top, rgba_.data());
}

void CanvasMonitor::turn(int ms) {
  const double startMs = page_.nowMs();
  page_.pause(ms);
  lastTurnMs_ = page_.nowMs();
  // A turn of 20 ms makes the next interval 60 ms; one of 5 ms leaves it at 33. Timed pauses don't
  // count, as the requested wait would stretch the interval.
  if (ms == 0) turnIntervalMs_ = std::max(kTurnIntervalMs, kRunPerTurnTime * (lastTurnMs_ - startMs));
}

}  // namespace monitors

// Whether a window shows the card's screen as a monitor does: sharp, each
// screen pixel a block of window pixels of exactly its colour.
#pragma once

#include <cstdint>
#include <string>

#include "pc/video_card.h"

namespace verix::testing {

// A rectangle of window pixels.
struct Area {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// Whether `window` shows `screen` as a monitor does in `area`, every screen
// pixel a block of window pixels of exactly its colour. Compared at
// the screen's size (the middle of each block is the screen pixel), and no
// window pixel is a colour its neighbourhood on the screen does not have.
// On a difference, `why` says where.
inline bool showsExactly(const pc::Screenshot& window, const pc::Screenshot& screen, const Area& area,
                         std::string* why) {
  const int areaX = area.x, areaY = area.y, areaWidth = area.width, areaHeight = area.height;
  auto at = [](const pc::Screenshot& p, int x, int y) { return &p.rgb[(static_cast<size_t>(y) * p.width + x) * 3]; };
  auto same = [](const uint8_t* a, const uint8_t* b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; };
  auto describe = [](const uint8_t* p) {
    std::string text = "(";
    text += std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) + ")";
    return text;
  };
  if (window.width < areaX + areaWidth || window.height < areaY + areaHeight || screen.width <= 0) {
    *why = "the window is " + std::to_string(window.width) + "x" + std::to_string(window.height);
    return false;
  }
  for (int y = 0; y < screen.height; ++y) {
    for (int x = 0; x < screen.width; ++x) {
      int wx = areaX + (2 * x + 1) * areaWidth / (2 * screen.width);
      int wy = areaY + (2 * y + 1) * areaHeight / (2 * screen.height);
      if (!same(at(window, wx, wy), at(screen, x, y))) {
        *why = "screen pixel " + std::to_string(x) + "," + std::to_string(y) + " is " + describe(at(screen, x, y)) +
               ", the window shows " + describe(at(window, wx, wy));
        return false;
      }
    }
  }
  for (int wy = areaY; wy < areaY + areaHeight; ++wy) {
    for (int wx = areaX; wx < areaX + areaWidth; ++wx) {
      int x = (wx - areaX) * screen.width / areaWidth;
      int y = (wy - areaY) * screen.height / areaHeight;
      bool near = false;
      for (int dy = -1; dy <= 1 && !near; ++dy) {
        for (int dx = -1; dx <= 1 && !near; ++dx) {
          int nx = x + dx, ny = y + dy;
          near = nx >= 0 && ny >= 0 && nx < screen.width && ny < screen.height &&
                 same(at(window, wx, wy), at(screen, nx, ny));
        }
      }
      if (!near) {
        *why = "window pixel " + std::to_string(wx) + "," + std::to_string(wy) + " is " + describe(at(window, wx, wy)) +
               ", a blend of the screen pixels around " + std::to_string(x) + "," + std::to_string(y);
        return false;
      }
    }
  }
  return true;
}

}  // namespace verix::testing

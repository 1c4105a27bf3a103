// A window on the display server as the monitor: it opens when the card
// enters a graphics mode, shows the card's screen with a monitor's 4:3
// proportions, takes the keys pressed in it, and closes in text mode. As
// the whole monitor it shows the text screen too, and stays open in text
// modes until the monitor goes.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "monitors/console_font.h"
#include "pc/monitor.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
union SDL_Event;

namespace monitors {

struct SdlLibrary;
struct X11Library;

// A rectangle of window pixels.
struct WindowArea {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const WindowArea&) const = default;
};

// The window for a mode of `modeWidth` pixels: the mode's width repeated a
// whole number of times until it is at least 640, and 3/4 of that high,
// made smaller (still 4:3) when it would not fit `maxWidth` x `maxHeight`.
WindowArea windowSizeFor(int modeWidth, int maxWidth, int maxHeight);

// Where the picture goes in a window of `width` x `height`: the largest
// 4:3 rectangle, centred; black around it.
WindowArea pictureRect(int width, int height);

// The byte a key pressed in the window gives, as DOS gave it: 13 for
// Enter, 27 for Escape, a control code with Ctrl, 0 for a key without a
// character. Keys that type a character give it through keyForText
// instead (nullopt here), and a modifier alone is no key.
std::optional<uint8_t> keyForKeyDown(int32_t keycode, uint16_t modifiers);
// The byte for typed text: its character when that is ASCII, else 0.
std::optional<uint8_t> keyForText(std::string_view text);

// A window's title as X11's properties carry it: `utf8` for _NET_WM_NAME
// (UTF-8, a byte that is no UTF-8 made `?`), and `legacy` for WM_NAME and
// WM_ICON_NAME, which older window managers read: Latin-1 (type STRING)
// where every character is in Latin-1, else compound text (COMPOUND_TEXT),
// whose runs beyond Latin-1 are UTF-8 segments (ESC % G ... ESC % @).
// Control characters, which neither allows, become `?`.
struct WindowTitle {
  std::string utf8;
  std::string legacy;
  bool compoundText = false;
};
WindowTitle windowTitleFor(std::string_view utf8);

class WindowMonitor : public pc::Monitor {
 public:
  // The key a closed window counts as, so that the program goes on.
  static constexpr uint8_t kWindowClosedKey = 27;

  // A monitor on the display server, or null when none answers (or only
  // a video driver that shows nothing to anybody is there, or SDL2 does not
  // load: `sdlSoname`, null for the one verix was built with). Its window
  // is titled for the picture's file, `pictureName`.
  static std::unique_ptr<WindowMonitor> connect(std::string_view pictureName, const char* sdlSoname = nullptr);
  ~WindowMonitor() override;
  WindowMonitor(const WindowMonitor&) = delete;
  WindowMonitor& operator=(const WindowMonitor&) = delete;

  // From now on the window is the whole monitor: it shows the console's
  // text screen drawn with `font` as well, opening for the first one, and
  // stays open in text modes.
  void showTextWith(ConsoleFont font) { textFont_ = std::move(font); }

  void modeChanged(bool graphics) override;
  // Opens the window at the first picture of a mode (or resizes it when
  // the mode's size changed) and shows the picture.
  void show(const pc::Screenshot& screen) override;
  // As the whole monitor, in a text mode: shows the text screen.
  void showText(const pc::TextScreen& screen) override;
  std::optional<uint8_t> pollKey() override;
  // Every picture shown is presented at once: none is ever owed.
  void finishPicture() override {}
  // True while the window is open.
  bool watched() const override { return window_ != nullptr; }
  std::optional<uint8_t> waitKey(int timeoutMs) override;

  // The window's size in pixels; 0 x 0 while it is closed.
  WindowArea windowSize() const;
  // What the window shows, read back from it; empty while it is closed.
  pc::Screenshot contents();

 private:
  explicit WindowMonitor(const SdlLibrary& sdl);
  void showPicture(const pc::Screenshot& screen);
  bool open(int modeWidth, int modeHeight);
  void makeTopLevel();
  // The title in every property a window manager reads, and a black
  // background, so that the area a larger mode adds is never white.
  void dressForX11();
  void close();
  bool makeTexture(int modeWidth, int modeHeight);
  // Draws the last picture into the window's back buffer.
  void render();
  void present();
  void pump();
  void handle(const SDL_Event& event);
  void closedByPerson();

  std::unique_ptr<const SdlLibrary> sdl_;
  // Null off X11, or where libX11 does not load.
  std::unique_ptr<const X11Library> x11_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* picture_ = nullptr;
  WindowTitle title_;
  int modeWidth_ = 0;
  int modeHeight_ = 0;
  bool hasPicture_ = false;
  bool inGraphics_ = false;
  // The person closed the window; it stays closed until the next mode.
  bool closedByPerson_ = false;
  std::deque<uint8_t> keys_;
  // Set for the whole monitor.
  std::optional<ConsoleFont> textFont_;
};

}  // namespace monitors

#include "monitors/window_monitor.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/shown_pixels.h"

#ifdef VERIX_HAVE_X11
#include "tests/desktop.h"
#endif

namespace monitors {
namespace {

TEST(WindowSizeTest, SmallModesAreEnlargedAndEveryModeIsFourToThree) {
  struct Case {
    int modeWidth;
    int maxWidth, maxHeight;
    int width, height;
  };
  // Worked by hand: the mode's width taken as many times as it needs to reach 640, then
  // 3/4 of it high; a desktop too small takes the largest 4:3 that fits.
  const Case cases[] = {
      {320, 0, 0, 640, 480},        // twice as wide
      {360, 0, 0, 720, 540},        // twice
      {640, 0, 0, 640, 480},        // as it is
      {800, 0, 0, 800, 600},        // as it is
      {1024, 0, 0, 1024, 768},      // as it is
      {1280, 0, 0, 1280, 960},      // 1280 x 1024 squeezed to 4:3
      {1280, 1024, 700, 933, 699},  // 700 * 4/3 = 933
      {320, 600, 400, 533, 399},    // 400 * 4/3 = 533
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.modeWidth) + " in " + std::to_string(c.maxWidth) + "x" + std::to_string(c.maxHeight));
    WindowArea size = windowSizeFor(c.modeWidth, c.maxWidth, c.maxHeight);
    EXPECT_EQ(size.width, c.width);
    EXPECT_EQ(size.height, c.height);
  }
}

TEST(WindowSizeTest, PictureIsTheLargestCentredFourToThree) {
  struct Case {
    int width, height;
    WindowArea picture;
  };
  const Case cases[] = {
      {640, 480, {0, 0, 640, 480}},
      {800, 480, {80, 0, 640, 480}},  // too wide: black at the sides
      {640, 600, {0, 60, 640, 480}},  // too high: black above and below
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    EXPECT_EQ(pictureRect(c.width, c.height), c.picture);
  }
}

TEST(WindowKeysTest, KeysGiveTheBytesDosGave) {
  struct Case {
    const char* name;
    int32_t keycode;
    uint16_t modifiers;
    std::optional<uint8_t> key;
  };
  const Case cases[] = {
      {"Enter", SDLK_RETURN, KMOD_NONE, 13},
      {"keypad Enter", SDLK_KP_ENTER, KMOD_NONE, 13},
      {"Escape", SDLK_ESCAPE, KMOD_NONE, 27},
      {"Backspace", SDLK_BACKSPACE, KMOD_NONE, 8},
      {"Tab", SDLK_TAB, KMOD_NONE, 9},
      {"a: its text is the key", SDLK_a, KMOD_NONE, std::nullopt},
      {"shifted 1: its text is the key", SDLK_1, KMOD_LSHIFT, std::nullopt},
      {"Ctrl-A", SDLK_a, KMOD_LCTRL, 1},
      {"Ctrl-C", SDLK_c, KMOD_RCTRL, 3},
      {"Ctrl-[", SDLK_LEFTBRACKET, KMOD_LCTRL, 27},
      {"Ctrl-1 types a 1", SDLK_1, KMOD_LCTRL, std::nullopt},
      {"Shift alone", SDLK_LSHIFT, KMOD_LSHIFT, std::nullopt},
      {"Caps Lock alone", SDLK_CAPSLOCK, KMOD_NONE, std::nullopt},
      {"left arrow", SDLK_LEFT, KMOD_NONE, 0},
      {"F1", SDLK_F1, KMOD_NONE, 0},
      {"keypad 5", SDLK_KP_5, KMOD_NUM, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(keyForKeyDown(c.keycode, c.modifiers), c.key);
  }
  EXPECT_EQ(keyForText("a"), 'a');
  EXPECT_EQ(keyForText("!"), '!');
  EXPECT_EQ(keyForText("\xc3\xa9"), 0) << "no DOS byte for a character beyond ASCII";
  EXPECT_EQ(keyForText(""), std::nullopt);
}

// Worked by hand from the encodings: Latin-1 takes one byte a character;
// compound text keeps Latin-1 so and wraps the rest in ESC % G ... ESC % @.
TEST(WindowTitleTest, EachPropertyGetsTheTitleInItsEncoding) {
  struct Case {
    const char* name;
    std::string title;
    std::string utf8;
    std::string legacy;
    bool compoundText;
  };
  const Case cases[] = {
      {"ASCII", "VERIX - a.tga", "VERIX - a.tga", "VERIX - a.tga", false},
      {"Latin-1", "\xc3\x84" "hre", "\xc3\x84" "hre", "\xc4" "hre", false},
      {"beyond Latin-1", "a \xe2\x80\x93 \xc3\xa9", "a \xe2\x80\x93 \xc3\xa9", "a \x1b%G\xe2\x80\x93\x1b%@ \xe9", true},
      {"ending beyond it", "\xe2\x82\xac", "\xe2\x82\xac", "\x1b%G\xe2\x82\xac\x1b%@", true},
      {"no UTF-8", "\xc4" "hre", "?hre", "?hre", false},
      {"controls", "a\tb\x1b" "c\xc2\x85", "a?b?c?", "a?b?c?", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WindowTitle title = windowTitleFor(c.title);
    EXPECT_EQ(title.utf8, c.utf8);
    EXPECT_EQ(title.legacy, c.legacy);
    EXPECT_EQ(title.compoundText, c.compoundText);
  }
}

// The tests below open real windows, so they need a display server.
class WindowMonitorTest : public ::testing::Test {
 protected:
  static constexpr char kPictureName[] = "pictures/boat.tga";

  void SetUp() override {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((x11 == nullptr || *x11 == '\0') && (wayland == nullptr || *wayland == '\0')) {
      GTEST_SKIP() << "needs a display server (DISPLAY or WAYLAND_DISPLAY)";
    }
    monitor_ = WindowMonitor::connect(kPictureName);
    if (!monitor_) GTEST_SKIP() << "the display server did not answer";
  }

  static pc::Screenshot quarters(int width, int height) {
    // Red, green above blue, white.
    static constexpr uint8_t kColours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    pc::Screenshot screen{width, height, {}};
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const uint8_t* colour = kColours[(y >= height / 2) * 2 + (x >= width / 2)];
        screen.rgb.insert(screen.rgb.end(), colour, colour + 3);
      }
    }
    return screen;
  }
  // A dither pattern: every pixel a colour of its own, unlike each of its
  // neighbours, so that a blend of two shows.
  static pc::Screenshot dithered(int width, int height) {
    pc::Screenshot screen{width, height, {}};
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        bool odd = (x + y) % 2 != 0;
        screen.rgb.push_back(static_cast<uint8_t>(odd ? 255 - x % 97 : x % 97));
        screen.rgb.push_back(static_cast<uint8_t>(odd ? 255 - y % 89 : y % 89));
        screen.rgb.push_back(static_cast<uint8_t>(odd ? 0 : 255));
      }
    }
    return screen;
  }
  static std::vector<uint8_t> at(const pc::Screenshot& shot, int x, int y) {
    const uint8_t* pixel = &shot.rgb[(static_cast<size_t>(y) * shot.width + x) * 3];
    return {pixel[0], pixel[1], pixel[2]};
  }
  static void push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }
  static SDL_Event keyDown(SDL_Keycode keycode, uint16_t modifiers = KMOD_NONE) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.keysym.sym = keycode;
    event.key.keysym.mod = modifiers;
    return event;
  }
  static SDL_Event text(const char* typed) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    std::strncpy(event.text.text, typed, sizeof event.text.text - 1);
    return event;
  }

  std::unique_ptr<WindowMonitor> monitor_;
};

TEST_F(WindowMonitorTest, WindowLivesFromTheFirstPictureOfAModeToTextMode) {
  monitor_->modeChanged(true);
  EXPECT_FALSE(monitor_->watched()) << "no size to open at before the first picture";
  struct Case {
    int width, height;
    int windowWidth, windowHeight;
  };
  // The program may change the mode's size without leaving graphics (its
  // 360 x 480 starts as mode 13h); the window follows.
  const Case cases[] = {{320, 200, 640, 480}, {360, 480, 720, 540}, {640, 480, 640, 480}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    monitor_->show(quarters(c.width, c.height));
    ASSERT_TRUE(monitor_->watched());
    WindowArea size = monitor_->windowSize();
    EXPECT_EQ(size.width, c.windowWidth);
    EXPECT_EQ(size.height, c.windowHeight);
  }
  monitor_->modeChanged(false);
  EXPECT_FALSE(monitor_->watched());
  EXPECT_EQ(monitor_->windowSize(), WindowArea{});
  monitor_->show(quarters(320, 200));
  EXPECT_FALSE(monitor_->watched()) << "opened in text mode";
}

// As the whole monitor the window opens for the text screen, shows it as
// the card drew it, shows the graphics modes in the same window and stays
// open when text mode returns.
TEST_F(WindowMonitorTest, AsTheWholeMonitorTheWindowShowsTheTextScreenToo) {
  pc::TextScreen text;
  text.write("Abnormal program termination:\n", 14);
  monitor_->showText(text);
  EXPECT_FALSE(monitor_->watched()) << "a window for pictures only shows no text";

  const ConsoleFont font = ConsoleFont::plain();
  monitor_->showTextWith(font);
  const pc::Screenshot painted = paintTextScreen(text, font);
  auto showsExactly = [&](const pc::Screenshot& screen) {
    pc::Screenshot shown = monitor_->contents();
    WindowArea area = pictureRect(shown.width, shown.height);
    std::string why;
    bool same = verix::testing::showsExactly(shown, screen, {area.x, area.y, area.width, area.height}, &why);
    EXPECT_TRUE(same) << why;
    return same;
  };
  monitor_->showText(text);
  ASSERT_TRUE(monitor_->watched());
  EXPECT_EQ(monitor_->windowSize(), (WindowArea{0, 0, 640, 480}));
  showsExactly(painted);

  monitor_->modeChanged(true);
  monitor_->showText(text);
  monitor_->show(quarters(1024, 768));
  EXPECT_EQ(monitor_->windowSize(), (WindowArea{0, 0, 1024, 768}));
  showsExactly(quarters(1024, 768));

  monitor_->modeChanged(false);
  EXPECT_TRUE(monitor_->watched()) << "text mode keeps the window";
  text.write("done", 7);
  monitor_->showText(text);
  EXPECT_EQ(monitor_->windowSize(), (WindowArea{0, 0, 640, 480}));
  showsExactly(paintTextScreen(text, font));
}

TEST_F(WindowMonitorTest, ModeIsStretchedOverTheWholeWindowTheRightWayRound) {
  monitor_->modeChanged(true);
  monitor_->show(quarters(320, 200));
  pc::Screenshot shown = monitor_->contents();
  ASSERT_EQ(shown.width, 640);
  ASSERT_EQ(shown.height, 480);
  // 200 rows over 480: a picture kept at 2x would leave 40 black rows at
  // the top and bottom.
  EXPECT_EQ(at(shown, 5, 2), (std::vector<uint8_t>{255, 0, 0}));
  EXPECT_EQ(at(shown, 634, 2), (std::vector<uint8_t>{0, 255, 0}));
  EXPECT_EQ(at(shown, 5, 477), (std::vector<uint8_t>{0, 0, 255}));
  EXPECT_EQ(at(shown, 634, 477), (std::vector<uint8_t>{255, 255, 255}));
  EXPECT_EQ(at(shown, 160, 200), (std::vector<uint8_t>{255, 0, 0}));
  EXPECT_EQ(at(shown, 160, 280), (std::vector<uint8_t>{0, 0, 255}));
}

TEST_F(WindowMonitorTest, EveryScreenPixelIsABlockOfWindowPixelsOfItsColour) {
  // Enlarged twice and 2.4 times high, 2 by 1.125, as they are. (1280 x 1024
  // is squeezed to 4:3, so some of its rows are not shown.)
  const std::pair<int, int> modes[] = {{320, 200}, {360, 480}, {640, 480}, {800, 600}, {1024, 768}};
  monitor_->modeChanged(true);
  for (const auto& [width, height] : modes) {
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
    pc::Screenshot screen = dithered(width, height);
    monitor_->show(screen);
    WindowArea size = monitor_->windowSize();
    if (size.width < width) {
      ADD_FAILURE() << "the desktop is too small for the mode: the window is " << size.width << " wide";
      continue;
    }
    pc::Screenshot shown = monitor_->contents();
    ASSERT_EQ(shown.width, size.width);
    WindowArea picture = pictureRect(shown.width, shown.height);
    std::string why;
    EXPECT_TRUE(
        verix::testing::showsExactly(shown, screen, {picture.x, picture.y, picture.width, picture.height}, &why))
        << why;
  }
}

#ifdef VERIX_HAVE_X11
// The window as the window manager sees it, from a connection of its own.
TEST_F(WindowMonitorTest, AnOrdinaryWindowTitledForThePictureThatAKeyOrItsCloseButtonAnswers) {
  auto desktop = verix::testing::Desktop::open();
  if (!desktop) GTEST_SKIP() << "needs an X11 display server";
  // A name of its own, so that no other test's window is taken for it.
  const std::string name = "pictures/boat-" + std::to_string(getpid()) + ".tga";
  monitor_ = WindowMonitor::connect(name);
  ASSERT_NE(monitor_, nullptr);
  const std::string title = "VERIX - " + name + " (press a key)";
  for (bool closeButton : {false, true}) {
    SCOPED_TRACE(closeButton ? "close button" : "key");
    monitor_->modeChanged(true);
    monitor_->show(quarters(320, 200));
    std::optional<Window> window = desktop->awaitWindow(title);
    ASSERT_TRUE(window.has_value()) << "no window titled " << title;
    EXPECT_FALSE(desktop->transient(*window)) << "a transient window gets no title bar or close button";
    EXPECT_TRUE(desktop->takesCloseButton(*window));
    if (closeButton) {
      desktop->clickCloseButton(*window);
      EXPECT_EQ(monitor_->waitKey(10000), WindowMonitor::kWindowClosedKey);
      EXPECT_FALSE(monitor_->watched());
    } else {
      desktop->pressKey(*window, XK_Return);
      EXPECT_EQ(monitor_->waitKey(10000), 13);
      EXPECT_TRUE(monitor_->watched());
    }
    monitor_->modeChanged(false);
  }
}
#endif

#ifdef VERIX_HAVE_X11
// A larger mode grows the window (the text screen's 640 x 480 to 1280 x
// 960 here): the area it gains is black from the first time the display
// server has it, never white, and then shows the picture.
TEST_F(WindowMonitorTest, AGrowingWindowGainsBlackNotWhite) {
  auto desktop = verix::testing::Desktop::open();
  if (!desktop) GTEST_SKIP() << "needs an X11 display server";
  const std::string name = "pictures/growing-" + std::to_string(getpid()) + ".tga";
  monitor_ = WindowMonitor::connect(name);
  ASSERT_NE(monitor_, nullptr);
  monitor_->showTextWith(ConsoleFont::plain());
  pc::TextScreen text;
  text.write(" * Processing TARGA file " + name + "\n", 7);
  monitor_->showText(text);
  std::optional<Window> window = desktop->awaitWindow("VERIX - " + name + " (press a key)");
  ASSERT_TRUE(window.has_value());

  // One dark colour, so that any white pixel is the window's own, and the
  // picture is shown when every pixel has that colour.
  constexpr uint8_t kDark[] = {20, 60, 100};
  pc::Screenshot picture{1280, 1024, {}};
  for (int i = 0; i < picture.width * picture.height; ++i) picture.rgb.insert(picture.rgb.end(), kDark, kDark + 3);
  monitor_->modeChanged(true);
  monitor_->show(picture);
  ASSERT_EQ(monitor_->windowSize(), (WindowArea{0, 0, 1280, 960})) << "the desktop is too small for the test";
  bool shown = false;
  for (int look = 0; look < 100 && !shown; ++look) {
    if (look > 0) usleep(50 * 1000);
    pc::Screenshot pixels = desktop->pixels(*window);
    int white = 0, dark = 0;
    for (size_t at = 0; at + 2 < pixels.rgb.size(); at += 3) {
      white += pixels.rgb[at] == 255 && pixels.rgb[at + 1] == 255 && pixels.rgb[at + 2] == 255;
      dark += std::equal(kDark, kDark + 3, &pixels.rgb[at]);
    }
    ASSERT_EQ(white, 0) << "white in the window at " << pixels.width << "x" << pixels.height << ", look " << look;
    shown = pixels.width == 1280 && pixels.height == 960 && dark == pixels.width * pixels.height;
    monitor_->pollKey();  // lets the window answer the display server
  }
  EXPECT_TRUE(shown) << "the grown window never showed the picture";

  // What the display server puts in the gained area before the window's
  // next picture is there: its background, black.
  desktop->clearToBackground(*window);
  pc::Screenshot cleared = desktop->pixels(*window);
  ASSERT_EQ(cleared.width, 1280);
  EXPECT_EQ(std::count(cleared.rgb.begin(), cleared.rgb.end(), 0), static_cast<long>(cleared.rgb.size()))
      << "the window's background is not black";
}
#endif

TEST_F(WindowMonitorTest, EachKeyPressedInTheWindowIsOneByte) {
  monitor_->modeChanged(true);
  monitor_->show(quarters(320, 200));
  // A letter comes as a key event and its text: one key.
  push(keyDown(SDLK_a));
  push(text("a"));
  push(keyDown(SDLK_RETURN));
  // A keypad digit with Num Lock types its digit: one key.
  push(keyDown(SDLK_KP_5, KMOD_NUM));
  push(text("5"));
  push(keyDown(SDLK_F1));
  push(keyDown(SDLK_LSHIFT, KMOD_LSHIFT));
  EXPECT_EQ(monitor_->pollKey(), 'a');
  EXPECT_EQ(monitor_->pollKey(), 13);
  EXPECT_EQ(monitor_->pollKey(), '5');
  EXPECT_EQ(monitor_->pollKey(), 0);
  EXPECT_EQ(monitor_->pollKey(), std::nullopt);

  push(keyDown(SDLK_ESCAPE));
  EXPECT_EQ(monitor_->waitKey(1000), 27);
}

TEST_F(WindowMonitorTest, ClosingTheWindowIsOneKeyAndEndsTheWatching) {
  monitor_->modeChanged(true);
  monitor_->show(quarters(320, 200));
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  push(quit);
  EXPECT_EQ(monitor_->pollKey(), WindowMonitor::kWindowClosedKey);
  EXPECT_FALSE(monitor_->watched());
  EXPECT_EQ(monitor_->pollKey(), std::nullopt);
  EXPECT_EQ(monitor_->waitKey(1000), std::nullopt);

  monitor_->show(quarters(320, 200));
  EXPECT_FALSE(monitor_->watched()) << "a window the person closed came back";

  // The next graphics mode opens a window again.
  monitor_->modeChanged(false);
  monitor_->modeChanged(true);
  monitor_->show(quarters(320, 200));
  EXPECT_TRUE(monitor_->watched());
}

TEST_F(WindowMonitorTest, CloseDuringTheWaitReturnsTheKey) {
  monitor_->modeChanged(true);
  monitor_->show(quarters(320, 200));
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  push(quit);
  EXPECT_EQ(monitor_->waitKey(1000), WindowMonitor::kWindowClosedKey);
  EXPECT_FALSE(monitor_->watched());
}

}  // namespace
}  // namespace monitors

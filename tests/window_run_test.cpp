// verix on a desktop: the window it opens is an ordinary one titled for the
// picture, shows exactly what the emulated screen shows, and a key in it or
// its close button ends the wait. Needs an X11 display server.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "tests/run_program.h"
#include "tests/test_files.h"

#ifdef VERIX_HAVE_X11
#include "monitors/window_monitor.h"
#include "tests/desktop.h"
#include "tests/shown_pixels.h"
#endif

namespace verix {
namespace {

#ifdef VERIX_HAVE_X11
using testing::Desktop;

const std::string kVerix = VERIX_BINARY;
const std::string kVerixPc = VERIX_PC_BINARY;

// How often the window's pixels are read until it shows the finished
// picture, a tenth of a second apart.
constexpr int kLooksAtTheWindow = 300;

class WindowRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    desktop_ = Desktop::open();
    if (!desktop_) GTEST_SKIP() << "needs an X11 display server (DISPLAY)";
  }

  std::unique_ptr<Desktop> desktop_;
  testing::TempDir dir_;
};

TEST_F(WindowRunTest, AnOrdinaryWindowShowsTheScreenSharpUntilAKeyInItOrItsCloseButton) {
  // Smooth shading, dithered: neighbouring pixels differ, so a blend shows.
  const std::string input = dir_.file("shaded.tga");
  testing::writeFile(input, testing::targaFile(200, 150, [](int x, int y) {
                       return testing::Rgb{uint8_t(127 + 120 * std::sin(x / 17.0)), uint8_t(y), uint8_t(x + y)};
                     }));
  const std::string shot = dir_.file("screen.ppm");
  ASSERT_EQ(testing::runProgram(kVerixPc, {"--screenshot=" + shot, "--", input, "-d2"}).status, 0);
  testing::Ppm saved = testing::readPpm(shot);
  const pc::Screenshot screen{saved.width, saved.height, saved.rgb};
  ASSERT_GT(screen.width, 0);
  const std::string title = "VERIX - " + input + " (press a key)";

  struct Case {
    const char* name;
    std::function<void(Desktop&, Window)> answer;
  };
  const Case cases[] = {
      {"a key in it", [](Desktop& desktop, Window window) { desktop.pressKey(window, XK_Return); }},
      {"its close button", [](Desktop& desktop, Window window) { desktop.clickCloseButton(window); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::Streams streams;
    streams.display = true;
    testing::RunningProgram run(kVerix, {input, "-d2"}, streams);
    std::optional<Window> window = desktop_->awaitWindow(title);
    ASSERT_TRUE(window.has_value()) << "no window titled " << title;
    EXPECT_FALSE(desktop_->transient(*window)) << "a transient window gets no title bar or close button";
    EXPECT_TRUE(desktop_->takesCloseButton(*window));

    // The window shows the picture while it is drawn; the finished one
    // stays until the answer.
    std::string why;
    bool shown = false;
    for (int look = 0; look < kLooksAtTheWindow && !shown; ++look) {
      if (look > 0) usleep(100 * 1000);
      pc::Screenshot pixels = desktop_->pixels(*window);
      monitors::WindowArea area = monitors::pictureRect(pixels.width, pixels.height);
      shown = testing::showsExactly(pixels, screen, {area.x, area.y, area.width, area.height}, &why);
    }
    EXPECT_TRUE(shown) << why;

    c.answer(*desktop_, *window);
    testing::ProgramResult result = run.finish();
    ASSERT_FALSE(result.hung) << "the wait went on";
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.output.find(" colors.\n"), std::string::npos) << result.output;
  }
}
#endif

}  // namespace
}  // namespace verix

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
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include "monitors/console_font.h"
#include "monitors/window_monitor.h"
#include "pc/text_screen.h"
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

// The two ways a person ends the wait: `key` pressed in the window, or a
// click on its close button.
struct Answer {
  const char* name;
  std::function<void(Desktop&, Window)> answer;
};
std::vector<Answer> keyOrCloseButton(KeySym key) {
  return {{"a key in it", [key](Desktop& desktop, Window window) { desktop.pressKey(window, key); }},
          {"its close button", [](Desktop& desktop, Window window) { desktop.clickCloseButton(window); }}};
}

class WindowRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    desktop_ = Desktop::open();
    if (!desktop_) GTEST_SKIP() << "needs an X11 display server (DISPLAY)";
  }

  // Whether `window` comes to show `screen` exactly, looked at a tenth of
  // a second apart, `meanwhile` done before each look; the last look's
  // pixels in `last`, and where they differ in `why`.
  bool comesToShow(Window window, const pc::Screenshot& screen, std::string* why,
                   const std::function<void()>& meanwhile = {}, pc::Screenshot* last = nullptr) {
    for (int look = 0; look < kLooksAtTheWindow; ++look) {
      if (look > 0) usleep(100 * 1000);
      if (meanwhile) meanwhile();
      pc::Screenshot pixels = desktop_->pixels(window);
      monitors::WindowArea area = monitors::pictureRect(pixels.width, pixels.height);
      bool shown = pixels.width > 0 && testing::showsExactly(pixels, screen, {area.x, area.y, area.width, area.height}, why);
      if (last != nullptr) *last = std::move(pixels);
      if (shown) return true;
    }
    return false;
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

  for (const Answer& c : keyOrCloseButton(XK_Return)) {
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
    EXPECT_TRUE(comesToShow(*window, screen, &why)) << why;

    c.answer(*desktop_, *window);
    testing::ProgramResult result = run.finish();
    ASSERT_FALSE(result.hung) << "the wait went on";
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.output.find(" colors.\n"), std::string::npos) << result.output;
  }
}

// verix as the desktop entry starts it: a window as the whole monitor, and
// no terminal on any standard stream.
testing::Streams asTheDesktopEntryStartsIt() {
  testing::Streams streams;
  streams.display = true;
  streams.standardInput = "/dev/null";
  streams.standardOutput = "/dev/null";
  streams.standardError = "/dev/null";
  return streams;
}

// The text screen after `text`, the last `yellow` bytes of it in yellow.
pc::Screenshot textScreenAfter(const std::string& text, size_t yellow) {
  pc::TextScreen screen;
  screen.write(text.substr(0, text.size() - yellow), 7);
  screen.write(text.substr(text.size() - yellow), 14);
  return monitors::paintTextScreen(screen, monitors::ConsoleFont::forHost());
}

// The text screen after each text of `parts` in its attribute.
pc::Screenshot textScreenOf(const std::vector<std::pair<std::string, uint8_t>>& parts) {
  pc::TextScreen screen;
  for (const auto& [text, attribute] : parts) screen.write(text, attribute);
  return monitors::paintTextScreen(screen, monitors::ConsoleFont::forHost());
}

// How many window pixels in `area` have the colour of the fatal banner.
int yellowPixels(const pc::Screenshot& window, const monitors::WindowArea& area) {
  int count = 0;
  for (int y = area.y; y < area.y + area.height; ++y) {
    for (int x = area.x; x < area.x + area.width; ++x) {
      const uint8_t* p = &window.rgb[(static_cast<size_t>(y) * window.width + x) * 3];
      count += p[0] == 255 && p[1] == 255 && p[2] == 85;
    }
  }
  return count;
}

bool stillRunning(pid_t pid) { return waitpid(pid, nullptr, WNOHANG) == 0; }

// A run that ends in text, a fatal message or the usage screen or the title
// line, leaves its window until the person answers it; a key typed before
// the text was there (here, before the run began) does not answer it.
TEST_F(WindowRunTest, FromTheDesktopTheLastTextStaysInTheWindowUntilAKeyOrItsCloseButton) {
  const std::string input = dir_.file("photo.tga");
  const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10\0\0\0\x10\x08\x02\0\0\0", 29);
  testing::writeFile(input, std::vector<uint8_t>(png.begin(), png.end()));
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string title;
    int status;
    std::string banner;  // the yellow end of the text
  };
  const Case cases[] = {
      {"a fatal message", {input}, "VERIX - " + input + " (press a key)", 1,
       testing::fatalBanner(input + " is not a TARGA file!")},
      {"the usage screen", {}, "VERIX (press a key)", 0, ""},
      {"the usage screen asked for", {"--help"}, "VERIX (press a key)", 0, ""},
      {"the title line", {"--version"}, "VERIX (press a key)", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // What the run prints, as a shell sees it, is what the window shows.
    testing::ProgramResult printed = testing::runProgram(kVerix, c.arguments);
    ASSERT_EQ(printed.status, c.status);
    ASSERT_TRUE(printed.output.ends_with(c.banner)) << printed.output;
    const pc::Screenshot expected = textScreenAfter(printed.output, c.banner.size());
    std::vector<std::string> arguments = {"--desktop"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());

    for (const Answer& answer : keyOrCloseButton(XK_space)) {
      SCOPED_TRACE(answer.name);
      testing::Streams streams = asTheDesktopEntryStartsIt();
      streams.terminalInput = true;
      streams.typed = " ";
      testing::RunningProgram run(kVerix, arguments, streams);
      std::optional<Window> window = desktop_->awaitWindow(c.title);
      ASSERT_TRUE(window.has_value()) << "no window titled " << c.title;
      std::string why;
      pc::Screenshot pixels;
      ASSERT_TRUE(comesToShow(*window, expected, &why, {}, &pixels)) << why;
      if (!c.banner.empty()) {
        EXPECT_GT(yellowPixels(pixels, monitors::pictureRect(pixels.width, pixels.height)), 1000)
            << "the banner in yellow";
      }

      // It waits for the person, however long they take to read it.
      usleep(500 * 1000);
      EXPECT_TRUE(stillRunning(run.pid())) << "the window went before the answer";
      EXPECT_FALSE(desktop_->windowsTitled(c.title).empty());
      answer.answer(*desktop_, *window);
      testing::ProgramResult result = run.finish();
      ASSERT_FALSE(result.hung) << "the answer did not end the wait";
      EXPECT_EQ(result.status, c.status);
    }
  }
}

// A name beyond ASCII, and the reason a run failed: the title is right in
// every property a window manager reads, and the text screen shows the
// name as the PC's character set can (Ä, Ü and é as themselves, the dash
// it lacks as ?), with standard error's line under the banner.
TEST_F(WindowRunTest, FromTheDesktopANameBeyondAsciiAndTheReasonAreShown) {
  const std::string input = dir_.file("\xc3\x9c" "rlaub mit \xc3\x84" "hren \xe2\x80\x93 \xc3\xa9t\xc3\xa9.tga");
  testing::Streams both;
  both.errorToOutput = true;
  testing::ProgramResult printed = testing::runProgram(kVerix, {input}, both);
  ASSERT_EQ(printed.status, 1);
  const std::string banner = testing::fatalBanner("Can't open " + input + "!");
  const std::string reason = "verix: " + input + ": No such file or directory\n";
  ASSERT_TRUE(printed.output.ends_with(banner + reason)) << printed.output;
  const std::string before = printed.output.substr(0, printed.output.size() - banner.size() - reason.size());
  const pc::Screenshot expected = textScreenOf({{before, 7}, {banner, 14}, {reason, 7}});

  // The name's cells, which the expected screen draws: code page 437's Ü,
  // Ä, ?, é, é (the rows joined, so that a long name may wrap).
  pc::TextScreen cells;
  cells.write(before, 7);
  std::string shown;
  for (int row = 0; row < pc::TextScreen::kRows; ++row)
    for (int column = 0; column < pc::TextScreen::kColumns; ++column) shown += static_cast<char>(cells.cell(row, column).character);
  EXPECT_NE(shown.find("\x9A" "rlaub mit \x8E" "hren ? \x82t\x82.tga"), std::string::npos) << shown;

  testing::RunningProgram run(kVerix, {"--desktop", input}, asTheDesktopEntryStartsIt());
  const std::string title = "VERIX - " + input + " (press a key)";
  std::optional<Window> window = desktop_->awaitWindow(title);
  ASSERT_TRUE(window.has_value()) << "no window titled " << title;
  EXPECT_EQ(desktop_->iconTitle(*window), title);
  for (bool icon : {false, true}) {
    SCOPED_TRACE(icon ? "WM_ICON_NAME" : "WM_NAME");
    std::string type;
    EXPECT_EQ(desktop_->legacyTitle(*window, icon, &type), title);
    EXPECT_EQ(type, "COMPOUND_TEXT") << "the dash is beyond Latin-1";
  }
  std::string why;
  EXPECT_TRUE(comesToShow(*window, expected, &why)) << why;
  desktop_->pressKey(*window, XK_Return);
  testing::ProgramResult result = run.finish();
  ASSERT_FALSE(result.hung) << "the key did not end the wait";
  EXPECT_EQ(result.status, 1);
}

TEST_F(WindowRunTest, FromTheDesktopTheWindowShowsTheTextThenThePicture) {
  const std::string input = dir_.file("shaded.tga");
  testing::writeFile(input, testing::targaFile(200, 150, [](int x, int y) {
                       return testing::Rgb{uint8_t(127 + 120 * std::sin(x / 13.0)), uint8_t(y), uint8_t(x ^ y)};
                     }));
  const std::string shot = dir_.file("screen.ppm");
  ASSERT_EQ(testing::runProgram(kVerixPc, {"--screenshot=" + shot, "--", input}).status, 0);
  testing::Ppm saved = testing::readPpm(shot);
  const pc::Screenshot picture{saved.width, saved.height, saved.rgb};
  // The GIF goes into a FIFO, whose opening waits for a reader: the run
  // holds there with its first lines printed, as long as the test likes.
  const std::string fifo = dir_.file("picture.gif");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::vector<std::string> arguments = {input, "-o" + fifo};
  std::string printed;
  {
    int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);  // the small GIF fits the FIFO
    ASSERT_GE(reader, 0);
    testing::ProgramResult result = testing::runProgram(kVerix, arguments);
    close(reader);
    ASSERT_EQ(result.status, 0) << result.output;
    printed = result.output;
  }
  const std::string processing = " * Processing TARGA file " + input + "\n";
  ASSERT_NE(printed.find(processing), std::string::npos) << printed;
  const pc::Screenshot lines = textScreenAfter(printed.substr(0, printed.find(processing) + processing.size()), 0);

  std::vector<std::string> desktopArguments = {"--desktop"};
  desktopArguments.insert(desktopArguments.end(), arguments.begin(), arguments.end());
  testing::RunningProgram run(kVerix, desktopArguments, asTheDesktopEntryStartsIt());
  const std::string title = "VERIX - " + input + " (press a key)";
  std::optional<Window> window = desktop_->awaitWindow(title);
  ASSERT_TRUE(window.has_value()) << "no window titled " << title;
  std::string why;
  EXPECT_TRUE(comesToShow(*window, lines, &why)) << "the lines printed before the output opens: " << why;

  // With a reader there, the run goes on to the picture.
  int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  auto drain = [reader] {
    char drained[4096];
    while (read(reader, drained, sizeof drained) > 0) {
    }
  };
  EXPECT_TRUE(comesToShow(*window, picture, &why, drain)) << "the picture: " << why;
  desktop_->pressKey(*window, XK_Return);
  testing::ProgramResult result = run.finish();
  close(reader);
  ASSERT_FALSE(result.hung) << "the wait went on";
  EXPECT_EQ(result.status, 0);
  EXPECT_TRUE(desktop_->windowsTitled(title).empty()) << "a run that ends well closes its window";
}
#endif

// Where no window can open, the desktop's first argument changes nothing:
// the same text, the same status, and nothing waits.
TEST(DesktopOptionTest, WithoutADisplayServerItChangesNothing) {
  testing::TempDir dir;
  const std::string picture = dir.file("small.tga");
  testing::writeFile(picture, testing::targaFile(16, 8, [](int x, int y) {
                       return testing::Rgb{uint8_t(x * 16), uint8_t(y * 32), 99};
                     }));
  const std::string png = dir.file("photo.tga");
  testing::writeFile(png, {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 0});
  const std::vector<std::vector<std::string>> runs = {{picture}, {png}, {}, {picture, "-x-5"}};
  for (const std::vector<std::string>& arguments : runs) {
    SCOPED_TRACE(arguments.empty() ? "no arguments" : arguments.back());
    testing::ProgramResult plain = testing::runProgram(VERIX_BINARY, arguments);
    std::vector<std::string> desktop = {"--desktop"};
    desktop.insert(desktop.end(), arguments.begin(), arguments.end());
    testing::ProgramResult fromDesktop = testing::runProgram(VERIX_BINARY, desktop);
    EXPECT_FALSE(fromDesktop.hung);
    EXPECT_EQ(fromDesktop.status, plain.status);
    EXPECT_EQ(fromDesktop.output, plain.output);
  }
}

}  // namespace
}  // namespace verix

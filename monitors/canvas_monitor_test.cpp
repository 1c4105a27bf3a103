#include "monitors/canvas_monitor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "driver/run.h"
#include "pc/machine.h"
#include "tests/test_files.h"

namespace monitors {
namespace {

// A page that records what it is asked, and keeps the canvas it was asked
// to draw. Its clock moves only while the page has its turn, or when the
// test moves it.
class RecordingPage : public CanvasPage {
 public:
  struct Rows {
    int width = 0;
    int height = 0;
    int top = 0;
    int rows = 0;
    std::vector<uint8_t> rgba;
  };

  void drawRows(int width, int height, int top, int rows, const uint8_t* rgba) override {
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    draws.push_back({width, height, top, rows, {rgba, rgba + rowBytes * rows}});
    if (width != canvasWidth || height != canvasHeight) {
      canvasWidth = width;
      canvasHeight = height;
      canvas.assign(rowBytes * height, 0);
    }
    std::copy(rgba, rgba + rowBytes * rows, canvas.begin() + static_cast<ptrdiff_t>(rowBytes * top));
  }
  void screenChanged(bool graphics) override { screens.push_back(graphics); }
  void waitingForKey() override { ++waits; }
  std::optional<uint8_t> takeKey() override {
    if (keys.empty()) return std::nullopt;
    uint8_t key = keys.front();
    keys.pop_front();
    return key;
  }
  void pause(int ms) override {
    pauses.push_back(ms);
    now += ms + turnMs;
    if (onTurn) onTurn(*this);
  }
  double nowMs() override { return now; }

  double now = 1000;
  double turnMs = 0;  // how long a turn takes beyond the time asked for
  std::deque<uint8_t> keys;
  // What the person does while the page has its turn.
  std::function<void(RecordingPage&)> onTurn;

  std::vector<Rows> draws;
  int canvasWidth = 0;
  int canvasHeight = 0;
  std::vector<uint8_t> canvas;
  std::vector<bool> screens;
  std::vector<int> pauses;
  int waits = 0;
};

pc::Screenshot twoPixels() { return pc::Screenshot{2, 1, {1, 2, 3, 4, 5, 6}}; }

// A screen two pixels wide and four rows high, row y all grey `levels[y]`.
pc::Screenshot fourRows(const std::vector<uint8_t>& levels) {
  pc::Screenshot screen{2, 4, {}};
  for (uint8_t level : levels) screen.rgb.insert(screen.rgb.end(), 6, level);
  return screen;
}

TEST(CanvasMonitorTest, APictureGoesToTheCanvasOpaqueAndThePageThenPaintsIt) {
  RecordingPage page;
  CanvasMonitor monitor(page);
  monitor.modeChanged(true);
  monitor.show(twoPixels());
  ASSERT_EQ(page.draws.size(), 1u);
  EXPECT_EQ(page.draws[0].width, 2);
  EXPECT_EQ(page.draws[0].height, 1);
  EXPECT_EQ(page.draws[0].top, 0);
  EXPECT_EQ(page.draws[0].rows, 1);
  EXPECT_EQ(page.draws[0].rgba, (std::vector<uint8_t>{1, 2, 3, 255, 4, 5, 6, 255}));
  EXPECT_EQ(page.pauses, std::vector<int>{0});
  EXPECT_EQ(page.screens, std::vector<bool>{true});
}

TEST(CanvasMonitorTest, OnlyTheRowsThatChangedSinceTheLastPictureAreDrawn) {
  struct Step {
    const char* name;
    std::vector<uint8_t> levels;
    int top, rows;  // rows 0: nothing drawn
  };
  const Step steps[] = {
      {"the first picture of a mode, whole", {0, 0, 0, 0}, 0, 4},
      {"the same again", {0, 0, 0, 0}, 0, 0},
      {"the two middle rows", {0, 7, 8, 0}, 1, 2},
      {"the first and the last: the band between them", {9, 7, 8, 9}, 0, 4},
      {"the last", {9, 7, 8, 10}, 3, 1},
  };
  RecordingPage page;
  CanvasMonitor monitor(page);
  monitor.modeChanged(true);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    page.draws.clear();
    page.pauses.clear();
    const pc::Screenshot screen = fourRows(step.levels);
    monitor.show(screen);
    EXPECT_EQ(page.pauses.size(), 1u) << "every picture is a turn";
    if (step.rows == 0) {
      EXPECT_TRUE(page.draws.empty());
    } else {
      ASSERT_EQ(page.draws.size(), 1u);
      EXPECT_EQ(page.draws[0].top, step.top);
      EXPECT_EQ(page.draws[0].rows, step.rows);
    }
    // The canvas holds the screen, opaque.
    std::vector<uint8_t> expected;
    for (size_t i = 0; i < screen.rgb.size(); i += 3) {
      expected.insert(expected.end(), {screen.rgb[i], screen.rgb[i + 1], screen.rgb[i + 2], 255});
    }
    EXPECT_EQ(page.canvas, expected);
  }

  // A new mode starts again from a whole picture, even of the same size.
  monitor.modeChanged(false);
  monitor.modeChanged(true);
  page.draws.clear();
  monitor.show(fourRows({9, 7, 8, 10}));
  ASSERT_EQ(page.draws.size(), 1u);
  EXPECT_EQ(page.draws[0].rows, 4);
}

TEST(CanvasMonitorTest, NothingIsDrawnOutsideGraphicsOrFromAnIncompleteScreen) {
  struct Case {
    const char* name;
    bool graphics;
    pc::Screenshot screen;
  };
  const Case cases[] = {
      {"text mode", false, twoPixels()},
      {"empty screen", true, pc::Screenshot{}},
      {"bytes missing", true, pc::Screenshot{2, 1, {1, 2, 3, 4, 5}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingPage page;
    CanvasMonitor monitor(page);
    monitor.modeChanged(c.graphics);
    monitor.show(c.screen);
    EXPECT_TRUE(page.draws.empty());
    EXPECT_TRUE(page.pauses.empty());
  }
}

TEST(CanvasMonitorTest, InTextModePollsGiveThePageItsTurnWhenItHasWaitedLongEnough) {
  RecordingPage page;
  CanvasMonitor monitor(page);
  page.onTurn = [](RecordingPage& p) { p.keys.push_back('k'); };

  page.now += CanvasMonitor::kTurnIntervalMs - 1;
  EXPECT_EQ(monitor.pollKey(), std::nullopt);
  EXPECT_TRUE(page.pauses.empty()) << "the page had its turn too soon";

  page.now += 1;
  EXPECT_EQ(monitor.pollKey(), 'k') << "a key pressed during the turn is the poll's";
  EXPECT_EQ(page.pauses, std::vector<int>{0});

  page.onTurn = nullptr;
  EXPECT_EQ(monitor.pollKey(), std::nullopt);
  EXPECT_EQ(page.pauses.size(), 1u) << "a turn right after the last one";
}

TEST(CanvasMonitorTest, ASlowTurnLetsTheProgramRunLongerBeforeTheNext) {
  RecordingPage page;
  CanvasMonitor monitor(page);
  page.turnMs = 20;  // three times that is more than the interval
  page.now += CanvasMonitor::kTurnIntervalMs;
  monitor.pollKey();
  ASSERT_EQ(page.pauses.size(), 1u);

  page.now += CanvasMonitor::kRunPerTurnTime * page.turnMs - 1;
  monitor.pollKey();
  EXPECT_EQ(page.pauses.size(), 1u) << "the program ran less than three times the turn";
  page.now += 1;
  monitor.pollKey();
  EXPECT_EQ(page.pauses.size(), 2u);
}

TEST(CanvasMonitorTest, InGraphicsEachPictureIsThePagesTurnAndPollsAreNot) {
  RecordingPage page;
  CanvasMonitor monitor(page);
  EXPECT_FALSE(monitor.watched()) << "nothing on the canvas in text mode";
  monitor.modeChanged(true);
  EXPECT_TRUE(monitor.watched());
  page.now += 10 * CanvasMonitor::kTurnIntervalMs;
  EXPECT_EQ(monitor.pollKey(), std::nullopt);
  EXPECT_TRUE(page.pauses.empty());
  monitor.show(twoPixels());
  EXPECT_EQ(page.pauses.size(), 1u);
}

TEST(CanvasMonitorTest, WaitingForAKeyHandsThePageTheWholeTime) {
  RecordingPage page;
  CanvasMonitor monitor(page);
  monitor.modeChanged(true);

  EXPECT_EQ(monitor.waitKey(50), std::nullopt);
  EXPECT_EQ(page.pauses, std::vector<int>{50});

  page.onTurn = [](RecordingPage& p) { p.keys.push_back(13); };
  EXPECT_EQ(monitor.waitKey(50), 13);

  page.onTurn = nullptr;
  page.keys.push_back(' ');
  EXPECT_EQ(monitor.waitKey(50), ' ');
  EXPECT_EQ(page.pauses.size(), 2u) << "waited with a key already there";
}

TEST(CanvasMonitorTest, ThePageLearnsOfAWaitOnceAndOnlyWhenNoKeyIsThere) {
  RecordingPage page;
  CanvasMonitor monitor(page);
  monitor.modeChanged(true);
  page.keys.push_back(' ');
  EXPECT_EQ(monitor.waitKey(50), ' ');
  EXPECT_EQ(page.waits, 0) << "a key was there: no wait";

  EXPECT_EQ(monitor.waitKey(50), std::nullopt);
  EXPECT_EQ(monitor.waitKey(50), std::nullopt);
  EXPECT_EQ(page.waits, 1) << "one wait in slices";
  page.keys.push_back(' ');
  EXPECT_EQ(monitor.waitKey(50), ' ');

  EXPECT_EQ(monitor.waitKey(50), std::nullopt);
  EXPECT_EQ(page.waits, 2) << "a wait after the last one ended";
  monitor.modeChanged(false);
  EXPECT_EQ(page.screens, (std::vector<bool>{true, false}));
}

// Whole runs of the program on a machine whose monitor is the canvas.
class CanvasRunTest : public ::testing::Test {
 protected:
  CanvasRunTest() {
    verix::testing::writeFile(input_, verix::testing::targaFile(64, 48, [](int x, int y) {
                                return verix::testing::Rgb{uint8_t(x * 4), uint8_t(y * 5), uint8_t(x + y)};
                              }));
    machine_->attachMonitor(std::make_unique<CanvasMonitor>(page_));
  }

  int run(const std::string& mode = "-d4") { return verix::Run(*machine_).execute({input_, mode}); }
  const std::string& console() { return machine_->console().captured(); }

  verix::testing::TempDir dir_;
  std::string input_ = dir_.file("small.tga");
  RecordingPage page_;
  std::unique_ptr<pc::Machine> machine_ = pc::Machine::forTest();
  const pc::LastGraphicsScreen& last_ = machine_->addObserver(std::make_unique<pc::LastGraphicsScreen>());
};

TEST_F(CanvasRunTest, TheClosingWaitLastsUntilAKeyOnThePage) {
  int turnsWaited = 0;
  page_.onTurn = [&turnsWaited](RecordingPage& p) {
    if (p.waits > 0 && ++turnsWaited == 5) p.keys.push_back(' ');
  };
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(turnsWaited, 5);
  EXPECT_NE(console().find(" * Reduced 262144 colors to 16 colors."), std::string::npos) << console();
  EXPECT_EQ(page_.screens, (std::vector<bool>{true, false}));

  // The canvas holds the screen as the program left it.
  const pc::Screenshot& last = last_.screen();
  std::vector<uint8_t> expected;
  for (size_t i = 0; i + 2 < last.rgb.size(); i += 3) {
    expected.insert(expected.end(), {last.rgb[i], last.rgb[i + 1], last.rgb[i + 2], 255});
  }
  EXPECT_EQ(page_.canvasWidth, last.width);
  EXPECT_EQ(page_.canvasHeight, last.height);
  EXPECT_TRUE(page_.canvas == expected);
}

TEST_F(CanvasRunTest, AKeyOnThePageWhileTheScreenIsDrawnStopsTheRun) {
  // A key once the screen is up; and one at the wait, so that a run which
  // missed the first still ends.
  page_.onTurn = [](RecordingPage& p) {
    bool drawing = !p.screens.empty() && p.screens.back() && p.draws.size() == 1;
    if (drawing || p.waits > 0) p.keys.push_back(' ');
  };
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(page_.waits, 0);
  EXPECT_EQ(console().find("Reduced"), std::string::npos) << console();
  EXPECT_EQ(page_.screens, (std::vector<bool>{true, false}));
}

TEST_F(CanvasRunTest, AKeyOnThePageDuringTheCensusStopsTheRunInTextMode) {
  page_.keys.push_back(' ');
  page_.onTurn = [](RecordingPage& p) {
    if (p.waits > 0) p.keys.push_back(' ');
  };
  EXPECT_EQ(run("-d2"), 0);
  EXPECT_NE(console().find("Pass 1, Color Sensing:"), std::string::npos) << console();
  EXPECT_EQ(console().find("Display detected"), std::string::npos) << console();
  EXPECT_TRUE(page_.screens.empty()) << "the screen left text mode";
}

}  // namespace
}  // namespace monitors

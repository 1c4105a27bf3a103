#include "monitors/monitors.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "pc/terminal.h"
#include "tests/pseudo_terminal.h"

#ifdef VERIX_HAVE_CHAFA
#include "monitors/terminal_monitor.h"
#endif

namespace monitors {
namespace {

using verix::testing::PseudoTerminal;

TEST(ChooseMonitorTest, NoDisplayServerAndNoTerminalGiveNone) {
  pc::Console console;
  EXPECT_EQ(chooseMonitor(console, MonitorHost{}), nullptr);
}

TEST(ChooseMonitorTest, ThisHostTellsTheDisplayServerFromTheEnvironment) {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  bool named = (x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0');
  MonitorHost host = thisHost("a.tga");
  EXPECT_EQ(host.displayServerNamed, named);
  EXPECT_EQ(host.terminalFd >= 0, pc::isCapableTerminal(STDOUT_FILENO));
}

#ifdef VERIX_HAVE_CHAFA
TEST(ChooseMonitorTest, TerminalWithoutDisplayServerDrawsFittedToIt) {
  PseudoTerminal terminal(60, 20);
  if (terminal.fd() < 0) GTEST_SKIP() << "needs a pseudo-terminal";
  pc::Console console;
  std::unique_ptr<pc::Monitor> monitor = chooseMonitor(console, MonitorHost{false, terminal.fd(), "a.tga"});
  ASSERT_NE(dynamic_cast<TerminalMonitor*>(monitor.get()), nullptr);
  EXPECT_FALSE(monitor->takesKeys()) << "the person's key comes from the terminal";
  EXPECT_FALSE(monitor->watched()) << "watched in text mode";
  monitor->modeChanged(true);
  EXPECT_TRUE(monitor->watched()) << "the picture is on the terminal";
  monitor->show(pc::Screenshot{320, 200, std::vector<uint8_t>(320 * 200 * 3, 0x80)});
  // pictureArea of 60 x 20: 19 rows; 19 rows of 1:2 cells are 50.7 wide.
  EXPECT_NE(console.captured().find("\x1b[19;5H"), std::string::npos);
  EXPECT_EQ(console.captured().find("\x1b[20;"), std::string::npos) << "drew on the last row";
  monitor->modeChanged(false);
}

TEST(ChooseMonitorTest, AMonitorWhoseLibraryDoesNotLoadGivesWayToTheNext) {
  PseudoTerminal terminal(60, 20);
  if (terminal.fd() < 0) GTEST_SKIP() << "needs a pseudo-terminal";
  pc::Console console;
  MonitorHost host{true, terminal.fd(), "a.tga"};
  host.windowLibrary = "libverix-no-such-library.so.0";
  EXPECT_NE(dynamic_cast<TerminalMonitor*>(chooseMonitor(console, host).get()), nullptr)
      << "no window without its library: the terminal is next";
  // A library that loads but has none of chafa's functions is none either.
  host.terminalLibrary = "libc.so.6";
  EXPECT_EQ(chooseMonitor(console, host), nullptr);
  EXPECT_EQ(console.captured(), "");
}

TEST(MeasureTerminalTest, SizeAsTheTerminalTellsIt) {
  PseudoTerminal told(100, 30, 1000, 600);
  PseudoTerminal unsized(0, 0);
  if (told.fd() < 0 || unsized.fd() < 0) GTEST_SKIP() << "needs a pseudo-terminal";
  std::optional<TerminalSize> size = measureTerminal(told.fd());
  ASSERT_TRUE(size.has_value());
  EXPECT_EQ(size->columns, 100);
  EXPECT_EQ(size->rows, 30);
  EXPECT_EQ(size->widthPx, 1000);
  EXPECT_EQ(size->heightPx, 600);

  // Never given a size: taken as 80 x 24.
  size = measureTerminal(unsized.fd());
  ASSERT_TRUE(size.has_value());
  EXPECT_EQ(size->columns, 80);
  EXPECT_EQ(size->rows, 24);

  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  EXPECT_EQ(measureTerminal(pipeFds[1]), std::nullopt);
  ::close(pipeFds[0]);
  ::close(pipeFds[1]);
}
#else
TEST(ChooseMonitorTest, TerminalGivesNoneWithoutChafa) {
  pc::Console console;
  EXPECT_EQ(chooseMonitor(console, MonitorHost{false, STDOUT_FILENO, "a.tga"}), nullptr);
}
#endif

}  // namespace
}  // namespace monitors

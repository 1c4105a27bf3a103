#include "pc/terminal.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/pseudo_terminal.h"

namespace pc {
namespace {

TEST(TerminalTest, OnlyATerminalWithATermThatIsNotDumbCanShow) {
  verix::testing::PseudoTerminal terminal;
  if (terminal.fd() < 0) GTEST_SKIP() << "needs a pseudo-terminal";
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  struct Case {
    const char* name;
    int fd;
    const char* term;
    bool capable;
  };
  const Case cases[] = {
      {"xterm", terminal.fd(), "xterm-256color", true}, {"linux console", terminal.fd(), "linux", true},
      {"dumb", terminal.fd(), "dumb", false},           {"empty TERM", terminal.fd(), "", false},
      {"no TERM", terminal.fd(), nullptr, false},       {"a pipe", pipeFds[1], "xterm-256color", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(isCapableTerminal(c.fd, c.term), c.capable);
  }
  ::close(pipeFds[0]);
  ::close(pipeFds[1]);
}

}  // namespace
}  // namespace pc

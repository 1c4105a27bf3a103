/*
 * Tests the terminal reader against a pipe and a pseudo-terminal, and the scripted queue by
 * itself. The terminal tests hold the keyboard in an inner block, so that its destructor has run
 * before the leftover input or the restored mode is checked.
 */
#include "pc/keyboard.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/pseudo_terminal.h"

namespace pc {
namespace {

TEST(TerminalKeyboardTest, StandardInputThatIsNoTerminalIsNeverRead) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], "ab", 2), 2);
  {
    TerminalKeyboard keyboard(fds[0]);
    EXPECT_FALSE(keyboard.keyWaiting());
    // The pipe is still open, yet the wait ends at once: no key can come.
    EXPECT_EQ(keyboard.readKey(Keyboard::kWaitWhileKeysCanCome), 0);
  }
  // Two of the three zeroed bytes are filled, so the text stays terminated for the string
  // comparison.
  char left[3] = {};
  EXPECT_EQ(read(fds[0], left, 2), 2);
  EXPECT_STREQ(left, "ab") << "the keyboard took what the script's input held";
  close(fds[0]);
  close(fds[1]);
}

TEST(TerminalKeyboardTest, ATerminalIsRawForTheKeyboardsLifeAndEachByteIsAKey) {
  verix::testing::PseudoTerminal terminal;
  if (terminal.fd() < 0) GTEST_SKIP() << "needs a pseudo-terminal";
  const termios before = terminal.mode();
  // The mode must start line buffered, or the later checks would prove nothing about the change.
  ASSERT_TRUE(before.c_lflag & ICANON);
  {
    TerminalKeyboard keyboard(terminal.fd());
    termios raw = terminal.mode();
    EXPECT_FALSE(raw.c_lflag & ICANON) << "line buffered";
    EXPECT_FALSE(raw.c_lflag & ECHO) << "keys echoed";
    EXPECT_TRUE(raw.c_lflag & ISIG) << "Ctrl-C is no longer a signal";

    EXPECT_FALSE(keyboard.keyWaiting());
    EXPECT_EQ(keyboard.readKey(0), 0);
    // No Enter: without line buffering each byte is there as it is typed.
    ASSERT_TRUE(terminal.type("xy"));
    EXPECT_TRUE(keyboard.keyWaiting());
    EXPECT_EQ(keyboard.readKey(0), 'x');
    // The second byte is already there, so even the unlimited wait returns at once.
    EXPECT_EQ(keyboard.readKey(Keyboard::kWaitWhileKeysCanCome), 'y');
    EXPECT_FALSE(keyboard.keyWaiting());
  }
  termios after = terminal.mode();
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_cc[VMIN], before.c_cc[VMIN]);
}

TEST(KeyboardTest, ScriptedKeyAppearsAtItsPoll) {
  // Polls count from 0, so the key appears at the third call.
  ScriptedKeyboard keyboard(2);
  EXPECT_FALSE(keyboard.keyWaiting());
  EXPECT_FALSE(keyboard.keyWaiting());
  EXPECT_TRUE(keyboard.keyWaiting());
  EXPECT_TRUE(keyboard.keyWaiting());  // waits until read
  keyboard.readKey(0);
  EXPECT_FALSE(keyboard.keyWaiting());
  EXPECT_EQ(keyboard.readKey(Keyboard::kWaitWhileKeysCanCome), 0);  // never waits
}

}  // namespace
}  // namespace pc

/*
 * Runs the program end to end on a test machine, with a small picture and command-line options,
 * and then looks at what the run leaves behind. The fixture writes the picture before each test.
 * Each test calls execute once, then reads the exit status, the video mode and the console,
 * keyboard or speaker back from the same machine.
 */
#include "driver/run.h"

#include <gtest/gtest.h>

#include "pc/machine.h"
#include "tests/test_files.h"

namespace verix {
namespace {

using testing::Rgb;

class RunTest : public ::testing::Test {
 protected:
  RunTest() {
    testing::writeFile(input_, testing::targaFile(64, 48, [](int x, int y) {
                         // The largest values are 4 x 63 = 252 and 5 x 47 = 235, so the casts to a
                         // byte lose nothing.
                         return Rgb{uint8_t(4 * x), uint8_t(5 * y), 77};
                       }));
  }
  pc::ScriptedKeyboard& keyboard() { return static_cast<pc::ScriptedKeyboard&>(machine_->keyboard()); }
  const std::string& printed() const { return machine_->console().captured(); }

  testing::TempDir dir_;
  // Must stay below dir_: members are initialised in declaration order, and this one calls
  // dir_.file.
  const std::string input_ = dir_.file("in.tga");
  std::unique_ptr<pc::Machine> machine_ = pc::Machine::forTest();
};

TEST_F(RunTest, AFatalErrorInGraphicsModeReturnsToTextBeforeItsBanner) {
  int status = verix::Run(*machine_).execute({input_, "-d3", "-o/dev/full"});
  EXPECT_EQ(status, 1);
  EXPECT_FALSE(machine_->card().inGraphicsMode());
  const std::string banner = "\nAbnormal program termination:\nCan't write /dev/full!\n\n";
  // Stops the test here, since with a shorter text the subtraction below would wrap and substr
  // would throw.
  ASSERT_GE(printed().size(), banner.size());
  EXPECT_EQ(printed().substr(printed().size() - banner.size()), banner);
  EXPECT_EQ(machine_->console().textAttribute(), 7);  // the normal colours are back
}

TEST_F(RunTest, AKeyWhileDrawingDrainsTheKeysAndReturnsToText) {
  // Three keys are waiting at the first poll, after the first row.
  for (char key : {'a', 'b', 'c'}) keyboard().press(key);
  int status = verix::Run(*machine_).execute({input_, "-d4"});
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(machine_->card().inGraphicsMode());
  EXPECT_EQ(keyboard().keysLeft(), 0u);
  EXPECT_EQ(printed().find("Reduced"), std::string::npos);
  EXPECT_TRUE(machine_->speaker().tones().empty()) << "no closing beep after an abort";
}

TEST_F(RunTest, ANormalEndBeepsWaitsForAKeyAndPrintsTheSummaryInTextMode) {
  int status = verix::Run(*machine_).execute({input_, "-d6", "-o" + dir_.file("out.gif")});
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(machine_->card().inGraphicsMode());
  ASSERT_EQ(machine_->speaker().tones().size(), 2u);
  EXPECT_EQ(machine_->speaker().tones()[0].frequencyHz, 1000);
  EXPECT_EQ(keyboard().keysRead(), 1);
  const std::string tail =
      " * Created GIF file " + dir_.file("out.gif") + ".\n\n\n * Reduced 262144 colors to 8 colors.\n";
  EXPECT_EQ(printed().substr(printed().size() - tail.size()), tail);
}

}  // namespace
}  // namespace verix

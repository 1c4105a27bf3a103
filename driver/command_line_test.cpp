#include "driver/command_line.h"

#include <gtest/gtest.h>

#include "pc/machine.h"
#include "support/termination.h"

namespace verix {
namespace {

struct Case {
  const char* name;
  std::vector<std::string> arguments;
  std::string inputName;
  std::optional<std::string> outputName;
  int16_t ditherMode;
  int16_t targetWidth;
  std::string echo;
};

TEST(CommandLineTest, ReadsArgumentsInOrderAndEchoesEach) {
  const Case cases[] = {
      {"defaults", {"a.tga"}, "a.tga", std::nullopt, 2, 0, "  Input a.tga\n"},
      {"slash and upper case", {"a.tga", "/D4"}, "a.tga", std::nullopt, 4, 0, "  Input a.tga\n  Dither 4\n"},
      {"all options",
       {"-ia.tga", "-ob.gif", "-d7", "-X640"},
       "a.tga",
       "b.gif",
       7,
       640,
       "  Input a.tga\n  Output b.gif\n  Dither 7\n  Scale to X:640\n"},
      {"unused letter and bare dash", {"a.tga", "-q", "-", "/"}, "a.tga", std::nullopt, 2, 0, "  Input a.tga\n"},
      {"option alone is the input name", {"-d3"}, "-d3", std::nullopt, 3, 0, "  Dither 3\n"},
      {"two bare names: the second wins",
       {"a.tga", "b.tga"},
       "b.tga",
       std::nullopt,
       2,
       0,
       "  Input a.tga\n  Input b.tga\n"},
      {"-o and a name as two arguments",
       {"a.tga", "-o", "b.gif"},
       "b.gif",
       "",
       2,
       0,
       "  Input a.tga\n  Output \n  Input b.gif\n"},
      {"last value wins",
       {"a.tga", "-d1", "-d5", "-x10", "-x20"},
       "a.tga",
       std::nullopt,
       5,
       20,
       "  Input a.tga\n  Dither 1\n  Dither 5\n  Scale to X:10\n  Scale to X:20\n"},
      {"-x0 and -x without digits mean no scaling",
       {"a.tga", "-x0", "-x"},
       "a.tga",
       std::nullopt,
       2,
       0,
       "  Input a.tga\n  Scale to X:0\n  Scale to X:0\n"},
      {"-d without digits is mode 0", {"a.tga", "-d"}, "a.tga", std::nullopt, 0, 0, "  Input a.tga\n  Dither 0\n"},
      {"adaptive outside 3 to 7",
       {"a.tga", "-d9", "-d-1"},
       "a.tga",
       std::nullopt,
       -1,
       0,
       "  Input a.tga\n  Dither 9\n  Dither -1\n"},
      {"absolute paths are names",
       {"/pics/a.tga", "-o/pics/b.gif", "/x40"},
       "/pics/a.tga",
       "/pics/b.gif",
       2,
       40,
       "  Input /pics/a.tga\n  Output /pics/b.gif\n  Scale to X:40\n"},
      {"the limit itself", {"a.tga", "-x1500"}, "a.tga", std::nullopt, 2, 1500, "  Input a.tga\n  Scale to X:1500\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto machine = pc::Machine::forTest();
    Services services(*machine);
    CommandLine line = readCommandLine(c.arguments, services);
    EXPECT_EQ(line.inputName, c.inputName);
    EXPECT_EQ(namesOf(c.arguments).inputName, c.inputName) << "the names without the echoes";
    EXPECT_EQ(namesOf(c.arguments).outputName, c.outputName);
    EXPECT_EQ(line.outputName, c.outputName);
    EXPECT_EQ(line.DitherMode, c.ditherMode);
    EXPECT_EQ(line.targetWidth, c.targetWidth);
    EXPECT_EQ(machine->console().captured(), c.echo);
  }
}

TEST(CommandLineTest, RefusesWidthsOutsideTheLimitsRightAfterTheEcho) {
  struct Refusal {
    std::vector<std::string> arguments;
    std::string echo;
    std::string message;
  } refusals[] = {
      {{"a.tga", "-x1501", "-d3"},
       "  Input a.tga\n  Scale to X:1501\n",
       "Whoa, pardner, 1500 is the limit on scaling!"},
      {{"-x-5", "a.tga"}, "  Scale to X:-5\n", "Can't scale to a negative width!"},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.message);
    auto machine = pc::Machine::forTest();
    Services services(*machine);
    try {
      readCommandLine(r.arguments, services);
      FAIL() << "the run went on";
    } catch (const Termination& ending) {
      EXPECT_EQ(ending.status, 1);
      EXPECT_EQ(ending.message, r.message);
    }
    // Nothing behind the refused value is read.
    EXPECT_EQ(machine->console().captured(), r.echo);
  }
}

TEST(CommandLineTest, NumbersKeepTheLowSixteenBits) {
  const std::pair<const char*, int16_t> numbers[] = {
      {"42", 42}, {"  +7", 7},  {"-3", -3},        {"12abc", 12}, {"abc", 0},
      {"", 0},    {"65537", 1}, {"32768", -32768}, {"-0", 0},     {"\t9", 9},
  };
  for (const auto& [text, value] : numbers) {
    SCOPED_TRACE(text);
    EXPECT_EQ(readNumber(text), value);
  }
}

}  // namespace
}  // namespace verix

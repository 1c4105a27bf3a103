#include "driver/run_setup.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace verix {
namespace {

// The facts are the names the run itself settles on, and none where the
// run answers with the usage screen or the title line.
TEST(RunSetupTest, TheRunsFactsAreTheNamesItsCommandLineSettlesOn) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string inputName;
    std::optional<std::string> outputName;
  };
  const Case cases[] = {
      {"input and output", {"a.tga", "-ob.gif", "-d3"}, "a.tga", "b.gif"},
      {"the last name counts", {"-ia.tga", "b.tga", "/Oc.gif", "-od.gif"}, "b.tga", "d.gif"},
      {"no output", {"a.tga", "-x320"}, "a.tga", std::nullopt},
      {"the usage screen", {}, "", std::nullopt},
      {"the usage screen asked for", {"--help", "a.tga", "-ob.gif"}, "", std::nullopt},
      {"the title line", {"--version"}, "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const pc::RunFacts facts = runFactsOf(c.arguments);
    EXPECT_EQ(facts.inputName, c.inputName);
    EXPECT_EQ(facts.outputName, c.outputName);
  }
}

}  // namespace
}  // namespace verix

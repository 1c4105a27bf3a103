#include "driver/run_setup.h"

#include <unistd.h>

#include <cstdio>
#include <optional>

#include "driver/command_line.h"
#include "pc/terminal.h"
#include "support/files.h"

namespace verix {

std::unique_ptr<pc::Console> consoleFor(const std::vector<std::string>& arguments) {
  const std::optional<std::string> output = namesOf(arguments).outputName;
  if (output && isStandardOutput(output->c_str())) {
    return std::make_unique<pc::Console>(stderr, pc::isCapableTerminal(STDERR_FILENO));
  }
  return std::make_unique<pc::Console>(stdout, pc::isCapableTerminal(STDOUT_FILENO));
}

pc::RunFacts runFactsOf(const std::vector<std::string>& arguments) {
  const CommandLine names = namesOf(arguments);
  const bool info = arguments.empty() || infoRequest(arguments) != InfoRequest::kNone;
  return {.inputName = info ? std::string() : names.inputName, .outputName = info ? std::nullopt : names.outputName};
}

}  // namespace verix

// verix: the program on the PC it was made for, a VESA card with 2 MB.
#include <unistd.h>

#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "driver/command_line.h"
#include "driver/run.h"
#include "monitors/monitors.h"
#include "pc/machine.h"
#include "pc/terminal.h"

namespace {

// The file the run reads, as its command line names it (the window's title
// shows it): the first argument until a bare name or -i replaces it.
std::string pictureNameIn(const std::vector<std::string>& arguments) {
  std::string name = arguments.empty() ? std::string() : arguments.front();
  for (const std::string& argument : arguments) {
    if (!verix::isOption(argument)) {
      name = argument;
    } else if (argument.size() >= 2 && std::tolower(static_cast<unsigned char>(argument[1])) == 'i') {
      name = argument.substr(2);
    }
  }
  return name;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  pc::Machine machine(pc::CardConfig{}, std::make_unique<pc::Console>(stdout, pc::isCapableTerminal(STDOUT_FILENO)),
                      std::make_unique<pc::TerminalKeyboard>(STDIN_FILENO), std::make_unique<pc::HostClock>());
  machine.attachMonitor(monitors::chooseMonitor(machine.console(), monitors::thisHost(pictureNameIn(arguments))));
  int status = verix::Run(machine).execute(arguments);
  machine.console().flush();
  return status;
}

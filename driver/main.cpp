// verix: the program on the PC it was made for, a VESA card with 2 MB.
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "driver/run.h"
#include "monitors/monitors.h"
#include "pc/machine.h"
#include "pc/terminal.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  pc::Machine machine(pc::CardConfig{}, std::make_unique<pc::Console>(stdout, pc::isCapableTerminal(STDOUT_FILENO)),
                      std::make_unique<pc::TerminalKeyboard>(STDIN_FILENO), std::make_unique<pc::HostClock>());
  machine.attachMonitor(monitors::chooseMonitor(machine.console(), monitors::thisHost()));
  int status = verix::Run(machine).execute(arguments);
  machine.console().flush();
  return status;
}

#include "driver/default_machine.h"

#include <unistd.h>

#include <memory>
#include <new>

#include "driver/command_line.h"
#include "driver/run.h"
#include "driver/run_setup.h"
#include "monitors/monitors.h"
#include "pc/machine.h"
#include "pc/terminal.h"
#include "support/termination.h"

namespace verix {

int runOnDefaultMachine(const std::vector<std::string>& commandLine) {
  const bool desktop = !commandLine.empty() && commandLine.front() == kDesktopOption;
  const std::vector<std::string> arguments(commandLine.begin() + (desktop ? 1 : 0), commandLine.end());
  std::unique_ptr<pc::Machine> machine;
  bool wholeMonitor = false;
  try {
    machine = std::make_unique<pc::Machine>(pc::CardConfig{}, consoleFor(arguments),
                                            std::make_unique<pc::TerminalKeyboard>(STDIN_FILENO),
                                            std::make_unique<pc::HostClock>());
    machine->setRunFacts(runFactsOf(arguments));
    monitors::MonitorHost host = monitors::thisHost(machine->runFacts().inputName);
    if (desktop) {
      if (auto window = monitors::wholeMonitorWindow(machine->console(), host)) {
        machine->attachMonitor(std::move(window));
        wholeMonitor = true;
      }
    }
    // Else chosen when the picture is about to be drawn: the usage screen
    // or a failed run loads no monitor's libraries.
    if (!wholeMonitor) {
      machine->attachMonitorWhenDrawing([&console = machine->console(), host = std::move(host)] {
        return monitors::chooseMonitor(console, host);
      });
    }
  } catch (const std::bad_alloc&) {
    // Nothing of the run has begun, and the screen is still in text mode.
    machine.reset();
    auto console = consoleFor(arguments);
    console->setTextAttribute(kBannerAttribute);
    console->write(fatalBanner("Not enough memory."));
    console->setTextAttribute(kNormalAttribute);
    console->flush();
    return 1;
  }
  int status = Run(*machine).execute(arguments);
  // What the window shows last is read before it goes, unless the person
  // has answered it already: a finished picture or a key abort.
  bool answered = status == 0 && !arguments.empty() && infoRequest(arguments) == InfoRequest::kNone;
  if (wholeMonitor && !answered) machine->holdScreenForPerson();
  machine->console().flush();
  return status;
}

}  // namespace verix

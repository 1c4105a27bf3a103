// verix's own PC: a VESA card with 2 MB, the terminal's console and
// keyboard, the host's clock, and the best monitor the host offers.
#pragma once

#include <string>
#include <vector>

namespace verix {

// Builds that PC, runs VERIX on it with `arguments` and returns the exit
// status. A first argument of kDesktopOption (what the desktop entry
// starts verix with) makes a window the whole monitor: it opens at the
// start and shows the text screen as well as the picture, and after a
// fatal message or the usage screen it stays until a key or its closing.
// Where no window opens the run goes on as without it. A PC that cannot be built for want of memory ends as every other
// shortage does: "Not enough memory." and status 1.
int runOnDefaultMachine(const std::vector<std::string>& arguments);

constexpr const char* kDesktopOption = "--desktop";

}  // namespace verix

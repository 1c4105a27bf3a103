// verix's own PC: a VESA card with 2 MB, the terminal's console and
// keyboard, the host's clock, and the best monitor the host offers.
#pragma once

#include <string>
#include <vector>

namespace verix {

// Builds that PC, runs VERIX on it with `arguments` and returns the exit
// status. A PC that cannot be built for want of memory ends as every other
// shortage does: "Not enough memory." and status 1.
int runOnDefaultMachine(const std::vector<std::string>& arguments);

}  // namespace verix

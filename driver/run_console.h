// The console a run of VERIX writes its text to.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "pc/console.h"

namespace verix {

// Standard output, or standard error when the run's GIF goes to the
// standard output itself (-o/dev/stdout, or the file or pipe that standard
// output is), so that none of the text gets into the GIF.
std::unique_ptr<pc::Console> consoleFor(const std::vector<std::string>& arguments);

}  // namespace verix

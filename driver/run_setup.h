// What the PC is given of a run of VERIX before it starts: the console for
// its text, and the run's facts for its monitor and observers.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "pc/console.h"
#include "pc/screen_observer.h"

namespace verix {

// Standard output, or standard error when the run's GIF goes to the
// standard output itself (-o/dev/stdout, or the file or pipe that standard
// output is), so that none of the text gets into the GIF.
std::unique_ptr<pc::Console> consoleFor(const std::vector<std::string>& arguments);

// The names the run with `arguments` will use, read as the run reads them;
// no input name for the usage screen or the title line.
pc::RunFacts runFactsOf(const std::vector<std::string>& arguments);

}  // namespace verix

// One run of VERIX on a machine: the command line, the picture's palette,
// the display, the picture on the screen and, with -o, in a GIF file.
#pragma once

#include <string>
#include <vector>

#include "display/display.h"
#include "pc/machine.h"
#include "support/files.h"
#include "support/services.h"
#include "support/shared_tables.h"
#include "support/termination.h"

namespace verix {

class Run {
 public:
  explicit Run(pc::Machine& machine);
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  // Runs the whole sequence and returns the exit status: 0 for a normal
  // end, the usage screen and a key abort; 1 for a fatal error.
  int execute(const std::vector<std::string>& arguments);

  const SharedTables& tables() const { return tables_; }

 private:
  void runSequence(const std::vector<std::string>& arguments);
  // Ends the run the way `ending` says: text mode back, the fatal banner.
  int terminate(const Termination& ending);

  pc::Machine& machine_;
  Services services_;
  Display display_;
  SharedTables tables_;
  // Whatever is still open when the run ends is closed with it, the output
  // first.
  FileHandle inputHandle_;
  FileHandle outputHandle_;
};

}  // namespace verix

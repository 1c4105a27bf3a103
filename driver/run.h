// One run of VERIX on a machine: the command line, the picture's palette,
// the display, the picture on the screen and, with -o, in a GIF file.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "display/display.h"
#include "pc/dos_machine.h"
#include "support/files.h"
#include "support/output_file.h"
#include "support/row_bands.h"
#include "support/services.h"
#include "support/shared_tables.h"
#include "support/termination.h"

namespace verix {

struct CommandLine;
class Block;
class GifWriter;
class Renderer;
class Scaling;
class TargaInput;

class Run {
 public:
  // `threads`: how many threads the passes over the picture may use; the
  // output is the same for any number.
  explicit Run(pc::DosMachine& machine, int threads = defaultWorkerThreads());
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  // Runs the whole sequence and returns the exit status: 0 for a normal
  // end, the usage screen and a key abort; 1 for a fatal error.
  int execute(const std::vector<std::string>& arguments);

 private:
  // The run from the command line to the summary, in order; a fatal error
  // or a key abort leaves it through the termination exception.
  void runSequence(const std::vector<std::string>& arguments);
  // Prints the usage screen or the title line when the first argument asks
  // for one instead of a run; false when it does not.
  bool answerInfoRequest(const std::vector<std::string>& arguments);
  // The input and, with -o, the output, which is never the input itself;
  // each announced once it is open.
  void openFiles(const CommandLine& line);
  // The fixed palette of DitherMode 3 to 7, or the adaptive one from the
  // census, pruning and division over the whole file.
  void buildPalette(TargaInput& input, Block& PresenceMap, Block& WorkingMap);
  // Every output row through the renderer onto the screen and, with an
  // output name, into the GIF file, which is closed once complete.
  void drawPicture(const std::optional<std::string>& outputName, Scaling& scaling, Renderer& renderer);
  // Draws every row, each with the row before compressed beside its
  // dithering, then finishes the file.
  void drawCompressing(GifWriter& writer, Scaling& scaling, Renderer& renderer);
  // Its rows, `rowBefore` room for one: a function of the row loops' rule
  // (termination.h).
  void drawRowsCompressing(GifWriter& writer, Scaling& scaling, Renderer& renderer, uint8_t* rowBefore);
  // The lines printed back in text mode.
  void printSummary(const std::optional<std::string>& outputName);
  // Ends the run the way `ending` says: text mode back, the fatal banner.
  int terminate(const Termination& ending);

  Services services_;
  Display display_;
  SharedTables tables_;
  int threads_;
  // Whatever is still open when the run ends is closed with it, the output
  // first: what a run that did not end in order wrote takes no file's place.
  FileHandle inputHandle_;
  OutputFile output_;
  std::string outputName_;
};

}  // namespace verix

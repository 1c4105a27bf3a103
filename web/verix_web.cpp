// What the web page calls: the cards it can offer, the bundled sample, and
// one run of VERIX on the PC the page chose, with the canvas as its monitor
// and the page's text pane as its standard output.
#include <emscripten.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "display/adapter_type.h"
#include "display/display.h"
#include "driver/command_line.h"
#include "driver/run.h"
#include "monitors/canvas_monitor.h"
#include "pc/machine.h"
#include "support/services.h"
#include "tools/sample_picture.h"
#include "web/browser_page.h"
#include "web/page_console.h"

namespace {

// verix_run's answer when the page asked for a card that cannot be built
// (or no console could be had): the program never ran.
constexpr int kCannotRun = -1;

// The page's arguments, one a line.
std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The page's console stream, closed when the run is over.
struct StreamCloser {
  void operator()(std::FILE* stream) const { std::fclose(stream); }
};

// The adapter VERIX detects on the card with its usual memory, as its
// "Display detected" line names it.
std::string detectedName(const pc::CardModel& model) {
  pc::CardConfig config;
  config.name = model.name;
  config.memoryKb = model.defaultMemoryKb;
  std::unique_ptr<pc::Machine> machine = pc::Machine::forTest(config);
  verix::Services services(*machine);
  verix::Display display(*machine, services);
  return verix::adapterNames[display.detectAdapter()];
}

// A name as a JSON string; the names here hold no quote or backslash.
std::string quoted(const std::string& text) { return "\"" + text + "\""; }

std::string describeCards() {
  std::string json = "[";
  for (const pc::CardModel& model : pc::cardModels()) {
    if (json.size() > 1) json += ",";
    json += "{\"name\":" + quoted(model.name) + ",\"detected\":" + quoted(detectedName(model)) +
            ",\"defaultKb\":" + std::to_string(model.defaultMemoryKb) + ",\"memoryKb\":[";
    for (size_t i = 0; i < model.memorySizesKb.size(); ++i) {
      json += (i == 0 ? "" : ",") + std::to_string(model.memorySizesKb[i]);
    }
    json += "]}";
  }
  return json + "]";
}

}  // namespace

extern "C" {

// The cards as JSON: [{"name", "detected" (the adapter VERIX finds on it),
// "defaultKb", "memoryKb": [sizes it can have]}],
// in the order verix-pc lists them. Valid for the module's life.
EMSCRIPTEN_KEEPALIVE const char* verix_cards() {
  static const std::string cards = describeCards();
  return cards.c_str();
}

// The usage screen, for the words of each -d mode.
EMSCRIPTEN_KEEPALIVE const char* verix_usage() { return verix::kUsageText; }

// Writes the bundled sample picture to `path`; 0 when it was written.
EMSCRIPTEN_KEEPALIVE int verix_write_sample(const char* path) {
  std::vector<uint8_t> bytes = tools::samplePicture();
  std::FILE* file = std::fopen(path, "wb");
  if (file == nullptr) return 1;
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written ? 0 : 1;
}

// Runs VERIX with `arguments` (one a line) on the given card and returns
// its exit status, or kCannotRun. Returns to the browser while it runs:
// call it asynchronously, one run at a time.
EMSCRIPTEN_KEEPALIVE int verix_run(const char* card, int memoryKb, int granularityKb, const char* arguments) {
  pc::CardConfig config;
  config.name = card;
  config.memoryKb = memoryKb;
  config.vesaGranularityKb = granularityKb;

  // The page outlives the machine, whose monitor draws on it.
  web::BrowserPage page;
  std::unique_ptr<std::FILE, StreamCloser> stream(web::openPageConsole());
  if (!stream) return kCannotRun;
  std::unique_ptr<pc::Machine> machine;
  try {
    // The page's pane is a terminal; the only keys are the page's own.
    machine =
        std::make_unique<pc::Machine>(config, std::make_unique<pc::Console>(stream.get(), true),
                                      std::make_unique<pc::ScriptedKeyboard>(), std::make_unique<pc::HostClock>());
  } catch (const std::invalid_argument&) {
    return kCannotRun;
  }
  machine->attachMonitor(std::make_unique<monitors::CanvasMonitor>(page));
  int status = verix::Run(*machine).execute(splitLines(arguments));
  machine->console().flush();
  return status;
}

}  // extern "C"

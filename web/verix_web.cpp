// What the web page calls: the cards it can offer, the bundled sample, a
// picture's header as VERIX reads it, and one run of VERIX on the PC the
// page chose, with the canvas as its monitor and the page's text pane as its
// standard output.
#include <emscripten.h>

#include <array>
#include <cstdio>
#include <limits>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "display/chips.h"
#include "display/display.h"
#include "driver/command_line.h"
#include "driver/run.h"
#include "driver/scaling.h"
#include "driver/targa_header.h"
#include "monitors/canvas_monitor.h"
#include "pc/machine.h"
#include "support/services.h"
#include "support/targa_format.h"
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
  return verix::adapterName(display.detectAdapter());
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

// The widest row the program can hold: its byte count is a signed 16-bit
// number (TargaInput::allocateRowBuffer).
constexpr int kMaxRowPixels = std::numeric_limits<int16_t>::max() / verix::kBytesPerPixel;

// The largest -x value that gives a picture VERIX can show, 0 when none does.
int largestFittingWidth(int width, int height) {
  if (width <= 0 || height <= 0 || width > kMaxRowPixels) return 0;
  for (int x = verix::kMaxTargetSize; x > 0; --x) {
    if (verix::targetSizeOf(width, height, static_cast<int16_t>(x)).height <= verix::kMaxTargetSize) return x;
  }
  return 0;
}

const char* kindName(verix::TargaKind kind) {
  switch (kind) {
    case verix::TargaKind::Plain:
      return "plain";
    case verix::TargaKind::Declared:
      return "declared";
    case verix::TargaKind::Undeclared:
      return "undeclared";
    default:
      return "other";
  }
}

std::string describePicture(const char* path) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return "null";
  std::array<uint8_t, verix::kTargaHeaderBytes> bytes{};  // a short file reads as zeros, as in a run
  const size_t got = std::fread(bytes.data(), 1, bytes.size(), file);
  std::fseek(file, 0, SEEK_END);
  const long size = std::ftell(file);
  std::fclose(file);
  const verix::TargaHeader header = verix::parseTargaHeader(bytes);
  const verix::TargaKind kind = verix::classifyTarga(header, bytes, [size](int32_t offset) { return offset < size; });
  // The sizes the header gives, and the sizes as the program reads them
  // (signed: 32768 and more are negative).
  const auto field = [](const char* name, long value) {
    return std::string(",\"") + name + "\":" + std::to_string(value);
  };
  std::string json = std::string("{\"kind\":\"") + kindName(kind) + "\"";
  json += field("bytes", size) + field("headerBytes", static_cast<long>(got));
  json += field("width", static_cast<uint16_t>(header.width)) + field("height", static_cast<uint16_t>(header.height));
  json += field("readWidth", header.width) + field("readHeight", header.height);
  json += field("type", header.baseType()) + field("depth", header.pixelDepth) + field("rle", header.rle() ? 1 : 0);
  json += field("mapDepth", header.hasColorMap() ? header.colorMapEntrySize : 0);
  json += field("fitsWidth", largestFittingWidth(header.width, header.height));
  return json + "}";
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

// What the program's own reader finds in the header of the file at `path`,
// as JSON: "kind" (plain, declared, undeclared: read as plain, other: another
// picture format), the file's "bytes" and "headerBytes" read of its header,
// "width" and "height" as the header gives them, "readWidth" and
// "readHeight" as the program takes them, "type" (1 colour-mapped, 2 true
// colour, 3 grey), "depth", "rle", "mapDepth", and "fitsWidth", the largest
// width to scale to that VERIX can show (0 for none); null when the file
// cannot be opened. Valid until the next call.
EMSCRIPTEN_KEEPALIVE const char* verix_describe_picture(const char* path) {
  static std::string description;
  description = describePicture(path);
  return description.c_str();
}

// The limits of the program, as JSON: the largest side it shows ("maxSize",
// the -x values included), the widest picture it can read ("maxRowPixels")
// and the tallest ("maxRows": sizes are signed 16-bit numbers).
EMSCRIPTEN_KEEPALIVE const char* verix_limits() {
  static const std::string limits = "{\"maxSize\":" + std::to_string(verix::kMaxTargetSize) +
                                    ",\"maxRowPixels\":" + std::to_string(kMaxRowPixels) +
                                    ",\"maxRows\":" + std::to_string(std::numeric_limits<int16_t>::max()) + "}";
  return limits.c_str();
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

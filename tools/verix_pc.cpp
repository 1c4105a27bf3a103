// verix-pc: runs VERIX on an emulated PC of your choice, with no monitor,
// and can save what its screen showed.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "driver/run.h"
#include "driver/run_setup.h"
#include "pc/machine.h"
#include "pc/terminal.h"
#include "support/termination.h"
#include "tools/word_lists.h"

namespace {

using verix::listed;

constexpr int kUsageError = 2;
// More threads than this are refused; more than kMaxWorkerThreads gain nothing.
constexpr int kMostThreads = 64;

struct Options {
  pc::CardConfig card;
  bool memoryGiven = false;
  std::optional<std::string> screenshotFile;
  std::optional<long> keyAtPoll;
  int threads = verix::defaultWorkerThreads();
  std::vector<std::string> verixArguments;
};

// The --memory lines of the help, from the card table: every size a card
// can have, the default most cards have, and the cards that differ.
std::string describeMemory() {
  std::vector<int> sizes;
  std::vector<std::pair<int, std::vector<std::string>>> defaults;  // in the table's order
  for (const pc::CardModel& model : pc::cardModels()) {
    for (int kb : model.memorySizesKb) {
      if (std::find(sizes.begin(), sizes.end(), kb) == sizes.end()) sizes.push_back(kb);
    }
    auto group =
        std::find_if(defaults.begin(), defaults.end(), [&](const auto& g) { return g.first == model.defaultMemoryKb; });
    if (group == defaults.end()) group = defaults.insert(defaults.end(), {model.defaultMemoryKb, {}});
    group->second.push_back(model.name);
  }
  std::sort(sizes.begin(), sizes.end());
  auto most = std::max_element(defaults.begin(), defaults.end(),
                               [](const auto& a, const auto& b) { return a.second.size() < b.second.size(); });
  std::vector<std::string> sizeTexts;
  for (int kb : sizes) sizeTexts.push_back(std::to_string(kb));
  std::vector<std::string> others;
  for (const auto& [kb, names] : defaults) {
    if (kb != most->first) others.push_back(listed(names, "and") + " " + std::to_string(kb));
  }
  std::string text = "  --memory=KB             display memory: " + listed(sizeTexts, "or") + "\n" +
                     "                          (default " + std::to_string(most->first);
  for (size_t i = 0; i < others.size(); ++i) text += (i == 0 ? "; " : ", ") + others[i];
  return text + ")\n";
}

void printHelp() {
  const pc::CardConfig card;
  std::string modes;
  for (uint16_t mode : card.vesaModes) {
    char number[8];
    std::snprintf(number, sizeof number, "%s%x", modes.empty() ? "" : ",", mode);
    modes += number;
  }
  std::printf(
      "usage: verix-pc [--card=NAME] [--memory=KB] [--vesa-modes=100,101,...] [--vesa-granularity=KB]\n"
      "                [--screenshot=FILE] [--key-at=N] [--threads=N]\n"
      "                [--] VERIX-ARGUMENTS...\n"
      "\n"
      "Runs VERIX on an emulated PC and ends with VERIX's own output and exit status.\n"
      "\n"
      "  --card=NAME             the video card (default %s)\n"
      "%s"
      "  --vesa-modes=LIST       the VESA BIOS's mode numbers, in hexadecimal\n"
      "                          (default %s)\n"
      "  --vesa-granularity=KB   the VESA window granularity, 1 to 64 (default %d)\n"
      "  --screenshot=FILE       save the screen as it stood when VERIX left graphics\n"
      "                          mode, as a binary PPM; nothing if it never entered one\n"
      "  --key-at=N              one key press at the N-th keyboard poll (from 0);\n"
      "                          the final key wait is answered at once either way\n"
      "  --threads=N             threads for the passes over large pictures, 1 to %d\n"
      "                          (default: the processors it may use, at most %d);\n"
      "                          the output is the same\n"
      "\n"
      "Cards:",
      card.name.c_str(), describeMemory().c_str(), modes.c_str(), card.vesaGranularityKb, kMostThreads,
      verix::kMaxWorkerThreads);
  for (const std::string& name : pc::cardNames()) std::printf(" %s", name.c_str());
  std::printf("\n");
}

[[noreturn]] void refuse(const std::string& message) {
  std::fprintf(stderr, "verix-pc: %s (see verix-pc --help)\n", message.c_str());
  std::exit(kUsageError);
}

long parseNumber(const std::string& text, int base, const std::string& option) {
  char* end = nullptr;
  long value = std::strtol(text.c_str(), &end, base);
  if (text.empty() || *end != '\0') refuse("bad value for " + option + ": '" + text + "'");
  return value;
}

Options parseOptions(int argc, char** argv) {
  Options options;
  int i = 1;
  for (; i < argc; ++i) {
    std::string argument = argv[i];
    if (argument == "--") {
      ++i;
      break;
    }
    if (argument.rfind("--", 0) != 0) break;
    size_t equals = argument.find('=');
    std::string name = argument.substr(0, equals);
    std::string value = equals == std::string::npos ? "" : argument.substr(equals + 1);
    if (name == "--help") {
      printHelp();
      std::exit(0);
    } else if (name == "--card") {
      options.card.name = value;
    } else if (name == "--memory") {
      options.card.memoryKb = static_cast<int>(parseNumber(value, 10, name));
      options.memoryGiven = true;
    } else if (name == "--vesa-modes") {
      options.card.vesaModes.clear();
      size_t start = 0;
      while (start <= value.size()) {
        size_t comma = value.find(',', start);
        std::string mode = value.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        long number = parseNumber(mode, 16, name);
        if (number < 0 || number > 0xFFFE) refuse("VESA mode out of range: " + mode);
        options.card.vesaModes.push_back(static_cast<uint16_t>(number));
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
    } else if (name == "--vesa-granularity") {
      long granularity = parseNumber(value, 10, name);
      if (granularity < 1 || granularity > 64) refuse("--vesa-granularity takes 1 to 64");
      options.card.vesaGranularityKb = static_cast<int>(granularity);
    } else if (name == "--screenshot") {
      if (value.empty()) refuse("--screenshot needs a file name");
      options.screenshotFile = value;
    } else if (name == "--key-at") {
      long poll = parseNumber(value, 10, name);
      if (poll < 0) refuse("--key-at takes 0 or more");
      options.keyAtPoll = poll;
    } else if (name == "--threads") {
      long threads = parseNumber(value, 10, name);
      if (threads < 1 || threads > kMostThreads) refuse("--threads takes 1 to " + std::to_string(kMostThreads));
      options.threads = static_cast<int>(threads);
    } else {
      refuse("unknown option " + name);
    }
  }
  options.verixArguments.assign(argv + i, argv + argc);
  bool known = false;
  for (const std::string& card : pc::cardNames()) known = known || card == options.card.name;
  if (!known) refuse("unknown card '" + options.card.name + "'");
  if (!options.memoryGiven) options.card.memoryKb = pc::defaultMemoryKb(options.card.name);
  return options;
}

bool writePpm(const std::string& path, const pc::Screenshot& screen) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  std::fprintf(file, "P6\n%d %d\n255\n", screen.width, screen.height);
  bool written = std::fwrite(screen.rgb.data(), 1, screen.rgb.size(), file) == screen.rgb.size();
  return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
  Options options = parseOptions(argc, argv);
  std::unique_ptr<pc::Machine> machine;
  try {
    machine = std::make_unique<pc::Machine>(
        options.card, verix::consoleFor(options.verixArguments),
        std::make_unique<pc::ScriptedKeyboard>(options.keyAtPoll), std::make_unique<pc::HostClock>());
  } catch (const std::invalid_argument&) {
    refuse("card '" + options.card.name + "' cannot have " + std::to_string(options.card.memoryKb) + " KB");
  } catch (const std::bad_alloc&) {
    // No PC to run on: the banner goes out as the program's own.
    std::fputs(verix::fatalBanner("Not enough memory.").c_str(), stdout);
    return 1;
  }
  machine->setRunFacts(verix::runFactsOf(options.verixArguments));
  const pc::LastGraphicsScreen* last =
      options.screenshotFile ? &machine->addObserver(std::make_unique<pc::LastGraphicsScreen>()) : nullptr;
  int status = verix::Run(*machine, options.threads).execute(options.verixArguments);
  machine->console().flush();
  if (last != nullptr && last->screen().width > 0 && !writePpm(*options.screenshotFile, last->screen())) {
    std::fprintf(stderr, "verix-pc: can't write %s\n", options.screenshotFile->c_str());
  }
  return status;
}

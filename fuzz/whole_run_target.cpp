#include "fuzz/whole_run_target.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "driver/run.h"
#include "fuzz/gif_decoding.h"
#include "fuzz/memory_file.h"
#include "pc/machine.h"
#include "support/targa_format.h"
#include "support/termination.h"

namespace verix::fuzz {

namespace {

// -x values: none, small ones, those that need each larger mode, one past
// the screen of every card, and one the command line refuses.
constexpr int kScales[] = {0, 1, 13, 64, 321, 801, 1500, -5};
// Output pixels at most; an input that asks for more is passed over.
constexpr int32_t kMaxOutputPixels = 1 << 16;
enum class Output { None, OtherBytes, DeviceFull, TheInput };
constexpr char kBanner[] = "\nAbnormal program termination:\n";
constexpr char kCreated[] = " * Created GIF file ";
constexpr char kReduced[] = " colors to ";
constexpr char kGifSignature[] = "GIF87a";
const std::vector<uint8_t> kOldOutput = {'o', 'l', 'd'};

struct Setup {
  int16_t DitherMode = 0;
  int scale = 0;
  Output output = Output::None;
  std::string card;
  std::optional<long> keyAtPoll;
};

Setup setupOf(uint8_t arguments, uint8_t machine) {
  Setup setup;
  setup.DitherMode = arguments & 7;
  setup.scale = kScales[arguments >> 3 & 7];
  setup.output = static_cast<Output>(arguments >> 6 & 3);
  const auto& cards = pc::cardNames();
  setup.card = cards[(machine & 0x1F) % cards.size()];
  if (const int key = machine >> 5) setup.keyAtPoll = (1L << 2 * (key - 1)) - 1;
  return setup;
}

// A header word; bytes the file does not have read as 0, as the reader
// takes them.
int16_t wordAt(const std::vector<uint8_t>& file, size_t offset) {
  auto byte = [&](size_t at) { return at < file.size() ? file[at] : 0; };
  return static_cast<int16_t>(byte(offset) | byte(offset + 1) << 8);
}

// A side above the cap is brought down into 1..cap; zero and negative sides
// stay, for the run to refuse.
void capSide(std::vector<uint8_t>& file, size_t offset) {
  const int16_t side = wordAt(file, offset);
  if (side <= kMaxFuzzedSide) return;
  file[offset] = static_cast<uint8_t>(1 + (side - 1) % kMaxFuzzedSide);
  if (offset + 1 < file.size()) file[offset + 1] = 0;
}

struct Size {
  int32_t width = 0;
  int32_t height = 0;
};

// The size of the output picture, as the run works it out from the header
// and -x, for a header whose sides are positive.
Size outputSize(const std::vector<uint8_t>& file, int scale) {
  const int32_t sourceWidth = wordAt(file, kWidthOffset);
  const int32_t sourceHeight = wordAt(file, kHeightOffset);
  if (scale == 0) return {sourceWidth, sourceHeight};
  return {scale, std::max(1, scale * sourceHeight / sourceWidth)};
}

bool beginsWith(const std::vector<uint8_t>& bytes, std::string_view prefix) {
  return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

// The GIF of a run that reported it created: giflib reads it, at the output
// size, every index inside the palette the summary names.
std::optional<std::string> checkCreatedGif(const std::vector<uint8_t>& gif, const std::vector<uint8_t>& file, int scale,
                                           const std::string& printed) {
  const DecodedGif decoded = decodeGif(gif);
  if (!decoded.error.empty()) return "giflib refuses the GIF: " + decoded.error;
  const Size size = outputSize(file, scale);
  if (decoded.imageCount != 1 || decoded.imageWidth != size.width || decoded.imageHeight != size.height) {
    return "the GIF is not one image of " + std::to_string(size.width) + "x" + std::to_string(size.height);
  }
  const size_t reduced = printed.rfind(kReduced);
  if (reduced == std::string::npos) return "no colour count in the summary";
  const int paletteSize = std::atoi(printed.c_str() + reduced + sizeof kReduced - 1);
  if (std::ranges::any_of(decoded.indices, [&](uint8_t index) { return index >= paletteSize; })) {
    return "a GIF index outside the palette of " + std::to_string(paletteSize);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> wholeRunFault(std::span<const uint8_t> input) {
  if (input.size() < kRunSetupBytes) return std::nullopt;
  const Setup setup = setupOf(input[0], input[1]);
  std::vector<uint8_t> file(input.begin() + kRunSetupBytes, input.end());
  capSide(file, kWidthOffset);
  capSide(file, kHeightOffset);
  if (wordAt(file, kWidthOffset) > 0 && wordAt(file, kHeightOffset) > 0 && setup.scale > 0) {
    const Size size = outputSize(file, setup.scale);
    if (size.width * size.height > kMaxOutputPixels) return std::nullopt;
  }
  static MemoryFile targa;
  static MemoryFile output;
  targa.fill(file);
  output.fill(kOldOutput);

  std::vector<std::string> arguments = {targa.path(), "-d" + std::to_string(setup.DitherMode)};
  if (setup.scale != 0) arguments.push_back("-x" + std::to_string(setup.scale));
  if (setup.output == Output::OtherBytes) arguments.push_back("-o" + output.path());
  if (setup.output == Output::DeviceFull) arguments.push_back("-o/dev/full");
  if (setup.output == Output::TheInput) arguments.push_back("-o" + targa.path());
  auto machine = std::make_unique<pc::Machine>(
      pc::CardConfig{.name = setup.card, .memoryKb = pc::defaultMemoryKb(setup.card)}, std::make_unique<pc::Console>(),
      std::make_unique<pc::ScriptedKeyboard>(setup.keyAtPoll), std::make_unique<pc::SteppingClock>());
  const int status = Run(*machine).execute(arguments);
  const std::string& printed = machine->console().captured();

  if (status != 0 && status != 1) return "exit status " + std::to_string(status);
  const bool banner = printed.find(kBanner) != std::string::npos;
  if (banner != (status == 1))
    return "status " + std::to_string(status) + (banner ? " with" : " without") + " a banner";
  if (status == 1 && !printed.ends_with("\n\n")) return "a banner without its closing blank line";
  if (machine->card().inGraphicsMode()) return "the card is left in a graphics mode";
  if (!machine->interruptsEnabled()) return "interrupts are left disabled";
  if (machine->console().textAttribute() != kNormalAttribute) return "the console is left in the banner's colours";
  const bool created = printed.find(kCreated) != std::string::npos;
  if (status == 0 && !setup.keyAtPoll && printed.find(kReduced) == std::string::npos) {
    return "a run without a key ends without its summary";
  }
  if (setup.output != Output::OtherBytes) return std::nullopt;
  const std::vector<uint8_t> gif = output.contents();
  if (status == 0 && created) return checkCreatedGif(gif, file, setup.scale, printed);
  if (gif != kOldOutput && !beginsWith(gif, kGifSignature)) return "the output was destroyed before its GIF began";
  return std::nullopt;
}

}  // namespace verix::fuzz

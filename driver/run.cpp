#include "driver/run.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <optional>

#include "driver/command_line.h"
#include "driver/fixed_palettes.h"
#include "driver/scaling.h"
#include "driver/targa_input.h"
#include "gif/compression_beside.h"
#include "gif/gif_file_sink.h"
#include "gif/gif_stream.h"
#include "quantize/color_map.h"
#include "quantize/quantizer.h"
#include "render/renderer.h"
#include "support/checked_alloc.h"
#include "support/files.h"

namespace verix {

static_assert(kMaxTargetSize <= kMaxRenderColumns, "the renderer has room for every output row");

namespace {
constexpr uint8_t kGifBackground = 0;
constexpr int16_t kGifBitsPerPixel = 8;

// The renderer as the row feed sees it.
class RendererFeed : public RowRenderer {
 public:
  explicit RendererFeed(Renderer& renderer) : renderer_(renderer) {}
  void renderRow(int16_t y, const uint8_t* pixels) override { renderer_.renderRow(y, pixels); }

 private:
  Renderer& renderer_;
};
}  // namespace

Run::Run(pc::DosMachine& machine, int threads) : services_(machine), display_(machine, services_), threads_(threads) {}

int Run::execute(const std::vector<std::string>& arguments) {
  try {
    runSequence(arguments);
    return 0;
  } catch (const Termination& ending) {
    return terminate(ending);
  } catch (const std::bad_alloc&) {
    // Working tables of the program's own, beyond the blocks it counts.
    return terminate(Termination{1, "Not enough memory.", true, {}});
  }
}

int Run::terminate(const Termination& ending) {
  if (!ending.fatal) {
    // A key abort keeps the GIF written so far: it takes the old file's place.
    if (output_.isOpen() && !output_.putInPlace()) {
      const int errorNumber = errno;
      return terminate(
          Termination{1, "Can't write " + outputName_ + "!", true, outputName_ + ": " + std::strerror(errorNumber)});
    }
    // The keys are drained already.
    display_.restoreTextMode();
    return ending.status;
  }
  // Whatever a fatal end leaves of a GIF never takes the place of a file.
  output_.close();
  // A banner on a graphics screen is one nobody can read.
  if (display_.inGraphicsMode()) display_.restoreTextMode();
  services_.setTextAttribute(kBannerAttribute);
  services_.print("%s", fatalBanner(ending.message).c_str());
  if (!ending.systemReason.empty()) services_.printErrorLine(ending.systemReason);
  services_.setTextAttribute(kNormalAttribute);
  return ending.status;
}

bool Run::answerInfoRequest(const std::vector<std::string>& arguments) {
  switch (infoRequest(arguments)) {
    case InfoRequest::kUsage:
      services_.print("%s", kUsageText);
      return true;
    case InfoRequest::kTitle:
      services_.print("%.*s", static_cast<int>(titleLine().size()), titleLine().data());
      return true;
    case InfoRequest::kNone:
      break;
  }
  return false;
}

void Run::runSequence(const std::vector<std::string>& arguments) {
  if (answerInfoRequest(arguments)) return;
  const CommandLine line = readCommandLine(arguments, services_);
  if (arguments.empty()) {
    services_.print("%s", kUsageText);
    return;
  }
  tables_.DitherMode = line.DitherMode;
  openFiles(line);

  TargaInput input(services_, inputHandle_.get(), line.inputName);
  input.readTargaHeader();
  // Every mode allocates these, the fixed palettes too.
  input.allocateRowBuffer();
  // Here, and only here: the passes read rows several times, on several
  // threads.
  input.reportEarlyEnd();
  Block PresenceMap = checkedAlloc(kColorMapBytes);
  Block WorkingMap = checkedAlloc(kColorMapBytes);
  buildPalette(input, PresenceMap, WorkingMap);

  // The output size, tested only now that the palette is built.
  Scaling scaling(services_, input);
  scaling.computeTargetSize(line.targetWidth);
  const int16_t targetWidth = scaling.targetWidth();
  const int16_t targetHeight = scaling.targetHeight();

  // The renderer reads the screen size of the mode, and measures its errors
  // against the 8-bit colour map.
  display_.selectDisplayMode(targetWidth, targetHeight);
  buildGifColorMap(tables_);
  Renderer renderer(tables_, display_, targetWidth, targetHeight, line.outputName.has_value());
  renderer.renderPixel(0, 0, 0, 0, 0);  // starts the renderer
  scaling.buildScalingTables();
  drawPicture(line.outputName, scaling, renderer);

  // The closing beep; the picture stays until a key is pressed.
  services_.beep();
  services_.readKey();
  display_.restoreTextMode();
  printSummary(line.outputName);
  inputHandle_.close();
}

void Run::openFiles(const CommandLine& line) {
  const char* inputName = line.inputName.c_str();
  inputHandle_ = FileHandle(openInput(inputName));
  if (!inputHandle_.isOpen()) fatalSystemError(errno, inputName, "Can't open %s!", inputName);
  services_.print("\n * Processing TARGA file %s\n", inputName);

  if (!line.outputName) return;
  const char* outputName = line.outputName->c_str();
  if (isSameFile(inputHandle_.get(), outputName)) fatalError("%s is the input file!", outputName);
  outputName_ = outputName;
  if (!output_.open(outputName_))
    fatalSystemError(output_.errorNumber(), output_.failedName(), "Can't open %s!", outputName);
  services_.print(" * Creating GIF file %s.\n", outputName);
}

void Run::buildPalette(TargaInput& input, Block& PresenceMap, Block& WorkingMap) {
  // The fixed palettes report every colour of 6 bits a channel; the census
  // replaces this with the colours it found.
  tables_.distinctColors = kSixBitColors;
  if (isFixedPaletteMode(tables_.DitherMode)) {
    buildFixedPalette(tables_);
    return;
  }
  Quantizer quantizer({.services = services_,
                       .tables = tables_,
                       .rows = input,
                       .sourceWidth = input.sourceWidth(),
                       .sourceHeight = input.sourceHeight(),
                       .rowBuffer = input.rowBuffer(),
                       .PresenceMap = PresenceMap,
                       .WorkingMap = WorkingMap,
                       .threads = threads_});
  quantizer.buildAdaptivePalette();
}

void Run::drawPicture(const std::optional<std::string>& outputName, Scaling& scaling, Renderer& renderer) {
  RendererFeed feed(renderer);
  if (!outputName) {
    scaling.displayImage(feed);
    return;
  }
  output_.claimSignals();
  GifFileSink sink(output_.handle(), *outputName);
  auto toFile = [&sink](std::span<const uint8_t> bytes) { sink.byteSink(bytes); };
  GifWriter writer;
  writer.startFile(toFile, scaling.targetWidth(), scaling.targetHeight(), kGifBackground, kGifBitsPerPixel,
                   tables_.GifColorMap);
  drawCompressing(writer, scaling, renderer);
  sink.finish();
  if (!output_.putInPlace()) fatalSystemError(errno, *outputName, "Can't write %s!", outputName->c_str());
}

// Row y - 1 is compressed on this thread, a pixel of it beside each pixel
// of row y as it is dithered (timed on free processors against a thread of
// its own for the compression, as fast or faster); the bytes of the rows
// above reach the file before row y is drawn and the keyboard polled.
void Run::drawCompressing(GifWriter& writer, Scaling& scaling, Renderer& renderer) {
  Block rowBefore = checkedAlloc(scaling.targetWidth());
  drawRowsCompressing(writer, scaling, renderer, rowBefore.data());
  writer.encodeRow(rowBefore.data());
  writer.finishFile();
}

[[gnu::noinline]] void Run::drawRowsCompressing(GifWriter& writer, Scaling& scaling, Renderer& renderer,
                                                uint8_t* rowBefore) {
  const int16_t width = scaling.targetWidth(), height = scaling.targetHeight();
  for (int16_t y = 0; y < height; ++y) {
    if (y == 0) {
      renderer.ditherRow(y, scaling.outputRowPixels(y));
    } else {
      CompressionBeside compression{writer.imageState(), rowBefore};
      renderer.ditherRow(y, scaling.outputRowPixels(y), compression);
      writer.imageState() = compression.image;
    }
    renderer.drawDitheredRow();
    services_.pollKeyAbort();
    std::copy_n(renderer.IndexRow(), width, rowBefore);
  }
}

void Run::printSummary(const std::optional<std::string>& outputName) {
  if (outputName) services_.print(" * Created GIF file %s.\n", outputName->c_str());
  services_.print("\n\n * Reduced %ld colors to %d colors.\n", static_cast<long>(tables_.distinctColors),
                  tables_.paletteSize);
}

}  // namespace verix

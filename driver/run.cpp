#include "driver/run.h"

#include <new>
#include <optional>

#include "driver/command_line.h"
#include "driver/fixed_palettes.h"
#include "driver/scaling.h"
#include "driver/targa_input.h"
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
constexpr uint8_t kBannerAttribute = 14;  // yellow on black
constexpr uint8_t kNormalAttribute = 7;   // light grey on black
constexpr uint8_t kGifBackground = 0;
constexpr int16_t kGifBitsPerPixel = 8;

// The renderer as the row feed sees it.
class RendererFeed : public PixelRenderer {
 public:
  explicit RendererFeed(Renderer& renderer) : renderer_(renderer) {}
  void renderPixel(int16_t x, int16_t y, uint8_t red, uint8_t green, uint8_t blue) override {
    renderer_.renderPixel(x, y, red, green, blue);
  }

 private:
  Renderer& renderer_;
};
}  // namespace

Run::Run(pc::Machine& machine) : machine_(machine), services_(machine), display_(machine, services_) {}

Run::~Run() {
  closeFile(outputHandle_);
  closeFile(inputHandle_);
}

int Run::execute(const std::vector<std::string>& arguments) {
  try {
    runSequence(arguments);
    return 0;
  } catch (const Termination& ending) {
    return terminate(ending);
  } catch (const std::bad_alloc&) {
    // Working tables of the program's own, beyond the blocks it counts.
    return terminate(Termination{1, "Not enough memory.", true});
  }
}

int Run::terminate(const Termination& ending) {
  if (!ending.fatal) {
    // A key abort: the keys are drained already.
    display_.restoreTextMode();
    return ending.status;
  }
  // A banner on a graphics screen is one nobody can read.
  if (display_.inGraphicsMode()) display_.restoreTextMode();
  services_.setTextAttribute(kBannerAttribute);
  services_.print("\nAbnormal program termination:\n");
  services_.print("%s", ending.message.c_str());
  services_.print("\n\n");
  services_.setTextAttribute(kNormalAttribute);
  return ending.status;
}

void Run::runSequence(const std::vector<std::string>& arguments) {
  // Steps 1 to 3: the command line; without arguments, the usage screen.
  const CommandLine line = readCommandLine(arguments, services_);
  if (arguments.empty()) {
    services_.print("%s", kUsageText);
    return;
  }
  tables_.DitherMode = line.DitherMode;

  // Step 4: the input file.
  const char* inputName = line.inputName.c_str();
  inputHandle_ = openInput(inputName);
  if (inputHandle_ == -1) fatalError("Can't open %s!", inputName);
  // Step 5.
  services_.print("\n * Processing TARGA file %s\n", inputName);

  // Step 6: the output file, never over the input.
  if (line.outputName) {
    const char* outputName = line.outputName->c_str();
    if (isSameFile(inputHandle_, outputName)) fatalError("%s is the input file!", outputName);
    outputHandle_ = openOutput(outputName);
    if (outputHandle_ == -1) fatalError("Can't open %s!", outputName);
    services_.print(" * Creating GIF file %s.\n", outputName);
  }

  // Step 7: the header.
  TargaInput input(services_, inputHandle_, line.inputName);
  input.readTargaHeader();

  // Step 8: the blocks every mode allocates.
  input.allocateRowBuffer();
  Block PresenceMap = checkedAlloc(kColorMapBytes);
  Block WorkingMap = checkedAlloc(kColorMapBytes);
  tables_.distinctColors = kSixBitColors;

  // Step 9: the palette.
  if (isFixedPaletteMode(tables_.DitherMode)) {
    buildFixedPalette(tables_);
  } else {
    Quantizer quantizer(services_, tables_, input, input.sourceWidth(), input.sourceHeight(), input.rowBuffer(),
                        PresenceMap, WorkingMap);
    quantizer.colorSensingPass();
    quantizer.buildCountArray();
    quantizer.imageEvaluationPass();
    quantizer.pruneCountArray();
    quantizer.sortCountArray();
    quantizer.divideColorSpace();
  }

  // Step 10: the output size, tested only now that the palette is built.
  Scaling scaling(services_, input);
  scaling.computeTargetSize(line.targetWidth);
  const int16_t targetWidth = scaling.targetWidth();
  const int16_t targetHeight = scaling.targetHeight();

  // Steps 11 to 14: display, 8-bit colour map, renderer, scaling tables.
  display_.selectDisplayMode(targetWidth, targetHeight);
  buildGifColorMap(tables_);
  Renderer renderer(tables_, display_, targetWidth, targetHeight, line.outputName.has_value());
  renderer.renderPixel(0, 0, 0, 0, 0);
  scaling.buildScalingTables();

  // Step 15: the picture, on screen only or on screen and into the file.
  RendererFeed feed(renderer);
  if (line.outputName) {
    GifFileSink sink(outputHandle_, *line.outputName);
    gifWrite([&sink](uint8_t byte) { sink.byteSink(byte); }, targetWidth, targetHeight, kGifBackground,
             kGifBitsPerPixel, tables_.GifColorMap.red.data(), tables_.GifColorMap.green.data(),
             tables_.GifColorMap.blue.data(),
             [&](int16_t x, int16_t y) -> int {
               if (x == 0) scaling.renderOutputRow(y, feed);
               return renderer.IndexRow()[x];
             });
    sink.finish();
    closeFile(outputHandle_);
    outputHandle_ = -1;
  } else {
    scaling.displayImage(feed);
  }

  // Steps 16 to 18: beep, a key, text mode.
  services_.beep();
  services_.readKey();
  display_.restoreTextMode();

  // Steps 19 and 20: the summary.
  if (line.outputName) services_.print(" * Created GIF file %s.\n", line.outputName->c_str());
  services_.print("\n\n * Reduced %ld colors to %d colors.\n", static_cast<long>(tables_.distinctColors),
                  tables_.paletteSize);

  // Step 21.
  closeFile(inputHandle_);
  inputHandle_ = -1;
}

}  // namespace verix

// The whole conversion, as `verix picture.tga -d2 -oout.gif` runs it: the
// census passes, the division, the display, the renderer and the GIF file,
// on the default machine (VESA, 2 MB) with nobody at the keyboard, for a
// photograph-like picture, noise and a poster.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/synthetic_pictures.h"
#include "driver/run.h"
#include "pc/machine.h"
#include "support/targa_format.h"
#include "support/targa_writer.h"
#include "tests/test_files.h"

namespace verix {
namespace {

// A picture of the given kind and size in a TARGA file of its own: plain,
// or RLE (24 bits, top row first), which a photograph's grain leaves mostly
// in raw packets.
class PictureFile {
 public:
  PictureFile(bench::PictureKind kind, int width, int height, bool rle = false) {
    auto pixel = [&](int x, int y) { return bench::picturePixel(kind, x, y, width, height); };
    if (!rle) {
      testing::writeFile(path(), testing::targaFile(width, height, pixel));
      return;
    }
    TargaLayout layout;
    layout.imageType = kTrueColor + kRleType;
    layout.width = static_cast<uint16_t>(width);
    layout.height = static_cast<uint16_t>(height);
    std::vector<uint8_t> stored;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const testing::Rgb p = pixel(x, y);
        stored.insert(stored.end(), {p.blue, p.green, p.red});
      }
    }
    std::vector<uint8_t> file = targaPrologue(layout);
    const std::vector<uint8_t> packets = packRle(stored, kBytesPerPixel);
    file.insert(file.end(), packets.begin(), packets.end());
    testing::writeFile(path(), file);
  }
  std::string path() const { return dir_.file("picture.tga"); }
  std::string output() const { return dir_.file("picture.gif"); }

 private:
  testing::TempDir dir_;
};

void convert(benchmark::State& state, bool rle) {
  const auto kind = static_cast<bench::PictureKind>(state.range(0));
  const int width = static_cast<int>(state.range(1)), height = static_cast<int>(state.range(2));
  PictureFile picture(kind, width, height, rle);
  for (auto _ : state) {
    auto machine = pc::Machine::forTest();  // a clock that ticks at every read: the beep costs nothing
    int status = Run(*machine).execute({picture.path(), "-d2", "-o" + picture.output()});
    if (status != 0) state.SkipWithError("the run failed");
  }
  state.SetItemsProcessed(state.iterations() * width * height);
}
BENCHMARK_CAPTURE(convert, plain, false)
    ->ArgNames({"picture", "width", "height"})
    ->ArgsProduct({{0, 1, 2}, {1500}, {1500}})
    ->Args({0, 640, 480})
    ->Args({0, 320, 200})
    ->Unit(benchmark::kMillisecond);
// The photograph as RLE: the row index pass and the packets cost little
// beside the plain reading.
BENCHMARK_CAPTURE(convert, rle, true)
    ->ArgNames({"picture", "width", "height"})
    ->Args({0, 1500, 1500})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace verix

BENCHMARK_MAIN();

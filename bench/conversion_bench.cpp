// The whole conversion, as `verix picture.tga -d2 -oout.gif` runs it: the
// census passes, the division, the display, the renderer and the GIF file,
// on the default machine (VESA, 2 MB) with nobody at the keyboard, for a
// photograph-like picture, noise and a poster.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/synthetic_pictures.h"
#include "driver/run.h"
#include "pc/machine.h"
#include "tests/test_files.h"

namespace verix {
namespace {

// A picture of the given kind and size in a TARGA file of its own.
class PictureFile {
 public:
  PictureFile(bench::PictureKind kind, int width, int height) {
    testing::writeFile(path(), testing::targaFile(width, height, [&](int x, int y) {
                         return bench::picturePixel(kind, x, y, width, height);
                       }));
  }
  std::string path() const { return dir_.file("picture.tga"); }
  std::string output() const { return dir_.file("picture.gif"); }

 private:
  testing::TempDir dir_;
};

void convert(benchmark::State& state) {
  const auto kind = static_cast<bench::PictureKind>(state.range(0));
  const int width = static_cast<int>(state.range(1)), height = static_cast<int>(state.range(2));
  PictureFile picture(kind, width, height);
  for (auto _ : state) {
    auto machine = pc::Machine::forTest();  // a clock that ticks at every read: the beep costs nothing
    int status = Run(*machine).execute({picture.path(), "-d2", "-o" + picture.output()});
    if (status != 0) state.SkipWithError("the run failed");
  }
  state.SetItemsProcessed(state.iterations() * width * height);
}
BENCHMARK(convert)
    ->ArgNames({"picture", "width", "height"})
    ->ArgsProduct({{0, 1, 2}, {1500}, {1500}})
    ->Args({0, 640, 480})
    ->Args({0, 320, 200})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace verix

BENCHMARK_MAIN();

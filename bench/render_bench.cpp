// The renderer on a photograph-like picture, noise and a poster: every
// pixel dithered, matched and drawn on the emulated screen, as the run
// draws it. 1500 x 1500 is reduced onto the 1280 x 1024 screen (also with
// the full-size index row of a GIF run); 640 x 480 and 320 x 200 fit their
// screens.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "bench/synthetic_pictures.h"
#include "display/display.h"
#include "pc/machine.h"
#include "render/renderer.h"
#include "support/services.h"
#include "support/shared_tables.h"

namespace verix {
namespace {

// Three bytes a pixel as the file stores them (blue first), row by row.
std::vector<uint8_t> picture(bench::PictureKind kind, int width, int height) {
  std::vector<uint8_t> rgb;
  rgb.reserve(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      testing::Rgb pixel = bench::picturePixel(kind, x, y, width, height);
      rgb.insert(rgb.end(), {pixel.blue, pixel.green, pixel.red});
    }
  }
  return rgb;
}

// An adaptive-sized palette: 6 x 7 x 6 levels, 252 entries, so most
// targets are searched through most of the palette.
void fillPalette(SharedTables& tables) {
  tables.DitherMode = 2;
  tables.paletteSize = 6 * 7 * 6;
  int k = 0;
  for (int r = 0; r < 6; ++r) {
    for (int g = 0; g < 7; ++g) {
      for (int b = 0; b < 6; ++b, ++k) {
        tables.Palette.red[k] = static_cast<int16_t>(r * 63 / 5);
        tables.Palette.green[k] = static_cast<int16_t>(g * 63 / 6);
        tables.Palette.blue[k] = static_cast<int16_t>(b * 63 / 5);
        tables.GifColorMap.red[k] = static_cast<int16_t>(tables.Palette.red[k] * 255 / 63);
        tables.GifColorMap.green[k] = static_cast<int16_t>(tables.Palette.green[k] * 255 / 63);
        tables.GifColorMap.blue[k] = static_cast<int16_t>(tables.Palette.blue[k] * 255 / 63);
      }
    }
  }
}

void renderPicture(benchmark::State& state) {
  const auto kind = static_cast<bench::PictureKind>(state.range(0));
  const auto width = static_cast<int16_t>(state.range(1));
  const auto height = static_cast<int16_t>(state.range(2));
  const bool fullSize = state.range(3) != 0;
  const std::vector<uint8_t> pixels = picture(kind, width, height);
  SharedTables tables;
  fillPalette(tables);

  for (auto _ : state) {
    state.PauseTiming();
    auto machine = pc::Machine::forTest();
    Services services(*machine);
    Display display(*machine, services);
    display.selectDisplayMode(width, height);
    state.ResumeTiming();

    Renderer renderer(tables, display, width, height, fullSize);
    renderer.renderPixel(0, 0, 0, 0, 0);
    for (int16_t y = 0; y < height; ++y) {
      renderer.renderRow(y, pixels.data() + static_cast<size_t>(y) * width * 3);
      benchmark::DoNotOptimize(renderer.IndexRow()[0]);
    }
  }
  state.SetItemsProcessed(state.iterations() * width * height);
}

BENCHMARK(renderPicture)
    ->ArgNames({"picture", "width", "height", "fullSize"})
    ->ArgsProduct({{0, 1, 2}, {1500}, {1500}, {0, 1}})
    ->Args({0, 640, 480, 0})
    ->Args({0, 320, 200, 0})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace verix

BENCHMARK_MAIN();

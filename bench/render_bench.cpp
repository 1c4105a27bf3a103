// The renderer on a photograph-like picture: every pixel dithered, matched
// and drawn on the emulated screen, as the run draws it. 1500 x 1500 is
// reduced onto the 1280 x 1024 screen (also with the full-size index row of
// a GIF run); 640 x 480 fits its screen.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "display/display.h"
#include "pc/machine.h"
#include "render/renderer.h"
#include "support/services.h"
#include "support/shared_tables.h"

namespace verix {
namespace {

uint8_t clampComponent(double value) {
  return static_cast<uint8_t>(std::lround(std::fmin(255.0, std::fmax(0.0, value))));
}

// Gradients, a slow wave, a fine texture in blue and grain in every channel;
// three bytes a pixel, row by row.
std::vector<uint8_t> photoPicture(int width, int height) {
  std::vector<uint8_t> rgb;
  rgb.reserve(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint32_t noise = (static_cast<uint32_t>(x) * 73856093u) ^ (static_cast<uint32_t>(y) * 19349663u);
      noise = (noise ^ (noise >> 13)) * 0x5bd1e995u;
      auto jitter = [&](int shift) { return static_cast<double>((noise >> shift) & 63) - 31.5; };
      const double u = static_cast<double>(x) / width, v = static_cast<double>(y) / height;
      const double wave = 60.0 * std::sin(6.0 * u + 4.0 * v);
      rgb.push_back(clampComponent(255.0 * u + wave * 0.5 + jitter(0)));
      rgb.push_back(clampComponent(230.0 * v - wave * 0.3 + jitter(8)));
      rgb.push_back(clampComponent(128.0 + 100.0 * std::sin(90.0 * u + 20.0 * std::sin(7.0 * v)) + jitter(16)));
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
  const auto width = static_cast<int16_t>(state.range(0));
  const auto height = static_cast<int16_t>(state.range(1));
  const bool fullSize = state.range(2) != 0;
  const std::vector<uint8_t> picture = photoPicture(width, height);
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
      const uint8_t* row = picture.data() + static_cast<size_t>(y) * width * 3;
      for (int i = 0; i < width; ++i) {
        const auto x = static_cast<int16_t>(y % 2 == 0 ? i : width - 1 - i);
        renderer.renderPixel(x, y, row[x * 3], row[x * 3 + 1], row[x * 3 + 2]);
      }
      benchmark::DoNotOptimize(renderer.IndexRow()[0]);
    }
  }
  state.SetItemsProcessed(state.iterations() * width * height);
}

BENCHMARK(renderPicture)
    ->ArgNames({"width", "height", "fullSize"})
    ->Args({1500, 1500, 0})
    ->Args({1500, 1500, 1})
    ->Args({640, 480, 0})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace verix

BENCHMARK_MAIN();

// The GIF writer on a 1500 x 1500 picture of palette indices: the LZW
// encoder and the stream, into memory, and through the buffered file sink
// into a file.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "gif/gif_file_sink.h"
#include "gif/gif_stream.h"
#include "support/files.h"

namespace verix {
namespace {

constexpr int16_t kSide = 1500;

// A dithered-looking picture: smooth bands of indices with a fine pattern
// on top, as error diffusion leaves them.
std::vector<uint8_t> ditheredIndices() {
  std::vector<uint8_t> indices(static_cast<size_t>(kSide) * kSide);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      const uint32_t grain = ((static_cast<uint32_t>(x) * 2654435761u) ^ (static_cast<uint32_t>(y) * 40503u)) >> 29;
      indices[static_cast<size_t>(y) * kSide + x] = static_cast<uint8_t>((x / 12 + y / 40 + grain) % 252);
    }
  }
  return indices;
}

ColorTable greyRamp() {
  ColorTable ramp;
  for (int i = 0; i < kPaletteEntries; ++i) {
    const auto level = static_cast<int16_t>(i);
    ramp.red[i] = ramp.green[i] = ramp.blue[i] = level;
  }
  return ramp;
}

void writeToMemory(benchmark::State& state) {
  const std::vector<uint8_t> indices = ditheredIndices();
  const ColorTable ramp = greyRamp();
  std::vector<uint8_t> file;
  for (auto _ : state) {
    file.clear();
    gifWrite([&file](std::span<const uint8_t> bytes) { file.insert(file.end(), bytes.begin(), bytes.end()); }, kSide,
             kSide, 0, 8, ramp, [&indices](int16_t y) { return &indices[static_cast<size_t>(y) * kSide]; });
    benchmark::DoNotOptimize(file.data());
  }
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
  state.counters["bytes"] = static_cast<double>(file.size());
}

void writeToFile(benchmark::State& state) {
  const std::vector<uint8_t> indices = ditheredIndices();
  const ColorTable ramp = greyRamp();
  const std::string path = (std::filesystem::temp_directory_path() / "verix-gif-bench.gif").string();
  for (auto _ : state) {
    const int handle = openOutput(path.c_str());
    {
      GifFileSink sink(handle, path);
      gifWrite([&sink](std::span<const uint8_t> bytes) { sink.byteSink(bytes); }, kSide, kSide, 0, 8, ramp,
               [&indices](int16_t y) { return &indices[static_cast<size_t>(y) * kSide]; });
      sink.finish();
    }
    closeFile(handle);
  }
  std::filesystem::remove(path);
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
}

BENCHMARK(writeToMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(writeToFile)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace verix

BENCHMARK_MAIN();

// The GIF writer on pictures of palette indices as a run writes them: a
// dithered photograph-like picture and a poster of eight flat colours, at
// 320 x 200, 640 x 480 and 1500 x 1500. Every file gets a writer of its
// own, so the string table is made, filled and released each time, page
// faults included, as in a run; "faults" counts those of the benchmark's
// thread per file. The writer goes into memory, and through the buffered
// file sink into a file.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "bench/synthetic_pictures.h"
#include "gif/gif_file_sink.h"
#include "gif/gif_stream.h"
#include "support/files.h"

namespace verix {
namespace {

// The picture kinds by number, for the benchmark arguments.
constexpr int kPhoto = 0;
constexpr int kPoster = 1;

// The colour cube the photograph is dithered to: 6 x 7 x 6 = 252 colours.
constexpr int kRedLevels = 6;
constexpr int kGreenLevels = 7;
constexpr int kBlueLevels = 6;

struct IndexPicture {
  int16_t width = 0;
  int16_t height = 0;
  std::vector<uint8_t> indices;
  const uint8_t* row(int16_t y) const { return &indices[static_cast<size_t>(y) * width]; }
};

// The photograph-like picture dithered to the cube by error diffusion
// (Floyd-Steinberg), as grainy as the indices of a photograph a run writes.
IndexPicture ditheredPhoto(int16_t width, int16_t height) {
  IndexPicture picture{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height)};
  const std::array<int, 3> levels = {kRedLevels, kGreenLevels, kBlueLevels};
  // The error carried to this row and the next, per column and component,
  // with a column of room on either side.
  std::vector<std::array<double, 3>> thisRow(width + 2), nextRow(width + 2);
  for (int y = 0; y < height; ++y) {
    std::fill(nextRow.begin(), nextRow.end(), std::array<double, 3>{});
    for (int x = 0; x < width; ++x) {
      const testing::Rgb pixel = bench::photoPixel(x, y, width, height);
      const std::array<double, 3> wanted = {static_cast<double>(pixel.red), static_cast<double>(pixel.green),
                                            static_cast<double>(pixel.blue)};
      int index = 0;
      for (int c = 0; c < 3; ++c) {
        const double value = std::clamp(wanted[c] + thisRow[x + 1][c], 0.0, 255.0);
        const double step = 255.0 / (levels[c] - 1);
        const int level = static_cast<int>(value / step + 0.5);
        const double error = value - level * step;
        index = index * levels[c] + level;
        thisRow[x + 2][c] += error * 7 / 16;
        nextRow[x][c] += error * 3 / 16;
        nextRow[x + 1][c] += error * 5 / 16;
        nextRow[x + 2][c] += error * 1 / 16;
      }
      picture.indices[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(index);
    }
    std::swap(thisRow, nextRow);
  }
  return picture;
}

// The poster, each of its colours an index of its own in the order they
// first appear.
IndexPicture poster(int16_t width, int16_t height) {
  IndexPicture picture{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height)};
  std::vector<testing::Rgb> colors;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const testing::Rgb pixel = bench::posterPixel(x, y, width, height);
      auto found = std::find(colors.begin(), colors.end(), pixel);
      if (found == colors.end()) found = colors.insert(colors.end(), pixel);
      picture.indices[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(found - colors.begin());
    }
  }
  return picture;
}

IndexPicture pictureFor(const benchmark::State& state) {
  const auto width = static_cast<int16_t>(state.range(1)), height = static_cast<int16_t>(state.range(2));
  return state.range(0) == kPoster ? poster(width, height) : ditheredPhoto(width, height);
}

ColorTable greyRamp() {
  ColorTable ramp;
  for (int i = 0; i < kPaletteEntries; ++i) {
    const auto level = static_cast<int16_t>(i);
    ramp.red[i] = ramp.green[i] = ramp.blue[i] = level;
  }
  return ramp;
}

long minorFaults() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_minflt;
}

// Counts the page faults of the benchmark's thread and the files written.
class FaultCount {
 public:
  void fileWritten() { ++files_; }
  void report(benchmark::State& state) const {
    state.counters["faults"] = files_ == 0 ? 0.0 : static_cast<double>(minorFaults() - start_) / files_;
  }

 private:
  long start_ = minorFaults();
  long files_ = 0;
};

void setCounters(benchmark::State& state, const IndexPicture& picture, size_t bytes) {
  state.SetItemsProcessed(state.iterations() * picture.width * picture.height);
  state.counters["bytes"] = static_cast<double>(bytes);
}

void writeToMemory(benchmark::State& state) {
  const IndexPicture picture = pictureFor(state);
  const ColorTable ramp = greyRamp();
  std::vector<uint8_t> file;
  file.reserve(static_cast<size_t>(picture.width) * picture.height * 2 + 4096);
  FaultCount faults;
  for (auto _ : state) {
    file.clear();
    gifWrite([&file](std::span<const uint8_t> bytes) { file.insert(file.end(), bytes.begin(), bytes.end()); },
             picture.width, picture.height, 0, 8, ramp, [&picture](int16_t y) { return picture.row(y); });
    benchmark::DoNotOptimize(file.data());
    faults.fileWritten();
  }
  faults.report(state);
  setCounters(state, picture, file.size());
}

void writeToFile(benchmark::State& state) {
  const IndexPicture picture = pictureFor(state);
  const ColorTable ramp = greyRamp();
  const std::string path = (std::filesystem::temp_directory_path() / "verix-gif-bench.gif").string();
  FaultCount faults;
  for (auto _ : state) {
    const int handle = openOutput(path.c_str());
    {
      GifFileSink sink(handle, path);
      gifWrite([&sink](std::span<const uint8_t> bytes) { sink.byteSink(bytes); }, picture.width, picture.height, 0, 8,
               ramp, [&picture](int16_t y) { return picture.row(y); });
      sink.finish();
    }
    closeFile(handle);
    faults.fileWritten();
  }
  faults.report(state);
  setCounters(state, picture, std::filesystem::file_size(path));
  std::filesystem::remove(path);
}

void sizes(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgNames({"picture", "width", "height"});
  for (int kind : {kPhoto, kPoster}) {
    benchmark->Args({kind, 320, 200})->Args({kind, 640, 480})->Args({kind, 1500, 1500});
  }
  benchmark->Unit(benchmark::kMillisecond);
}

BENCHMARK(writeToMemory)->Apply(sizes);
BENCHMARK(writeToFile)->Apply(sizes);

}  // namespace
}  // namespace verix

int main(int argc, char** argv) {
  // A fixed threshold, as a run has it: a large block freed is given back to
  // the system, and the next one is fresh, unfaulted memory. Left to adjust
  // itself, the heap would keep the first table's pages for every later one.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

// The adaptive palette on a large photograph-like picture (smooth gradients
// and noise, hundreds of thousands of colours), on one of few colours, and
// on the corpus's photographs when they are there: the census (both passes
// and the count array), and the division.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/synthetic_pictures.h"
#include "driver/targa_input.h"
#include "pc/machine.h"
#include "quantize/color_map.h"
#include "quantize/quantizer.h"
#include "support/checked_alloc.h"
#include "support/files.h"
#include "support/services.h"
#include "support/shared_tables.h"
#include "tests/test_files.h"

namespace verix {
namespace {

constexpr int kSide = 1500;

using testing::Rgb;

// The pictures at the benchmark's size.
Rgb photoPixel(int x, int y) { return bench::photoPixel(x, y, kSide, kSide); }
Rgb fewColorPixel(int x, int y) { return bench::fewColorPixel(x, y); }

// One picture in a TARGA file, read as the run reads it, and a run's worth
// of blocks over it.
class Picture {
 public:
  // Generated into a file of its own.
  explicit Picture(Rgb (*pixel)(int, int)) : handle_(openInput(written(dir_, pixel).c_str())) { readHeader(); }
  // A plain 24-bit TARGA file as it is.
  explicit Picture(const std::string& path) : handle_(openInput(path.c_str())) { readHeader(); }
  ~Picture() {
    closeFile(handle_);
    if (sink_ != nullptr) std::fclose(sink_);
  }
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;

  // A fresh quantiser at the first stored row, with zero maps.
  std::unique_ptr<Quantizer> freshQuantizer() {
    input_.rewindRows();
    PresenceMap_ = checkedAlloc(kColorMapBytes);
    WorkingMap_ = checkedAlloc(kColorMapBytes);
    tables_ = SharedTables{};
    return std::make_unique<Quantizer>(QuantizerContext{.services = services_,
                                                        .tables = tables_,
                                                        .rows = input_,
                                                        .sourceWidth = input_.sourceWidth(),
                                                        .sourceHeight = input_.sourceHeight(),
                                                        .rowBuffer = input_.rowBuffer(),
                                                        .PresenceMap = PresenceMap_,
                                                        .WorkingMap = WorkingMap_});
  }
  const SharedTables& tables() const { return tables_; }
  int64_t pixels() const { return int64_t{input_.sourceWidth()} * input_.sourceHeight(); }

 private:
  static std::string written(const testing::TempDir& dir, Rgb (*pixel)(int, int)) {
    testing::writeFile(dir.file("picture.tga"), testing::targaFile(kSide, kSide, pixel));
    return dir.file("picture.tga");
  }
  void readHeader() {
    input_.readTargaHeader();
    input_.allocateRowBuffer();
  }

  testing::TempDir dir_;  // before the handle, which a generated picture opens in it
  int handle_ = -1;
  std::FILE* sink_ = std::fopen("/dev/null", "w");
  std::unique_ptr<pc::Machine> machine_ =
      std::make_unique<pc::Machine>(pc::CardConfig{}, std::make_unique<pc::Console>(sink_, false),
                                    std::make_unique<pc::ScriptedKeyboard>(), std::make_unique<pc::SteppingClock>());
  Services services_{*machine_};
  TargaInput input_{services_, handle_, "picture.tga"};
  SharedTables tables_;
  Block PresenceMap_;
  Block WorkingMap_;
};

Picture& photo() {
  static Picture picture(photoPixel);
  return picture;
}
Picture& fewColors() {
  static Picture picture(fewColorPixel);
  return picture;
}

// The photographs of the corpus (VERIX_CORPUS_DIR, else the one beside the
// source tree), if it is there.
std::vector<std::unique_ptr<Picture>>& corpusPhotos() {
  static std::vector<std::unique_ptr<Picture>> photos = [] {
    std::vector<std::unique_ptr<Picture>> found;
    const std::filesystem::path folder = testing::corpusDir() / "photos";
    if (!std::filesystem::is_directory(folder)) return found;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      if (entry.path().extension() == ".tga") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    for (const std::filesystem::path& file : files) found.push_back(std::make_unique<Picture>(file.string()));
    return found;
  }();
  return photos;
}

void runCensus(Quantizer& quantizer) {
  quantizer.census().colorSensingPass();
  quantizer.census().buildCountArray();
  quantizer.census().imageEvaluationPass();
}

void census(benchmark::State& state, const std::vector<Picture*>& pictures) {
  if (pictures.empty()) {
    state.SkipWithError("no photographs: the corpus folder is missing");
    return;
  }
  int64_t pixels = 0;
  for (Picture* picture : pictures) pixels += picture->pixels();
  for (auto _ : state) {
    for (Picture* picture : pictures) {
      std::unique_ptr<Quantizer> quantizer = picture->freshQuantizer();
      runCensus(*quantizer);
      benchmark::DoNotOptimize(quantizer->context().CountArray.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * pixels);
  state.counters["colors"] = pictures.back()->tables().distinctColors;
}

void division(benchmark::State& state, const std::vector<Picture*>& pictures) {
  if (pictures.empty()) {
    state.SkipWithError("no photographs: the corpus folder is missing");
    return;
  }
  std::vector<std::unique_ptr<Quantizer>> quantizers;
  int32_t censusColors = 0;
  for (Picture* picture : pictures) {
    quantizers.push_back(picture->freshQuantizer());
    runCensus(*quantizers.back());
    censusColors = picture->tables().distinctColors;
    quantizers.back()->pruning().pruneCountArray();
    quantizers.back()->pruning().sortCountArray();
  }
  for (auto _ : state) {
    for (auto& quantizer : quantizers) quantizer->division().divideColorSpace();
    benchmark::DoNotOptimize(pictures.back()->tables().paletteSize);
  }
  // Of the last picture.
  state.counters["colors"] = censusColors;
  state.counters["kept"] = pictures.back()->tables().distinctColors;
  state.counters["passes"] = quantizers.back()->division().divisionPass() + 1;
  state.counters["entries"] = pictures.back()->tables().paletteSize;
}

std::vector<Picture*> all(std::vector<std::unique_ptr<Picture>>& pictures) {
  std::vector<Picture*> pointers;
  for (auto& picture : pictures) pointers.push_back(picture.get());
  return pointers;
}

void BM_CensusPhoto(benchmark::State& state) { census(state, {&photo()}); }
void BM_CensusFewColors(benchmark::State& state) { census(state, {&fewColors()}); }
void BM_CensusCorpusPhotos(benchmark::State& state) { census(state, all(corpusPhotos())); }
void BM_DivisionPhoto(benchmark::State& state) { division(state, {&photo()}); }
void BM_DivisionFewColors(benchmark::State& state) { division(state, {&fewColors()}); }
void BM_DivisionCorpusPhotos(benchmark::State& state) { division(state, all(corpusPhotos())); }

BENCHMARK(BM_CensusPhoto)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CensusFewColors)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CensusCorpusPhotos)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DivisionPhoto)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DivisionFewColors)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DivisionCorpusPhotos)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace verix

BENCHMARK_MAIN();

// Every input the fuzzers found a fault with, and every seed they start from,
// replayed through the same checks as the fuzzers run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "fuzz/gif_writer_target.h"
#include "fuzz/seeds.h"
#include "fuzz/targa_reader_target.h"
#include "fuzz/whole_run_target.h"

namespace verix::fuzz {
namespace {

using Check = std::function<std::optional<std::string>(std::span<const uint8_t>)>;

// The files of fuzz/regressions/<target>/, named for the fault they showed.
std::vector<Seed> findings(const std::string& target) {
  std::vector<Seed> files;
  const std::filesystem::path folder = std::filesystem::path(VERIX_FUZZ_REGRESSIONS_DIR) / target;
  if (!std::filesystem::is_directory(folder)) return files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::ifstream in(entry.path(), std::ios::binary);
    files.push_back(
        {entry.path().filename().string(), {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()}});
  }
  return files;
}

void expectNoFault(const Check& check, const std::vector<Seed>& inputs) {
  for (const Seed& input : inputs) {
    SCOPED_TRACE(input.name);
    EXPECT_EQ(check(input.bytes), std::nullopt);
  }
}

TEST(FuzzRegressionTest, TargaReaderHoldsOnEverySeedAndFinding) {
  expectNoFault(targaReaderFault, targaReaderSeeds());
  expectNoFault(targaReaderFault, findings("targa_reader_fuzzer"));
}

TEST(FuzzRegressionTest, WholeRunHoldsOnEverySeedAndFinding) {
  expectNoFault(wholeRunFault, wholeRunSeeds());
  expectNoFault(wholeRunFault, findings("whole_run_fuzzer"));
}

TEST(FuzzRegressionTest, GifWriterHoldsOnEverySeedAndFinding) {
  expectNoFault(gifWriterFault, gifWriterSeeds());
  expectNoFault(gifWriterFault, findings("gif_writer_fuzzer"));
}

}  // namespace
}  // namespace verix::fuzz

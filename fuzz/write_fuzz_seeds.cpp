// write-fuzz-seeds: writes the inputs each fuzzer starts from into a folder
// of its own under OUTDIR; with CORPUSDIR, its TARGA files cut short as
// well, for the TARGA targets.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/seeds.h"
#include "support/targa_writer.h"

namespace {

// Enough for the header, a colour map and the first rows.
constexpr size_t kCutBytes = 4096;

std::vector<verix::fuzz::Seed> cutFiles(const std::filesystem::path& folder) {
  std::vector<verix::fuzz::Seed> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".tga") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::vector<uint8_t> bytes(kCutBytes);
    in.read(reinterpret_cast<char*>(bytes.data()), kCutBytes);
    bytes.resize(static_cast<size_t>(in.gcount()));
    files.push_back({"corpus-" + entry.path().filename().string(), bytes});
  }
  return files;
}

bool writeAll(const std::filesystem::path& folder, const std::vector<verix::fuzz::Seed>& seeds) {
  std::filesystem::create_directories(folder);
  for (const verix::fuzz::Seed& seed : seeds) {
    if (!verix::writeFileBytes((folder / seed.name).string(), seed.bytes)) {
      std::fprintf(stderr, "write-fuzz-seeds: can't write %s\n", (folder / seed.name).c_str());
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: write-fuzz-seeds OUTDIR [CORPUSDIR]\n");
    return 2;
  }
  const std::filesystem::path out = argv[1];
  std::vector<verix::fuzz::Seed> corpus;
  if (argc == 3 && std::filesystem::is_directory(argv[2])) corpus = cutFiles(argv[2]);
  const bool written = writeAll(out / "targa_reader_fuzzer", verix::fuzz::targaReaderSeeds(corpus)) &&
                       writeAll(out / "whole_run_fuzzer", verix::fuzz::wholeRunSeeds(corpus)) &&
                       writeAll(out / "gif_writer_fuzzer", verix::fuzz::gifWriterSeeds());
  return written ? 0 : 1;
}

// The inputs the fuzzers start from, made by the project's own TARGA writer:
// every kind of file the reader knows, small enough that one input takes
// milliseconds. The unit tests replay them through the same checks.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace verix::fuzz {

struct Seed {
  std::string name;  // a file name
  std::vector<uint8_t> bytes;
};

// TARGA files: the plain kind in both row orders; every declared type, depth
// and map entry size, raw and RLE, in all four corners, some with an ID
// field; files cut short; undeclared headers; another format's signature.
std::vector<Seed> targaFiles();

// The inputs of each target (layouts in its header), from targaFiles() and,
// for the TARGA targets, from `moreFiles` as well (real pictures cut short).
std::vector<Seed> targaReaderSeeds(std::span<const Seed> moreFiles = {});
std::vector<Seed> wholeRunSeeds(std::span<const Seed> moreFiles = {});
std::vector<Seed> gifWriterSeeds();

}  // namespace verix::fuzz

// A file that lives in memory only, for the fuzz targets: made once per
// process and refilled for every input, so thousands of inputs a second
// touch no disk and parallel fuzzing processes never share a path.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace verix::fuzz {

class MemoryFile {
 public:
  // Aborts when the system cannot make one: nothing can be fuzzed then.
  MemoryFile();
  ~MemoryFile();
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  // Makes the file hold exactly `bytes`.
  void fill(std::span<const uint8_t> bytes);
  // What the file holds now, whoever wrote it.
  std::vector<uint8_t> contents() const;

  // A descriptor of the file, owned here; its offset is wherever the last
  // reader left it.
  int handle() const { return handle_; }
  // A name that opens the same file afresh, as a command-line argument.
  const std::string& path() const { return path_; }

 private:
  int handle_ = -1;
  std::string path_;
};

}  // namespace verix::fuzz

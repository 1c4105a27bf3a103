// How a fuzzer reports what its target found: as a crash, so that libFuzzer
// keeps the input that shows it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace verix::fuzz {

inline int stopOnFault(const std::optional<std::string>& fault) {
  if (fault) {
    std::fprintf(stderr, "verix fuzz finding: %s\n", fault->c_str());
    std::abort();
  }
  return 0;
}

}  // namespace verix::fuzz

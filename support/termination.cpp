/*
 * Turns a printf-style message into a Termination and throws it, with status 1 and the fatal mark
 * set.
 */
#include "support/termination.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace verix {

std::string fatalBanner(const std::string& message) { return "\nAbnormal program termination:\n" + message + "\n\n"; }

namespace {
// Measures first, then prints into a buffer of that size plus the end mark. The first pass uses up
// `args`, so the second needs its own copy. A failed measurement (negative length) leaves a
// one-byte buffer and gives an empty string.
std::string formatted(const char* format, va_list args) {
  va_list again;
  va_copy(again, args);
  int length = std::vsnprintf(nullptr, 0, format, args);
  std::vector<char> text(length > 0 ? length + 1 : 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, again);
  va_end(again);
  return std::string(text.data());
}
}  // namespace

void fatalError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string message = formatted(format, args);
  va_end(args);
  throw Termination{1, std::move(message), true, {}};
}

void fatalSystemError(int errorNumber, const std::string& name, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string message = formatted(format, args);
  va_end(args);
  throw Termination{1, std::move(message), true, name + ": " + std::strerror(errorNumber)};
}

}  // namespace verix

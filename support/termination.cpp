#include "support/termination.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace verix {

std::string fatalBanner(const std::string& message) { return "\nAbnormal program termination:\n" + message + "\n\n"; }

void fatalError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::vector<char> text(length > 0 ? length + 1 : 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, again);
  va_end(again);
  throw Termination{1, std::string(text.data()), true};
}

}  // namespace verix

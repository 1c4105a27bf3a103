#include "web/page_console.h"

#include <emscripten.h>
#include <sys/types.h>

namespace {

// Bytes, not text: the pane reads the console's escapes out of them.
EM_JS(void, pageWrite, (const char* bytes, size_t length),
      { Module.verixPage.write(HEAPU8.slice(bytes, bytes + length)); });

ssize_t writeToPage(void*, const char* bytes, size_t length) {
  pageWrite(bytes, length);
  return static_cast<ssize_t>(length);
}

}  // namespace

namespace web {

std::FILE* openPageConsole() {
  cookie_io_functions_t functions{};
  functions.write = writeToPage;
  std::FILE* stream = fopencookie(nullptr, "w", functions);
  if (stream != nullptr) std::setvbuf(stream, nullptr, _IONBF, 0);
  return stream;
}

}  // namespace web

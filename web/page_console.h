// Standard output on the web page: a stream whose every write goes at once
// to the script's text pane, which draws it as a terminal would.
#pragma once

#include <cstdio>

namespace web {

// An unbuffered stream to the page; close it with std::fclose. Null when
// the C library cannot make one.
std::FILE* openPageConsole();

}  // namespace web

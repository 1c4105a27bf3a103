// The one door out of a run: fatalError and abortToText end it by throwing
// Termination, which the entry point catches. Destructors therefore run:
// files are flushed and closed and the terminal is restored.
//
// The row loops' rule: a function that runs a loop for every row holds no
// local with a destructor and no try. In the web build every call made
// from a function that must clean up when an error passes goes out
// through JavaScript and back; in the row loops that was a fifth of a
// small picture's run.
#pragma once

#include <cstdint>
#include <string>

namespace verix {

struct Termination {
  int status = 0;
  // The message of a fatal error, printed by the run inside its banner;
  // empty for a key abort.
  std::string message;
  bool fatal = false;
  // "NAME: REASON" of the system call whose failure ended the run, for the
  // one line on standard error; empty for every other end.
  std::string systemReason;
};

// The banner a fatal error prints around its message, and the console
// attributes it is printed in (yellow on black, then light grey again).
constexpr uint8_t kBannerAttribute = 14;
constexpr uint8_t kNormalAttribute = 7;
std::string fatalBanner(const std::string& message);

// Formats the message as printf does and ends the run with status 1.
[[noreturn]] void fatalError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The same, for a failed open, read, write or create of `name`: the run also
// says on standard error what the system said (`errorNumber`, an errno).
[[noreturn]] void fatalSystemError(int errorNumber, const std::string& name, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

}  // namespace verix

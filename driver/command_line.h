// The command line: VERIX infile [-o<output>] [-d<see below>] [-x<sizeto>].
// Every recognised argument is acted on and echoed the moment it is read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/services.h"

namespace verix {

constexpr int16_t kDefaultDitherMode = 2;

struct CommandLine {
  std::string inputName;  // the first argument until a bare name or -i replaces it
  std::optional<std::string> outputName;
  int16_t DitherMode = kDefaultDitherMode;
  int16_t targetWidth = 0;  // 0: no scaling
};

// Reads the arguments in order, printing each echo line at once. A -x value
// above 1500 or below 0 ends the run right after its echo.
CommandLine readCommandLine(const std::vector<std::string>& arguments, Services& services);

// What readCommandLine would settle on, without echoing anything or ending
// the run: for the names of the input and the output before the run.
CommandLine namesOf(const std::vector<std::string>& arguments);

// An option begins with "-", or with "/" when no other "/" follows (so an
// absolute path is a name).
bool isOption(const std::string& argument);

// A decimal number as the option values are read: leading white space, one
// sign, digits up to the first other character (none give 0), kept to the
// low 16 bits.
int16_t readNumber(const std::string& text);

// The screen printed when the program is started without arguments.
extern const char* const kUsageText;
// The usage screen's title line, with the blank line before it.
std::string_view titleLine();

// What a first argument of "--help" or "--version" asks for instead of a
// run; anywhere else they are options like any other.
enum class InfoRequest { kNone, kUsage, kTitle };
InfoRequest infoRequest(const std::vector<std::string>& arguments);

}  // namespace verix

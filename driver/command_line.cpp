#include "driver/command_line.h"

#include <cctype>

#include "driver/scaling.h"
#include "support/termination.h"

namespace verix {

// titleLine cuts its text out of this string, so the blank first line and the title on the second
// must stay where they are.
const char* const kUsageText =
    "\n"
    "VERIX 1.0 (Apr 06 1992) - 256 color TARGA viewer and GIF converter\n"
    "\n"
    "Verix displays TARGA 24-bit uncompressed images on 256 color VGA cards.\n"
    "It also can convert the image into a GIF file.\n"
    "\n"
    "Usage:\n"
    "\n"
    " VERIX infile [-o<output>] [-d<see below>] [-x<sizeto>]\n"
    "\n"
    " -d0 - 256 color palette, best fit, no dithering\n"
    " -d1 - 256 color palette, best fit, dither orphans\n"
    " -d2 - 256 color palette, best fit, dither all\n"
    " -d3 - 256 color palette, 8r8g4b, dither\n"
    " -d4 -  16 color palette, RGBI, dither for EGA\n"
    " -d5 -  16 color palette, Windows, dither for Windows\n"
    " -d6 -   8 color palette, RGB, dither for EGA\n"
    " -d7 -   2 color palette, Monochrome, dither, weighting: R3,G4,B2\n"
    "\n"
    " -x# - Scale image to # pixels across.\n"
    "\n";

// The search starts at 1 to pass over the leading newline, and the + 1 keeps the newline that ends
// the title. The view points into the literal, so it stays valid for the whole run.
std::string_view titleLine() {
  const std::string_view usage = kUsageText;
  return usage.substr(0, usage.find('\n', 1) + 1);
}

InfoRequest infoRequest(const std::vector<std::string>& arguments) {
  if (arguments.empty()) return InfoRequest::kNone;
  if (arguments.front() == "--help") return InfoRequest::kUsage;
  if (arguments.front() == "--version") return InfoRequest::kTitle;
  return InfoRequest::kNone;
}

// Wrapping at each digit gives the same low 16 bits as wrapping once at the end: "65537" becomes
// 6553 * 10 + 7, which is kept as 1. "32768" sets the top bit and comes back as -32768.
int16_t readNumber(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  // The comparison also steps past the sign. A second sign is not a digit, so "+-3" gives 0.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  uint16_t value = 0;  // wraps: only the low 16 bits are kept
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    value = static_cast<uint16_t>(value * 10 + (text[i] - '0'));
  }
  if (negative) value = static_cast<uint16_t>(-value);
  return static_cast<int16_t>(value);
}

// A lone "-" or "/" counts as an option too, so callers must check the length before they look at
// the letter.
bool isOption(const std::string& argument) {
  if (argument.empty()) return false;
  if (argument[0] == '-') return true;
  // On this system "/" also begins every absolute path: a "/" argument with
  // a further "/" in it is a file name, not an option.
  return argument[0] == '/' && argument.find('/', 1) == std::string::npos;
}

namespace {
// The arguments in order. With `services` each one is echoed the moment it
// is read and a -x value out of range ends the run; without, nothing is
// printed and only the names are of use.
CommandLine readArguments(const std::vector<std::string>& arguments, Services* services) {
  CommandLine line;
  auto echo = [services](const char* format, auto value) {
    if (services != nullptr) services->print(format, value);
  };
  if (!arguments.empty()) line.inputName = arguments.front();
  for (const std::string& argument : arguments) {
    if (!isOption(argument)) {
      line.inputName = argument;
      echo("  Input %s\n", argument.c_str());
      continue;
    }
    if (argument.size() < 2) continue;  // "-" or "/" alone names no option
    const std::string value = argument.substr(2);
    switch (std::tolower(static_cast<unsigned char>(argument[1]))) {
      case 'i':
        line.inputName = value;
        echo("  Input %s\n", value.c_str());
        break;
      case 'o':
        line.outputName = value;
        echo("  Output %s\n", value.c_str());
        break;
      case 'd':
        line.DitherMode = readNumber(value);
        echo("  Dither %d\n", line.DitherMode);
        break;
      case 'x':
        line.targetWidth = readNumber(value);
        echo("  Scale to X:%d\n", line.targetWidth);
        if (services == nullptr) break;
        if (line.targetWidth > kMaxTargetSize) fatalError("Whoa, pardner, 1500 is the limit on scaling!");
        if (line.targetWidth < 0) fatalError("Can't scale to a negative width!");
        break;
      default:
        break;  // letters the program does not use change nothing
    }
  }
  return line;
}
}  // namespace

CommandLine readCommandLine(const std::vector<std::string>& arguments, Services& services) {
  return readArguments(arguments, &services);
}

CommandLine namesOf(const std::vector<std::string>& arguments) { return readArguments(arguments, nullptr); }

}  // namespace verix

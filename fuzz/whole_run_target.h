// The whole run, in-process on an emulated PC: the arguments and the machine
// picked by the input's first two bytes, the rest the TARGA file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace verix::fuzz {

// The input:
//
//   byte 0   bits 0-2  -d0 to -d7
//            bits 3-5  no -x, -x1, -x13, -x64, -x321, -x801, -x1500, -x-5
//            bits 6-7  no -o; -o to a file that holds other bytes; -o/dev/full;
//                      -o naming the input
//   byte 1   bits 0-4  the card: this modulo the number of pc::cardNames(),
//                      with its usual memory
//            bits 5-7  0 no key; n a key at keyboard poll 4^(n-1) - 1
//   then     the TARGA file; a width or height above 64 is brought down
//            to 1..64, and an input whose output picture would have more
//            than 65536 pixels is passed over, so that one input takes
//            milliseconds
constexpr size_t kRunSetupBytes = 2;
constexpr int16_t kMaxFuzzedSide = 64;

// What went wrong, or nothing. Beyond the sanitizers: the status is 0 or 1;
// status 1 comes with its banner, 0 without; the card is back in text mode
// with interrupts enabled; a run not ended by a key prints its summary;
// a GIF that the run reports as created decodes with giflib at the output
// size, with indices inside the palette; an output the run did not begin
// keeps its bytes.
std::optional<std::string> wholeRunFault(std::span<const uint8_t> input);

}  // namespace verix::fuzz

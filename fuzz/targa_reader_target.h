// The TARGA reader on any bytes: the header, the row buffer, every stored row
// in file order twice over, and picture rows fetched in a random order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace verix::fuzz {

// The input: two bytes that pick the order of the random fetches, then the
// file.
constexpr size_t kRowOrderBytes = 2;

// What went wrong, or nothing when the reader held: it either read the
// header and printed its size line, or ended with status 1 and one of its
// own messages. Then the stored rows are the same in both passes, a plain
// or undeclared file's rows are its bytes from 18 on, and a fetched picture
// row is its stored row.
std::optional<std::string> targaReaderFault(std::span<const uint8_t> input);

}  // namespace verix::fuzz

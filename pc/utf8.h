// Text from the host, as file names and font tables come: UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace pc {

// The character of `bytes` (`size` of them) that starts at `at`: its code
// point, with `at` moved past it; or nullopt, with `at` moved past the one
// byte, where no whole character starts there (a stray or cut-short
// sequence, an overlong form, a surrogate, past U+10FFFF).
// REQUIRES: at < size.
inline std::optional<char32_t> nextCodePoint(const uint8_t* bytes, size_t size, size_t& at) {
  constexpr char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
  const uint8_t lead = bytes[at];
  if (lead < 0x80) {
    ++at;
    return lead;
  }
  // 110xxxxx, 1110xxxx and 11110xxx lead 1, 2 and 3 bytes of 10xxxxxx.
  const int more = lead >= 0xC2 && lead <= 0xDF ? 1 : lead >= 0xE0 && lead <= 0xEF ? 2 : lead >= 0xF0 && lead <= 0xF4 ? 3 : 0;
  char32_t point = lead & (0x3F >> more);
  size_t end = at + 1;
  for (int i = 0; i < more && end < size && (bytes[end] & 0xC0) == 0x80; ++i) point = point << 6 | (bytes[end++] & 0x3F);
  const bool whole = more > 0 && end - at == static_cast<size_t>(more) + 1 && point >= kLeast[more] &&
                     point <= 0x10FFFF && (point < 0xD800 || point > 0xDFFF);
  at = whole ? end : at + 1;
  return whole ? std::optional<char32_t>(point) : std::nullopt;
}

}  // namespace pc

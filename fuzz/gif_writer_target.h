// The GIF writer and its LZW encoder against giflib's decoder: a picture of
// any size and any indices must decode back to itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace verix::fuzz {

// The input:
//
//   byte 0   width, 0 to 255
//   byte 1   height, 0 to 255, and at most 16384 pixels in all
//   byte 2   bits 0-2 bits per pixel - 1; bit 3: each repeat of the indices
//            is shifted, so long pictures keep making new strings
//   byte 3   background index
//   then     the indices, row by row, each kept to the bits per pixel, taken
//            again from the start when used up (all 0 when there are none)
constexpr size_t kPictureSetupBytes = 4;

// What went wrong, or nothing: the writer asks for every pixel once, in row
// order, and giflib reads back the size, background, colour table and
// indices that went in.
std::optional<std::string> gifWriterFault(std::span<const uint8_t> input);

}  // namespace verix::fuzz

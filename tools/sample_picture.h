// The bundled sample scene: a 640 x 480 TARGA file with smooth shading
// everywhere, so that the quantiser has work to do.
#pragma once

#include <cstdint>
#include <vector>

namespace tools {

// The whole file: an 18-byte header (uncompressed true colour, 24 bits,
// first row at the top) and the pixels, blue, green, red.
std::vector<uint8_t> samplePicture();

}  // namespace tools

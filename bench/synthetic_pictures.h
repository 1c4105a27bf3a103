// Pictures for the benchmarks, made on the spot: one like a photograph
// (gradients, a slow wave, a fine texture in blue and grain in every
// channel: hundreds of thousands of colours at 1500 x 1500), and one of
// twelve flat colours in blocks.
#pragma once

#include <cmath>
#include <cstdint>

#include "tests/test_files.h"

namespace verix::bench {

inline uint8_t clampComponent(double value) {
  return static_cast<uint8_t>(std::lround(std::fmin(255.0, std::fmax(0.0, value))));
}

// Pixel (x, y) of a photograph-like picture `width` x `height`.
inline testing::Rgb photoPixel(int x, int y, int width, int height) {
  uint32_t noise = (static_cast<uint32_t>(x) * 73856093u) ^ (static_cast<uint32_t>(y) * 19349663u);
  noise = (noise ^ (noise >> 13)) * 0x5bd1e995u;
  auto jitter = [&](int shift) { return static_cast<double>((noise >> shift) & 63) - 31.5; };
  const double u = static_cast<double>(x) / width, v = static_cast<double>(y) / height;
  const double wave = 60.0 * std::sin(6.0 * u + 4.0 * v);
  return {clampComponent(255.0 * u + wave * 0.5 + jitter(0)), clampComponent(230.0 * v - wave * 0.3 + jitter(8)),
          clampComponent(128.0 + 100.0 * std::sin(90.0 * u + 20.0 * std::sin(7.0 * v)) + jitter(16))};
}

// Pixel (x, y) of twelve flat colours in blocks of 125 x 250.
inline testing::Rgb fewColorPixel(int x, int y) {
  static constexpr testing::Rgb kColors[] = {{0, 0, 0},     {255, 255, 255}, {200, 30, 30},   {30, 200, 30},
                                             {30, 30, 200}, {128, 128, 128}, {250, 200, 20},  {20, 200, 250},
                                             {140, 70, 20}, {90, 0, 120},    {255, 150, 180}, {10, 60, 40}};
  return kColors[(x / 125 + 3 * (y / 250)) % 12];
}

}  // namespace verix::bench

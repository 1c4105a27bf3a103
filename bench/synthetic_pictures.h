// Pictures for the benchmarks, made on the spot: one like a photograph
// (gradients, a slow wave, a fine texture in blue and grain in every
// channel: hundreds of thousands of colours at 1500 x 1500), one of
// twelve flat colours in blocks, a poster of eight flat colours in rings
// and bands, and noise (about two million colours at 1500 x 1500).
#pragma once

#include <algorithm>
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

// Pixel (x, y) of eight flat colours in rings about a point and bands
// across them, `width` x `height`.
inline testing::Rgb posterPixel(int x, int y, int width, int height) {
  static constexpr testing::Rgb kColors[] = {{0, 0, 0},     {255, 255, 255}, {200, 30, 30},  {30, 200, 30},
                                             {30, 30, 200}, {250, 200, 20},  {20, 200, 250}, {140, 70, 20}};
  const double ring = std::hypot(x - 0.45 * width, y - 0.55 * height) / (0.06 * std::max(width, height));
  const int band = 5 * x / std::max(width, 1);
  return kColors[(static_cast<int>(ring) + band) % 8];
}

// Pixel (x, y) of noise: every component hashed from the position.
inline testing::Rgb noisePixel(int x, int y) {
  uint32_t h = static_cast<uint32_t>(x) * 0x9E3779B1u ^ static_cast<uint32_t>(y) * 0x85EBCA77u;
  h = (h ^ (h >> 15)) * 0x2C1B3C6Du;
  h = (h ^ (h >> 12)) * 0x297A2D39u;
  h ^= h >> 15;
  return {static_cast<uint8_t>(h), static_cast<uint8_t>(h >> 8), static_cast<uint8_t>(h >> 16)};
}

// The kinds of picture a benchmark can be given, by number.
enum class PictureKind { kPhoto = 0, kNoise = 1, kPoster = 2 };

// Pixel (x, y) of a picture of the given kind, `width` x `height`.
inline testing::Rgb picturePixel(PictureKind kind, int x, int y, int width, int height) {
  switch (kind) {
    case PictureKind::kNoise:
      return noisePixel(x, y);
    case PictureKind::kPoster:
      return posterPixel(x, y, width, height);
    case PictureKind::kPhoto:
      break;
  }
  return photoPixel(x, y, width, height);
}

}  // namespace verix::bench

#include "tools/sample_picture.h"

#include <algorithm>
#include <cmath>

#include "support/targa_writer.h"

namespace tools {

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kHorizon = 300;

struct Color {
  double red, green, blue;  // 0..1
};

Color mix(Color a, Color b, double t) {
  return {a.red + (b.red - a.red) * t, a.green + (b.green - a.green) * t, a.blue + (b.blue - a.blue) * t};
}

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

// Dusk: deep blue overhead to orange at the horizon, a sun with a glow.
Color sky(double x, double y) {
  Color top{0.05, 0.10, 0.35}, horizon{1.0, 0.55, 0.25};
  Color c = mix(top, horizon, std::pow(y / kHorizon, 1.6));
  double sunDistance = std::hypot(x - 470, y - 215);
  double glow = std::exp(-sunDistance / 70.0);
  c = mix(c, Color{1.0, 0.85, 0.55}, glow * 0.8);
  if (sunDistance < 38) c = mix(Color{1.0, 0.95, 0.75}, c, sunDistance / 60.0);
  return c;
}

// Height of the hills at column x, measured from the top.
double hillTop(double x) { return kHorizon - 40 - 30 * std::sin(x / 90.0) - 18 * std::sin(x / 37.0 + 1.0); }

Color hill(double x, double y) {
  double depth = (y - hillTop(x)) / (kHorizon - hillTop(x) + 1);
  double slope = std::cos(x / 90.0) * 0.5 + 0.5;
  Color lit{0.35, 0.60, 0.20}, shade{0.05, 0.25, 0.15};
  return mix(mix(shade, lit, slope), Color{0.45, 0.35, 0.20}, clamp01(depth) * 0.4);
}

// Shaded balls on the shore: centre, radius and colour.
struct Ball {
  double x, y, radius;
  Color color;
};
constexpr Ball kBalls[] = {
    {120, 395, 60, {0.85, 0.10, 0.12}},
    {260, 420, 42, {0.95, 0.80, 0.10}},
    {540, 405, 55, {0.50, 0.20, 0.80}},
};

bool shadeBall(double x, double y, Color& out) {
  for (const Ball& b : kBalls) {
    double dx = (x - b.x) / b.radius, dy = (y - b.y) / b.radius;
    double r2 = dx * dx + dy * dy;
    if (r2 > 1) continue;
    double dz = std::sqrt(1 - r2);
    // Light from the sun's side, upper right.
    double lambert = clamp01(0.55 * dx - 0.45 * dy + 0.70 * dz);
    double highlight = std::pow(clamp01(0.45 * dx - 0.55 * dy + 0.70 * dz), 30);
    Color c{b.color.red * (0.15 + 0.85 * lambert), b.color.green * (0.15 + 0.85 * lambert),
            b.color.blue * (0.15 + 0.85 * lambert)};
    out = mix(c, Color{1, 1, 1}, highlight);
    return true;
  }
  return false;
}

Color scene(double x, double y) {
  Color ball;
  if (shadeBall(x, y, ball)) return ball;
  if (y < kHorizon) return y < hillTop(x) ? sky(x, y) : hill(x, y);
  // The lake mirrors the sky, darker and rippled, fading to sand.
  double mirrored = std::max(0.0, 2 * kHorizon - y + 3 * std::sin(y / 3.0 + x / 40.0));
  Color above = mirrored < hillTop(x) ? sky(x, mirrored) : hill(x, mirrored);
  Color water = mix(above, Color{0.02, 0.08, 0.20}, 0.45);
  double shore = clamp01((y - 400) / 80.0);
  return mix(water, Color{0.75, 0.62, 0.42}, shore);
}

uint8_t toByte(double v) { return static_cast<uint8_t>(std::lround(clamp01(v) * 255)); }

}  // namespace

std::vector<uint8_t> samplePicture() {
  // Uncompressed true colour, 24 bits, first row the top row.
  verix::TargaLayout layout;
  layout.width = kWidth;
  layout.height = kHeight;
  std::vector<uint8_t> bytes = verix::targaPrologue(layout);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      Color c = scene(x + 0.5, y + 0.5);
      bytes.push_back(toByte(c.blue));
      bytes.push_back(toByte(c.green));
      bytes.push_back(toByte(c.red));
    }
  }
  return bytes;
}

}  // namespace tools

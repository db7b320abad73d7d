/*
 * Draws the icon by asking for the colour at sixteen points per pixel and averaging the answers,
 * which gives smooth edges at any size. sample() works in a unit square with y growing downwards
 * and knows nothing of pixels; renderWindowIcon() maps pixel positions into that square and turns
 * the averages into bytes. Colours are held unmultiplied by alpha, so both functions weigh by
 * alpha when mixing and divide it out afterwards.
 */
#include "shell/window_icon.h"

#include <algorithm>
#include <cmath>

namespace zaro {

namespace {

struct Rgba {
  double r, g, b, a;
};

// Colour of the artwork at a point of the unit square (later shapes paint over earlier ones).
Rgba sample(double x, double y) {
  Rgba c{0, 0, 0, 0};
  // Source-over blending with unmultiplied alpha; the early return avoids dividing by zero. The
  // colours painted below all have alpha 1, so each paint simply replaces what is there, and the
  // order of the shapes decides what shows.
  auto paint = [&](Rgba top) {
    double a = top.a + c.a * (1 - top.a);
    if (a <= 0) return;
    c = {(top.r * top.a + c.r * c.a * (1 - top.a)) / a, (top.g * top.a + c.g * c.a * (1 - top.a)) / a,
         (top.b * top.a + c.b * c.a * (1 - top.a)) / a, a};
  };
  const Rgba barDark{0.11, 0.36, 0.62, 1}, barLight{0.20, 0.55, 0.85, 1};
  // bar chart, bottom left
  struct Bar {
    double x0, x1, top;
  };
  const Bar bars[] = {{0.04, 0.17, 0.70}, {0.20, 0.33, 0.56}, {0.36, 0.49, 0.42}};
  for (const auto& b : bars) {
    // y grows downwards, so a smaller top means a taller bar: 0.70 gives a height of 0.26 and 0.42
    // gives 0.54.
    if (x >= b.x0 && x <= b.x1 && y >= b.top && y <= 0.96) paint(x < (b.x0 + b.x1) / 2 ? barLight : barDark);
  }
  // open hand, bottom right: palm with a thumb rising on the left
  const Rgba skin{0.95, 0.76, 0.53, 1}, skinShade{0.73, 0.50, 0.30, 1};
  auto inEllipse = [](double x, double y, double cx, double cy, double rx, double ry) {
    double dx = (x - cx) / rx, dy = (y - cy) / ry;
    return dx * dx + dy * dy <= 1;
  };
  bool palm = inEllipse(x, y, 0.76, 0.83, 0.24, 0.13);
  bool thumb = inEllipse(x, y, 0.55, 0.72, 0.06, 0.11);
  // Same centres with both radii 0.025 larger, which leaves a thin outline around the hand.
  bool palmEdge = inEllipse(x, y, 0.76, 0.83, 0.265, 0.155) || inEllipse(x, y, 0.55, 0.72, 0.085, 0.135);
  if (palmEdge && !(palm || thumb) && y > 0.6) paint(skinShade);
  if (palm || thumb) paint(skin);
  // gold coin resting in the hand
  const double cx = 0.74, cy = 0.40, r = 0.27;
  double d = std::hypot(x - cx, y - cy);
  if (d <= r) {
    const Rgba rim{0.78, 0.55, 0.08, 1}, face{0.98, 0.78, 0.16, 1}, shine{1.0, 0.93, 0.55, 1};
    if (d > r * 0.78) {
      paint(rim);
    } else {
      paint(face);
      if (std::hypot(x - (cx - 0.07), y - (cy - 0.07)) < r * 0.28) paint(shine);
    }
  }
  return c;
}

}  // namespace

std::vector<std::uint8_t> renderWindowIcon(int size) {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(size) * size * 4, 0);
  constexpr int kSub = 4;  // supersampling per axis
  for (int py = 0; py < size; ++py) {
    for (int px = 0; px < size; ++px) {
      double r = 0, g = 0, b = 0, a = 0;
      for (int sy = 0; sy < kSub; ++sy) {
        for (int sx = 0; sx < kSub; ++sx) {
          Rgba s = sample((px + (sx + 0.5) / kSub) / size, (py + (sy + 0.5) / kSub) / size);
          r += s.r * s.a;
          g += s.g * s.a;
          b += s.b * s.a;
          a += s.a;
        }
      }
      auto* p = &out[(static_cast<std::size_t>(py) * size + px) * 4];
      // Dividing by the summed alpha keeps edge pixels at the shape's own colour. With 4 of 16
      // samples inside an opaque shape, colour is the average of those 4 and alpha becomes 64.
      // Pixels nothing touched stay all zero.
      if (a > 0) {
        p[0] = static_cast<std::uint8_t>(std::lround(std::clamp(r / a, 0.0, 1.0) * 255));
        p[1] = static_cast<std::uint8_t>(std::lround(std::clamp(g / a, 0.0, 1.0) * 255));
        p[2] = static_cast<std::uint8_t>(std::lround(std::clamp(b / a, 0.0, 1.0) * 255));
      }
      p[3] = static_cast<std::uint8_t>(std::lround(a / (kSub * kSub) * 255));
    }
  }
  return out;
}

}  // namespace zaro

#ifndef HELVIN_TESTS_TOOLKIT_SCAN_CONVERTER_REFERENCE_H
#define HELVIN_TESTS_TOOLKIT_SCAN_CONVERTER_REFERENCE_H

// Outlines as plain elements, fed alike to the scan converter, to the
// supersampled reference below and (in the benchmark) to cairo; and the
// reference itself: 16 x 16 point samples per pixel, each inside or out by
// its winding number against the outline with every cubic cut into 256
// straight pieces. The test of coverage accuracy and the scan converter's
// benchmark share them.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "toolkit/scan_converter.h"

namespace scan_reference {

struct Outline {
  enum Kind { kMove, kLine, kCubic, kClose };
  struct Element {
    Kind kind;
    double p[6];
  };
  std::vector<Element> elements;
  int width = 0, height = 0;

  void move(double x, double y) { elements.push_back({kMove, {x, y}}); }
  void line(double x, double y) { elements.push_back({kLine, {x, y}}); }
  void cubic(double x1, double y1, double x2, double y2, double x3, double y3) {
    elements.push_back({kCubic, {x1, y1, x2, y2, x3, y3}});
  }
  void close() { elements.push_back({kClose, {}}); }

  void ellipse(double cx, double cy, double rx, double ry, bool reverse = false) {
    const double k = 0.5522847498307936;
    const double s = reverse ? -1 : 1;
    move(cx + rx, cy);
    cubic(cx + rx, cy + s * k * ry, cx + k * rx, cy + s * ry, cx, cy + s * ry);
    cubic(cx - k * rx, cy + s * ry, cx - rx, cy + s * k * ry, cx - rx, cy);
    cubic(cx - rx, cy - s * k * ry, cx - k * rx, cy - s * ry, cx, cy - s * ry);
    cubic(cx + k * rx, cy - s * ry, cx + rx, cy - s * k * ry, cx + rx, cy);
    close();
  }
};

// Letter-like shapes 28 pixels high: a ring (an "O"), an S of curves, an A
// with a counter, a lower-case e-like curl; a line of count of them on the
// half pixel and at fractional offsets, as text lands.
inline Outline glyph_line(int count = 24) {
  Outline o;
  o.width = count * 22 + 8;
  o.height = 40;
  for (int i = 0; i < count; i++) {
    const double x = 4 + i * 22 + 0.37 * (i % 3);
    const double y = 6 + 0.25 * (i % 4);
    switch (i % 4) {
      case 0:  // O
        o.ellipse(x + 9, y + 14, 9, 14);
        o.ellipse(x + 9, y + 14, 5.5, 10.5, true);
        break;
      case 1:  // S
        o.move(x + 16, y + 4);
        o.cubic(x + 12, y - 1, x + 1, y, x + 1, y + 7);
        o.cubic(x + 1, y + 14, x + 15, y + 12, x + 15, y + 20);
        o.cubic(x + 15, y + 26, x + 5, y + 29, x + 1, y + 24);
        o.line(x + 3, y + 21.5);
        o.cubic(x + 6, y + 25, x + 12, y + 24, x + 12, y + 20);
        o.cubic(x + 12, y + 15, x - 2, y + 16, x - 2, y + 7);
        o.cubic(x - 2, y - 3, x + 13, y - 3, x + 18, y + 2);
        o.close();
        break;
      case 2:  // A
        o.move(x + 8, y);
        o.line(x + 11, y);
        o.line(x + 19, y + 28);
        o.line(x + 15.5, y + 28);
        o.line(x + 13.5, y + 20);
        o.line(x + 5.5, y + 20);
        o.line(x + 3.5, y + 28);
        o.line(x + 0, y + 28);
        o.close();
        o.move(x + 6.5, y + 17);
        o.line(x + 12.5, y + 17);
        o.line(x + 9.5, y + 5);
        o.close();
        break;
      default:  // e
        o.move(x + 1, y + 17);
        o.cubic(x + 1, y + 6, x + 17, y + 6, x + 17, y + 17);
        o.line(x + 4.5, y + 17);
        o.cubic(x + 5, y + 25, x + 13, y + 26, x + 16, y + 22);
        o.line(x + 17.5, y + 24.5);
        o.cubic(x + 12, y + 31, x + 1, y + 28, x + 1, y + 17);
        o.close();
        o.move(x + 4.6, y + 14.5);
        o.line(x + 13.4, y + 14.5);
        o.cubic(x + 12.5, y + 9, x + 5.5, y + 9, x + 4.6, y + 14.5);
        o.close();
        break;
    }
  }
  return o;
}

// points points on a circle joined step apart: one closed outline whose
// windings climb towards the middle.
inline Outline star(int points = 1000, int step = 333, double size = 512) {
  Outline o;
  o.width = o.height = int(size);
  const double c = size / 2, r = size / 2 - 6;
  for (int i = 0; i < points; i++) {
    const double a = 2 * M_PI * double((i * step) % points) / points;
    const double x = c + r * std::cos(a), y = c + r * std::sin(a);
    if (i == 0)
      o.move(x, y);
    else
      o.line(x, y);
  }
  o.close();
  return o;
}

// Large overlapping ellipses, one of them reversed, scaled to the size.
inline Outline ellipses(double scale = 1) {
  Outline o;
  o.width = int(2048 * scale);
  o.height = int(1536 * scale);
  o.ellipse(1024.3 * scale, 768.6 * scale, 1000 * scale, 740 * scale);
  o.ellipse(700.5 * scale, 500.25 * scale, 420 * scale, 300 * scale, true);
  o.ellipse(1400 * scale, 1000 * scale, 500 * scale, 380 * scale);
  return o;
}

inline void build_path(const Outline &o, LV::ScanConverter::Path &p) {
  for (const Outline::Element &e : o.elements) {
    switch (e.kind) {
      case Outline::kMove: p.moveto(e.p[0], e.p[1], 1); break;
      case Outline::kLine: p.lineto(e.p[0], e.p[1], 1); break;
      case Outline::kCubic:
        p.cubeto(e.p[0], e.p[1], 1, e.p[2], e.p[3], 1, e.p[4], e.p[5], 1);
        break;
      case Outline::kClose: p.closepath(); break;
    }
  }
  p.closepath();
}

// The outline as straight segments, cubics cut into 256 pieces each.
struct Segment {
  double x0, y0, x1, y1;
};

inline std::vector<Segment> segments_of(const Outline &o) {
  std::vector<Segment> out;
  double sx = 0, sy = 0, cx = 0, cy = 0;
  bool open = false;
  auto line_to = [&](double x, double y) {
    if (x != cx || y != cy) out.push_back({cx, cy, x, y});
    cx = x;
    cy = y;
  };
  auto close = [&] {
    if (open) line_to(sx, sy);
    open = false;
  };
  for (const Outline::Element &e : o.elements) {
    switch (e.kind) {
      case Outline::kMove:
        close();
        sx = cx = e.p[0];
        sy = cy = e.p[1];
        open = true;
        break;
      case Outline::kLine: line_to(e.p[0], e.p[1]); break;
      case Outline::kCubic: {
        const double x0 = cx, y0 = cy;
        for (int k = 1; k <= 256; k++) {
          const double t = k / 256.0, u = 1 - t;
          const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
          line_to(a * x0 + b * e.p[0] + c * e.p[2] + d * e.p[4], a * y0 + b * e.p[1] + c * e.p[3] + d * e.p[5]);
        }
        break;
      }
      case Outline::kClose: close(); break;
    }
  }
  close();
  return out;
}

// The reference mask (width x height bytes, rows packed): the share of a
// pixel's 16 x 16 samples, at (x + (i + 0.5) / 16, y + (j + 0.5) / 16), that
// the fill rule puts inside, times 255, rounded.
inline std::vector<uint8_t> reference_mask(const Outline &o, bool even_odd) {
  constexpr int kGrid = 16;
  const std::vector<Segment> segments = segments_of(o);
  std::vector<uint32_t> order(segments.size());
  for (size_t i = 0; i < order.size(); i++) order[i] = uint32_t(i);
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    return std::min(segments[a].y0, segments[a].y1) < std::min(segments[b].y0, segments[b].y1);
  });
  std::vector<uint8_t> mask(size_t(o.width) * o.height);
  std::vector<int32_t> counts(size_t(o.width) + 1);
  std::vector<std::pair<double, int>> crossings;
  std::vector<uint32_t> active;
  size_t next = 0;
  for (int y = 0; y < o.height; y++) {
    std::fill(counts.begin(), counts.end(), 0);
    for (int j = 0; j < kGrid; j++) {
      const double sy = y + (j + 0.5) / kGrid;
      while (next < order.size() &&
             std::min(segments[order[next]].y0, segments[order[next]].y1) <= sy)
        active.push_back(order[next++]);
      crossings.clear();
      for (size_t k = 0; k < active.size();) {
        const Segment &s = segments[active[k]];
        if (std::max(s.y0, s.y1) <= sy) {
          active[k] = active.back();
          active.pop_back();
          continue;
        }
        k++;
        const double lo = std::min(s.y0, s.y1), hi = std::max(s.y0, s.y1);
        if (sy < lo || sy >= hi) continue;
        const double x = s.x0 + (s.x1 - s.x0) * (sy - s.y0) / (s.y1 - s.y0);
        crossings.push_back({x, s.y1 > s.y0 ? 1 : -1});
      }
      std::sort(crossings.begin(), crossings.end());
      // Sample i of a row lies at x + (i + 0.5) / 16: a sample position
      // counted in sixteenths is 16x + i, and the samples at or after a
      // crossing are those with 16x + i + 0.5 > 16 * crossing.
      int winding = 0;
      int64_t from = 0;  // first sample (in sixteenths) of the current run
      const int64_t end = int64_t(o.width) * kGrid;
      auto fill_run = [&](int64_t a, int64_t b) {
        const bool in = even_odd ? (winding & 1) != 0 : winding != 0;
        if (!in || a >= b) return;
        // Samples a .. b-1 add one each to their pixels.
        for (int64_t s = a; s < b;) {
          const int64_t px = s / kGrid;
          const int64_t stop = std::min(b, (px + 1) * kGrid);
          counts[size_t(px)] += int32_t(stop - s);
          s = stop;
        }
      };
      for (const auto &c : crossings) {
        int64_t at = int64_t(std::ceil(c.first * kGrid - 0.5));
        at = std::clamp<int64_t>(at, 0, end);
        if (at > from) {
          fill_run(from, at);
          from = at;
        }
        winding += c.second;
      }
      fill_run(from, end);
    }
    for (int x = 0; x < o.width; x++)
      mask[size_t(y) * o.width + x] = uint8_t(std::lround(255.0 * counts[size_t(x)] / (kGrid * kGrid)));
  }
  return mask;
}

// How far a mask lies from the reference, in levels of 255.
struct Error {
  double mean = 0;      // over every pixel
  int max = 0;
  double over_8 = 0;    // share of pixels more than 8 levels off, in percent
};

inline Error compare(const std::vector<uint8_t> &reference, const uint8_t *mask, int width, int height,
                     int64_t stride) {
  Error e;
  double sum = 0;
  int64_t over = 0;
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) {
      const int d = std::abs(int(mask[y * stride + x]) - int(reference[size_t(y) * width + x]));
      sum += d;
      e.max = std::max(e.max, d);
      if (d > 8) over++;
    }
  const double pixels = double(width) * height;
  e.mean = sum / pixels;
  e.over_8 = 100.0 * double(over) / pixels;
  return e;
}

}  // namespace scan_reference

#endif

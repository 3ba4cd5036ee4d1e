// Test helpers for shape images: paths of stars and ellipses, the exact
// coverage mask of a path from the scan converter, and a double-precision
// walk of a shape image's cell and edge bitmaps by the path shader's rule.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "render/images/shape_image.h"
#include "render/objects/path.h"
#include "toolkit/heap.h"
#include "toolkit/scan_converter_mask.h"
#include "toolkit/scan_converter_path.h"

namespace shape_image_test {

using namespace LV::Render;

// A star of `points` outer points around (cx, cy) (radii r and r·inner),
// or with step > 1 a star polygon that crosses itself (every step-th point).
inline Ref<Path> star(double cx, double cy, double r, int points, double inner = 0.5, int step = 1) {
  std::vector<uint8_t> codes;
  std::vector<DXPoint> pts;
  if (step == 1) {
    for (int i = 0; i < 2 * points; ++i) {
      const double a = M_PI * i / points - M_PI / 2;
      const double rr = (i % 2) ? r * inner : r;
      pts.push_back({cx + rr * std::cos(a), cy + rr * std::sin(a)});
      codes.push_back(i == 0 ? Path::kCodeMove : Path::kCodeLine);
    }
  } else {
    for (int i = 0; i < points; ++i) {
      const double a = 2 * M_PI * ((i * step) % points) / points - M_PI / 2;
      pts.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
      codes.push_back(i == 0 ? Path::kCodeMove : Path::kCodeLine);
    }
  }
  codes.push_back(Path::kCodeClose);
  const uint32_t segments = uint32_t(codes.size() - 1);
  return Path::new_path(uint32_t(codes.size()), codes.data(), uint32_t(pts.size()), pts.data(), segments);
}

// An ellipse of four cubics, appended to codes and points.
inline void add_ellipse(std::vector<uint8_t>& codes, std::vector<DXPoint>& pts, double cx, double cy, double rx,
                        double ry) {
  const double k = 0.5522847498;
  codes.push_back(Path::kCodeMove);
  pts.push_back({cx + rx, cy});
  const double q[4][6] = {{rx, k * ry, k * rx, ry, 0, ry},
                          {-k * rx, ry, -rx, k * ry, -rx, 0},
                          {-rx, -k * ry, -k * rx, -ry, 0, -ry},
                          {k * rx, -ry, rx, -k * ry, rx, 0}};
  for (const auto& c : q) {
    codes.push_back(Path::kCodeCubic);
    pts.push_back({cx + c[0], cy + c[1]});
    pts.push_back({cx + c[2], cy + c[3]});
    pts.push_back({cx + c[4], cy + c[5]});
  }
  codes.push_back(Path::kCodeClose);
}

inline Ref<Path> path_of(const std::vector<uint8_t>& codes, const std::vector<DXPoint>& pts) {
  uint32_t segments = 0;
  for (uint8_t c : codes) segments += c != Path::kCodeMove;
  return Path::new_path(uint32_t(codes.size()), codes.data(), uint32_t(pts.size()), pts.data(), segments);
}

// The scan converter's exact mask of the path over (0, 0, w, h) at scale 1.
inline std::vector<uint8_t> exact_mask(const Path* path, int w, int h, int rule) {
  std::vector<uint8_t> mask(size_t(w) * h, 0);
  x_heap* heap = x_heap_new(0);
  {
    LV::ScanConverter::Path sc(heap);
    const DXPoint* p = path->points();
    for (const uint8_t* c = path->codes(); *c != Path::kCodeEnd; ++c) {
      switch (*c) {
        case Path::kCodeClose: sc.closepath(); break;
        case Path::kCodeMove: sc.moveto(p[0].x, p[0].y, 1); break;
        case Path::kCodeLine: sc.lineto(p[0].x, p[0].y, 1); break;
        case Path::kCodeQuad: sc.quadto(p[0].x, p[0].y, 1, p[1].x, p[1].y, 1); break;
        case Path::kCodeCubic: sc.cubeto(p[0].x, p[0].y, 1, p[1].x, p[1].y, 1, p[2].x, p[2].y, 1); break;
      }
      p += Path::points_of(*c);
    }
    sc.closepath();
    LV::ScanConverter::render_mask(sc, LV::ScanConverter::FillRule(rule), mask.data(), w, 0, 0, w, h);
  }
  x_heap_free(heap);
  return mask;
}

inline double half_to_double(uint16_t h) {
  const int sign = (h >> 15) ? -1 : 1;
  const int e = (h >> 10) & 0x1F, m = h & 0x3FF;
  if (e == 0) return sign * std::ldexp(m, -24);
  if (e == 31) return m ? NAN : sign * INFINITY;
  return sign * std::ldexp(1024 + m, e - 25);
}

struct Bitmap {
  const ShmemBitmap* b;
  void texel(double u, double v, double out[4]) const {
    // Addresses are texel centres in normalised coordinates.
    const uint32_t x = uint32_t(std::floor(u * b->width)), y = uint32_t(std::floor(v * b->height));
    texel_at(x, y, out);
  }
  void texel_at(uint32_t x, uint32_t y, double out[4]) const {
    const auto* t = reinterpret_cast<const uint16_t*>(b->lod_data(0) + size_t(y) * b->lod_rowbytes(0) + size_t(x) * 8);
    for (int i = 0; i < 4; ++i) out[i] = half_to_double(t[i]);
  }
};

// The share of the footprint [u0, u1] × [v0, v1] right of the record's
// edge u(v) over its v range, in double precision (midpoint rule over
// 64 rows of the footprint).
inline double share_right(double u0, double u1, double v0, double v1, double vt, double vb, double a, double slope,
                          double ut) {
  const double lo = std::max(v0, vt), hi = std::min(v1, vb);
  if (!(hi > lo)) return 0;
  constexpr int kRows = 64;
  double sum = 0;
  const double dv = (hi - lo) / kRows;
  for (int i = 0; i < kRows; ++i) {
    const double v = lo + (i + 0.5) * dv;
    const double d = v - vt;
    const double u = ut + slope * d + a * d * d;
    sum += std::clamp((u1 - u) / (u1 - u0), 0.0, 1.0) * dv;
  }
  return sum / (v1 - v0);
}

// The coverage (0-255) of pixel (x, y) of a width × height shape image by
// the shader's rule: the cell's winding plus, per record of its list, the
// signed share of the pixel right of the record's edge.
inline int walk_pixel(const ShapeImage* image, int x, int y, bool even_odd) {
  const Bitmap cells{image->cell_bitmap()->bitmap()}, edges{image->edge_bitmap()->bitmap()};
  const double w = image->width(), h = image->height();
  const double u0 = x / w, u1 = (x + 1) / w, v0 = y / h, v1 = (y + 1) / h;
  const uint32_t col = std::min<uint32_t>(uint32_t((x + 0.5) / w * cells.b->width), cells.b->width - 1);
  const uint32_t row = std::min<uint32_t>(uint32_t((y + 0.5) / h * cells.b->height), cells.b->height - 1);
  double cell[4];
  cells.texel_at(col, row, cell);
  double winding = cell[3];
  double ax = cell[0], ay = cell[1];
  for (int guard = 0; ax >= 0 && guard < 100000; ++guard) {
    double first[4], second[4];
    edges.texel(ax, ay, first);
    edges.texel(ax + cell[2], ay, second);
    winding += second[3] * share_right(u0, u1, v0, v1, first[2], first[3], second[0], second[1], second[2]);
    ax = first[0];
    ay = first[1];
  }
  double coverage;
  if (!even_odd) {
    coverage = std::min(std::fabs(winding), 1.0);
  } else {
    const double aw = std::fabs(winding);
    const double f = aw - std::floor(aw);
    coverage = (int64_t(std::floor(aw)) & 1) ? 1 - f : f;
  }
  return int(coverage * 255.99);
}

struct Agreement {
  int worst = 0;          // largest difference in levels
  double over_two = 0;    // share of pixels more than 2 levels off
  double mean = 0;        // mean absolute difference in levels
};

inline Agreement compare_with_mask(const ShapeImage* image, const std::vector<uint8_t>& mask, bool even_odd) {
  Agreement a;
  const int w = int(image->width()), h = int(image->height());
  int64_t off = 0, sum = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int d = std::abs(walk_pixel(image, x, y, even_odd) - int(mask[size_t(y) * w + x]));
      a.worst = std::max(a.worst, d);
      off += d > 2;
      sum += d;
    }
  a.over_two = double(off) / (double(w) * h);
  a.mean = double(sum) / (double(w) * h);
  return a;
}

}  // namespace shape_image_test

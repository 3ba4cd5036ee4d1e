// Support of the sharpening, chroma-blur and tone filter tests: filters
// made by name with number inputs, recorded applications, and premultiplied
// double-precision planes sampled as the kernels sample (nearest or
// bilinear, clear or clamped outside) for the references.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "filters/builtin_filters.h"
#include "image/api/filters/filter_apply_recorder.h"
#include "image/api/jx_filter_shape.h"
#include "image/api/jx_sampler.h"
#include "image/api/jx_vector.h"
#include "platform/razador/number.h"
#include "tests/filters/processing/blur/blur_test_support.h"
#include "tests/filters/processing/filter_test_support.h"

namespace sharpen_test {

using api_test::S;
using blur_test::n;

// The named filter after setDefaults with the image and the numbers set.
inline Ref<JXFilter> make(const char* name, JXImage* image,
                          std::initializer_list<std::pair<const char*, double>> numbers = {}) {
  JXBuiltinFiltersDefine();
  Ref<JXFilter> f = filter_test::make(name, {{"inputImage", image}});
  if (!f) return f;
  for (const auto& [key, value] : numbers) f->setValue_forKey(n(value).get(), S(key).get());
  return f;
}

inline const JXFilterApplication* find(const blur_test::Run& run, const char* kernel, size_t nth = 0) {
  for (const JXFilterApplication& a : run.applications)
    if (a.kernelName == kernel && nth-- == 0) return &a;
  return nullptr;
}

// The bounds of a filter shape (integral rectangle).
inline DXRect boundsOf(MRObject* shape) {
  auto* s = dynamic_cast<JXFilterShape*>(shape);
  return s ? s->extent() : DXRectMake(NAN, NAN, NAN, NAN);
}

inline void expectRect(DXRect r, double x, double y, double w, double h, const std::string& what) {
  EXPECT_DOUBLE_EQ(r.origin.x, x) << what;
  EXPECT_DOUBLE_EQ(r.origin.y, y) << what;
  EXPECT_DOUBLE_EQ(r.size.width, w) << what;
  EXPECT_DOUBLE_EQ(r.size.height, h) << what;
}

struct Px {
  double v[4] = {0, 0, 0, 0};
  Px operator+(const Px& o) const {
    Px p;
    for (int c = 0; c < 4; c++) p.v[c] = v[c] + o.v[c];
    return p;
  }
  Px operator*(double k) const {
    Px p;
    for (int c = 0; c < 4; c++) p.v[c] = v[c] * k;
    return p;
  }
};

// Premultiplied pixels, rows top first; points in row space (x right, y
// down), pixel centres at half-integers. The kernels' tap sets are
// symmetric under turning y over, so row space reads as image space.
struct Plane {
  int width = 0, height = 0;
  std::vector<Px> px;
  Px at(int x, int y, bool clamp) const {
    if (clamp) {
      x = std::clamp(x, 0, width - 1);
      y = std::clamp(y, 0, height - 1);
    } else if (x < 0 || y < 0 || x >= width || y >= height) {
      return Px{};
    }
    return px[static_cast<size_t>(y) * width + x];
  }
  Px nearest(double x, double y) const {
    return at(static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y)), false);
  }
  Px linear(double x, double y, bool clamp) const {
    const double fx = x - 0.5, fy = y - 0.5;
    const int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
    const double tx = fx - x0, ty = fy - y0;
    return at(x0, y0, clamp) * ((1 - tx) * (1 - ty)) + at(x0 + 1, y0, clamp) * (tx * (1 - ty)) +
           at(x0, y0 + 1, clamp) * ((1 - tx) * ty) + at(x0 + 1, y0 + 1, clamp) * (tx * ty);
  }
};

inline Plane planeOf(const std::vector<uint8_t>& bytes, int width, int height) {
  Plane p{width, height, std::vector<Px>(static_cast<size_t>(width) * height)};
  for (size_t i = 0; i < p.px.size(); i++)
    for (int c = 0; c < 4; c++) p.px[i].v[c] = bytes[i * 4 + c] / 255.0;
  return p;
}

// The largest 8-bit error of rendered bytes against a premultiplied
// reference (clamped to [0, 1], NaN as 0, as 8-bit memory holds it).
inline int worst(const std::vector<uint8_t>& rendered, const std::vector<Px>& reference) {
  if (rendered.size() != reference.size() * 4) return 1000;
  int w = 0;
  for (size_t i = 0; i < reference.size(); i++)
    for (int c = 0; c < 4; c++) {
      const double r = reference[i].v[c];
      const double v = std::isnan(r) ? 0 : std::clamp(r, 0.0, 1.0) * 255;
      w = std::max(w, static_cast<int>(std::lround(std::fabs(rendered[i * 4 + c] - v))));
    }
  return w;
}

// Unpremultiplied colour of a pixel (0 for a clear one).
inline void unpremultiply(const Px& p, double u[3]) {
  for (int c = 0; c < 3; c++) u[c] = p.v[3] > 0 ? p.v[c] / p.v[3] : 0;
}

}  // namespace sharpen_test

// Support of the distortion tests: the input pattern read back in double
// precision at any point of the working space, the rendered output held
// against a map from destination to source points, and the one recorded
// application of a filter's output.
#pragma once

#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "image/api/filters/filter_apply_recorder.h"
#include "image/api/jx_color.h"
#include "image/api/jx_filter_shape.h"
#include "image/api/jx_vector.h"
#include "platform/razador/array.h"
#include "platform/razador/number.h"
#include "tests/filters/processing/filter_test_support.h"

namespace distortion_test {

using api_test::S;
using Pixel = std::array<double, 4>;  // premultiplied RGBA in [0, 1]

// Pixel (col, row) of the pattern (rows top first), transparent outside.
inline Pixel texel(const filter_test::Pattern& p, int col, int row) {
  if (col < 0 || row < 0 || col >= p.width || row >= p.height) return {0, 0, 0, 0};
  const size_t i = (static_cast<size_t>(row) * p.width + col) * 4;
  return {p.bytes[i] / 255.0, p.bytes[i + 1] / 255.0, p.bytes[i + 2] / 255.0, p.bytes[i + 3] / 255.0};
}

// The pattern, placed at the origin with y up, read bilinearly between
// pixel centres at the working-space point (x, y).
inline Pixel bilinear(const filter_test::Pattern& p, double x, double y) {
  const double u = x - 0.5, v = (p.height - y) - 0.5;  // column and row, centres whole
  const int c0 = static_cast<int>(std::floor(u)), r0 = static_cast<int>(std::floor(v));
  const double fu = u - c0, fv = v - r0;
  Pixel out{};
  for (int k = 0; k < 4; k++) {
    const double top = texel(p, c0, r0)[k] * (1 - fu) + texel(p, c0 + 1, r0)[k] * fu;
    const double bottom = texel(p, c0, r0 + 1)[k] * (1 - fu) + texel(p, c0 + 1, r0 + 1)[k] * fu;
    out[k] = top * (1 - fv) + bottom * fv;
  }
  return out;
}

// The destination pixel centre (x, y) in, the colour it should have out.
using Expected = std::function<Pixel(double x, double y)>;

// The largest 8-bit error of the image rendered over (0, 0, w, h) against
// the expected colours; 255 when nothing renders.
inline int worstError(JXImage* image, int w, int h, const Expected& expected) {
  if (image == nullptr) return 255;
  std::vector<uint8_t> rendered = filter_test::render(image, w, h);
  if (rendered.size() != static_cast<size_t>(w) * h * 4) return 255;
  int worst = 0;
  for (int row = 0; row < h; row++)
    for (int col = 0; col < w; col++) {
      const Pixel want = expected(col + 0.5, h - row - 0.5);
      for (int k = 0; k < 4; k++) {
        const double v = std::min(std::max(want[k], 0.0), 1.0) * 255.0;
        const int e = static_cast<int>(std::lround(std::fabs(rendered[(row * w + col) * 4 + k] - v)));
        worst = std::max(worst, e);
      }
    }
  return worst;
}

// The source point of a destination point.
using Map = std::function<void(double x, double y, double* sx, double* sy)>;

// Pixels whose centres lie outside the clip (the result's domain) are
// transparent.
inline int worstMappedError(JXImage* image, const filter_test::Pattern& p, int w, int h, const Map& map,
                            DXRect clip = DXRectInfinite) {
  return worstError(image, w, h, [&](double x, double y) {
    if (!DXRectContainsPoint(clip, DXPoint{x, y})) return Pixel{0, 0, 0, 0};
    double sx = x, sy = y;
    map(x, y, &sx, &sy);
    return bilinear(p, sx, sy);
  });
}

// The filter's output read once under a recorder.
struct Output {
  Ref<MRObject> object;
  std::vector<JXFilterApplication> applications;
  JXImage* image() const { return dynamic_cast<JXImage*>(object.get()); }
  const JXFilterApplication& only() const { return applications.at(0); }
};

inline Output read(JXFilter* f) {
  JXFilterApplyRecorder recorder;
  Output out;
  out.object = f->valueForKey(S("outputImage").get());
  out.applications = recorder.applications();
  return out;
}

inline MRObject* option(const JXFilterApplication& a, const char* key) {
  return a.options ? a.options->objectForKey(S(key).get()) : nullptr;
}

inline DXRect definitionExtent(const JXFilterApplication& a) {
  auto* shape = dynamic_cast<JXFilterShape*>(option(a, "definition"));
  return shape ? shape->extent() : DXRectNull;
}

inline JXVector* vectorArgument(const JXFilterApplication& a, size_t i) {
  return i < a.arguments.size() ? dynamic_cast<JXVector*>(a.arguments[i].get()) : nullptr;
}

inline double numberArgument(const JXFilterApplication& a, size_t i) {
  auto* n = i < a.arguments.size() ? dynamic_cast<MRNumber*>(a.arguments[i].get()) : nullptr;
  return n ? n->doubleValue() : NAN;
}

inline Ref<MRNumber> number(double v) { return MRNumber::numberWithDouble(v); }
inline Ref<JXVector> vec(double x, double y) { return JXVector::vectorWithX(x, y); }

inline void expectRect(DXRect got, double x, double y, double w, double h, const std::string& what = "") {
  EXPECT_NEAR(got.origin.x, x, 1e-3) << what;
  EXPECT_NEAR(got.origin.y, y, 1e-3) << what;
  EXPECT_NEAR(got.size.width, w, 1e-3) << what;
  EXPECT_NEAR(got.size.height, h, 1e-3) << what;
}

}  // namespace distortion_test

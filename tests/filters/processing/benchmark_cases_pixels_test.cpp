// The cases the filter benchmarks time, on smaller images, rendered through
// the CPU back end against double-precision references of premultiplied
// colour with transparent pixels outside the source: Gaussian blurs of
// radius 2, 10 and 50, a Lanczos halving and a turn about the centre.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "filters/processing/jx_affine_transform.h"
#include "filters/processing/jx_gaussian_blur.h"
#include "filters/processing/jx_lanczos_scale.h"
#include "platform/razador/affine_transform.h"
#include "platform/runtime/autorelease_pool.h"
#include "tests/filters/processing/filter_test_support.h"

using api_test::S;

namespace {

constexpr double kPi = 3.14159265358979323846;

using Plane = std::vector<double>;  // premultiplied RGBA in [0, 1], top row first

Plane plane(const filter_test::Pattern& p) {
  Plane out(p.bytes.size());
  for (size_t i = 0; i < out.size(); i++) out[i] = p.bytes[i] / 255.0;
  return out;
}

// One separable pass along an axis: out(j) = sum over k of w(j, k) in(k),
// source pixels outside the image contributing nothing.
template <typename Weight>
Plane pass(const Plane& in, int width, int height, bool horizontal, int outCount, int reach, Weight weight,
           double (*centre)(int)) {
  const int outW = horizontal ? outCount : width, outH = horizontal ? height : outCount;
  const int inCount = horizontal ? width : height;
  Plane out(static_cast<size_t>(outW) * outH * 4, 0.0);
  for (int y = 0; y < outH; y++)
    for (int x = 0; x < outW; x++) {
      const int j = horizontal ? x : y;
      const int k0 = std::max(0, static_cast<int>(std::floor(centre(j))) - reach);
      const int k1 = std::min(inCount - 1, static_cast<int>(std::floor(centre(j))) + reach);
      for (int k = k0; k <= k1; k++) {
        const double w = weight(j, k);
        const int sx = horizontal ? k : x, sy = horizontal ? y : k;
        for (int c = 0; c < 4; c++) out[(y * outW + x) * 4 + c] += w * in[(sy * width + sx) * 4 + c];
      }
    }
  return out;
}

int worst(const std::vector<uint8_t>& rendered, const Plane& reference) {
  int e = 0;
  for (size_t i = 0; i < reference.size(); i++)
    e = std::max(e, static_cast<int>(std::lround(std::fabs(rendered[i] - std::clamp(reference[i], 0.0, 1.0) * 255))));
  return e;
}

JXImage* outputOf(JXFilter* f) { return dynamic_cast<JXImage*>(f->valueForKey(S("outputImage").get()).get()); }

TEST(BenchmarkCasesPixels, GaussianBlurRadii2_10_50) {
  MRAutoreleasePool pool;
  JXGaussianBlur::classRecord();
  const int side = 160;
  filter_test::Pattern p = filter_test::pattern(side, side, false);
  const Plane source = plane(p);
  for (double sigma : {2.0, 10.0, 50.0}) {
    // Each tap is the Gaussian's mass over its pixel.
    auto weight = [sigma](int j, int k) {
      const double r = std::sqrt(2.0) * sigma;
      return 0.5 * (std::erf((k - j + 0.5) / r) - std::erf((k - j - 0.5) / r));
    };
    const int reach = static_cast<int>(std::ceil(5 * sigma));
    auto same = [](int j) { return j + 0.5; };
    const Plane rows = pass(source, side, side, true, side, reach, weight, same);
    const Plane want = pass(rows, side, side, false, side, reach, weight, same);
    Ref<MRNumber> radius = MRNumber::numberWithDouble(sigma);
    Ref<JXFilter> f = filter_test::make("JXGaussianBlur", {{"inputImage", p.image.get()}, {"inputRadius", radius.get()}});
    ASSERT_TRUE(f);
    JXImage* image = outputOf(f.get());
    ASSERT_NE(image, nullptr) << sigma;
    std::vector<uint8_t> rendered = filter_test::render(image, side, side);
    ASSERT_FALSE(rendered.empty());
    EXPECT_LE(worst(rendered, want), 2) << "radius " << sigma;
  }
}

double lanczos3(double x) {
  x = std::fabs(x);
  if (x < 1e-9) return 1;
  if (x >= 3) return 0;
  return 3 * std::sin(kPi * x) * std::sin(kPi * x / 3) / (kPi * kPi * x * x);
}

TEST(BenchmarkCasesPixels, LanczosHalving) {
  MRAutoreleasePool pool;
  JXLanczosScaleTransform::classRecord();
  const int w = 96, h = 64;
  filter_test::Pattern p = filter_test::pattern(w, h, true);
  // Destination pixel j is centred on source position 2j + 1: twelve taps,
  // the Lanczos-3 window stretched by 2 and normalised. Each pass's result
  // is held in [0, 1], as the intermediate image is.
  auto weight = [](int j, int k) {
    double sum = 0;
    for (int t = -6; t < 6; t++) sum += lanczos3((t + 0.5) / 2);
    return lanczos3((k + 0.5 - (2 * j + 1)) / 2) / sum;
  };
  auto centre = [](int j) { return 2.0 * j + 1; };
  Plane rows = pass(plane(p), w, h, true, w / 2, 6, weight, centre);
  for (double& v : rows) v = std::clamp(v, 0.0, 1.0);
  const Plane want = pass(rows, w / 2, h, false, h / 2, 6, weight, centre);
  Ref<MRNumber> half = MRNumber::numberWithDouble(0.5);
  Ref<JXFilter> f =
      filter_test::make("JXLanczosScaleTransform", {{"inputImage", p.image.get()}, {"inputScale", half.get()}});
  ASSERT_TRUE(f);
  JXImage* image = outputOf(f.get());
  ASSERT_NE(image, nullptr);
  std::vector<uint8_t> rendered = filter_test::render(image, w / 2, h / 2);
  ASSERT_FALSE(rendered.empty());
  EXPECT_LE(worst(rendered, want), 2);
}

TEST(BenchmarkCasesPixels, RotationAboutTheCentre) {
  MRAutoreleasePool pool;
  JXAffineTransform::classRecord();
  const int side = 64;
  filter_test::Pattern p = filter_test::pattern(side, side, false);
  const Plane source = plane(p);
  // p' = c + R (p - c) in the image's coordinates (y up, pixel centres at
  // half integers).
  const double angle = 10 * kPi / 180, c = side / 2.0, cs = std::cos(angle), sn = std::sin(angle);
  Ref<MRAffineTransform> turn = MRAffineTransform::transformWithStruct(
      {cs, sn, -sn, cs, c - cs * c + sn * c, c - sn * c - cs * c});
  Ref<JXFilter> f = filter_test::make("JXAffineTransform", {{"inputImage", p.image.get()}, {"inputTransform", turn.get()}});
  ASSERT_TRUE(f);
  JXImage* image = outputOf(f.get());
  ASSERT_NE(image, nullptr);
  std::vector<uint8_t> rendered = filter_test::render(image, side, side);
  ASSERT_FALSE(rendered.empty());

  // The bilinear sample of the source at the inverse image of each pixel
  // centre, texels outside transparent: along the turned square's edges the
  // edge texels blend with transparency for half a texel beyond the edge.
  auto texel = [&](int i, int j, int ch) {
    if (i < 0 || j < 0 || i >= side || j >= side) return 0.0;
    return source[((side - 1 - j) * side + i) * 4 + ch];
  };
  Plane want(source.size(), 0.0);
  for (int row = 0; row < side; row++)
    for (int x = 0; x < side; x++) {
      const double px = x + 0.5 - c, py = side - row - 0.5 - c;
      const double sx = c + cs * px + sn * py - 0.5, sy = c - sn * px + cs * py - 0.5;
      if (sx < -1 || sy < -1 || sx > side || sy > side) continue;
      const int i = static_cast<int>(std::floor(sx)), j = static_cast<int>(std::floor(sy));
      const double fx = sx - i, fy = sy - j;
      for (int ch = 0; ch < 4; ch++)
        want[(row * side + x) * 4 + ch] =
            (1 - fy) * ((1 - fx) * texel(i, j, ch) + fx * texel(i + 1, j, ch)) +
            fy * ((1 - fx) * texel(i, j + 1, ch) + fx * texel(i + 1, j + 1, ch));
    }
  EXPECT_LE(worst(rendered, want), 2);
}

}  // namespace

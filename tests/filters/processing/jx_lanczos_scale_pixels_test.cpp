// The Lanczos passes rendered through the CPU back end against a
// double-precision separable reference on premultiplied colour; pixels
// outside the source are transparent.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "filters/processing/jx_lanczos_scale.h"
#include "image/api/filters/filter_apply_recorder.h"
#include "platform/runtime/autorelease_pool.h"
#include "tests/filters/processing/filter_test_support.h"

using api_test::S;

namespace {

using Plane = std::vector<double>;  // premultiplied RGBA, top row first
// The weight of source pixel k for destination pixel j along one axis.
using Weights = std::function<double(int j, int k)>;

// One axis of a separable pass: count source pixels to outCount.
Plane pass(const Plane& in, int width, int height, bool horizontal, int outCount, int taps, const Weights& weight,
           const std::function<int(int)>& firstTap) {
  const int outW = horizontal ? outCount : width, outH = horizontal ? height : outCount;
  Plane out(static_cast<size_t>(outW) * outH * 4, 0.0);
  for (int y = 0; y < outH; y++)
    for (int x = 0; x < outW; x++) {
      const int j = horizontal ? x : y;
      for (int k = firstTap(j); k < firstTap(j) + taps; k++) {
        const int sx = horizontal ? k : x, sy = horizontal ? y : k;
        if (sx < 0 || sy < 0 || sx >= width || sy >= height) continue;
        const double wk = weight(j, k);
        for (int c = 0; c < 4; c++) out[(y * outW + x) * 4 + c] += wk * in[(sy * width + sx) * 4 + c];
      }
      // Each pass's result is held in 0…1, as the intermediate image is.
      for (int c = 0; c < 4; c++) {
        double& v = out[(y * outW + x) * 4 + c];
        v = std::clamp(v, 0.0, 1.0);
      }
    }
  return out;
}

// A halving: destination pixel j is centred on source position 2j + 1.
Plane halve(const Plane& in, int width, int height, bool horizontal) {
  double sum = 0;
  for (double d = 0.25; d < 3; d += 0.5) sum += lanczos(d);
  const double n = 0.5 / sum;
  auto weight = [n](int j, int k) { return n * lanczos((k + 0.5 - (2 * j + 1)) / 2); };
  return pass(in, width, height, horizontal, (horizontal ? width : height) / 2, 12, weight,
              [](int j) { return 2 * j + 1 - 6; });
}

// A resampling pass: destination pixel centre (j + 0.5)·r in the source.
Plane resample(const Plane& in, int width, int height, bool horizontal, double r, int outCount) {
  auto weight = [r](int j, int k) {
    const double t = (j + 0.5) * r - 0.5;
    const double i = std::floor(t), f = t - i;
    const double w[4] = {lanczos2(f + 1), lanczos2(f), lanczos2(1 - f), lanczos2(2 - f)};
    return w[k - static_cast<int>(i) + 1] / (w[0] + w[1] + w[2] + w[3]);
  };
  return pass(in, width, height, horizontal, outCount, 4, weight,
              [r](int j) { return static_cast<int>(std::floor((j + 0.5) * r - 0.5)) - 1; });
}

int worst(const std::vector<uint8_t>& rendered, const Plane& reference) {
  int e = 0;
  for (size_t i = 0; i < reference.size(); i++) {
    const double v = std::clamp(reference[i] * 255.0, 0.0, 255.0);
    e = std::max(e, static_cast<int>(std::lround(std::fabs(rendered[i] - v))));
  }
  return e;
}

}  // namespace

TEST(JXLanczosScaleTransformPixels, HalvingAndEnlargingMatchTheReference) {
  MRAutoreleasePool pool;
  const int w = 16, h = 12;
  filter_test::Pattern p = filter_test::pattern(w, h, false);
  Plane source(p.bytes.size());
  for (size_t i = 0; i < source.size(); i++) source[i] = p.bytes[i] / 255.0;

  struct Case {
    double scale;
    int outW, outH;
    Plane reference;
  };
  const double r = 1 / 1.5f;
  Case cases[] = {
      {0.5, w / 2, h / 2, halve(halve(source, w, h, true), w / 2, h, false)},
      {1.5, 24, 18, resample(resample(source, w, h, true, r, 24), 24, h, false, r, 18)},
  };
  for (Case& c : cases) {
    Ref<MRNumber> s = MRNumber::numberWithDouble(c.scale);
    Ref<JXFilter> f =
        filter_test::make("JXLanczosScaleTransform", {{"inputImage", p.image.get()}, {"inputScale", s.get()}});
    ASSERT_TRUE(f);
    JXFilterApplyRecorder recorder;
    Ref<MRObject> out = f->valueForKey(S("outputImage").get());
    // The resampling kernels of the form in force (the table-driven form
    // runs in a process of its own).
    const char* expected = JXLanczosUpsampleForm() == 0 ? "JXLanczosHorizontalUpsampleOld"
                                                       : "JXLanczosHorizontalUpsample";
    if (c.scale > 1) {
      ASSERT_FALSE(recorder.applications().empty());
      EXPECT_EQ(recorder.applications()[0].kernelName, expected);
    }
    auto* image = dynamic_cast<JXImage*>(out.get());
    ASSERT_NE(image, nullptr) << c.scale;
    EXPECT_EQ(image->extent().size.width, c.outW);
    EXPECT_EQ(image->extent().size.height, c.outH);
    std::vector<uint8_t> rendered = filter_test::render(image, c.outW, c.outH);
    ASSERT_FALSE(rendered.empty());
    EXPECT_LE(worst(rendered, c.reference), 2) << c.scale;
  }
}

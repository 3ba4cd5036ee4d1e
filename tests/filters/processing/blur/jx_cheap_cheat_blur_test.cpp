#include <gtest/gtest.h>

#include <cmath>

#include "filters/processing/blur/jx_cheap_blur.h"
#include "filters/processing/blur/jx_cheat_blur.h"
#include "platform/runtime/autorelease_pool.h"
#include "tests/filters/processing/blur/blur_test_support.h"

using blur_test::n;
using blur_test::S;

namespace {

Ref<JXFilter> cheap(JXImage* image, double passes, double sampling = 1) {
  JXCheapBlur::classRecord();
  Ref<JXFilter> f = filter_test::make("JXCheapBlur", {{"inputImage", image}});
  f->setValue_forKey(n(passes).get(), S("inputPasses").get());
  f->setValue_forKey(n(sampling).get(), S("inputSampling").get());
  return f;
}

Ref<JXFilter> cheat(JXImage* image, double amount) {
  JXCheatBlur::classRecord();
  Ref<JXFilter> f = filter_test::make("JXCheatBlur", {{"inputImage", image}});
  f->setValue_forKey(n(amount).get(), S("inputAmount").get());
  return f;
}

TEST(JXCheapBlur, PlansThroughThePasses) {
  MRAutoreleasePool pool;
  Ref<JXImage> image = api_test::image(16, 16);
  const double vectors[3][2] = {{1, 1}, {-1.4142, 1.4142}, {1.99996, 1.99996}};
  const struct {
    double passes;
    size_t built;
    double t;             // NaN: no lerp applied
    int resultPass;       // the pass returned itself, -1 the input
  } cases[] = {
      {2, 3, NAN, 1},      // t = 0: the pass before the last
      {2.5, 3, 0.5, -2},   // a blend of the third and the second
      {2.96, 3, NAN, 2},   // 9.6 rounds to 10: the third pass itself
      {0, 1, NAN, -1},     // one pass built, t = 0: the input itself
  };
  for (const auto& c : cases) {
    blur_test::Run run = blur_test::outputOf(cheap(image.get(), c.passes).get());
    size_t built = 0;
    for (const std::string& k : run.kernels) built += k == "cheapBlur";
    ASSERT_EQ(built, c.built) << c.passes;
    for (size_t i = 0; i < std::min<size_t>(built, 3); i++) {
      JXVector* v = blur_test::vectorArgument(run.applications[i], 1);
      EXPECT_NEAR(v->X(), vectors[i][0], 1e-4) << c.passes << " pass " << i;
      EXPECT_NEAR(v->Y(), vectors[i][1], 1e-4) << c.passes << " pass " << i;
    }
    const bool lerped = run.kernels.back() == "lerp";
    EXPECT_EQ(lerped, !std::isnan(c.t)) << c.passes;
    if (lerped) {
      EXPECT_NEAR(blur_test::numberArgument(run.applications.back(), 2), c.t, 1e-6);
    }
    if (c.resultPass == -1) {
      EXPECT_EQ(run.out.get(), static_cast<MRObject*>(image.get())) << c.passes;
    }
  }
  // Sampling 2: on a half-size copy, enlarged again.
  blur_test::Run run = blur_test::outputOf(cheap(image.get(), 1, 2).get());
  auto* out = dynamic_cast<JXImage*>(run.out.get());
  ASSERT_TRUE(out);
  EXPECT_GE(out->extent().size.width, 16);
}

TEST(JXCheatBlur, PlansByAmount) {
  MRAutoreleasePool pool;
  Ref<JXImage> image = api_test::image(64, 64);
  const struct {
    double amount;
    std::vector<std::string> kernels;
    double distance;
    double scale;
  } cases[] = {
      {2, {"cross4"}, 0.6667, 1},
      {3, {"box2", "cross4"}, 0.5, 2},
      {8.99, {"box4", "cross4"}, 0.7492, 4},
      {9, {"box6", "cross4"}, 0.5, 6},
      {100, {"box6", "box6", "cross4"}, 0.926, 36},
      {0, {"cross4"}, 0, 1},
  };
  for (const auto& c : cases) {
    blur_test::Run run = blur_test::outputOf(cheat(image.get(), c.amount).get());
    ASSERT_EQ(run.kernels, c.kernels) << c.amount;
    EXPECT_NEAR(blur_test::numberArgument(run.applications.back(), 1), c.distance, 1e-3) << c.amount;
    auto* out = dynamic_cast<JXImage*>(run.out.get());
    ASSERT_TRUE(out) << c.amount;
    // The cross's definition is 2 pixels larger than the reduced image's;
    // the enlargement scales it back by the whole reduction.
    const double reduced = std::ceil(64 / c.scale) + 4;
    EXPECT_NEAR(out->extent().size.width, reduced * c.scale, c.scale * 2) << c.amount;
  }
  // A negative amount returns the input object.
  blur_test::Run run = blur_test::outputOf(cheat(image.get(), -1).get());
  EXPECT_TRUE(run.applications.empty());
  EXPECT_EQ(run.out.get(), static_cast<MRObject*>(image.get()));
}

// Pixels against a double-precision reference running the same passes:
// four linearly filtered samples on the pinwheel of each pass's vector,
// clear outside each pass's definition, and the blend of the last two.
TEST(JXCheapBlurPixels, MatchTheReference) {
  MRAutoreleasePool pool;
  const int width = 36, height = 24, pad = 24;
  const std::vector<uint8_t> bytes = blur_test::blocks(width, height, 3);
  Ref<JXImage> image = blur_test::imageOf(bytes, width, height);
  for (double passes : {1.0, 2.5, 4.3}) {
    const float base = std::floor(static_cast<float>(passes));
    const int count = static_cast<int>(base) + 1;
    const float t = std::round((static_cast<float>(passes) - base) * 10) / 10;
    blur_test::Plane current = blur_test::planeOf(bytes, width, height, pad), previous = current;
    float d = 1, sign = 1;
    int grown = 0;  // the definition's growth on each side so far
    for (int i = 0; i < count; i++) {
      // The planes hold the rows top first: the image's y offsets turn over.
      const double vx = d * sign, vy = -static_cast<double>(d);
      const double a[2] = {0.6666667 * vx, 0.3333333 * vy}, b[2] = {-0.3333333 * vx, 0.6666667 * vy};
      grown += static_cast<int>(d * 1.3333f);
      previous = current;
      current = blur_test::mapPlane(previous, [&](double x, double y, int c) {
        const int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
        if (ix < -grown || iy < -grown || ix >= width + grown || iy >= height + grown) return 0.0;
        return 0.25 * (previous.bilinear(x + a[0], y + a[1], c) + previous.bilinear(x - a[0], y - a[1], c) +
                       previous.bilinear(x + b[0], y + b[1], c) + previous.bilinear(x - b[0], y - b[1], c));
      });
      d = static_cast<float>(static_cast<double>(d) * 1.4142);
      sign = -sign;
    }
    blur_test::Plane want = blur_test::mapPlane(current, [&](double x, double y, int c) {
      const int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
      return current.at(ix, iy, c) * t + previous.at(ix, iy, c) * (1 - t);
    });
    Ref<JXImage> out = blur_test::outputImage(cheap(image.get(), passes).get());
    ASSERT_TRUE(out);
    const std::vector<uint8_t> got = filter_test::render(out.get(), width, height);
    ASSERT_FALSE(got.empty());
    EXPECT_LE(blur_test::worstError(got, width, height, want), 2) << passes;
  }
}

// A uniform opaque area stays uniform through the reductions, the cross
// and the enlargement, away from the image's border.
TEST(JXCheatBlurPixels, FlatAreasStayFlat) {
  MRAutoreleasePool pool;
  const int size = 72;
  std::vector<uint8_t> bytes(static_cast<size_t>(size) * size * 4);
  for (size_t i = 0; i < bytes.size(); i += 4) {
    bytes[i] = 40;
    bytes[i + 1] = 160;
    bytes[i + 2] = 90;
    bytes[i + 3] = 255;
  }
  Ref<JXImage> image = blur_test::imageOf(bytes, size, size);
  for (double amount : {2.0, 4.0, 20.0}) {
    Ref<JXImage> out = blur_test::outputImage(cheat(image.get(), amount).get());
    ASSERT_TRUE(out);
    const std::vector<uint8_t> got = filter_test::render(out.get(), size, size);
    for (int y = 20; y < 52; y++)
      for (int x = 20; x < 52; x++)
        for (int c = 0; c < 4; c++)
          ASSERT_NEAR(got[(static_cast<size_t>(y) * size + x) * 4 + c], bytes[c], 2) << amount << " " << x << "," << y;
  }
}

}  // namespace

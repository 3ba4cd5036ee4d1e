/*
 * Checks the sharpening and noise-reduction filters from two sides. The first tests read the
 * recorded kernel applications: which passes ran, with which arguments, domains and regions, and
 * when a filter skips its work and returns the input object. The JXSharpeningPixels tests render
 * the output and compare it with double-precision references computed here from the same bytes.
 * Those references are evaluated at pixel centres and allow an error of two 8-bit steps.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "filters/noise_reduction_kernel.h"
#include "filters/processing/jx_gaussian_blur.h"
#include "filters/processing/sharpen/jx_sharpening.h"
#include "platform/runtime/autorelease_pool.h"
#include "tests/filters/processing/sharpen/sharpen_test_support.h"

using namespace sharpen_test;

namespace {

// Converts the image pointer to the base type, so that EXPECT_EQ compares two pointers of the same
// type.
MRObject* input(MRObject* image) { return image; }

TEST(JXUnsharpMask, IntensityShortcutAndBlurredSampler) {
  MRAutoreleasePool pool;
  Ref<JXImage> image = api_test::image(16, 16);
  // The shortcut goes by magnitude, since −0.0009 takes it too. With 0.001 applied further down,
  // the limit lies above 0.0009 and no higher than 0.001.
  for (double k : {0.0009, -0.0009, 0.0}) {
    blur_test::Run run = blur_test::outputOf(make("JXUnsharpMask", image.get(), {{"inputIntensity", k}}).get());
    EXPECT_EQ(run.out.get(), input(image.get())) << k;
    // No recorded application means that the shortcut is taken before the blur is built, not
    // after.
    EXPECT_TRUE(run.applications.empty()) << k;
  }
  blur_test::Run run = blur_test::outputOf(make("JXUnsharpMask", image.get(), {{"inputIntensity", 0.001}}).get());
  const JXFilterApplication* a = find(run, "sharpen");
  ASSERT_TRUE(a);
  ASSERT_EQ(a->arguments.size(), 3u);
  // The second sampler reads the Gaussian blur: its image is larger than the
  // input by the blur's reach.
  auto* s0 = dynamic_cast<JXSampler*>(a->arguments[0].get());
  auto* s1 = dynamic_cast<JXSampler*>(a->arguments[1].get());
  ASSERT_TRUE(s0 && s1);
  EXPECT_GT(s1->definition()->extent().size.width, s0->definition()->extent().size.width);
  EXPECT_GT(run.applications.size(), 1u);  // the blur's own passes
}

TEST(JXNoiseReduction, ParametersAndRegion) {
  MRAutoreleasePool pool;
  Ref<JXImage> image = api_test::image(16, 16);
  const struct {
    double noise, sharpness;
    // Expected X, Y and Z of the parameter vector. For noise 0.02 and sharpness 0.4 the slope is t
    // = 1.4 / −0.02 = −70, so X = −0.4 + 70 × 0.02 = 1.0, Y = t / 3 and Z = −0.4. When the noise
    // level is not above 0, X and Z are both −sharpness and Y is 0.
    double p[3];
  } cases[] = {
      {0.02, 0.4, {1.0, -70.0 / 3, -0.4}},
      {-0.1, 0.4, {-0.4, 0, -0.4}},
      {0, 0, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    Ref<JXFilter> f = make("JXNoiseReduction", image.get(), {{"inputNoiseLevel", c.noise}, {"inputSharpness", c.sharpness}});
    blur_test::Run run = blur_test::outputOf(f.get());
    const JXFilterApplication* a = find(run, "noiseReduction");
    ASSERT_TRUE(a) << c.noise;
    auto* P = blur_test::vectorArgument(*a, 3);
    ASSERT_TRUE(P);
    EXPECT_NEAR(P->X(), c.p[0], 1e-5) << c.noise;
    EXPECT_NEAR(P->Y(), c.p[1], 1e-4) << c.noise;
    EXPECT_NEAR(P->Z(), c.p[2], 1e-6) << c.noise;
    EXPECT_EQ(a->regionSelector, MR_SELECTOR("regionOf:destRect:userInfo:"));
  }
  JXNoiseReduction nr;
  // Two pixels more on each side: 10 − 2 = 8 and 20 + 4 = 24. The taps lie about 1.29 away and
  // bilinear reading adds half a pixel, 1.79 in all, so a margin of one would cut off what they
  // read.
  expectRect(nr.regionOf(0, DXRectMake(10, 10, 20, 20), nullptr), 8, 8, 24, 24, "noise reduction");
}

TEST(JXRAWSharpen, ReductionDomainsAndShortcut) {
  MRAutoreleasePool pool;
  // Odd sizes make the rounding of the reduced domains visible.
  Ref<JXImage> image = api_test::image(101, 99);
  blur_test::Run run = blur_test::outputOf(
      make("JXRAWSharpen", image.get(), {{"inputSharpness", 0}, {"inputChrominanceSoftness", 0.0005}}).get());
  EXPECT_EQ(run.out.get(), input(image.get()));
  run = blur_test::outputOf(
      make("JXRAWSharpen", image.get(), {{"inputSharpness", 0}, {"inputChrominanceSoftness", 1.5}}).get());
  ASSERT_EQ(run.kernels, (std::vector<std::string>{"downsampleBlockRAW", "downsampleCrossRAW", "sharpenRAWMerge"}));
  // Half of 101 × 99 rounded outwards is 51 × 50, and one pixel on each side makes 53 × 52 from
  // −1.
  expectRect(boundsOf(blur_test::option(run.applications[0], "definition")), -1, -1, 53, 52, "D1");
  // Halving D1 again, x from −1 to 52 and y from −1 to 51, and rounding outwards gives −1 to 26
  // both ways; two more pixels on each side give −3 to 28, a width of 31.
  expectRect(boundsOf(blur_test::option(run.applications[1], "definition")), -3, -3, 31, 31, "D2");
  // Two separate filters carry the same marker, which regionOf relies on to recognise the pass.
  EXPECT_EQ(blur_test::option(run.applications[0], "user_info"),
            blur_test::option(blur_test::outputOf(make("JXRAWSharpen", image.get()).get()).applications[0], "user_info"));
  JXVector* amount = blur_test::vectorArgument(run.applications[2], 2);
  ASSERT_TRUE(amount);
  // Agrees with 1 − 1.5 for the softness of 1.5: the amount goes below 0 without being clamped.
  EXPECT_DOUBLE_EQ(amount->Y(), -0.5);
  auto* u = dynamic_cast<JXSampler*>(run.applications[2].arguments[1].get());
  ASSERT_TRUE(u);
  // The merge reads the reduced image through a sampler that covers the full input size again.
  expectRect(u->definition()->extent(), 0, 0, 101, 99, "U");

  JXRAWSharpen f;
  const DXRect d = DXRectMake(10, 10, 20, 20);
  // A string of the same text is not the marker.
  Ref<MRString> lookalike = S("downsampleBlock");
  // The reducing passes read at twice the scale of what they write. The block pass doubles the
  // rectangle to 20, 20, 40, 40 and adds one pixel per side, the cross pass adds two, and the
  // merge reads exactly its destination.
  expectRect(f.regionOf(0, d, blur_test::option(run.applications[0], "user_info")), 19, 19, 42, 42, "block");
  expectRect(f.regionOf(0, d, blur_test::option(run.applications[1], "user_info")), 18, 18, 44, 44, "cross");
  expectRect(f.regionOf(0, d, nullptr), 10, 10, 20, 20, "merge");
  expectRect(f.regionOf(0, d, lookalike.get()), 8, 8, 24, 24, "other");
}

TEST(JXSharpenLuminance, PassRegions) {
  MRAutoreleasePool pool;
  Ref<JXImage> image = api_test::image(16, 16);
  blur_test::Run run = blur_test::outputOf(make("JXSharpenLuminance", image.get()).get());
  ASSERT_EQ(run.kernels, (std::vector<std::string>{"sharpenLuminanceBlur", "sharpenLuminanceMerge"}));
  JXSharpenLuminance f;
  const DXRect d = DXRectMake(10, 10, 20, 20);
  expectRect(f.regionOf(0, d, blur_test::option(run.applications[0], "user_info")), 8, 8, 24, 24, "blur");
  // The merge needs no margin, because the neighbourhood was already gathered by the blur pass.
  expectRect(f.regionOf(1, d, blur_test::option(run.applications[1], "user_info")), 10, 10, 20, 20, "merge");
  JXVector* amount = blur_test::vectorArgument(run.applications[1], 3);
  ASSERT_TRUE(amount);
  // The amount is sharpness + 1, as in the luminance reference below, so 1.4 corresponds to a
  // default sharpness of 0.4.
  EXPECT_NEAR(amount->X(), 1.4, 1e-6);
  blur_test::Run none = blur_test::outputOf(make("JXSharpenLuminance", image.get(), {{"inputSharpness", 0.0009}}).get());
  EXPECT_EQ(none.out.get(), input(image.get()));
}

TEST(JXHomomorphicSharpen, ShortcutAndPasses) {
  MRAutoreleasePool pool;
  Ref<JXImage> image = api_test::image(16, 16);
  EXPECT_EQ(blur_test::outputOf(make("JXHomomorphicSharpen", image.get(), {{"inputIntensity", 0.0009}}).get()).out.get(),
            input(image.get()));
  blur_test::Run run = blur_test::outputOf(make("JXHomomorphicSharpen", image.get()).get());
  EXPECT_NE(find(run, "logSpace"), nullptr);
  EXPECT_NE(find(run, "sharpenExp"), nullptr);
}

// The nine-tap blur of the noise reduction and luminance sharpening: the
// centre, four axial linear taps a away and four diagonal ones (±g, ±g).
Px nineTaps(const Plane& p, double x, double y, double a, double g, double wa, double wg, double wc, bool clamp) {
  // Passing wc = 0 leaves the centre out, for a caller that adds it from a nearest read instead.
  Px s = p.linear(x, y, clamp) * wc;
  s = s + (p.linear(x + a, y, clamp) + p.linear(x - a, y, clamp) + p.linear(x, y + a, clamp) +
           p.linear(x, y - a, clamp)) * wa;
  s = s + (p.linear(x + g, y + g, clamp) + p.linear(x - g, y - g, clamp) + p.linear(x + g, y - g, clamp) +
           p.linear(x - g, y + g, clamp)) * wg;
  return s;
}

// The merge of the luminance filters in (Y, R − Y, B − Y).
Px lumaMerge(const Px& c, const Px& b, const double amount[3]) {
  auto form = [](const Px& p, double v[3]) {
    const double y = 0.299 * p.v[0] + 0.587 * p.v[1] + 0.114 * p.v[2];
    v[0] = y;
    v[1] = p.v[0] - y;
    v[2] = p.v[2] - y;
  };
  double v[3], vb[3], o[3];
  form(c, v);
  form(b, vb);
  // An amount of 1 keeps the original component, 0 would give the blurred one, and more than 1
  // pushes away from the blur: with 1.4 a luma of 0.6 over a blur of 0.5 becomes 0.64.
  for (int i = 0; i < 3; i++) o[i] = vb[i] + amount[i] * (v[i] - vb[i]);
  Px out;
  out.v[0] = o[0] + o[1];
  out.v[2] = o[0] + o[2];
  // Green comes last because it is solved from the luma equation, which needs red and blue.
  out.v[1] = (o[0] - 0.299 * out.v[0] - 0.114 * out.v[2]) / 0.587;
  out.v[3] = c.v[3];
  return out;
}

// Pixels of the single-pass filters against double references, on blocks
// with sharp edges and flat areas; identity values give the input back.
TEST(JXSharpeningPixels, MatchTheReferences) {
  MRAutoreleasePool pool;
  const int w = 28, h = 20;
  const std::vector<uint8_t> bytes = blur_test::blocks(w, h, 2);
  Ref<JXImage> image = blur_test::imageOf(bytes, w, h);
  const Plane p = planeOf(bytes, w, h);
  struct Case {
    const char* name;
    // Does not own its pairs. They stay alive with the cases array because each row is written in
    // braces directly in its initializer.
    std::initializer_list<std::pair<const char*, double>> inputs;
    std::function<Px(double, double)> reference;
  };
  // Four wa, four wg and one wc add up to 1 within 1e-7, so flat areas keep their value through
  // the blur.
  const double wa = 0.10908890912532807, wg = 0.11493492751121522, wc = 0.10390470414161683;
  auto noise = [&](double s, double nl) {
    // s and nl are captured by value because they are parameters of the outer lambda and are gone
    // once it returns; the image plane and the weights belong to the test and outlive every call.
    return [&, s, nl](double x, double y) {
      const float sf = static_cast<float>(s), nf = static_cast<float>(nl);
      double P[3] = {-sf, 0, -sf};
      if (nf > 0) {
        const float t = static_cast<float>((sf + 1.0f) / -0.019999999552965164);
        P[0] = -sf - t * nf;
        P[1] = t / 3.0;
      }
      const Px c = p.linear(x, y, true);
      const Px b = nineTaps(p, x, y, 1.2912, 1.2921, wa, wg, wc, true);
      const Px d = c + b * -1;
      const double m = std::fabs(d.v[0]) + std::fabs(d.v[1]) + std::fabs(d.v[2]);
      // k fades from smoothing to sharpening as the local difference m grows. With P = (1, −23.3,
      // −0.4), a flat spot with m = 0 has k = 1 and becomes the blur; at m = 0.06 k reaches −0.4,
      // its lower limit, and the pixel becomes c + 0.4 d. With noise and sharpness 0, k is 0 and
      // the pixel stays as it is.
      const double k = std::min(std::max(P[0] + P[1] * m, P[2]), 1.0);
      return c + d * -k;
    };
  };
  auto luminance = [&](double s) {
    return [&, s](double x, double y) {
      const Px c = p.nearest(x, y);
      // The centre tap is taken from the nearest read c with its own weight, hence the 0 for wc.
      // At pixel centres nearest and bilinear reads agree.
      const Px b = nineTaps(p, x, y, 1.2912, 1.2921, wa, wg, 0, true) + c * 0.1039047;
      // Only luma is boosted; the amounts of 1 keep both colour differences of the unblurred
      // pixel.
      const double amount[3] = {s + 1, 1, 1};
      return lumaMerge(c, b, amount);
    };
  };
  const Case cases[] = {
      {"JXNoiseReduction", {{"inputNoiseLevel", 0.02}, {"inputSharpness", 0.4}}, noise(0.4, 0.02)},
      {"JXNoiseReduction", {{"inputNoiseLevel", 0.1}, {"inputSharpness", 1.5}}, noise(1.5, 0.1)},
      {"JXNoiseReduction", {{"inputNoiseLevel", 0}, {"inputSharpness", 0}}, noise(0, 0)},
      {"JXSharpenLuminance", {{"inputSharpness", 0.4}}, luminance(0.4)},
      {"JXSharpenLuminance", {{"inputSharpness", 2}}, luminance(2)},
  };
  for (const Case& c : cases) {
    Ref<JXFilter> f = make(c.name, image.get(), c.inputs);
    Ref<JXImage> out = blur_test::outputImage(f.get());
    ASSERT_TRUE(out) << c.name;
    std::vector<Px> want(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) want[static_cast<size_t>(y) * w + x] = c.reference(x + 0.5, y + 0.5);
    // A size mismatch makes worst return 1000, so it fails here as well. The message shows only
    // the first input's value.
    EXPECT_LE(worst(filter_test::render(out.get(), w, h), want), 2) << c.name << " " << c.inputs.begin()->second;
  }
}

// The unsharp mask against in + k (in − blur), the blur rendered by the
// Gaussian blur itself in floats.
TEST(JXSharpeningPixels, UnsharpMaskIsTheClassicMask) {
  MRAutoreleasePool pool;
  const int w = 32, h = 24;
  const std::vector<uint8_t> bytes = blur_test::blocks(w, h, 3);
  Ref<JXImage> image = blur_test::imageOf(bytes, w, h);
  for (double radius : {2.5, 6.0}) {
    Ref<JXFilter> blur = make("JXGaussianBlur", image.get(), {{"inputRadius", radius}});
    // Floats keep the blur unrounded before its difference from the input is scaled.
    const std::vector<float> b = filter_test::renderFloat(blur_test::outputImage(blur.get()).get(), w, h);
    Ref<JXFilter> f = make("JXUnsharpMask", image.get(), {{"inputRadius", radius}, {"inputIntensity", 0.8}});
    const std::vector<uint8_t> got = filter_test::render(blur_test::outputImage(f.get()).get(), w, h);
    std::vector<Px> want(static_cast<size_t>(w) * h);
    for (size_t i = 0; i < want.size(); i++)
      for (int c = 0; c < 4; c++) {
        const double in = bytes[i * 4 + c] / 255.0;
        // Applied to all four components, alpha included. Results outside 0 to 1 are left as they
        // are, since worst clamps the reference: 1 over a blur of 0.5 gives 1.4 and is compared as
        // 1.
        want[i].v[c] = in + 0.8 * (in - b[i * 4 + c]);
      }
    EXPECT_LE(worst(got, want), 2) << radius;
  }
}

// The RAW sharpening and the logarithmic sharpening at their identity
// values (sharpness and softness 0, intensity 0 past the shortcut) give
// the input pixels back; nil numbers read as 0.
TEST(JXSharpeningPixels, IdentityValuesGiveTheInput) {
  MRAutoreleasePool pool;
  const int w = 24, h = 16;
  const std::vector<uint8_t> bytes = blur_test::blocks(w, h, 2);
  Ref<JXImage> image = blur_test::imageOf(bytes, w, h);
  const Plane p = planeOf(bytes, w, h);
  Ref<JXFilter> raw = make("JXRAWSharpen", image.get(), {{"inputSharpness", 0.002}, {"inputChrominanceSoftness", 0}});
  EXPECT_LE(worst(filter_test::render(blur_test::outputImage(raw.get()).get(), w, h), p.px), 2);
  // An intensity of 0.0009 would return the input object itself; 0.002 is above that, so the
  // logarithm and exponential passes have to cancel out.
  Ref<JXFilter> homomorphic = make("JXHomomorphicSharpen", image.get(), {{"inputIntensity", 0.002}});
  EXPECT_LE(worst(filter_test::render(blur_test::outputImage(homomorphic.get()).get(), w, h), p.px), 2);
  Ref<JXFilter> nr = make("JXNoiseReduction", image.get());
  // Replaces the defaults with nil. Read as 0, they give P = (0, 0, 0) and k = 0, which leaves
  // each pixel unchanged.
  nr->setValue_forKey(nullptr, S("inputSharpness").get());
  nr->setValue_forKey(nullptr, S("inputNoiseLevel").get());
  EXPECT_LE(worst(filter_test::render(blur_test::outputImage(nr.get()).get(), w, h), p.px), 2);
}

}  // namespace

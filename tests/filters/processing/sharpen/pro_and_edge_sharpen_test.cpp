/*
 * Checks sharpening filters that work on luma, both through their recorded passes and against
 * double-precision pictures. The pyramid filters blur the luma at doubling spacings and add back
 * weighted differences between successive levels; their edge variant scales that by an edge mask,
 * and a display filter shows the mask itself. The small filters compare the luma with a single
 * blur and can also soften chroma. The pass tests pin weights, gains, domains and shortcuts, and
 * the pixel tests rebuild the same arithmetic and allow a worst difference of 2.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "filters/processing/sharpen/jx_pro_sharpen.h"
#include "platform/runtime/autorelease_pool.h"
#include "tests/filters/processing/sharpen/sharpen_test_support.h"

using namespace sharpen_test;

namespace {

double numberAt(const JXFilterApplication& a, size_t i) { return blur_test::numberArgument(a, i); }

TEST(JXProSharpen, WeightsDomainsAndRegions) {
  MRAutoreleasePool pool;
  Ref<JXImage> image = api_test::image(100, 100);
  blur_test::Run run = blur_test::outputOf(make("JXProSharpen", image.get()).get());
  const JXFilterApplication* combine = find(run, "sharpenCombine6");
  ASSERT_TRUE(combine);
  // The weights fall by a factor of 0.6 from level to level and are scaled to add up to 0.6: the
  // first is 0.6 * 0.4 / (1 - 0.6^6) = 0.251745. They start at argument 7 of the combining kernel.
  const double weights[6] = {0.251745, 0.151047, 0.090628, 0.054377, 0.032626, 0.019576};
  for (int i = 0; i < 6; i++) EXPECT_NEAR(numberAt(*combine, 7 + i), weights[i], 1e-6) << i;
  const JXFilterApplication* h8 = find(run, "horizBlur8");
  const JXFilterApplication* v8 = find(run, "vertBlur8");
  ASSERT_TRUE(h8 && v8);
  // Domains add up along the chain. Spacings 1, 2 and 4 have already grown both axes by 7; the
  // horizontal pass of 8 takes x to 15 and leaves y at 7 until the vertical pass follows. After
  // spacing 32 the total is 63, hence a result 100 + 126 wide.
  expectRect(boundsOf(blur_test::option(*h8, "definition")), -15, -7, 130, 114, "horizBlur8");
  expectRect(boundsOf(blur_test::option(*v8, "definition")), -15, -15, 130, 130, "vertBlur8");
  EXPECT_EQ(h8->regionSelector, MR_SELECTOR("horizBlur8ROI:destRect:userInfo:"));
  expectRect(dynamic_cast<JXImage*>(run.out.get())->extent(), -63, -63, 226, 226, "result");
  JXProSharpen f;
  // Each blur pass reads along one axis, so its region grows by the spacing on that axis alone.
  expectRect(f.horizBlurROI<8>(0, DXRectMake(0, 0, 100, 100), nullptr), -8, 0, 116, 100, "horizBlur8 region");
  expectRect(f.vertBlurROI<32>(0, DXRectMake(0, 0, 100, 100), nullptr), 0, -32, 100, 164, "vertBlur32 region");

  // Falloff 1: every weight is s / 6; sharpness 0: all 0 and every pass runs.
  run = blur_test::outputOf(make("JXProSharpen", image.get(), {{"inputFalloff", 1}, {"inputSharpness", 0.6}}).get());
  for (int i = 0; i < 6; i++) EXPECT_NEAR(numberAt(*find(run, "sharpenCombine6"), 7 + i), 0.1, 1e-7);
  run = blur_test::outputOf(make("JXProSharpen", image.get(), {{"inputSharpness", 0}}).get());
  // Twelve of these are the blurs, two for each spacing from 1 to 32. Zero sharpness is no
  // shortcut here, unlike the switches of the small filters.
  EXPECT_EQ(run.applications.size(), 15u);
}

TEST(JXProSharpenEdges, WeightsGainAndDomains) {
  MRAutoreleasePool pool;
  Ref<JXImage> image = api_test::image(100, 100);
  blur_test::Run run = blur_test::outputOf(make("JXProSharpenEdges", image.get()).get());
  const JXFilterApplication* combine = find(run, "sharpenCombine3");
  ASSERT_TRUE(combine);
  // Three levels with a falloff of 0.69 and a sharpness of 1.13: 1.13 / (1 + 0.69 + 0.4761) =
  // 0.521675, and each later weight is 0.69 times the one before.
  EXPECT_NEAR(numberAt(*combine, 4), 0.521675, 1e-6);
  EXPECT_NEAR(numberAt(*combine, 5), 0.359956, 1e-6);
  EXPECT_NEAR(numberAt(*combine, 6), 0.248369, 1e-6);
  const JXFilterApplication* edges = find(run, "findEdges");
  ASSERT_TRUE(edges);
  // The gain is a power of ten of the edge scale: 10^1.2 = 15.848932. For the same reason a scale
  // of 0 gives a gain of 1 in the display below, not 0.
  EXPECT_NEAR(numberAt(*edges, 1), 15.848932, 1e-5);
  EXPECT_EQ(edges->regionSelector, MR_SELECTOR("expandByOneROI:destRect:userInfo:"));
  expectRect(JXProSharpenEdges().expandByOneROI(0, DXRectMake(0, 0, 100, 100), nullptr), -1, -1, 102, 102, "edges");
  EXPECT_EQ(run.kernels.back(), "edgeSharpenOverlay");

  blur_test::Run display =
      blur_test::outputOf(make("JXProSharpeningEdgesDisplay", image.get(), {{"inputEdgeScale", 0}}).get());
  // The display needs no pyramid, just the mask and two softening passes, and it keeps the image's
  // extent.
  ASSERT_EQ(display.kernels, (std::vector<std::string>{"edgesPrep", "findEdges", "smallBlur", "smallBlur"}));
  EXPECT_NEAR(numberAt(display.applications[1], 1), 1, 1e-7);
  expectRect(dynamic_cast<JXImage*>(display.out.get())->extent(), 0, 0, 100, 100, "display");
}

// A luma plane on a padded grid, blurred as the pyramid passes do (clear
// beyond the grid, which lies outside every pass's domain).
struct Grid {
  int w, h;
  std::vector<double> v;
  double at(int x, int y) const { return x < 0 || y < 0 || x >= w || y >= h ? 0 : v[static_cast<size_t>(y) * w + x]; }
  // One axis of the blur, weighted 1, 2, 1 over 4 with taps n pixels apart. It writes to a new
  // grid because neighbours still have to read unblurred values, and because the levels are all
  // needed afterwards.
  Grid pass(int n, bool horizontal) const {
    Grid g{w, h, std::vector<double>(v.size())};
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++)
        g.v[static_cast<size_t>(y) * w + x] =
            0.5 * at(x, y) + 0.25 * (horizontal ? at(x - n, y) + at(x + n, y) : at(x, y - n) + at(x, y + n));
    return g;
  }
};

// The pyramid sharpening against a double reference: only Y changes, and
// the inverse NTSC matrix's first column is all ones, so every colour
// component gains the change of Y. The edge variant mixes toward that by
// the clamped Sobel magnitude of the luma.
TEST(JXProSharpenPixels, MatchTheReference) {
  MRAutoreleasePool pool;
  // The padding has to exceed the pyramid's total reach of 1 + 2 + 4 + 8 + 16 + 32 = 63, so that
  // nothing spread from the image is lost at the grid's edge.
  const int w = 24, h = 16, pad = 100, gw = w + 2 * pad, gh = h + 2 * pad;
  const std::vector<uint8_t> bytes = blur_test::blocks(w, h, 2);
  Ref<JXImage> image = blur_test::imageOf(bytes, w, h);
  const Plane p = planeOf(bytes, w, h);
  Grid y0{gw, gh, std::vector<double>(static_cast<size_t>(gw) * gh, 0)};
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      const Px& c = p.px[static_cast<size_t>(y) * w + x];
      // The image sits at (pad, pad) in the grid; later reads add the same shift.
      y0.v[static_cast<size_t>(y + pad) * gw + x + pad] = 0.299 * c.v[0] + 0.587 * c.v[1] + 0.114 * c.v[2];
    }
  std::vector<Grid> levels{y0};
  // Gives seven grids: the luma itself and six blurs, each made from the one before.
  for (int n = 1; n <= 32; n *= 2) levels.push_back(levels.back().pass(n, true).pass(n, false));
  // Takes image coordinates. Every weight applies to what one blur step removed, level i minus
  // level i + 1, so the length of the list decides how deep the sum goes: six levels for one
  // filter, three for the other.
  auto dY = [&](int x, int y, const std::vector<double>& weights) {
    double d = 0;
    for (size_t i = 0; i < weights.size(); i++) d += weights[i] * (levels[i].at(x + pad, y + pad) - levels[i + 1].at(x + pad, y + pad));
    return d;
  };
  // Kept in single precision up to the weights, and only then widened. The loop leaves total at 1
  // + 0.6 + ... + 0.6^5 = 2.38336.
  const float f = 0.6f, s = 0.8f;
  float total = 1, pw = f;
  std::vector<double> w6{1};
  for (int i = 1; i < 6; i++) {
    w6.push_back(pw);
    total += pw;
    pw *= f;
  }
  // Dividing by the total makes the weights add up to the sharpness, whatever the falloff: the
  // first becomes 0.8 / 2.38336, about 0.3357.
  for (double& x : w6) x = static_cast<float>(x) * (s / total);
  std::vector<Px> want(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      Px c = p.px[static_cast<size_t>(y) * w + x];
      const double d = dY(x, y, w6);
      for (int k = 0; k < 3; k++) c.v[k] += d;
      want[static_cast<size_t>(y) * w + x] = c;
    }
  Ref<JXFilter> pro = make("JXProSharpen", image.get(), {{"inputFalloff", 0.6}, {"inputSharpness", 0.8}});
  EXPECT_LE(worst(filter_test::render(blur_test::outputImage(pro.get()).get(), w, h), want), 2);

  // The edge variant with its defaults.
  const float fe = 0.69f, se = 1.13f, ke = se / ((fe + 1) + fe * fe);
  const std::vector<double> w3{ke, fe * ke, (fe * fe) * ke};
  const double gain = static_cast<float>(std::pow(10.0, static_cast<double>(1.2f)));
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      auto l = [&](int dx, int dy) { return y0.at(x + dx + pad, y + dy + pad); };
      // Row space turns y over: the magnitude is the same.
      const double gx = (l(1, -1) + 2 * l(1, 0) + l(1, 1)) - (l(-1, -1) + 2 * l(-1, 0) + l(-1, 1));
      const double gy = (l(-1, 1) + 2 * l(0, 1) + l(1, 1)) - (l(-1, -1) + 2 * l(0, -1) + l(1, -1));
      // A clean vertical step of height 1 gives gx = 4, which the factor 0.25 brings to 1. With a
      // gain near 15.85 the mask is already full for a step of about 0.063.
      const double e = std::clamp(std::sqrt(gx * gx + gy * gy) * 0.25 * gain, 0.0, 1.0);
      Px c = p.px[static_cast<size_t>(y) * w + x];
      const double d = dY(x, y, w3);
      // The mask scales the change of luma: where it is 0 the pixel stays as it was, and where it
      // is 1 the full sharpening applies.
      for (int k = 0; k < 3; k++) c.v[k] += e * d;
      want[static_cast<size_t>(y) * w + x] = c;
    }
  Ref<JXFilter> edges = make("JXProSharpenEdges", image.get());
  EXPECT_LE(worst(filter_test::render(blur_test::outputImage(edges.get()).get(), w, h), want), 2);

  // The display: the opaque grey edge image softened twice by the binomial
  // (1, 2, 1) x (1, 2, 1) / 16, clear outside the image after each pass.
  std::vector<double> e(static_cast<size_t>(w) * h), a(e.size(), 1.0);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      auto l = [&](int dx, int dy) { return y0.at(x + dx + pad, y + dy + pad); };
      const double gx = (l(1, -1) + 2 * l(1, 0) + l(1, 1)) - (l(-1, -1) + 2 * l(-1, 0) + l(-1, 1));
      const double gy = (l(-1, 1) + 2 * l(0, 1) + l(1, 1)) - (l(-1, -1) + 2 * l(0, -1) + l(1, -1));
      e[static_cast<size_t>(y) * w + x] = std::clamp(std::sqrt(gx * gx + gy * gy) * 0.25 * gain, 0.0, 1.0);
    }
  // Colour and alpha are softened separately into fresh arrays, so that each pass reads only the
  // values of the previous one.
  for (int pass = 0; pass < 2; pass++) {
    std::vector<double> ne(e.size()), na(e.size());
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) {
        double se = 0, sa = 0;
        for (int dy = -1; dy <= 1; dy++)
          for (int dx = -1; dx <= 1; dx++) {
            // Outside pixels count as clear and the weights are not rescaled, so alpha drops along
            // the border: after one pass an edge pixel has 12/16 and a corner 9/16.
            if (x + dx < 0 || y + dy < 0 || x + dx >= w || y + dy >= h) continue;
            const double k = (dx == 0 ? 2 : 1) * (dy == 0 ? 2 : 1) / 16.0;
            se += k * e[static_cast<size_t>(y + dy) * w + x + dx];
            sa += k * a[static_cast<size_t>(y + dy) * w + x + dx];
          }
        ne[static_cast<size_t>(y) * w + x] = se;
        na[static_cast<size_t>(y) * w + x] = sa;
      }
    e = ne;
    a = na;
  }
  for (size_t i = 0; i < want.size(); i++) {
    // The softened value is written without multiplying by alpha again, because the same passes
    // have already dimmed both along the border.
    for (int k = 0; k < 3; k++) want[i].v[k] = e[i];
    want[i].v[3] = a[i];
  }
  Ref<JXFilter> display = make("JXProSharpeningEdgesDisplay", image.get());
  EXPECT_LE(worst(filter_test::render(blur_test::outputImage(display.get()).get(), w, h), want), 2);
}

TEST(JXSmallSharpenEdges, SwitchesAndTheMissingSmallBlur) {
  MRAutoreleasePool pool;
  Ref<JXImage> image = api_test::image(16, 16);
  // No class of the listed name: the filters make JXGaussianBlur instead.
  EXPECT_FALSE(JXFilter::filterWithName(S("JXSmallGaussianBlur").get()));
  Ref<JXFilter> off = make("JXSmallSharpenEdgesAndChromaBlur", image.get(),
                           {{"inputSharpenEdgesEnabled", 0}, {"inputChromaBlurEnabled", 0}, {"inputIntensity", 5}});
  blur_test::Run run = blur_test::outputOf(off.get());
  // With both switches off the input object comes back, whatever the intensity.
  EXPECT_EQ(run.out.get(), static_cast<MRObject*>(image.get()));
  EXPECT_TRUE(run.applications.empty());
  // A nil switch has to count as off, just like 0.
  off->setValue_forKey(nullptr, S("inputSharpenEdgesEnabled").get());
  off->setValue_forKey(nullptr, S("inputChromaBlurEnabled").get());
  EXPECT_EQ(blur_test::outputOf(off.get()).out.get(), static_cast<MRObject*>(image.get()));

  const struct {
    double sharpen, chroma;
    const char* kernel;
    size_t arguments;
  } cases[] = {{0, 1, "chromaBlurMinimumOnly", 2},
               {1, 1, "sharpenEdgesAndChromaBlurMinimum", 5},
               {1, 0, "sharpenEdgesOnly", 5}};
  // Intensity is 0 in each case and the kernels still run, so the shortcut hangs on the switches
  // and not on the strength. The chroma-only kernel takes fewer arguments, having no edge
  // settings.
  for (const auto& c : cases) {
    Ref<JXFilter> f = make("JXSmallSharpenEdgesAndChromaBlur", image.get(),
                           {{"inputSharpenEdgesEnabled", c.sharpen}, {"inputChromaBlurEnabled", c.chroma}, {"inputIntensity", 0}});
    run = blur_test::outputOf(f.get());
    ASSERT_EQ(run.kernels.front(), "convertFromRGBToYIQ") << c.kernel;
    ASSERT_EQ(run.kernels.back(), c.kernel);
    EXPECT_EQ(run.applications.back().arguments.size(), c.arguments) << c.kernel;
    auto* out = dynamic_cast<JXImage*>(run.out.get());
    ASSERT_TRUE(out) << c.kernel;
    EXPECT_GT(out->extent().size.width, 16) << c.kernel;  // the blur's domain joined in
  }

  // A very small edge intensity, not just an exact 0, returns the input.
  EXPECT_EQ(blur_test::outputOf(make("JXSmallHighpassEdges", image.get(), {{"inputEdgeIntensity", 0.0009}}).get()).out.get(),
            static_cast<MRObject*>(image.get()));
  run = blur_test::outputOf(make("JXSmallHighpassEdges", image.get()).get());
  ASSERT_EQ(run.kernels.back(), "highpassEdges");
  // The gain is again a power of ten: 47.863 = 10^1.68.
  EXPECT_NEAR(numberAt(run.applications.back(), 2), 47.863, 1e-3);
  auto* out = dynamic_cast<JXImage*>(run.out.get());
  ASSERT_TRUE(out);
  EXPECT_FALSE(filter_test::render(out, 16, 16).empty());
}

// The edge kernels against a reference whose blur is the Gaussian blur of
// the RGB image rendered in floats (the YIQ map is linear, so the blur of Y
// is the Y of the blur).
TEST(JXSmallSharpenEdgesPixels, MatchTheReference) {
  MRAutoreleasePool pool;
  const int w = 28, h = 20;
  const std::vector<uint8_t> bytes = blur_test::blocks(w, h, 2);
  Ref<JXImage> image = blur_test::imageOf(bytes, w, h);
  const Plane p = planeOf(bytes, w, h);
  // The filters below are given no radius, so 2.2 has to equal the one they use by default.
  Ref<JXFilter> blur = make("JXGaussianBlur", image.get(), {{"inputRadius", 2.2}});
  const std::vector<float> b = filter_test::renderFloat(blur_test::outputImage(blur.get()).get(), w, h);
  ASSERT_FALSE(b.empty());
  // A gentle gain: the mask's slope multiplies the blur's rounding.
  const double gain = static_cast<float>(std::pow(10.0, static_cast<double>(0.3f)));
  // Takes unpremultiplied colour and gives luma followed by the two chroma components.
  auto yiqOf = [](const double u[3], double out[3]) {
    out[0] = 0.299 * u[0] + 0.587 * u[1] + 0.114 * u[2];
    out[1] = 0.595716 * u[0] - 0.274453 * u[1] - 0.321263 * u[2];
    out[2] = 0.211456 * u[0] - 0.522591 * u[1] + 0.311135 * u[2];
  };
  for (int variant = 0; variant < 3; variant++) {  // highpass, sharpen only, both
    std::vector<Px> want(static_cast<size_t>(w) * h);
    for (size_t i = 0; i < want.size(); i++) {
      const Px& c = p.px[i];
      Px bp;
      for (int k = 0; k < 4; k++) bp.v[k] = b[i * 4 + k];
      double u[3], ub[3], y[3], yb[3];
      unpremultiply(c, u);
      unpremultiply(bp, ub);
      yiqOf(u, y);
      yiqOf(ub, yb);
      // The gain is 10^0.3, about 1.995, and 0.02 is the threshold passed below. A luma difference
      // of 0.1 gives a mask of about 0.18, while differences up to about 0.01 give 0.
      const double m = std::clamp(gain * std::fabs(y[0] - yb[0]) - 0.02, 0.0, 1.0);
      Px o;
      o.v[3] = c.v[3];
      if (variant == 0) {
        for (int k = 0; k < 3; k++) o.v[k] = m * c.v[3];
      } else {
        // The factor 2 is the inputIntensity set below; the mask decides how much of the
        // difference from the blur is added, and chroma is untouched at this step.
        double q[3] = {y[0] + 2 * m * (y[0] - yb[0]), y[1], y[2]};
        // The blur's chroma is taken as a pair, and just where it is less saturated than the
        // pixel's own, so colour can fade but never grow.
        if (variant == 2 && yb[1] * yb[1] + yb[2] * yb[2] < y[1] * y[1] + y[2] * y[2]) {
          q[1] = yb[1];
          q[2] = yb[2];
        }
        o.v[0] = (q[0] + 0.956295720 * q[1] + 0.621024416 * q[2]) * c.v[3];
        o.v[1] = (q[0] - 0.272122099 * q[1] - 0.647380597 * q[2]) * c.v[3];
        o.v[2] = (q[0] - 1.106989017 * q[1] + 1.704614998 * q[2]) * c.v[3];
      }
      want[i] = o;
    }
    // The sharpening switch is left unset, so the reference relies on it being on by default.
    // Threshold and gain have to match the constants used for the mask above.
    Ref<JXFilter> f =
        variant == 0
            ? make("JXSmallHighpassEdges", image.get(), {{"inputEdgeIntensity", 0.3}, {"inputEdgeThreshold", 0.02}})
            : make("JXSmallSharpenEdgesAndChromaBlur", image.get(),
                   {{"inputChromaBlurEnabled", variant == 2 ? 1.0 : 0.0},
                    {"inputEdgeIntensity", 0.3},
                    {"inputEdgeThreshold", 0.02},
                    {"inputIntensity", 2}});
    EXPECT_LE(worst(filter_test::render(blur_test::outputImage(f.get()).get(), w, h), want), 2) << variant;
  }
}

}  // namespace

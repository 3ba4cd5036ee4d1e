/*
 * Checks filters that soften colour while keeping brightness, first through their recorded passes
 * and then through rendered pixels. The pass test looks at when the input object is returned
 * unchanged, which kernels run, and how far regions and domains reach. The pixel tests build a
 * double-precision picture from the same source bytes, render the filter and allow a worst
 * difference of 2. The flat and circular blurs share one mixing model, the morphology has its own
 * search over neighbours, and the Gaussian variant is held to leaving greys alone.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "filters/processing/sharpen/jx_chroma_blurs.h"
#include "platform/runtime/autorelease_pool.h"
#include "tests/filters/processing/sharpen/sharpen_test_support.h"

using namespace sharpen_test;

namespace {

// Expects colour that is no longer multiplied by alpha. The weights add up to 1, so a grey has its
// own value as luma.
double luma(const double u[3]) { return 0.299 * u[0] + 0.587 * u[1] + 0.114 * u[2]; }

// The pixel's colour with its chroma moved by the amount toward the
// chroma of the blur b; luma and alpha kept; premultiplied again.
Px chromaMix(const Px& c, const Px& b, double amount) {
  // Both colours are divided by their alpha first; otherwise a difference in coverage would pass
  // for a difference in chroma.
  double u[3], a[3];
  unpremultiply(c, u);
  unpremultiply(b, a);
  const double du = luma(u), da = luma(a);
  Px out;
  // Amount 0 leaves u[k], and amount 1 gives du + (a[k] - da), the pixel's luma with the blur's
  // chroma. The added term has no luma of its own because the weights sum to 1, so brightness
  // holds for any amount.
  for (int k = 0; k < 3; k++) out.v[k] = (u[k] + amount * ((a[k] - da) - (u[k] - du))) * c.v[3];
  out.v[3] = c.v[3];
  return out;
}

TEST(JXChromaBlurs, ShortcutsRegionsAndDomains) {
  MRAutoreleasePool pool;
  Ref<JXImage> image = api_test::image(16, 16);
  for (const char* name : {"JXSmallCircularChromaBlur", "JXFlat3X3ChromaBlur", "JXFlat5X5ChromaBlur"}) {
    // Negative zero compares equal to zero and has to take the same shortcut.
    for (double amount : {0.0, -0.0}) {
      blur_test::Run run = blur_test::outputOf(make(name, image.get(), {{"inputAmount", amount}}).get());
      EXPECT_EQ(run.out.get(), static_cast<MRObject*>(image.get())) << name;
      EXPECT_TRUE(run.applications.empty()) << name;
    }
    // An amount this small still has to run the kernel, so the shortcut can't be a coarse
    // threshold.
    blur_test::Run run = blur_test::outputOf(make(name, image.get(), {{"inputAmount", 0.0001}}).get());
    ASSERT_EQ(run.applications.size(), 1u) << name;
    EXPECT_EQ(run.kernels[0], std::string(name) == "JXFlat3X3ChromaBlur" ? "cheapChromaBlur1" : "cheapChromaBlur2");
    EXPECT_EQ(run.applications[0].regionSelector, MR_SELECTOR("cheapChromaBlurROI:destRect:userInfo:"));
  }
  const DXRect d = DXRectMake(10, 10, 20, 20);
  // The region methods are called on bare filters with null user info, so the margin comes from
  // the class. Two pixels on each side turn (10, 10, 20, 20) into (8, 8, 24, 24).
  expectRect(JXFlat5X5ChromaBlur().cheapChromaBlurROI(0, d, nullptr), 8, 8, 24, 24, "5x5");
  expectRect(JXFlat3X3ChromaBlur().cheapChromaBlurROI(0, d, nullptr), 9, 9, 22, 22, "3x3");
  expectRect(JXSmallChromaMorphologyMinimum().smallChromaMorphologyMinimumROI(0, d, nullptr), 9, 9, 22, 22, "min");
  // The circular taps 1.29 pixels out read pixels two away with linear
  // filtering: the region grants two pixels.
  expectRect(JXSmallCircularChromaBlur().cheapChromaBlurROI(0, d, nullptr), 8, 8, 24, 24, "circular");

  blur_test::Run morphology = blur_test::outputOf(make("JXSmallChromaMorphologyMinimum", image.get()).get());
  ASSERT_EQ(morphology.kernels, (std::vector<std::string>{"convertFromRGBToYIQC", "smallChromaMorphologyMinimum",
                                                          "convertFromYIQCToRGB"}));
  // The middle pass is defined one pixel beyond the image on each side, yet the final result is
  // back on the image's own 16 by 16.
  expectRect(boundsOf(blur_test::option(morphology.applications[1], "definition")), -1, -1, 18, 18, "morphology");
  expectRect(dynamic_cast<JXImage*>(morphology.out.get())->extent(), 0, 0, 16, 16, "morphology result");

  EXPECT_EQ(blur_test::outputOf(make("JXGaussianChromaBlurMinimum", image.get(), {{"inputRadius", 0}}).get()).out.get(),
            static_cast<MRObject*>(image.get()));
  blur_test::Run gaussian = blur_test::outputOf(make("JXGaussianChromaBlurMinimum", image.get()).get());
  ASSERT_EQ(gaussian.kernels.back(), "mixLuminanceIn");
  const DXRect united = boundsOf(blur_test::option(gaussian.applications.back(), "definition"));
  // The domain joins the input's with the blur's, so it has to start left of 0 and be wider than
  // 16; the exact reach is left open.
  EXPECT_LT(united.origin.x, 0);
  EXPECT_GT(united.size.width, 16);
}

TEST(JXChromaBlursPixels, MatchTheReferences) {
  MRAutoreleasePool pool;
  const int w = 28, h = 20;
  const std::vector<uint8_t> bytes = blur_test::blocks(w, h, 2);
  Ref<JXImage> image = blur_test::imageOf(bytes, w, h);
  const Plane p = planeOf(bytes, w, h);
  // One centre tap (wc), four along the axes at distance a (wa) and four on the diagonals at g
  // (wg). The weights should total 1 to keep flat areas flat: for the 5 x 5 blur, 0.04 + 4 * 0.08
  // + 4 * 0.16 = 1.
  auto nine = [&](double x, double y, double a, double g, double wa, double wg, double wc) {
    Px s = p.linear(x, y, false) * wc;
    s = s + (p.linear(x + a, y, false) + p.linear(x - a, y, false) + p.linear(x, y + a, false) +
             p.linear(x, y - a, false)) * wa;
    return s + (p.linear(x + g, y + g, false) + p.linear(x - g, y - g, false) + p.linear(x + g, y - g, false) +
                p.linear(x - g, y + g, false)) * wg;
  };
  const struct {
    const char* name;
    double amount;
    std::function<Px(double, double, double)> reference;
  } cases[] = {
      {"JXFlat3X3ChromaBlur", 1,
       [&](double x, double y, double k) {
         Px b;
         for (int dy = -1; dy <= 1; dy++)
           for (int dx = -1; dx <= 1; dx++) b = b + p.nearest(x + dx, y + dy) * (1.0 / 9);
         return chromaMix(p.nearest(x, y), b, k);
       }},
      {"JXFlat3X3ChromaBlur", 0.4, nullptr},
      {"JXFlat5X5ChromaBlur", 1,
       [&](double x, double y, double k) { return chromaMix(p.nearest(x, y), nine(x, y, 1.5, 1.5, 0.08, 0.16, 0.04), k); }},
      {"JXSmallCircularChromaBlur", 0.7,
       [&](double x, double y, double k) {
         return chromaMix(p.nearest(x, y),
                          nine(x, y, 1.2912, 1.2921, 0.10908890912532807, 0.11493492751121522, 0.10390470414161683), k);
       }},
  };
  // A case without a reference reuses the one before it, so 0.4 is checked against the 3 x 3
  // model. The order of the table matters, and its first entry needs a reference, since calling an
  // empty std::function throws.
  std::function<Px(double, double, double)> last;
  for (const auto& c : cases) {
    if (c.reference) last = c.reference;
    Ref<JXFilter> f = make(c.name, image.get(), {{"inputAmount", c.amount}});
    std::vector<Px> want(static_cast<size_t>(w) * h);
    // The references sample at pixel centres, hence the half-pixel shift.
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) want[static_cast<size_t>(y) * w + x] = last(x + 0.5, y + 0.5, c.amount);
    EXPECT_LE(worst(filter_test::render(blur_test::outputImage(f.get()).get(), w, h), want), 2)
        << c.name << " " << c.amount;
  }
}

// The least saturated chroma of the 3 x 3 neighbourhood (clear pixels never
// win, the centre wins ties) with the pixel's luma and alpha.
TEST(JXChromaBlursPixels, MorphologyTakesTheLeastSaturatedChroma) {
  MRAutoreleasePool pool;
  const int w = 24, h = 16;
  const std::vector<uint8_t> bytes = blur_test::blocks(w, h, 2);
  Ref<JXImage> image = blur_test::imageOf(bytes, w, h);
  const Plane p = planeOf(bytes, w, h);
  auto iq = [](const Px& px, double out[2]) {
    double u[3];
    unpremultiply(px, u);
    out[0] = 0.595716 * u[0] - 0.274453 * u[1] - 0.321263 * u[2];
    out[1] = 0.211456 * u[0] - 0.522591 * u[1] + 0.311135 * u[2];
  };
  std::vector<Px> want(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      const Px c = p.at(x, y, false);
      double best[2];
      iq(c, best);
      // Squared lengths order the same way as lengths, so no square root is needed.
      double bm = best[0] * best[0] + best[1] * best[1];
      for (int dy = -1; dy <= 1; dy++)
        for (int dx = -1; dx <= 1; dx++) {
          const Px n = p.at(x + dx, y + dy, false);
          // The centre is already the seed. A clear pixel carries no colour of its own and has to
          // be skipped before its chroma is compared.
          if ((dx == 0 && dy == 0) || n.v[3] <= 0) continue;
          double q[2];
          iq(n, q);
          const double m = q[0] * q[0] + q[1] * q[1];
          // The small margin keeps a neighbour from winning through rounding alone, so near ties
          // stay with the earlier choice.
          if (m < bm - 1e-9) {
            bm = m;
            best[0] = q[0];
            best[1] = q[1];
          }
        }
      double u[3];
      unpremultiply(c, u);
      const double Y = luma(u);
      Px o;
      // Back to RGB with the centre's luma and the chosen chroma. Y enters each row with factor 1,
      // and the centre's alpha is multiplied in again.
      o.v[0] = (Y + 0.956295720 * best[0] + 0.621024416 * best[1]) * c.v[3];
      o.v[1] = (Y - 0.272122099 * best[0] - 0.647380597 * best[1]) * c.v[3];
      o.v[2] = (Y - 1.106989017 * best[0] + 1.704614998 * best[1]) * c.v[3];
      o.v[3] = c.v[3];
      want[static_cast<size_t>(y) * w + x] = o;
    }
  Ref<JXFilter> f = make("JXSmallChromaMorphologyMinimum", image.get());
  EXPECT_LE(worst(filter_test::render(blur_test::outputImage(f.get()).get(), w, h), want), 2);
}

// With the input's luma and the chroma of its Gaussian blur: a grey image
// stays itself.
TEST(JXChromaBlursPixels, GaussianChromaBlurKeepsGreys) {
  MRAutoreleasePool pool;
  const int w = 20, h = 12;
  std::vector<uint8_t> bytes(static_cast<size_t>(w) * h * 4);
  // Equal colour components have no chroma, and full alpha keeps coverage out of it, so the input
  // bytes themselves serve as the reference.
  for (int i = 0; i < w * h; i++)
    for (int c = 0; c < 4; c++) bytes[i * 4 + c] = c == 3 ? 255 : static_cast<uint8_t>((i * 29) % 256);
  Ref<JXImage> image = blur_test::imageOf(bytes, w, h);
  Ref<JXFilter> f = make("JXGaussianChromaBlurMinimum", image.get(), {{"inputRadius", 3}});
  EXPECT_LE(worst(filter_test::render(blur_test::outputImage(f.get()).get(), w, h), planeOf(bytes, w, h).px), 2);
}

}  // namespace

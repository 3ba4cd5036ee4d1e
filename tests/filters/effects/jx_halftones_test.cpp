/*
 * Checks the dot, hatched, line and circular screens and the CMYK halftone. Most tests read a
 * filter and look at the recorded applications: which kernels run, in what order, over which
 * domain, and with which screen rows and sharpness. The pixel test feeds flat colours through the
 * filters and compares the mean of the rendered pixels, since a halftone keeps a tone on average
 * and not at single pixels. The helpers at the top make such a flat image, average it, and fetch
 * the sharpness argument in whichever form a kernel takes it.
 */
#include "filters/effects/jx_halftones.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "image/api/jx_color.h"
#include "platform/runtime/autorelease_pool.h"
#include "tests/filters/effects/distortion_test_support.h"

using namespace distortion_test;

namespace {

// Opaque colour cropped to the 48 × 48 pixels that mean() renders. 48 is eight times the screens'
// pitch of 6, so a screen at angle 0 shows whole cells.
Ref<JXImage> flat(double r, double g, double b) {
  Ref<JXColor> c = JXColor::colorWithRed(r, g, b, 1);
  return JXImage::imageWithColor(c.get())->imageByCroppingToRect(DXRectMake(0, 0, 48, 48));
}

// Argument 4 is a vector for some kernels, with the sharpness in X, and a plain number for others.
// The vector is tried first, and a null result falls through to the number.
double sharpnessArgument(const JXFilterApplication& a) {
  if (auto* v = vectorArgument(a, 4)) return v->X();
  return numberArgument(a, 4);
}

// The mean of each channel over the rendered 48 × 48 pixels.
Pixel mean(JXImage* image) {
  std::vector<uint8_t> r = filter_test::render(image, 48, 48);
  Pixel m{};
  // Bytes come four to a pixel, so i % 4 is the channel. The division is by the fixed pixel count,
  // so an empty render gives 0 and not a NaN.
  for (size_t i = 0; i < r.size(); i++) m[i % 4] += r[i] / 255.0 / (48 * 48);
  return m;
}

}  // namespace

// Line-screen versions: 5 and −1 store 1, 0 and −2 are kept, a copy keeps
// the version; version 0 passes 1/S, the others 1/(1 − S).
TEST(JXHalftones, LineScreenVersionsAndSharpness) {
  MRAutoreleasePool pool;
  Ref<JXImage> grey = flat(0.5, 0.5, 0.5);
  Ref<MRNumber> quarter = number(0.25);
  struct Case {
    int32_t asked, stored;
    double sharpness;
  } cases[] = {{5, 1, 4.0 / 3}, {-1, 1, 4.0 / 3}, {0, 0, 4}, {-2, -2, 4.0 / 3}};
  for (const Case& c : cases) {
    Ref<JXFilter> f = JXFilter::filterWithName(S("JXLineScreen").get(), c.asked);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->compatibilityVersion(), c.stored);
    // The copy is taken before any input is set, so it shows that the version travels with the
    // filter itself.
    Ref<MRObject> copy = f->copy();
    EXPECT_EQ(static_cast<JXFilter*>(copy.get())->compatibilityVersion(), c.stored);
    // The defaults go in before the image and the sharpness, so that the 0.25 under test is the
    // value left in place.
    f->setDefaults();
    f->setValue_forKey(grey.get(), S("inputImage").get());
    f->setValue_forKey(quarter.get(), S("inputSharpness").get());
    Output out = read(f.get());
    ASSERT_EQ(out.applications.size(), 1u);
    EXPECT_EQ(out.only().kernelName, "lineScreen");
    EXPECT_NEAR(sharpnessArgument(out.only()), c.sharpness, 1e-6) << c.asked;
  }
}

// The single-pass screens: kernel, screen rows for A = 0, W = 6, the
// sharpness 1/(1 − S) and the input's domain.
TEST(JXHalftones, ScreensRecordRowsAndSharpness) {
  MRAutoreleasePool pool;
  filter_test::Pattern p = filter_test::pattern(12, 10, false);
  Ref<MRNumber> quarter = number(0.25);
  for (const char* name : {"JXDotScreen", "JXHatchedScreen", "JXLineScreen", "JXCircularScreen"}) {
    Ref<JXFilter> f = filter_test::make(name, {{"inputImage", p.image.get()}, {"inputSharpness", quarter.get()}});
    Output out = read(f.get());
    ASSERT_EQ(out.applications.size(), 1u) << name;
    const JXFilterApplication& a = out.only();
    expectRect(definitionExtent(a), 0, 0, 12, 10, name);
    // The circular screen has no direction, hence no pair of rows: 1/W and the sharpness share one
    // vector, and the checks of rows below do not apply.
    if (std::string(name) == "JXCircularScreen") {
      EXPECT_EQ(a.kernelName, "circularScreen");
      EXPECT_FLOAT_EQ(vectorArgument(a, 2)->X(), 1 / 6.0f);
      EXPECT_NEAR(vectorArgument(a, 2)->Y(), 4.0 / 3, 1e-6);
      continue;
    }
    EXPECT_FLOAT_EQ(vectorArgument(a, 2)->X(), 1 / 6.0f) << name;
    EXPECT_EQ(vectorArgument(a, 2)->Y(), 0) << name;
    EXPECT_EQ(vectorArgument(a, 3)->X(), 0) << name;
    // The second row's X is -sin(0)/6, a negative zero. The comparison with 0 above accepts either
    // sign, so the sign bit is checked separately.
    EXPECT_TRUE(std::signbit(vectorArgument(a, 3)->X())) << name;
    EXPECT_FLOAT_EQ(vectorArgument(a, 3)->Y(), 1 / 6.0f) << name;
    EXPECT_NEAR(sharpnessArgument(a), 4.0 / 3, 1e-6) << name;
  }
}

// Six passes: the separation, the paper, then the plates at 75, 15, 0 and
// 45 degrees, each over the one before; the input's domain throughout.
TEST(JXHalftones, CMYKPassesAndPlateAngles) {
  MRAutoreleasePool pool;
  filter_test::Pattern p = filter_test::pattern(12, 10, false);
  Ref<JXFilter> f = filter_test::make("JXCMYKHalftone", {{"inputImage", p.image.get()}});
  Output out = read(f.get());
  ASSERT_EQ(out.applications.size(), 6u);
  const char* kernels[] = {"CMYK_convert", "white", "CMYK_cyan", "CMYK_magenta", "CMYK_yellow", "CMYK_black"};
  const double degrees[] = {75, 15, 0, 45};
  for (size_t i = 0; i < 6; i++) {
    const JXFilterApplication& a = out.applications[i];
    EXPECT_EQ(a.kernelName, kernels[i]);
    expectRect(definitionExtent(a), 0, 0, 12, 10, kernels[i]);
    // The separation and the paper have no screen angle. From the third pass on, i - 2 picks the
    // plate's angle.
    if (i < 2) continue;
    const double angle = degrees[i - 2] * 3.141592653589793 / 180;
    // The cyan plate at 75 degrees has the row (cos 75°, sin 75°)/6, about (0.0431, 0.1610);
    // yellow at 0 degrees has (1/6, 0).
    EXPECT_NEAR(vectorArgument(a, 3)->X(), std::cos(angle) / 6, 1e-6) << kernels[i];
    EXPECT_NEAR(vectorArgument(a, 3)->Y(), std::sin(angle) / 6, 1e-6) << kernels[i];
  }
  expectRect(out.image()->extent(), 0, 0, 12, 10);
}

// A screen's grey follows the input's: lighter input, lighter mean; a
// sharpness of 1 (an infinite slope) keeps every pixel finite. Paper
// stays white under the plates, cyan ink takes red away.
TEST(JXHalftonesPixels, MeansFollowTheInput) {
  MRAutoreleasePool pool;
  Ref<MRNumber> one = number(1);
  for (const char* name : {"JXDotScreen", "JXHatchedScreen", "JXLineScreen", "JXCircularScreen"}) {
    // Below any possible mean, so the first level passes the comparison and the later ones must
    // rise.
    double last = -1;
    for (double level : {0.15, 0.5, 0.85}) {
      Ref<JXImage> in = flat(level, level, level);
      Ref<JXFilter> f = filter_test::make(name, {{"inputImage", in.get()}});
      const double m = mean(read(f.get()).image())[0];
      EXPECT_GT(m, last) << name << " " << level;
      // The band is wide because a screen follows the tone only roughly; the strict order is
      // tested by the line above.
      EXPECT_NEAR(m, level, 0.2) << name << " " << level;
      last = m;
      // The filter is made anew for each level, so this sharpness does not carry over to the next
      // mean.
      f->setValue_forKey(one.get(), S("inputSharpness").get());
      // Rendered to floats, since bytes would hide an infinity or a NaN.
      std::vector<float> px = filter_test::renderFloat(read(f.get()).image(), 16, 16);
      for (float v : px) ASSERT_TRUE(std::isfinite(v)) << name;
    }
  }
  Ref<JXImage> paper = flat(1, 1, 1), cyan = flat(0, 1, 1);
  Ref<JXFilter> f = filter_test::make("JXCMYKHalftone", {{"inputImage", paper.get()}});
  const Pixel white = mean(read(f.get()).image());
  // Covers alpha as well as the three colours.
  for (int k = 0; k < 4; k++) EXPECT_GT(white[k], 0.97) << k;
  f->setValue_forKey(cyan.get(), S("inputImage").get());
  const Pixel inked = mean(read(f.get()).image());
  // Cyan is (0, 1, 1): its ink should lower red clearly and leave green and blue nearly as bright
  // as the paper.
  EXPECT_LT(inked[0], 0.5);
  EXPECT_GT(inked[1], 0.8);
  EXPECT_GT(inked[2], 0.8);
}

// A screen of pitch 0 has no cells: no image, and nothing applied.
TEST(JXHalftones, ZeroWidthGivesNoImage) {
  MRAutoreleasePool pool;
  filter_test::Pattern p = filter_test::pattern(8, 8, false);
  Ref<MRNumber> zero = number(0);
  for (const char* name : {"JXCircularScreen", "JXDotScreen", "JXHatchedScreen", "JXLineScreen", "JXCMYKHalftone"}) {
    // The rows hold 1/W, which has no finite value for a width of 0.
    Ref<JXFilter> f = filter_test::make(name, {{"inputImage", p.image.get()}, {"inputWidth", zero.get()}});
    Output out = read(f.get());
    EXPECT_EQ(out.object.get(), nullptr) << name;
    EXPECT_TRUE(out.applications.empty()) << name;
  }
}

/*
 * Checks colour, light and stylize filters in two ways: by the kernel applications recorded when
 * an output is read, and, in the Pixels suite, by the rendered values. A test makes a filter by
 * class name, passes it to read, and inspects the returned Output for kernel names, numbered
 * arguments, regions and domains. Inputs left unset keep the filter's defaults, so several
 * expected numbers depend on those. After an input changes, the filter has to be read again,
 * because an Output describes the read that made it. The pool is opened first so that it outlives
 * the objects made in the test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "filters/effects/colour_light/jx_pixel_zoom.h"
#include "filters/effects/colour_light/jx_video_noise_filter.h"
#include "image/api/jx_color.h"
#include "platform/runtime/autorelease_pool.h"
#include "tests/filters/effects/stylize_test_support.h"

using namespace stylize_test;

// The expected sharpnesses match 1 / (1 - contrast + 1e-6) worked in floats. Contrast 1 gives
// 1000000 instead of a division by zero, and 0.99 gives 1 / 0.010001, about 99.990097. The
// contrast left at its default gives argument 4.
TEST(JXColourLightStylize, SpotColorSharpness) {
  MRAutoreleasePool pool;
  filter_test::Pattern p = filter_test::pattern(8, 8, false);
  Ref<JXFilter> f = filter_test::make("JXSpotColor", {{"inputImage", p.image.get()},
                                                      {"inputContrast2", number(1).get()},
                                                      {"inputContrast3", number(0.99).get()}});
  Output out = read(f.get());
  ASSERT_EQ(out.applications.size(), 1u);
  EXPECT_EQ(out.only().kernelName, "spotColor");
  EXPECT_NEAR(numberArgument(out.only(), 4), 49.997547, 1e-4);
  EXPECT_NEAR(numberArgument(out.only(), 8), 1000000, 0.1);
  EXPECT_NEAR(numberArgument(out.only(), 12), 99.990097, 1e-4);
  EXPECT_NEAR(numberArgument(out.only(), 3), 0.22, 1e-7);
}

// The chain's filters apply their kernels in order for each output (the
// source-over compositing of the line art over the screen applies none of
// its own); the halftone gets width 7 and sharpness 0.9 whatever its
// defaults.
TEST(JXColourLightStylize, ComicEffectChain) {
  MRAutoreleasePool pool;
  filter_test::Pattern p = filter_test::pattern(8, 8, true);
  Ref<JXFilter> f = filter_test::make("JXComicEffect", {{"inputImage", p.image.get()}});
  // The second round reads the same filter again, so the chain and the halftone's inputs must come
  // out the same when nothing has changed.
  for (int round = 0; round < 2; round++) {
    Output out = read(f.get());
    ASSERT_TRUE(out.image());
    std::vector<std::string> classes;
    for (const JXFilterApplication& a : out.applications) {
      const std::string name = a.filter ? a.filter->isa()->name() : "";
      // A filter may apply several kernels in a row, so neighbouring repeats are folded into one
      // name. An application without a filter would add an empty name and fail the comparison.
      if (classes.empty() || classes.back() != name) classes.push_back(name);
    }
    EXPECT_EQ(classes, (std::vector<std::string>{"JXSpotColor", "JXCMYKHalftone", "JXLineOverlay"}));
    for (const JXFilterApplication& a : out.applications) {
      if (!a.filter || std::string(a.filter->isa()->name()) != "JXCMYKHalftone") continue;
      JXFilter* halftone = const_cast<JXFilter*>(a.filter);
      auto* width = dynamic_cast<MRNumber*>(halftone->valueForKey(S("inputWidth").get()).get());
      auto* sharp = dynamic_cast<MRNumber*>(halftone->valueForKey(S("inputSharpness").get()).get());
      ASSERT_TRUE(width && sharp);
      EXPECT_EQ(width->doubleValue(), 7);
      // This is 0.9 rounded to a float and widened to double; the exact comparison would fail
      // against the double 0.9.
      EXPECT_EQ(sharp->doubleValue(), 0.8999999761581421);
    }
  }
}

TEST(JXColourLightStylize, SpotLightDirectionAndConcentration) {
  MRAutoreleasePool pool;
  filter_test::Pattern p = filter_test::pattern(8, 8, true);
  Ref<JXFilter> f = filter_test::make("JXSpotLight", {{"inputImage", p.image.get()}});
  Output out = read(f.get());
  ASSERT_EQ(out.applications.size(), 1u);
  // A unit vector in the ratio 4 : 8 : 3, whose length is the root of 89, about 9.434; 4 / 9.434
  // gives 0.424.
  expectVector(vectorArgument(out.only(), 2), {0.42399913, 0.84799826, 0.31799936}, 1e-7, "direction");
  expectVector(vectorArgument(out.only(), 3), {3, 3, 3, 1}, 0, "colour");
  expectVector(vectorArgument(out.only(), 4), {10}, 1e-5, "concentration");
  // Puts the light on the very point it is aimed at. The difference has no length to divide by,
  // and the direction must become zeros, not NaN.
  f->setValue_forKey(JXVector::vectorWithX(200, 200, 0).get(), S("inputLightPosition").get());
  f->setValue_forKey(number(0).get(), S("inputConcentration").get());
  Output still = read(f.get());
  expectVector(vectorArgument(still.only(), 2), {0, 0, 0}, 0, "no direction");
  // The kernel receives the reciprocal of the concentration, so 0 arrives as infinity.
  EXPECT_TRUE(std::isinf(vectorArgument(still.only(), 4)->X()));
}

// An infinite concentration (from 0) or an exponent of 0 keeps every pixel
// a number within the image's alpha.
TEST(JXColourLightStylizePixels, SpotLightPixelsStayFinite) {
  MRAutoreleasePool pool;
  filter_test::Pattern p = filter_test::pattern(6, 5, false, 2);
  // The three values reach the kernel as an infinite exponent, one that is practically 0, and an
  // ordinary one of 10.
  for (double c : {0.0, 1e30, 0.1}) {
    Ref<JXFilter> f = filter_test::make("JXSpotLight", {{"inputImage", p.image.get()},
                                                        {"inputLightPosition", JXVector::vectorWithX(3, 2, 5).get()},
                                                        {"inputLightPointsAt", JXVector::vectorWithX(3, 2, 0).get()},
                                                        {"inputConcentration", number(c).get()}});
    std::vector<float> out = filter_test::renderFloat(read(f.get()).image(), 6, 5);
    ASSERT_EQ(out.size(), 6u * 5 * 4);
    for (size_t i = 0; i < out.size(); i += 4) {
      for (int k = 0; k < 4; k++) EXPECT_TRUE(std::isfinite(out[i + k])) << c;
      // Colour is premultiplied, so no channel may exceed its pixel's alpha; 1e-6 allows for float
      // rounding.
      for (int k = 0; k < 3; k++) EXPECT_LE(out[i + k], out[i + 3] + 1e-6) << c;
    }
  }
}

TEST(JXColourLightStylize, PixelZoomDomainAndRegion) {
  MRAutoreleasePool pool;
  filter_test::Pattern p = filter_test::pattern(300, 300, true);
  Ref<JXFilter> f = filter_test::make("JXPixelZoom", {{"inputImage", p.image.get()}});
  Output out = read(f.get());
  ASSERT_EQ(out.applications.size(), 1u);
  // The domain follows from the region's mapping below, where 8 destination pixels cover 1 source
  // pixel and x = 155 falls on 155.5. The left edge -1089 maps to 155.5 - 1244 / 8 = 0 and the
  // right edge 1319 to 155.5 + 1164 / 8 = 301, so the width is 301 × 8 = 2408.
  expectRect(definitionExtent(out.only()), -1089, -1075, 2408, 2408, "domain");
  expectRect(static_cast<JXPixelZoom*>(f.get())->regionOf(0, DXRectMake(155, 153, 8, 8), option(out.only(), "user_info")),
             155.5, 153.5, 1, 1, "region");
  Ref<JXColor> red = JXColor::colorWithRed(1, 0, 0, 1);
  f->setValue_forKey(JXImage::imageWithColor(red.get()).get(), S("inputImage").get());
  // A plain colour has no bounds, and its zoomed domain must stay infinite instead of being scaled
  // into some finite rectangle.
  EXPECT_TRUE(DXRectIsInfinite(definitionExtent(read(f.get()).only())));
}

// Each block of S × S shows the one source pixel its offset from the
// destination centre points at.
TEST(JXColourLightStylizePixels, PixelZoomBlocks) {
  MRAutoreleasePool pool;
  filter_test::Pattern p = filter_test::pattern(8, 6, false, 4);
  const double S = 3, sx = 4.7, sy = 2.2, dx = 5, dy = 4;
  Ref<JXFilter> f = filter_test::make("JXPixelZoom", {{"inputImage", p.image.get()},
                                                      {"inputScale", number(S).get()},
                                                      {"inputSourceCenter", vec(sx, sy).get()},
                                                      {"inputDestCenter", vec(dx, dy).get()}});
  // With S = 3 and dx = 5, x = 5.5 gives floor(0.5 / 3) = 0 and source column 4.5; x = 4.5 gives
  // -1 and column 3.5. The floor keeps blocks left of the centre as wide as the others, where
  // truncation towards zero would merge two. An error of 0 rules out blending between source
  // pixels.
  EXPECT_EQ(worstError(read(f.get()).image(), 12, 10,
                       [&](double x, double y) {
                         return around(p, std::floor(sx) + 0.5 + std::floor((x - dx) / S),
                                       std::floor(sy) + 0.5 + std::floor((y - dy) / S), 0, 0);
                       }),
            0);
}

TEST(JXColourLightStylize, VideoNoiseArguments) {
  MRAutoreleasePool pool;
  filter_test::Pattern p = filter_test::pattern(8, 8, true);
  Ref<JXFilter> f = filter_test::make(
      "JXVideoNoiseFilter", {{"inputImage", p.image.get()}, {"inputTexture", JXImage::noiseImage()}});
  Output out = read(f.get());
  ASSERT_EQ(out.applications.size(), 1u);
  EXPECT_EQ(out.only().regionSelector, MR_SELECTOR("textureROI:forRect:"));
  // The texture's period is one less than its size, 256 - 1 = 255, which is why 255 appears in the
  // scale, the offset (-150 / 255) and the size.
  expectVector(vectorArgument(out.only(), 2), {1.0 / 255, 1.0 / 255}, 1e-9, "scale");
  expectVector(vectorArgument(out.only(), 3), {-0.58823532, -0.58823532}, 1e-7, "offset");
  expectVector(vectorArgument(out.only(), 4), {255, 255}, 0, "size");
  expectVector(vectorArgument(out.only(), 5), {1, -0.5}, 0, "opacity");
  auto* v = static_cast<JXVideoNoiseFilter*>(f.get());
  // The texture repeats, so a rectangle left of it still needs the whole 256 × 256; the image,
  // index 0, is read exactly where it is drawn.
  expectRect(v->textureROI(1, DXRectMake(-40, 9, 3, 3)), 0, 0, 256, 256, "texture");
  expectRect(v->textureROI(0, DXRectMake(-40, 9, 3, 3)), -40, 9, 3, 3, "image");
}

// Scales not above 0, and textures without a finite size of 2 × 2: no
// image, one line naming the input.
TEST(JXColourLightStylize, DegenerateScalesAndTexturesGiveNothing) {
  MRAutoreleasePool pool;
  filter_test::Pattern p = filter_test::pattern(8, 8, true);
  // One pixel high: with a period of size minus one, its height would leave a period of 0.
  Ref<JXImage> thin = p.image->imageByCroppingToRect(DXRectMake(0, 0, 8, 1));
  Ref<JXColor> grey = JXColor::colorWithRed(0.5, 0.5, 0.5, 1);
  Ref<JXImage> endless = JXImage::imageWithColor(grey.get());
  struct Case {
    const char* name;
    const char* key;
    Ref<MRObject> value;
  } cases[] = {{"JXPixelZoom", "inputScale", number(0)},
               {"JXPixelZoom", "inputScale", number(-2)},
               {"JXVideoNoiseFilter", "inputScale", number(0)},
               {"JXVideoNoiseFilter", "inputTexture", thin},
               {"JXVideoNoiseFilter", "inputTexture", endless}};
  for (const Case& c : cases) {
    Ref<JXFilter> f = filter_test::make(c.name, {{"inputImage", p.image.get()}});
    // Gives the noise filter a usable texture first, so that the scale case can fail only on its
    // scale. The case's own value has to be set afterwards, or this line would overwrite the bad
    // textures.
    if (std::string(c.name) == "JXVideoNoiseFilter") f->setValue_forKey(p.image.get(), S("inputTexture").get());
    f->setValue_forKey(c.value.get(), S(c.key).get());
    // Capturing starts after the inputs are set, so the log holds just what the read prints.
    testing::internal::CaptureStderr();
    Output out = read(f.get());
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out.object.get(), nullptr) << c.name << " " << c.key;
    EXPECT_TRUE(out.applications.empty()) << c.name;
    EXPECT_NE(log.find(std::string(c.name) + ": " + c.key), std::string::npos) << log;
    // Exactly one newline: the read may neither repeat the message nor add a second one.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
  }
}

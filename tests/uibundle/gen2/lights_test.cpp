// Lights and material maps: the colour adjustment against a
// double-precision reference, light pictures by their extents, material
// maps by the lights they draw, the previews, and the maps the
// recalculation stores.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

#include "helvin/JXImageFormats.h"
#include "tests/uibundle/gen2/gen2_test_support.h"
#include "tests/uibundle/gen2/recorded_filters.h"
#include "uibundle/filters/generator_filters.h"

namespace {

using namespace recorded_filters;
using B = JXUIBundle2;

// The adjustment in double precision, with the hue circle's origin and
// constants as the bundle's recipes use them (red at 0.3333333).
void referenceHSL(double r, double g, double b, double hue, double sat, double lum, double out[3]) {
  // Equal channels make d 0, and the branch below is skipped. That avoids dividing by zero and
  // leaves hue and saturation 0 with L as the grey itself.
  const double mx = std::max({r, g, b}), mn = std::min({r, g, b}), d = mx - mn;
  double H = 0, S = 0, L = mn;
  if (d != 0) {
    L = (mx + mn) / 2;
    // The two divisors keep S within 0..1 on either side of half lightness. For 0.2, 0.6, 0.9, L
    // is 0.55 and S is 0.7 / (2 - 1.1), about 0.778.
    S = L <= 0.5 ? d / (mx + mn) : d / (2 - mx - mn);
    // The largest channel picks the sector: red starts at a third, green at two thirds, blue at 0.
    // A blue maximum with g above r gives a negative hue, which the next line wraps.
    H = mx == r ? (g - b) / (6 * d) + 0.3333333 : mx == g ? (b - r) / (6 * d) + 0.6666667 : (r - g) / (6 * d);
    H = H < 0 ? H + 1 : H > 1 ? H - 1 : H;
    S = std::clamp(S, 0.0, 1.0), L = std::clamp(L, 0.0, 1.0);
  }
  double h = hue + H;
  // One turn of wrapping is enough while the shift stays within -1..1, because H is already in
  // 0..1.
  h = h < 0 ? h + 1 : h > 1 ? h - 1 : h;
  const double s = std::clamp(sat * S, 0.0, 1.0);
  // Luminance is an exponent, not a factor: grey 0.5 with lum 2 becomes 0.25, and with lum 0.5
  // becomes 0.7071.
  double l = std::pow(L, lum), q;
  if (l > 1) {
    // For L within 0..1 this needs a negative exponent. With l and q both 1, p is 1 and e is 0, so
    // every channel comes out white.
    l = 1, q = 1;
  } else {
    q = l > 0.5 ? s + l - s * l : (s + 1) * l;
  }
  // p and q are the lowest and highest channel values. With no saturation q equals l, so e is 0
  // and the hue has no effect, which keeps greys grey.
  const double p = 2 * l - q, e = q - p;
  // Each channel is the same ramp, plateau, ramp and floor, moved by a third of the circle: red
  // peaks about 1/3, green about 2/3, and blue about 0, so blue's plateau wraps around the ends.
  auto channel = [&](double t, int which) {
    switch (which) {
      case 0: return t < 0.1666667 ? p + 6 * t * e : t < 0.5 ? q : t < 0.6666667 ? p + 6 * (0.6666667 - t) * e : p;
      case 1: return t < 0.3333333 ? p : t < 0.5 ? p + 6 * (t - 0.3333333) * e : t < 0.8333333 ? q : p + 6 * (1 - t) * e;
      default:
        return t < 0.1666667   ? q
               : t < 0.3333333 ? p + 6 * (0.3333333 - t) * e
               : t < 0.6666667 ? p
               : t < 0.8333333 ? p + 6 * (t - 0.6666667) * e
                               : q;
    }
  };
  for (int k = 0; k < 3; ++k) out[k] = std::clamp(channel(h, k), 0.0, 1.0);
}

TEST(JXUIBundle2Lights, AdjustHSLAgainstTheReference) {
  struct Case {
    float r, g, b, hue, sat, lum;
    float want[3];  // NAN: only the reference
  };
  // Red turned by 0.3333333 lands at hue 0.6666666, where green is on its plateau and red has
  // about 5e-7 left of its ramp. The seven-digit thirds therefore miss exact 0 slightly, which the
  // 2e-6 tolerance absorbs.
  const Case cases[] = {
      {1, 0, 0, 0.3333333f, 1, 1, {0, 1, 0}},
      {1, 0, 0, 0.6666667f, 1, 1, {0, 0, 1}},
      {0.5f, 0.5f, 0.5f, 0.2f, 0.7f, 2, {0.25f, 0.25f, 0.25f}},
      {0.5f, 0.5f, 0.5f, 0.9f, 0, 0.5f, {0.70710677f, 0.70710677f, 0.70710677f}},
      {0.2f, 0.6f, 0.9f, 0, 1, 1, {0.2f, 0.6f, 0.9f}},
      {0.9f, 0.7f, 0.1f, 0, 1, 1, {0.9f, 0.7f, 0.1f}},
      {0.2f, 0.6f, 0.9f, 0.25f, 1, 1, {NAN}},
      {0.9f, 0.7f, 0.1f, -0.4f, 0.5f, 1.3f, {NAN}},
      {0.3f, 0.8f, 0.35f, 0.55f, 1.8f, 0.6f, {NAN}},
      {0.95f, 0.9f, 0.2f, 0.1f, 1, 3, {NAN}},
      {0.05f, 0.1f, 0.3f, 0.7f, 0.8f, 0.2f, {NAN}},
      {1, 1, 1, 0.4f, 1, 1, {1, 1, 1}},
      {0, 0, 0, 0.4f, 1, 0.5f, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    float out[4];
    adjustHSL(&out[0], &out[1], &out[2], &out[3], c.r, c.g, c.b, 0.6f, c.hue, c.sat, c.lum);
    double ref[3];
    referenceHSL(c.r, c.g, c.b, c.hue, c.sat, c.lum, ref);
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(out[k], ref[k], 2e-6) << c.r << " " << c.g << " " << c.b << " hue " << c.hue << " channel " << k;
      // Testing the first element is enough, since a row written {NAN} has zeros in the other two
      // that must not be compared.
      if (!std::isnan(c.want[0])) {
        EXPECT_NEAR(out[k], c.want[k], 2e-6) << c.r << " " << c.g << " " << c.b;
      }
    }
    // Alpha is compared exactly because the adjustment has to hand it through without arithmetic.
    EXPECT_EQ(out[3], 0.6f);
    float again[4];
    B::adjustRed_green_blue_alpha_usingAdjustmentsOfHue_saturation_luminance_producingRed_green_blue_alpha(
        c.r, c.g, c.b, 0.6f, c.hue, c.sat, c.lum, &again[0], &again[1], &again[2], &again[3]);
    // The class method must match the free function bit for bit, so no tolerance is given here.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(again[k], out[k]);
  }
}

WidgetLight light(int32_t primitive, float lo, float up) {
  // Zeroing gives Type 0, Power 0 and no image, and later tests rely on those defaults without
  // setting them.
  WidgetLight l{};
  l.Enabled = 1, l.PrimitiveType = primitive;
  l.PrimitiveRadius = 10, l.PrimitiveWidth = 40, l.PrimitiveHeight = 20;
  l.PrimitiveSpacing = 6, l.PrimitiveThickness = 0.5f;
  l.LowerBlurRadius = lo, l.UpperBlurRadius = up;
  return l;
}

TEST(JXUIBundle2Lights, PicturesByTheirExtents) {
  // The picture is 16 by 12 while light() asks for 40 by 20, so its row in the table shows that
  // the primitive's sizes do not apply to it.
  generator_test::Picture picture = generator_test::picture(16, 12, [](double, double) {
    return generator_test::Pixel{1, 1, 1, 1};
  });
  struct Case {
    const char* what;
    WidgetLight l;
    double x, y, w, h;
    bool blurred;
  };
  WidgetLight withPicture = light(4, 3, 5);
  withPicture.image = picture.image.get();
  // A blur widens x by twice the larger radius on both sides, the lower edge by twice the lower
  // radius and the upper edge by twice the upper one. The rectangle with radii 1 and 3 spans x
  // from -20 - 6 to 20 + 6 and y from -10 - 2 to 10 + 6, hence 52 by 28.
  const Case cases[] = {
      // The crop to the bounds grown by twice the radii, (-R - 2, -R - 2,
      // 2R + 4, 2R + 4) here, leaves the circle's own extent (R and its edge
      // of 1) where nothing blurs it beyond.
      {"circle, radii 1: no blur, still cropped", light(0, 1, 1), -11, -11, 22, 22, false},
      {"circle, equal radii 2", light(0, 2, 2), -14, -14, 28, 28, true},
      {"an unknown primitive is a circle", light(9, 1, 1), -11, -11, 22, 22, false},
      {"rectangle, blurred upward", light(1, 1, 3), -26, -12, 52, 28, true},
      {"rectangle, blurred downward", light(1, 3, 1), -26, -16, 52, 28, true},
      {"strip, cropped to its size first", light(2, 1, 1), -20, -10, 40, 20, false},
      {"rects", light(3, 2, 1), -24, -14, 48, 26, true},
      {"picture: its own extent", withPicture, 0, 0, 16, 12, true},
  };
  for (const Case& c : cases) {
    // The light is drawn twice, once for the text of the filters it uses and once for the image
    // whose extent is measured.
    const std::string got = record([&] { return B::lightImageResult(&c.l); });
    Ref<JXImage> image = B::lightImageResult(&c.l);
    ASSERT_TRUE(image) << c.what;
    generator_test::expectRect(image->extent(), c.x, c.y, c.w, c.h, c.what);
    EXPECT_EQ(got.find("JXGaussianBlur") != std::string::npos || got.find("axial") != std::string::npos,
              c.blurred)
        << c.what << ": " << got;
  }
  // Nothing to draw: no picture, or radii or sizes that are not numbers.
  EXPECT_FALSE(B::lightImageResult(nullptr));
  // light() leaves the image null, so primitive 4 has nothing to show.
  const WidgetLight noPicture = light(4, 1, 1);
  EXPECT_FALSE(B::lightImageResult(&noPicture));
  for (const WidgetLight& bad : {light(0, NAN, 1), light(1, 1, INFINITY)}) EXPECT_FALSE(B::lightImageResult(&bad));
  WidgetLight wide = light(1, 1, 1);
  wide.PrimitiveWidth = NAN;
  EXPECT_FALSE(B::lightImageResult(&wide));
}

// The lights of a material drawn in turn over the clear 16-bit background.
std::string mapOf(WidgetLight* lights, int32_t count) {
  JXImage* eMap = nullptr;
  // The count goes in unchecked, so bounding it is left to the call under test.
  WidgetMaterial m{count, lights, eMap};
  return record([&] { return B::eMapResultForMaterial(m); });
}

TEST(JXUIBundle2Lights, MaterialMapsDrawTheirLights) {
  const std::string clear = record([] {
    return generator_filters::outputOfFilterInFormat("JXConstantColorGenerator", kJXFormatRGBA16,
                                                     {{"inputColor", JXColor::colorWithRed(0, 0, 0, 0).get()}});
  });
  WidgetLight lights[kWidgetLightCount];
  for (int k = 0; k < kWidgetLightCount; ++k) {
    // Position and power differ from light to light, so each one leaves its own text in the
    // record: light 3 sits at x 0.3 with power 5.
    lights[k] = light(0, 1, 1);
    lights[k].PositionX = 0.1f * k, lights[k].PositionY = 0.5f, lights[k].PositionZ = 0.8f;
    lights[k].ColorRed = lights[k].ColorGreen = lights[k].ColorBlue = lights[k].ColorAlpha = 1;
    lights[k].Power = 2 + k, lights[k].Brightness = 0.5f, lights[k].BlendMode = 7;
  }
  EXPECT_EQ(mapOf(lights, 0), clear);
  // Negative counts must act as 0, and counts above 16 as 16. Without the upper bound, INT32_MAX
  // would read far past the end of the array.
  EXPECT_EQ(mapOf(lights, -5), clear);
  EXPECT_EQ(mapOf(lights, INT32_MIN), clear);
  EXPECT_EQ(mapOf(lights, 20), mapOf(lights, 16));
  EXPECT_EQ(mapOf(lights, INT32_MAX), mapOf(lights, 16));
  // This shows that the third light does change the map; otherwise the comparisons with two below
  // would prove nothing.
  EXPECT_NE(mapOf(lights, 3), mapOf(lights, 2));
  // Lights that draw nothing leave the map as it is.
  const std::string two = mapOf(lights, 2);
  lights[2].Enabled = 0;
  EXPECT_EQ(mapOf(lights, 3), two);
  lights[2].Enabled = 1, lights[2].Type = 4;
  EXPECT_EQ(mapOf(lights, 3), two);
  // Image lights without their picture: what their generators make of none.
  for (int32_t type : {1, 2, 3}) {
    lights[2].Type = type, lights[2].PrimitiveType = 4, lights[2].image = nullptr;
    EXPECT_EQ(mapOf(lights, 3), two) << type;
  }
}

TEST(JXUIBundle2Lights, APointLightWithoutPowerFloodsThePlane) {
  WidgetLight l = light(0, 1, 1);
  l.ColorRed = 0.25f, l.ColorGreen = 0.5f, l.ColorBlue = 0.75f, l.ColorAlpha = 1;
  Ref<JXImage> clear = B::colorWithRed_green_blue_alpha(0, 0, 0, 0);
  // Hue 0 with saturation and luminance 1 leaves the light's colour unadjusted, so the rendered
  // pixel can be compared with it directly.
  Ref<JXImage> out = B::overlayLight_onto_center_size_adjustHue_saturation_luminance(&l, clear.get(), {50, 50}, 100,
                                                                                    0, 1, 1);
  const generator_test::Render r = generator_test::render(out.get(), 4, 4);
  ASSERT_FALSE(r.empty());
  // Pixel (3, 0) is about 69 from the centre, outside a ball of size 100, yet it must hold the
  // light's full colour.
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(r.at(3, 0)[k], (std::array<double, 4>{0.25, 0.5, 0.75, 1})[k], 1e-3);
  // A disabled light, or one of another type, gives the image back.
  l.Enabled = 0;
  EXPECT_EQ(B::overlayLight_onto_center_size_adjustHue_saturation_luminance(&l, clear.get(), {50, 50}, 100, 0, 1, 1),
            clear);
  l.Enabled = 1, l.Type = 4;
  EXPECT_EQ(B::overlayLight_onto_center_size_adjustHue_saturation_luminance(&l, clear.get(), {50, 50}, 100, 0, 1, 1),
            clear);
  // A blend mode outside the kinds leaves the light out.
  l.Type = 0, l.BlendMode = 40;
  EXPECT_EQ(B::overlayLight_onto_center_size_adjustHue_saturation_luminance(&l, clear.get(), {50, 50}, 100, 0, 1, 1),
            clear);
}

TEST(JXUIBundle2Lights, RecalculationStoresTheMaps) {
  Ref<JXUIBundle2> b = gen2_test::bundle();
  b->setBundlePath(MRSTR(HELVIN_TEST_DATA "/uibundle/widgets.bundle").get());
  b->initializeRecipe(DXPoint{50, 40});
  WidgetResolutionData* r = b->record(0);
  ASSERT_TRUE(r->button.eMap);
  ASSERT_TRUE(r->highlight.eMap);
  // The ball of the seven new lights, 100 across about (50, 50), over a
  // clear plane.
  auto pixel = [](JXImage* map, int x, int y) {
    // The crop takes a finite 100 by 100 piece from the origin, so x and y address the map's own
    // coordinates.
    Ref<JXImage> cut = B::crop_to(map, DXRect{{0, 0}, {100, 100}});
    return generator_test::render(cut.get(), 100, 100).at(x, y);
  };
  EXPECT_GT(pixel(r->button.eMap, 50, 50)[3], 0.5);
  // The other levels share level 0's maps.
  for (int level = 1; level < 5; ++level) EXPECT_EQ(b->record(level)->button.eMap, r->button.eMap) << level;
  // Bit 2 draws the button's map anew from its lights: with none, the
  // clear background.
  r->button.LightCount = 0;
  // The old pointer is kept for comparison and is not read after the recalculation.
  JXImage* before = r->button.eMap;
  b->recalcPointersForResolutionData_mask_firstRes(r, 0x4u, nullptr);
  ASSERT_TRUE(r->button.eMap);
  EXPECT_NE(r->button.eMap, before);
  // This is the pixel whose alpha was above 0.5 before the lights were taken away.
  EXPECT_EQ(pixel(r->button.eMap, 50, 50)[3], 0);
}

TEST(JXUIBundle2Lights, PreviewsOfLevelZero) {
  Ref<JXUIBundle2> b = gen2_test::bundle();
  b->setBundlePath(MRSTR(HELVIN_TEST_DATA "/uibundle/widgets.bundle").get());
  b->initializeRecipe(DXPoint{50, 40});
  // Sections 0, 2 and 7 give pictures further down; these others, including values out of range at
  // both ends, must give none from any of the three calls.
  for (int32_t section : {-1, 1, 3, 8, 100}) {
    EXPECT_FALSE(b->eMapPreviewForSection(section)) << section;
    EXPECT_FALSE(b->eMapSection_resultWithCenter_size_checkerboard_splash_adjustHue_saturation_luminance(
        section, {0, 0}, 10, true, false, 0, 1, 1))
        << section;
    EXPECT_FALSE(b->lightImageResult_lightIndex(section, 0)) << section;
  }
  for (int32_t section : {0, 2, 7}) {
    // Splash: the whole plane; else the ball of the size about the centre.
    Ref<JXImage> splash = b->eMapSection_resultWithCenter_size_checkerboard_splash_adjustHue_saturation_luminance(
        section, {60, 40}, 50, true, true, 0.1f, 1, 1);
    // Size 50 means a radius of 25 about (60, 40), so x = 86 lies just outside the ball and (2, 2)
    // far outside.
    Ref<JXImage> ball = b->eMapSection_resultWithCenter_size_checkerboard_splash_adjustHue_saturation_luminance(
        section, {60, 40}, 50, false, false, 0, 1, 1);
    ASSERT_TRUE(splash && ball) << section;
    const generator_test::Render whole = generator_test::render(splash.get(), 100, 80);
    const generator_test::Render cut = generator_test::render(ball.get(), 100, 80);
    EXPECT_NEAR(whole.at(2, 2)[3], 1, 1e-3) << section;  // the checkerboard
    EXPECT_EQ(cut.at(2, 2)[3], 0) << section;
    EXPECT_EQ(cut.at(60 + 26, 40)[3], 0) << section;
    EXPECT_GT(cut.at(60, 40)[3], 0.5) << section;
    const std::string shading = record([&] { return b->eMapPreviewForSection(section); });
    EXPECT_NE(shading.find("circleSplash"), std::string::npos) << section << ": " << shading;
  }
  // Light indices run from 0 to 15, so these are the nearest misses on each side and the largest
  // integer.
  for (int32_t index : {-1, 16, INT32_MAX}) EXPECT_FALSE(b->lightImageResult_lightIndex(2, index)) << index;
  Ref<JXImage> picture = b->lightImageResult_lightIndex(2, 15);
  ASSERT_TRUE(picture);
  // Section 2 is the button, and its last light must give the same extent as drawing that light
  // directly.
  EXPECT_EQ(rectText(picture->extent()), rectText(B::lightImageResult(&b->record(0)->button.lights[15])->extent()));
}

}  // namespace

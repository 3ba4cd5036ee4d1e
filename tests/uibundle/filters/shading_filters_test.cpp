// The shading and height-field filters: what each applies (kernels,
// arguments, domains, region callbacks), the region methods themselves,
// the edge coefficients, and pixels against double-precision references.

#include <cmath>

#include <gtest/gtest.h>

#include "platform/runtime/message.h"
#include "tests/uibundle/filters/generator_test_support.h"
#include "uibundle/filters/shading_filters.h"

namespace {

using namespace generator_test;

// Counts applications of exactly this kernel, each comparison adding 0 or 1; a kernel that was not
// applied gives 0.
int countOf(const Output& out, const std::string& kernel) {
  int n = 0;
  for (const JXFilterApplication& a : out.applications) n += a.kernelName == kernel;
  return n;
}

// A disc mask: white (opaque) inside radius 6 about (8, 8), black outside.
Picture discMask() {
  // The shape is in the colour channels only; alpha is 1 inside and outside, so a filter that read
  // the alpha would see no disc.
  return picture(16, 16, [](double x, double y) {
    const double v = std::hypot(x - 8, y - 8) < 6 ? 1.0 : 0.0;
    return Pixel{v, v, v, 1};
  });
}

TEST(JXAdvancedHeightFieldFromMask, PassesFollowTheShrinkingRadius) {
  Picture mask = discMask();
  struct Case {
    double radius;
    int passes;
  };
  // The radius shrinks from pass to pass, and passes stop once it falls below 0.3. A radius of 0.3
  // still gets one pass and 0.29 none; zero and negative radii get none either, instead of looping
  // or failing.
  for (const Case c : {Case{10, 4}, Case{0.3, 1}, Case{0.29, 0}, Case{0, 0}, Case{-1, 0}}) {
    SCOPED_TRACE(c.radius);
    Ref<MRNumber> radius = num(c.radius);
    Ref<JXFilter> f = make("JXAdvancedHeightFieldFromMask", {{"inputImage", mask.image.get()}, {"inputRadius", radius.get()}});
    Output out = read(f.get());
    ASSERT_NE(out.image(), nullptr);
    // Each pass applies multiplyCompositing once, so its count is the number of passes.
    EXPECT_EQ(countOf(out, "multiplyCompositing"), c.passes);
    // The alpha step closes the chain even when there was no pass, and the result keeps the mask's
    // extent whatever the radius.
    EXPECT_EQ(out.last().kernelName, "resetalpha");
    expectRect(definitionExtent(out.last()), 0, 0, 16, 16);
  }
}

TEST(JXAdvancedHeightFieldFromMask, EdgeClampChangesOnlyTheMaskSampler) {
  Picture mask = discMask();
  Ref<MRNumber> radius = num(2), yes = MRNumber::numberWithBool(true);
  for (bool clamp : {false, true}) {
    Ref<JXFilter> f = make("JXAdvancedHeightFieldFromMask", {{"inputImage", mask.image.get()}, {"inputRadius", radius.get()}});
    // The other run leaves the input unset rather than false, so it also checks the default.
    if (clamp) f->setValue_forKey(yes.get(), S("inputEdgeClamp").get());
    Output out = read(f.get());
    ASSERT_NE(sampler(out.last(), 1), nullptr);
    // The default wrap mode is read from a fresh sampler of the mask, so the test does not depend
    // on its name.
    const std::string plain = text(JXSampler::samplerWithImage(mask.image.get())->wrapMode().get());
    // Argument 1 of the last application samples the mask and argument 0 the height field. Only
    // the first may change its wrap mode; the field keeps the default in both runs.
    EXPECT_EQ(text(sampler(out.last(), 1)->wrapMode().get()), clamp ? "clamp" : plain);
    EXPECT_EQ(text(sampler(out.last(), 0)->wrapMode().get()), plain);
    // A radius of 2 gives two passes with and without the clamp.
    EXPECT_EQ(countOf(out, "multiplyCompositing"), 2);
  }
}

TEST(JXAdvancedHeightFieldFromMaskPixels, NoPassGivesTheMaskBackWithItsAlpha) {
  // Without a pass the height field is the clamped mask itself: resetalpha
  // of the mask and the mask, rgb·alpha with the mask's alpha.
  Picture mask = picture(8, 8, [](double x, double y) {
    // Colours stay at or below the alpha, as premultiplied pixels must. The alpha differs along
    // both axes, so a result that took it as 1 would fail.
    const double a = (x + y) / 16;
    return Pixel{a * 0.5, a * 0.25, a, a};
  });
  // Below the limit of 0.3, so no pass runs.
  Ref<MRNumber> radius = num(0.1);
  Ref<JXFilter> f = make("JXAdvancedHeightFieldFromMask", {{"inputImage", mask.image.get()}, {"inputRadius", radius.get()}});
  Render r = render(read(f.get()).image(), 8, 8);
  EXPECT_LE(worstError(r, [&](double x, double y) {
              // The colour is multiplied by the alpha once more although it is premultiplied
              // already. At (4.5, 3.5) the alpha is 0.5 and the mask holds (0.25, 0.125, 0.5,
              // 0.5), which must give (0.125, 0.0625, 0.25, 0.5).
              const Pixel m = mask.at(static_cast<int>(x), static_cast<int>(y));
              return Pixel{m[0] * m[3], m[1] * m[3], m[2] * m[3], m[3]};
            }),
            1.0);
}

TEST(JXAdvancedHeightFieldFromMaskPixels, TheFieldRisesTowardsTheMasksMiddle) {
  Picture mask = discMask();
  Ref<MRNumber> radius = num(4);
  Ref<JXFilter> f = make("JXAdvancedHeightFieldFromMask", {{"inputImage", mask.image.get()}, {"inputRadius", radius.get()}});
  Render r = render(read(f.get()).image(), 16, 16);
  ASSERT_FALSE(r.empty());
  EXPECT_TRUE(clean(r));
  // Opaque everywhere (the mask's alpha), zero outside the disc, highest
  // in the middle and falling towards the rim.
  EXPECT_NEAR(r.at(0, 0)[3], 1, 1e-6);
  // Pixel (0, 0) lies more than 10 from the disc's centre, where the mask is black.
  EXPECT_NEAR(r.at(0, 0)[0], 0, 1e-6);
  // Three pixels of one row, at distances of about 0.7, 3.5 and 5.5 from the centre. The last is
  // still inside the radius of 6, so its height must be above 0.
  const double centre = r.at(8, 8)[0], mid = r.at(11, 8)[0], rim = r.at(13, 8)[0];
  EXPECT_GT(centre, mid);
  EXPECT_GT(mid, rim);
  EXPECT_GT(rim, 0);
}

// Layer, height field and map have the sides 10, 12 and 20, so each number in the table and in the
// checks tells which image it came from.
TEST(JXAdvancedShadedMaterial, KernelRegionAndDefinitionByTheFlags) {
  Picture layer = picture(10, 10, [](double, double) { return Pixel{1, 1, 1, 1}; });
  Picture height = picture(12, 12, [](double, double) { return Pixel{0.5, 0.5, 0.5, 1}; });
  Picture map = picture(20, 20, [](double, double) { return Pixel{0.2, 0.4, 0.6, 1}; });
  Ref<MRNumber> opacity = num(0.75), yes = MRNumber::numberWithBool(true), no = MRNumber::numberWithBool(false);
  struct Case {
    // A null transparency means the input is left unset, which must act like false. The pointers
    // own nothing; yes and no above hold the numbers.
    MRNumber* transparency;
    MRNumber* hasAlpha;
    const char* kernel;
    const char* selector;
    double definitionWidth;
    size_t arguments;
  };
  // Transparency wins over the map's alpha flag: the first case sets both and gets the
  // transparency kernel. That kernel does without the layer, so it has one argument less and takes
  // its domain from the height field, 12 wide, instead of the layer, 10 wide.
  const Case cases[] = {
      {yes.get(), yes.get(), "roundalphatransparency", "transparencyROI:forRect:", 12, 5},
      {no.get(), yes.get(), "roundalphalayer", "emapROI:forRect:", 10, 6},
      {nullptr, no.get(), "roundlayer", "emapROI:forRect:", 10, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kernel);
    Ref<JXFilter> f = make("JXAdvancedShadedMaterial", {{"inputImage", layer.image.get()},
                                                         {"inputHeightField", height.image.get()},
                                                         {"inputShadingMap", map.image.get()},
                                                         {"inputShadingOpacity", opacity.get()},
                                                         {"inputShadingMapHasAlpha", c.hasAlpha}});
    if (c.transparency) f->setValue_forKey(c.transparency, S("inputGenerateTransparency").get());
    Output out = read(f.get());
    ASSERT_EQ(out.applications.size(), 1u);
    const JXFilterApplication& a = out.last();
    EXPECT_EQ(a.kernelName, c.kernel);
    EXPECT_STREQ(a.regionSelector.name(), c.selector);
    ASSERT_EQ(a.arguments.size(), c.arguments);
    EXPECT_EQ(a.arguments.back().get(), opacity.get());  // the input object itself
    // The arguments end in height factor, map size and opacity, with the samplers before them. Six
    // arguments put the factor at index 3 after three samplers, five put it at index 2 after two.
    const size_t factor = c.arguments - 3;
    EXPECT_FLOAT_EQ(static_cast<float>(number(a, factor)), 1.0f);  // unset factor: 10^0
    ASSERT_NE(vector(a, factor + 1), nullptr);
    // The map's size, 20 by 20, not that of the layer or the height field.
    EXPECT_EQ(vector(a, factor + 1)->X(), 20);
    EXPECT_EQ(vector(a, factor + 1)->Y(), 20);
    expectRect(definitionExtent(a), 0, 0, c.definitionWidth, c.definitionWidth);
  }
}

TEST(JXAdvancedShadedMaterial, HeightFactorIsAPowerOfTen) {
  Picture img = picture(4, 4, [](double, double) { return Pixel{1, 1, 1, 1}; });
  Ref<MRNumber> opacity = num(1);
  // The number handed to the kernel is 10 to the power of the input: 0 gives 1, −1 gives 0.1 and
  // −1.6 about 0.0251.
  for (const auto& [factor, h] : {std::pair{0.0, 1.0f}, std::pair{-1.0, 0.1f}, std::pair{-1.6, 0.025118864f}}) {
    Ref<MRNumber> n = num(factor);
    Ref<JXFilter> f = make("JXAdvancedShadedMaterial", {{"inputImage", img.image.get()},
                                                         {"inputHeightField", img.image.get()},
                                                         {"inputShadingMap", img.image.get()},
                                                         {"inputShadingOpacity", opacity.get()},
                                                         {"inputShadingHeightFactor", n.get()}});
    // With the transparency input unset the kernel has three samplers, so the factor is argument
    // 3. The factor is streamed so that a failure names its case.
    EXPECT_FLOAT_EQ(static_cast<float>(number(read(f.get()).last(), 3)), h) << factor;
  }
}

TEST(JXAdvancedShadedMaterial, RegionMethods) {
  Picture map = picture(30, 20, [](double, double) { return Pixel{1, 1, 1, 1}; });
  // Only the map is set, as these region methods get no user info and take the map's extent from
  // the filter's own input.
  Ref<JXFilter> f = make("JXAdvancedShadedMaterial", {{"inputShadingMap", map.image.get()}});
  auto* m = static_cast<JXAdvancedShadedMaterial*>(f.get());
  const DXRect r = DXRectMake(0, 0, 10, 10);
  // The margin depends on the sampler's index. For a 10 by 10 rectangle, index 0 adds 50 on each
  // side (10 + 2 · 50 = 110) and index 1 adds 1 (10 + 2 = 12). Index 2 gives the whole map
  // whatever the rectangle, because a normal can point anywhere in it, and index 3 hands the
  // rectangle back.
  expectRect(m->emapROI(0, r), -50, -50, 110, 110);
  expectRect(m->emapROI(1, r), -1, -1, 12, 12);
  expectRect(m->emapROI(2, r), 0, 0, 30, 20);
  expectRect(m->emapROI(3, r), 0, 0, 10, 10);
  // The transparency kernel has one sampler less, so its indices are one lower: 0 answers like
  // index 1 of emapROI and 1 like index 2.
  expectRect(m->transparencyROI(0, r), -1, -1, 12, 12);
  expectRect(m->transparencyROI(1, r), 0, 0, 30, 20);
  expectRect(m->transparencyROI(2, r), 0, 0, 10, 10);
  // Through the engine's call by selector too.
  const DXRect viaSelector = MRSend<DXRect>(f.get(), MR_SELECTOR("emapROI:forRect:"), int32_t{1}, r);
  expectRect(viaSelector, -1, -1, 12, 12);
  // Rectangles that are not finite count as empty.
  EXPECT_TRUE(DXRectIsNull(m->emapROI(0, DXRectMake(NAN, 0, 10, 10))));
  // Index 2 hands a finite rectangle back unchanged, so without the check for finite numbers the
  // infinite width would pass straight through.
  EXPECT_TRUE(DXRectIsNull(m->transparencyROI(2, DXRectMake(0, 0, INFINITY, 10))));
}

TEST(JXAdvancedShadedMaterialPixels, AFlatFieldShowsTheMapsCentreWithinTheLayer) {
  // A flat height field has the normal (0, 0, 1): every point looks the map
  // up at its centre (the field's edge, where its slope falls off, is left
  // out). roundlayer puts the map's colour within the layer's
  // alpha; roundalphalayer lays it over the layer by the map's alpha; both
  // mixed with the layer by the opacity.
  Picture layer = picture(8, 8, [](double x, double) { return Pixel{0.1, 0.2, 0.3, x < 4 ? 1.0 : 0.5}; });
  // The colours do not exceed the smaller alpha, 0.5, so the pixels are valid premultiplied ones
  // in both halves.
  Picture height = picture(10, 10, [](double, double) { return Pixel{0.4, 0.4, 0.4, 1}; });
  const Pixel centre{0.3, 0.15, 0.45, 0.6};
  // The map is red beyond 3 pixels from its centre, so a normal that tilts noticeably brings in a
  // colour far from the expected one.
  Picture map = picture(20, 20, [&](double x, double y) {
    return std::hypot(x - 10, y - 10) < 3 ? centre : Pixel{1, 0, 0, 1};
  });
  Ref<MRNumber> opacity = num(0.5);
  for (bool hasAlpha : {false, true}) {
    SCOPED_TRACE(hasAlpha);
    Ref<MRNumber> alpha = MRNumber::numberWithBool(hasAlpha);
    Ref<JXFilter> f = make("JXAdvancedShadedMaterial", {{"inputImage", layer.image.get()},
                                                         {"inputHeightField", height.image.get()},
                                                         {"inputShadingMap", map.image.get()},
                                                         {"inputShadingOpacity", opacity.get()},
                                                         {"inputShadingMapHasAlpha", alpha.get()}});
    // Read back from the picture, so the reference starts from the pixel the filter samples.
    const Pixel s = map.at(10, 10);
    EXPECT_LE(worstError(render(read(f.get()).image(), 8, 8),
                         [&](double x, double y) {
                           const Pixel l = layer.at(static_cast<int>(x), static_cast<int>(y));
                           Pixel shaded;
                           // In the left half, with the map's alpha, red is 0.3 · 1 + 0.1 · (1 −
                           // 0.6) = 0.34, and mixing by 0.5 gives 0.22. In the right half, without
                           // it, red is 0.3 · 0.5 = 0.15 and the mix 0.125. The layer's alpha
                           // comes out unchanged either way, since s · l + l · (1 − s) = l.
                           for (int k = 0; k < 4; k++)
                             shaded[k] = hasAlpha ? s[k] * l[3] + l[k] * (1 - s[3]) : (k < 3 ? s[k] * l[3] : l[3]);
                           Pixel out;
                           for (int k = 0; k < 4; k++) out[k] = l[k] + (shaded[k] - l[k]) * 0.5;
                           return out;
                         },
                         1),
              1.0);
  }
}

TEST(JXAdvancedShadedMaterialPixels, TheTransparencyLayerIsTheMapWithinTheHeightFieldsAlpha) {
  // Only the alpha steps at x = 5. The red stays at 0.3, so the step must not be taken for a
  // slope.
  Picture height = picture(10, 10, [](double x, double) { return Pixel{0.3, 0.3, 0.3, x < 5 ? 1.0 : 0.3}; });
  const Pixel centre{0.2, 0.1, 0.3, 0.4};
  Picture map = picture(20, 20, [&](double x, double y) {
    return std::hypot(x - 10, y - 10) < 3 ? centre : Pixel{1, 0, 0, 1};
  });
  Ref<MRNumber> opacity = num(0.8), yes = MRNumber::numberWithBool(true);
  // The layer image is left unset: in this mode the result is built from the height field and the
  // map alone.
  Ref<JXFilter> f = make("JXAdvancedShadedMaterial", {{"inputHeightField", height.image.get()},
                                                       {"inputShadingMap", map.image.get()},
                                                       {"inputShadingOpacity", opacity.get()},
                                                       {"inputGenerateTransparency", yes.get()}});
  const Pixel s = map.at(10, 10);
  // The height (red) is the same everywhere: a flat field, its edge left out.
  EXPECT_LE(worstError(render(read(f.get()).image(), 10, 10),
                       [&](double x, double y) {
                         // The height field's alpha times the opacity scales all four channels:
                         // 0.8 on the left, 0.3 · 0.8 = 0.24 on the right, where the map's alpha
                         // of 0.4 becomes 0.096.
                         const double a = height.at(static_cast<int>(x), static_cast<int>(y))[3] * 0.8;
                         return Pixel{s[0] * a, s[1] * a, s[2] * a, s[3] * a};
                       },
                       1),
            1.0);
}

TEST(JXAdvancedShadedMaterialPixels, ASlopeLooksTheMapUpTowardsItsRim) {
  // A height field rising to the right tilts the normal to the left: the
  // look-up moves from the centre towards the map's left half.
  Picture layer = picture(8, 8, [](double, double) { return Pixel{1, 1, 1, 1}; });
  // The height climbs by 0.1 per pixel along x and is level along y, so the normal tilts only
  // sideways.
  Picture height = picture(10, 10, [](double x, double) { return Pixel{x / 10, x / 10, x / 10, 1}; });
  // The halves meet at the map's centre, where a flat field would look. A shift to the left lands
  // in pure green, one to the right in pure blue.
  Picture map = picture(20, 20, [](double x, double) { return x < 10 ? Pixel{0, 1, 0, 1} : Pixel{0, 0, 1, 1}; });
  // The factor of −1 scales the heights by 10^−1 = 0.1.
  Ref<MRNumber> opacity = num(1), factor = num(-1);
  Ref<JXFilter> f = make("JXAdvancedShadedMaterial", {{"inputImage", layer.image.get()},
                                                       {"inputHeightField", height.image.get()},
                                                       {"inputShadingMap", map.image.get()},
                                                       {"inputShadingOpacity", opacity.get()},
                                                       {"inputShadingHeightFactor", factor.get()}});
  Render r = render(read(f.get()).image(), 8, 8);
  ASSERT_FALSE(r.empty());
  // Pixel (4, 4) is well away from the height field's edges, where the slope would be different.
  EXPECT_NEAR(r.at(4, 4)[1], 1, 1e-3);
  EXPECT_NEAR(r.at(4, 4)[2], 0, 1e-3);
}

TEST(JXAdvancedShadedMaterialPixels, OverAShadowMaskTheSameInContextsOfEveryOrigin) {
  // A shaded layer over the shadow of its mask, both away from the origin:
  // the source over computes the shadow mask in its own program, which
  // reads the shaded layer's texture directly and the mask through a
  // transform pair. A context whose bounds start left of the origin lays
  // that texture away from the working space; the pair must still find
  // the mask where it lies.
  auto disc = [](bool inside) {
    // The comparison with the flag flips the picture: true gives a white disc on black, false a
    // black disc on white, both with radius 30 and opaque.
    return picture(108, 108, [inside](double x, double y) {
      const double v = (std::hypot(x - 54, y - 54) < 30) == inside ? 1.0 : 0.0;
      return Pixel{v, v, v, 1};
    });
  };
  Picture mask = disc(false), inverted = disc(true);
  Picture map = picture(100, 100, [](double x, double y) { return Pixel{x / 100, y / 100, 0.5, 1}; });
  // Moves the disc's centre from (54, 54) to (36, 28), the middle of the 72 by 56 context, and the
  // images' corner to (−18, −26). Both masks get the same move, so layer and shadow stay aligned.
  const DXAffineTransform move = DXAffineTransformMakeTranslation(-18, -26);
  Ref<JXImage> moved = mask.image->imageByApplyingTransform(move);
  Ref<JXImage> movedInverted = inverted.image->imageByApplyingTransform(move);
  Ref<JXColor> tint = colour(0.5, 0.6, 0.7), black = colour(0, 0, 0);
  Ref<MRNumber> one = num(1), factor = num(0.1);
  // Coverage follows the mask's brightness, so the inverted mask gives a tinted disc. The shadow
  // takes the other mask, as it falls where its mask is dark, and so covers the same disc.
  Ref<JXImage> layer =
      read(make("JXAdvancedMaskToAlpha", {{"inputImage", movedInverted.get()}, {"inputColor", tint.get()}}).get()).image();
  ASSERT_TRUE(layer);
  Ref<JXImage> shaded = read(make("JXAdvancedShadedMaterial", {{"inputImage", layer.get()},
                                                                {"inputHeightField", movedInverted.get()},
                                                                {"inputShadingMap", map.image.get()},
                                                                {"inputShadingHeightFactor", factor.get()},
                                                                {"inputShadingOpacity", one.get()}})
                                 .get())
                            .image();
  Ref<JXImage> shadow = read(make("JXMakeShadowMask", {{"inputImage", moved.get()},
                                                       {"inputColor", black.get()},
                                                       {"inputOpacity", one.get()}})
                                 .get())
                            .image();
  ASSERT_TRUE(shaded && shadow);
  Ref<JXImage> over = shaded->imageByCompositingOverImage(shadow.get());
  // This render starts at the origin and is the reference for the wider ones.
  const Render atOrigin = renderIn(over.get(), DXRectMake(0, 0, 72, 56));
  ASSERT_FALSE(atOrigin.empty());
  // Both contexts are 144 wide and start left of the origin, spanning −8 to 136 and −36 to 108, so
  // each contains the reference's columns 0 to 71.
  for (int left : {-8, -36}) {
    SCOPED_TRACE(left);
    const Render wide = renderIn(over.get(), DXRectMake(left, 0, 144, 56));
    EXPECT_LE(worstError(wide, [&](double x, double y) {
                // The cast comes before the shift because truncation goes towards zero: x = 7.5
                // with left = −8 gives 7 − 8 = −1, outside the reference, while casting −0.5 would
                // give column 0.
                const int col = static_cast<int>(x) + left, row = static_cast<int>(y);
                // Columns outside the reference are compared with themselves and add no error.
                return col >= 0 && col < 72 ? atOrigin.at(col, row) : wide.at(static_cast<int>(x), row);
              }),
              1.0);
  }
}

TEST(EdgeFunctionCoefficients, SignedDistanceInWidthsPlusAHalf) {
  double a = 0, b = 0, c = 0;
  // For a segment along +x the value a · x + b · y + c is 0.5 on the line. It rises by 1 per width
  // to the left of the direction, so it runs from 0 to 1 across the band, as the checks at y = 0.5
  // and y = −0.5 show.
  edge_function_coefficients(&a, &b, &c, 0, 0, 10, 0, 1);
  EXPECT_EQ(a, 0);
  // An equality check cannot tell −0 from 0, so the sign is checked by itself.
  EXPECT_TRUE(std::signbit(a));
  EXPECT_EQ(b, 1);
  EXPECT_EQ(c, 0.5);
  EXPECT_EQ(a * 5 + b * 0.5 + c, 1);
  EXPECT_EQ(a * 5 + b * -0.5 + c, 0);
  // A slanted segment with width 2: a point on the line gives 0.5, one a
  // width to the left of the direction 1.
  edge_function_coefficients(&a, &b, &c, 1, 1, 4, 5, 2);
  // From (1, 1) to (4, 5) the direction is (0.6, 0.8) and the left normal (−0.8, 0.6). Divided by
  // the width of 2 that gives a = −0.4 and b = 0.3, with c = 0.6. The midpoint (2.5, 3) gives −1 +
  // 0.9 + 0.6 = 0.5.
  EXPECT_NEAR(a * 2.5 + b * 3 + c, 0.5, 1e-12);
  // The point moves by the left normal times 1, half the width of 2, to (1.7, 3.6), which adds 0.5
  // to the value on the line.
  EXPECT_NEAR(a * (2.5 - 0.8 * 2 * 0.5) + b * (3 + 0.6 * 2 * 0.5) + c, 1.0, 1e-6);
  // A zero-length segment or a width of 0 hands on what the arithmetic
  // gives.
  edge_function_coefficients(&a, &b, &c, 3, 3, 3, 3, 1);
  // One coefficient that is not finite is enough here; which one is left open.
  EXPECT_FALSE(std::isfinite(a) && std::isfinite(b) && std::isfinite(c));
  edge_function_coefficients(&a, &b, &c, 0, 0, 10, 0, 0);
  EXPECT_TRUE(std::isinf(b));
}

TEST(JXLinearBumpField, DirectionOfTheAngle) {
  Ref<JXVector> centre = vec(0, 0);
  Ref<MRNumber> size = num(10), l1 = num(0), l2 = num(1), angle = num(M_PI / 2);
  Ref<JXFilter> f = make("JXLinearBumpField", {{"inputCenter", centre.get()}, {"inputSize", size.get()},
                                                {"inputAngle", angle.get()}, {"inputLevel1", l1.get()},
                                                {"inputLevel2", l2.get()}});
  Output out = read(f.get());
  ASSERT_EQ(out.applications.size(), 1u);
  EXPECT_EQ(out.last().kernelName, "linearbumpfield");
  ASSERT_NE(vector(out.last(), 1), nullptr);
  // The X tolerance leaves room for an angle narrowed to float: the float nearest π/2 has a cosine
  // of about −4.4e-8, not 0. The sine is flat there, so Y can be held to 1e-12.
  EXPECT_NEAR(vector(out.last(), 1)->X(), 0, 1e-7);
  EXPECT_NEAR(vector(out.last(), 1)->Y(), 1, 1e-12);
  EXPECT_EQ(out.last().arguments[0].get(), centre.get());
  // The field has no definition, so it is not bounded to the band.
  EXPECT_EQ(option(out.last(), "definition"), nullptr);
}

TEST(JXSphereGradientPixels, HeightFollowsTheSphere) {
  Ref<JXVector> centre = vec(8, 6);
  Ref<MRNumber> radius = num(5), l1 = num(0.2), l2 = num(0.9);
  Ref<JXFilter> f = make("JXSphereGradient", {{"inputCenter", centre.get()}, {"inputRadius", radius.get()},
                                               {"inputLevel1", l1.get()}, {"inputLevel2", l2.get()}});
  EXPECT_LE(worstError(render(read(f.get()).image(), 16, 12),
                       [](double x, double y) {
                         // Squared distance from the centre in units of the radius, so 1 is the
                         // sphere's outline.
                         const double d2 = ((x - 8) * (x - 8) + (y - 6) * (y - 6)) / 25;
                         // At distance 3 of radius 5, d2 is 0.36, the root 0.8 and the level 0.2 +
                         // 0.7 · 0.8 = 0.76. Past the outline the root is replaced by 0, leaving
                         // the first level, still opaque.
                         const double v = 0.2 + 0.7 * (d2 < 1 ? std::sqrt(1 - d2) : 0);
                         return Pixel{v, v, v, 1};
                       }),
            0.5);
}

TEST(JXLinearBumpFieldPixels, HeightAcrossTheBand) {
  Ref<JXVector> centre = vec(8, 8);
  Ref<MRNumber> size = num(6), l1 = num(0.1), l2 = num(0.7), angle = num(0.5);
  Ref<JXFilter> f = make("JXLinearBumpField", {{"inputCenter", centre.get()}, {"inputSize", size.get()},
                                                {"inputAngle", angle.get()}, {"inputLevel1", l1.get()},
                                                {"inputLevel2", l2.get()}});
  // The float overloads of cosine and sine, so the reference direction has single precision.
  const double dx = std::cos(0.5f), dy = std::sin(0.5f);
  EXPECT_LE(worstError(render(read(f.get()).image(), 16, 16),
                       [&](double x, double y) {
                         // The position along the angle's direction over half the size of 6, so
                         // the band ends 3 units either side of the centre. Movement across that
                         // direction leaves t alone.
                         const double t = ((x - 8) * dx + (y - 8) * dy) / 3;
                         // The profile is a half circle between the levels: t = 0.6 gives a root
                         // of 0.8 and 0.1 + 0.6 · 0.8 = 0.58. Outside the band the first level
                         // remains.
                         const double v = 0.1 + 0.6 * (t * t < 1 ? std::sqrt(1 - t * t) : 0);
                         return Pixel{v, v, v, 1};
                       }),
            0.5);
}

TEST(JXAdvancedMaskToAlphaPixels, ColourWithTheMasksCoverage) {
  Picture mask = picture(8, 8, [](double x, double y) {
    // The three channels differ, so swapped weights in the coverage would change the result.
    const double v = (x + 2 * y) / 24;
    return Pixel{v, v * 0.5, v * 0.25, 1};
  });
  Ref<JXColor> c = colour(0.6, 0.45, 0.3);
  Ref<MRNumber> opacity = num(0.5);
  for (bool shadow : {false, true}) {
    SCOPED_TRACE(shadow);
    // Only the shadow filter gets the opacity; the other takes its coverage from the mask alone.
    Ref<JXFilter> f = shadow ? make("JXMakeShadowMask", {{"inputImage", mask.image.get()}, {"inputColor", c.get()},
                                                         {"inputOpacity", opacity.get()}})
                             : make("JXAdvancedMaskToAlpha", {{"inputImage", mask.image.get()}, {"inputColor", c.get()}});
    Output out = read(f.get());
    ASSERT_EQ(out.applications.size(), 1u);
    expectRect(definitionExtent(out.last()), 0, 0, 8, 8);
    EXPECT_EQ(out.last().arguments[1].get(), c.get());
    // Rendered two pixels larger than the 8 by 8 mask, so that the outside is checked too: it must
    // be clear for the shadow as well, although no light mask lies there.
    EXPECT_LE(worstError(render(out.image(), 10, 10),
                         [&](double x, double y) {
                           const Pixel m = mask.at(static_cast<int>(x), static_cast<int>(y));
                           if (x > 8 || y > 8) return Pixel{0, 0, 0, 0};
                           // Coverage is the weighted sum of the mask's channels. A sum of 0.6
                           // gives 0.6 for the plain filter, and (1 − 0.6) · 0.5 = 0.2 for the
                           // shadow.
                           const double lum = kCoverageRed * m[0] + kCoverageGreen * m[1] + kCoverageBlue * m[2];
                           // The shadow falls where the mask is dark.
                           const double cov = shadow ? (m[3] - lum) * 0.5 : lum;
                           // The colour is multiplied by the coverage, which is also the alpha, so
                           // the expected pixel is premultiplied.
                           return Pixel{0.6 * cov, 0.45 * cov, 0.3 * cov, cov};
                         }),
              0.5);
  }
}

}  // namespace

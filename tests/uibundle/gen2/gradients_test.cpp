// Gradients, height fields and backgrounds: each compared with the
// filters it should make, made by hand with the inputs the geometry gives.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "tests/uibundle/gen2/gen2_test_support.h"
#include "tests/uibundle/gen2/recorded_filters.h"

namespace {

using namespace recorded_filters;
using B = JXUIBundle2;

// Angles are passed as float, so the switch at pi/4 is tested with this very float and with the
// next float below it.
constexpr float kHalfPi = 1.5707964f, kQuarterPi = 0.7853982f;

// All five points are filled whatever `points` says, so a wrong number of stops reads distinct
// values and shows as a difference. NPoints may hold counts that have no generator of their own,
// such as -4 or 6.
WidgetGradient group(float angle, float size, int32_t points) {
  WidgetGradient g{};
  g.Size = size, g.Angle = angle, g.Smoothing = 0.25f, g.NPoints = points;
  // The order is red, green, blue, alpha, location, spread. Point 2, for example, is red 0.2,
  // green 0.5, blue 1, alpha 0.7 at location 0.4 with spread 2.
  for (int k = 0; k < 5; ++k) g.points[k] = {0.1f * k, 0.5f, 1, 0.5f + 0.1f * k, 0.2f * k, 1 + 0.5f * k};
  return g;
}

// The cubic gradient of `stops` stops of the group made by hand.
std::string byHandGradient(const WidgetGradient& g, int stops, double x0, double y0, double x1, double y1) {
  // Entry 0 is the generator of two stops, so `stops` must lie between 2 and 5; three stops pick
  // entry 1.
  static const char* const names[] = {"JXCubicGradientGenerator2", "JXCubicGradientGenerator3",
                                      "JXCubicGradientGenerator4", "JXCubicGradientGenerator5"};
  Inputs in = {{"inputPoint0", vec(x0, y0)}, {"inputPoint1", vec(x1, y1)}, {"inputSmoothness", f(g.Smoothing)}};
  for (int k = 0; k < stops; ++k) {
    const WidgetGradientPoint& p = g.points[k];
    const std::string n = std::to_string(k);
    // The names are static because the inputs are given c_str() pointers, which must still be good
    // when byHand reads them after the loop. Fifteen entries hold three names for each of five
    // stops; stop 2 uses entries 6, 7 and 8.
    static std::string keys[15];
    keys[k * 3] = "inputColor" + n, keys[k * 3 + 1] = "inputLocation" + n, keys[k * 3 + 2] = "inputSpread" + n;
    // The filter takes premultiplied colours while the points hold plain ones. Point 2 of the
    // group, (0.2, 0.5, 1) with alpha 0.7, goes in as (0.14, 0.35, 0.7, 0.7).
    in.push_back({keys[k * 3].c_str(), rgba(p.Red * p.Alpha, p.Green * p.Alpha, p.Blue * p.Alpha, p.Alpha)});
    in.push_back({keys[k * 3 + 1].c_str(), f(p.Location)});
    in.push_back({keys[k * 3 + 2].c_str(), f(p.Spread)});
  }
  return record([&] { return byHand(names[stops - 2], in, false); });
}

// The angle decides which side of the rectangle scales the axis, and the count decides which
// generator is used. The width serves near the horizontal; from pi/4 on, the height does.
TEST(JXUIBundle2Gradients, AxisAlongTheWidthOrTheHeight) {
  const DXRect rect{{0, 0}, {200, 20}};
  const double r2 = std::sqrt(0.5);
  // `points` is the count asked for and `stops` the count drawn; they differ where the count lies
  // outside 2 to 5.
  struct Case {
    const char* what;
    float angle, size;
    int32_t points;
    int stops;
    double x0, y0, x1, y1;
  };
  // Each end lies Size times the measured side, halved, from the middle (100, 10), with point 0 on
  // the side the angle points to. At pi with Size 0.5 that is 0.5 * 200 / 2 = 50, so point 0 is at
  // x = 50 and point 1 at x = 150. At -pi/2 with Size 2 it is 2 * 20 / 2 = 20, giving y = -10 and
  // y = 30.
  const Case cases[] = {
      {"angle 0 measures the width", 0, 1, 2, 2, 200, 10, 0, 10},
      {"pi/2 the height", kHalfPi, 1, 2, 2, 100, 20, 100, 0},
      {"pi the width", 3.1415927f, 0.5f, 2, 2, 50, 10, 150, 10},
      {"-pi/2 the height", -kHalfPi, 2, 2, 2, 100, -10, 100, 30},
      {"exactly pi/4 the height", kQuarterPi, 1, 2, 2, 100 + 10 * r2, 10 + 10 * r2, 100 - 10 * r2, 10 - 10 * r2},
      {"just below pi/4 the width", std::nextafter(kQuarterPi, 0.0f), 1, 2, 2, 100 + 100 * r2, 10 + 100 * r2,
       100 - 100 * r2, 10 - 100 * r2},
      {"three stops", 0, 1, 3, 3, 200, 10, 0, 10},
      {"four stops", 0, 1, 4, 4, 200, 10, 0, 10},
      {"five stops", 0, 1, 5, 5, 200, 10, 0, 10},
      {"one point draws two stops", 0, 1, 1, 2, 200, 10, 0, 10},
      {"six points draw two stops", 0, 1, 6, 2, 200, 10, 0, 10},
      {"a negative count draws two stops", 0, 1, -4, 2, 200, 10, 0, 10},
  };
  for (const Case& c : cases) {
    const WidgetGradient g = group(c.angle, c.size, c.points);
    const std::string got = record([&] { return B::gradientWithParameters_inRect(&g, rect); });
    EXPECT_EQ(got, byHandGradient(g, c.stops, c.x0, c.y0, c.x1, c.y1)) << c.what;
    // Two nil results would have equal records, so the comparison above needs this check that an
    // image was made.
    EXPECT_EQ(got.find("-> nil"), std::string::npos) << c.what;
  }
}

// The finite gradient is tried first, so that the nil results below can be put down to the one bad
// value in each call. A null gradient gives nil too.
TEST(JXUIBundle2Gradients, GeometryThatIsNotANumberGivesNil) {
  const WidgetGradient g = group(0, 1, 2);
  EXPECT_TRUE(B::gradientWithParameters_inRect(&g, DXRect{{0, 0}, {10, 10}}));
  EXPECT_FALSE(B::gradientWithParameters_inRect(nullptr, DXRect{{0, 0}, {10, 10}}));
  // Infinity is tried beside NaN because it also spoils the end points: the cosine of an infinite
  // angle is NaN, and an infinite size or side puts the ends at infinity.
  for (float bad : {NAN, INFINITY}) {
    const WidgetGradient angle = group(bad, 1, 2), size = group(0, bad, 2);
    EXPECT_FALSE(B::gradientWithParameters_inRect(&angle, DXRect{{0, 0}, {10, 10}}));
    EXPECT_FALSE(B::gradientWithParameters_inRect(&size, DXRect{{0, 0}, {10, 10}}));
    EXPECT_FALSE(B::gradientWithParameters_inRect(&g, DXRect{{0, bad}, {10, 10}}));
    EXPECT_FALSE(B::gradientWithParameters_inRect(&g, DXRect{{0, 0}, {bad, 10}}));
  }
}

TEST(JXUIBundle2Gradients, Ramps) {
  // Alpha: fromAlpha at the far end of the axis, toAlpha at the near one;
  // the offset moves the middle by that many lengths.
  const double c = std::cos(0.5f) * 8, s = std::sin(0.5f) * 8;
  // mx and my are the middle of the ramp once the offset has moved it along the axis.
  struct Case {
    float offset;
    double mx, my;
  };
  // The length is 16 and c and s are the parts of half of it, so a whole length is (2c, 2s).
  // Offset -1 moves the middle from (10, 20) to about (-4.04, 12.33); offset 0.5 moves it by (c,
  // s), which puts the fromAlpha end on (10, 20).
  for (const Case& k : {Case{0, 10, 20}, Case{0.5f, 10 + c, 20 + s}, Case{-1, 10 - 2 * c, 20 - 2 * s}}) {
    const std::string got =
        record([&] { return B::linearGradientCenter_size_fromAlpha_toAlpha_angle_offset({10, 20}, 16, 0.2f, 0.9f, 0.5f, k.offset); });
    const std::string want = record([&] {
      return byHand("JXLinearGradient",
                    {{"inputPoint0", vec(k.mx + c, k.my + s)}, {"inputColor0", rgba(0, 0, 0, 0.9f)},
                     {"inputPoint1", vec(k.mx - c, k.my - s)}, {"inputColor1", rgba(0, 0, 0, 0.2f)}},
                    true);
    });
    EXPECT_EQ(got, want) << k.offset;
  }
  // Offset 0.5 starts the ramp at the centre.
  const std::string levels =
      record([&] { return B::linearGradientCenter_size_fromLevel_toLevel_angle({10, 20}, 16, 0.2f, 0.9f, 0.5f); });
  // This form takes no offset, so the ends lie 8 units either side of (10, 20). The levels become
  // opaque greys, with toLevel at point 0 as in the alpha ramp.
  EXPECT_EQ(levels, record([&] {
              return byHand("JXLinearGradient",
                            {{"inputPoint0", vec(10 + c, 20 + s)}, {"inputColor0", rgba(0.9f, 0.9f, 0.9f, 1)},
                             {"inputPoint1", vec(10 - c, 20 - s)}, {"inputColor1", rgba(0.2f, 0.2f, 0.2f, 1)}},
                            true);
            }));
}

// Kind 2 is the answer for a concave button, kind 0 for one with no roundness and kind 1 for the
// rest, where the widget's shape chooses size and angle. Concave is decided first: it wins even
// with roundness 0.
TEST(JXUIBundle2Gradients, InitialConditionsByWidget) {
  Ref<JXUIBundle2> b = gen2_test::bundle();
  // `set` changes a fresh recipe into the case; the other members are the conditions expected from
  // it. For kind 1 the levels run from 1 to 1 plus the roundness, so roundness 2 gives 3; for kind
  // 2 they are ConcaveK1 and ConcaveK2.
  struct Case {
    const char* what;
    std::function<void(WidgetResolutionData&)> set;
    int32_t kind;
    float size, angle, from, to;
  };
  // The new recipe: centre (50, 40), boxes 32 x 24, roundness 0.5.
  const Case cases[] = {
      {"concave whatever the roundness", [](WidgetResolutionData& r) { r.button.Concave = 1, r.button.Roundness = 0; },
       2, 0, 0, 0.5f, 0.5f},
      {"concave whatever the type",
       [](WidgetResolutionData& r) {
         r.button.Concave = 1, r.WidgetType = 3, r.button.ConcaveK1 = 0.2f, r.button.ConcaveK2 = 0.7f;
       },
       2, 0, 0, 0.2f, 0.7f},
      {"not round", [](WidgetResolutionData& r) { r.button.Roundness = 0, r.WidgetType = 3; }, 0, 0, 0, 0, 0},
      {"circle", [](WidgetResolutionData& r) { r.RoundRadius = 9; }, 1, 9, 0, 1, 1.5f},
      {"level lozenge", [](WidgetResolutionData& r) { r.WidgetType = 1; }, 1, 12 + 7.5f, 0, 1, 1.5f},
      {"upright lozenge",
       [](WidgetResolutionData& r) {
         // Equal X values stand the lozenge upright. Its ends are 20 apart, so the size is half of
         // that plus the radius, 10 + 7.5, and the angle turns to pi/2.
         r.WidgetType = 1, r.LozengePoint1X = r.LozengePoint2X = 50, r.LozengePoint1Y = 30, r.LozengePoint2Y = 50;
       },
       1, 10 + 7.5f, kHalfPi, 1, 1.5f},
      {"horizontal rounded rectangle", [](WidgetResolutionData& r) { r.WidgetType = 2; }, 1, 16, 0, 1, 1.5f},
      {"upright rounded rectangle", [](WidgetResolutionData& r) { r.WidgetType = 2, r.RoundRectangleHorizontal = 0; },
       1, 12, kHalfPi, 1, 1.5f},
      {"rectangle", [](WidgetResolutionData& r) { r.WidgetType = 3, r.button.Roundness = 2; }, 1, 12, kHalfPi, 1, 3},
      {"scroll cap across", [](WidgetResolutionData& r) { r.WidgetType = 4, r.ScrollCapDirection = 2; }, 1, 16, 0, 1,
       1.5f},
      {"scroll cap up", [](WidgetResolutionData& r) { r.WidgetType = 4, r.ScrollCapDirection = 1; }, 1, 12, kHalfPi, 1,
       1.5f},
      {"pointer across", [](WidgetResolutionData& r) { r.WidgetType = 5, r.PointerDirection = 0; }, 1, 16, 0, 1, 1.5f},
      {"pointer up", [](WidgetResolutionData& r) { r.WidgetType = 5, r.PointerDirection = 3; }, 1, 12, kHalfPi, 1, 1.5f},
      {"pane", [](WidgetResolutionData& r) { r.WidgetType = 6; }, 1, 12, kHalfPi, 1, 1.5f},
      {"horizontal pole measures its height", [](WidgetResolutionData& r) { r.WidgetType = 7; }, 1, 12, kHalfPi, 1,
       1.5f},
      {"upright pole its width", [](WidgetResolutionData& r) { r.WidgetType = 7, r.PoleHorizontal = 0; }, 1, 16, 0, 1,
       1.5f},
      {"another type", [](WidgetResolutionData& r) { r.WidgetType = 12; }, 1, 0, 0, 1, 1.5f},
  };
  for (const Case& c : cases) {
    // The record is made anew for each case; without this, a field set by one case, such as
    // Concave, would carry over into the next.
    b->initializeWidgetStructureAtX_y_forResolutionData(50, 40, b->record(0));
    WidgetResolutionData& r = *b->record(0);
    c.set(r);
    const InitialConditions got = B::initialConditionsFromResolutionData(&r);
    EXPECT_EQ(got.kind, c.kind) << c.what;
    EXPECT_FLOAT_EQ(got.size, c.size) << c.what;
    EXPECT_FLOAT_EQ(got.angle, c.angle) << c.what;
    EXPECT_FLOAT_EQ(got.fromLevel, c.from) << c.what;
    EXPECT_FLOAT_EQ(got.toLevel, c.to) << c.what;
    // Only kind 1 has a place in the image, so the other kinds must leave the centre at zero.
    const DXPoint centre = c.kind == 1 ? B::widgetCenterForResolutionData(&r) : DXPoint{0, 0};
    EXPECT_EQ(got.center.x, centre.x) << c.what;
    EXPECT_EQ(got.center.y, centre.y) << c.what;
  }
  EXPECT_EQ(B::initialConditionsFromResolutionData(nullptr).kind, 0);
}

// The conditions choose what is done to the relaxed field: kind 1 multiplies it by a bump and kind
// 2 passes it through the transfer filter. Kind 0, or no blur at all, gives the plain field made
// from the mask.
TEST(JXUIBundle2Gradients, HeightFieldByConditions) {
  generator_test::Picture mask = generator_test::picture(12, 10, [](double x, double) {
    return generator_test::Pixel{x < 6 ? 0.0 : 1.0, x < 6 ? 0.0 : 1.0, x < 6 ? 0.0 : 1.0, 1};
  });
  JXImage* m = mask.image.get();
  // The bump is centred at (6, 5) with size 4 along pi/2 and levels 1 to 1.5. The concave
  // conditions need only their two levels, which become K1 and K2 of the transfer.
  const InitialConditions flat{}, bump{1, {6, 5}, 4, kHalfPi, 1, 1.5f}, concave{2, {0, 0}, 0, 0, 0.3f, 0.6f};
  const std::string plain = record([&] { return B::heightFieldFrom_radius(m, 3); });
  auto field = [&](bool blur, InitialConditions c) {
    return record([&] { return B::heightFieldImage_withBlur_usingDistortion_andInitialConditions(m, blur, 3, c); });
  };
  // Without blur the conditions are not looked at.
  EXPECT_EQ(field(false, bump), plain);
  EXPECT_EQ(field(false, concave), plain);
  EXPECT_EQ(field(true, flat), plain);
  // The mask serves both as input and as initial image, and opaque black is the constraint. The
  // bump's levels start at 1, where the product leaves the field unchanged.
  EXPECT_EQ(field(true, bump), record([&] {
              Ref<JXImage> b = B::linearBumpCenter_size_fromLevel_toLevel_angle({6, 5}, 4, 1, 1.5f, kHalfPi);
              Ref<JXImage> black = B::colorWithRed_green_blue_alpha(0, 0, 0, 1);
              Ref<JXImage> relaxed = B::heightFieldFrom_radius_initial_constraint(m, 3, m, black.get());
              return B::multiply_with(relaxed.get(), b.get());
            }));
  EXPECT_EQ(field(true, concave), record([&] {
              Ref<JXImage> black = B::colorWithRed_green_blue_alpha(0, 0, 0, 1);
              Ref<JXImage> relaxed = B::heightFieldFrom_radius_initial_constraint(m, 3, m, black.get());
              return B::transfer_X_Y(relaxed.get(), 0.3f, 0.6f);
            }));
  // Finding the kernel by name shows that the bump really took part, which equality of two records
  // alone would not.
  EXPECT_NE(field(true, bump).find("linearbumpfield"), std::string::npos);
}

TEST(JXUIBundle2Gradients, TwoColourShadow) {
  generator_test::Picture mask = generator_test::picture(8, 6, [](double, double) {
    return generator_test::Pixel{0, 0, 0, 1};
  });
  JXImage* m = mask.image.get();
  // The gradient of Size 6 (the height) along pi/2 over half the height,
  // 18 units each way from the middle (4, 3), where the mask's shadow is.
  const std::string got = record([&] {
    // The first colour is red at alpha 0.5 and the second opaque blue; 0.7 is the opacity of the
    // shadow.
    return B::shadowFrom_red1_green1_blue1_alpha1_red2_green2_blue2_alpha2_opacity(m, 1, 0, 0, 0.5f, 0, 0, 1, 1,
                                                                                     0.7f);
  });
  WidgetGradient g{};
  g.Smoothing = 0, g.points[0] = {1, 0, 0, 0.5f, 0, 1}, g.points[1] = {0, 0, 1, 1, 1, 1};
  const std::string want = record([&] {
    // The half length is 6 * 6 / 2 = 18, since Size multiplies the height before halving; the ends
    // are at y = 21 and y = -15. Red goes in premultiplied, as (0.5, 0, 0, 0.5).
    Ref<JXImage> gradient = byHand("JXCubicGradientGenerator2",
                                   {{"inputPoint0", vec(4, 3 + 18)}, {"inputPoint1", vec(4, 3 - 18)},
                                    {"inputSmoothness", f(0)}, {"inputColor0", rgba(0.5f, 0, 0, 0.5f)},
                                    {"inputLocation0", f(0)}, {"inputSpread0", f(1)},
                                    {"inputColor1", rgba(0, 0, 1, 1)}, {"inputLocation1", f(1)},
                                    {"inputSpread1", f(1)}},
                                   false);
    // The shadow is made black because only its alpha counts: compositing the gradient into it
    // keeps the gradient's colours and scales them by that alpha.
    Ref<JXImage> shadow = B::shadowFrom_red_green_blue_opacity(m, 0, 0, 0, 0.7f);
    return B::composite_into(gradient.get(), shadow.get());
  });
  EXPECT_EQ(got, want);
  EXPECT_FALSE(B::shadowFrom_red1_green1_blue1_alpha1_red2_green2_blue2_alpha2_opacity(nullptr, 1, 0, 0, 1, 0, 0, 1,
                                                                                       1, 1));
}

// The kind selects one of seven backgrounds, and a kind outside 1 to 7 falls back to the grey
// gradient instead of giving nil.
TEST(JXUIBundle2Gradients, BackgroundsByKind) {
  generator_test::Picture texture = generator_test::picture(4, 4, [](double x, double y) {
    return generator_test::Pixel{x / 4, y / 4, 0.5, 1};
  });
  JXImage* t = texture.image.get();
  Ref<JXColor> colour = JXColor::colorWithRed(0.2, 0.4, 0.6, 1);
  const DXRect rect{{0, 0}, {40, 20}};
  auto background = [&](int32_t kind) {
    return record([&] { return B::backgroundResult_forRect_metalTexture_color(kind, rect, t, colour.get()); });
  };
  // The grey gradient: Size 20 along pi/2 over half the height, so 200
  // units each way from the middle (20, 10).
  const std::string grey = record([&] {
    // The half length is 20 * 20 / 2 = 200, far beyond the rectangle, so the 20 units of its
    // height show only a twentieth of the axis. Both colours are opaque, so premultiplying leaves
    // them as they are.
    return byHand("JXCubicGradientGenerator2",
                  {{"inputPoint0", vec(20, 210)}, {"inputPoint1", vec(20, -190)}, {"inputSmoothness", f(1)},
                   {"inputColor0", rgba(197 / 255.0f, 197 / 255.0f, 196 / 255.0f, 1)}, {"inputLocation0", f(0)},
                   {"inputSpread0", f(1)}, {"inputColor1", rgba(150 / 255.0f, 149 / 255.0f, 150 / 255.0f, 1)},
                   {"inputLocation1", f(1)}, {"inputSpread1", f(1)}},
                  false);
  });
  // Besides 0, these are the first kind past the last one, a negative kind and one far out of
  // range.
  for (int32_t kind : {0, 8, -1, 1000}) EXPECT_EQ(background(kind), grey) << kind;
  EXPECT_EQ(background(1), record([&] { return B::colorWithColor(colour.get()); }));
  // The paper width is the width of the rectangle, 40; the other textured kinds take no width from
  // it.
  EXPECT_EQ(background(2), record([&] { return B::metalBackgroundUsingTexture_andWidth(t, 40); }));
  EXPECT_EQ(background(3), record([&] { return B::lightPaperBackgroundUsingTexture(t); }));
  EXPECT_EQ(background(4), record([&] { return B::darkPaperBackgroundUsingTexture(t); }));
  EXPECT_EQ(background(5), record([&] { return B::darkMetalBackgroundUsingTexture(t); }));
  EXPECT_EQ(background(6), record([&] { return B::lightMetalBackgroundUsingTexture(t); }));
  EXPECT_EQ(background(7), record([&] { return B::sarvikGrayBackgroundUsingTexture(t); }));
  // Metal and light paper use the same filter with other inputs, so this shows that the records
  // tell such inputs apart and that the equalities above mean something.
  EXPECT_NE(background(2), background(3));
}

}  // namespace

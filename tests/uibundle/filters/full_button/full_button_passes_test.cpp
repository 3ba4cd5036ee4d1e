// The passes' kernels, arguments and domains (read under the apply
// recorder), for each button type and the numbers the geometry gives.

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "tests/uibundle/filters/full_button/full_button_test_support.h"
#include "uibundle/filters/full_button/full_button.h"

namespace {

using namespace full_button_test;

using Pass = Ref<JXImage> (JXFullButton::*)();

// What one pass returned, together with the kernel applications recorded while it ran. The image
// can be null, and then the list may be empty too, so callers check the size before indexing where
// a pass may draw nothing.
struct PassOutput {
  Ref<JXImage> image;
  std::vector<JXFilterApplication> applications;
};

// Runs a single pass on its own. The recorder has to exist before the pass is called and is read
// before it goes out of scope. A filter of another class fails the expectation but does not crash
// here: the pass is skipped and the image stays null.
PassOutput run(JXFilter* f, Pass pass) {
  auto* b = dynamic_cast<JXFullButton*>(f);
  EXPECT_TRUE(b);
  JXFilterApplyRecorder recorder;
  PassOutput out;
  if (b) out.image = (b->*pass)();
  out.applications = recorder.applications();
  return out;
}

// A null vector or a wrong component count ends this helper, not the calling test, because a fatal
// assertion returns from the function it stands in. The count is part of the check: a vector with
// a surplus component fails even when the leading ones agree.
void expectVector(JXVector* v, std::initializer_list<double> want, const std::string& what) {
  ASSERT_TRUE(v) << what;
  ASSERT_EQ(v->count(), want.size()) << what;
  size_t i = 0;
  // The index advances while the arguments are evaluated, before any failure message is built, so
  // the message subtracts 1 to name the component just compared.
  for (double w : want) EXPECT_NEAR(v->valueAtIndex(i++), w, 1e-6) << what << " [" << i - 1 << "]";
}

TEST(FullButtonPasses, EveryTypeHasItsKernelInEveryPass) {
  // One row per button type. A null kernel name means that the pass draws nothing for that type,
  // as with the inlay of type 3.
  struct Row {
    int type;
    const char *body, *highlight, *outline, *inlay, *mask;
  } rows[] = {
      {0, "roundButton", "roundHighlight", "roundOutline", "roundInlay", "roundAlpha"},
      {1, "lozengeButton", "lozengeHighlight", "lozengeOutline", "lozengeInlay", "lozengeAlpha"},
      {2, "roundRectButtonHoriz", "roundRectHighlightHoriz", "roundRectOutline", "roundRectInlay", "roundRectAlpha"},
      {3, "oddButton", "oddHighlight", "oddOutline", nullptr, "oddAlpha"},
      {4, "rectButton", "rectHighlight", "rectOutline", "rectInlay", "rectAlpha"},
      {5, "paneButton", "paneHighlight", "paneOutline", "paneInlay", "paneAlpha"},
      {6, "poleButton", "poleHighlight", "poleOutline", "poleInlay", "poleAlpha"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.type);
    Ref<JXFilter> f = button(geometryOf(row.type));
    set(f.get(), {{"inputShowHighlight", n(1)}, {"inputHighlightOpacity", n(0.5)}, {"inputShowOutsideShadow", n(1)},
                  {"inputInlayRadius", n(20)}});
    // Both shadow passes are held to the alpha mask's kernel: a shadow is the same shape drawn
    // with other numbers, so a type needs no shadow kernel of its own.
    const std::pair<Pass, const char*> passes[] = {
        {&JXFullButton::computeButton, row.body},       {&JXFullButton::computeHighlight, row.highlight},
        {&JXFullButton::computeOutline, row.outline},   {&JXFullButton::computeInlay, row.inlay},
        {&JXFullButton::computeAlphaMask, row.mask},    {&JXFullButton::computeInsideShadow, row.mask},
        {&JXFullButton::computeOutsideShadow, row.mask},
    };
    for (const auto& [pass, kernel] : passes) {
      PassOutput out = run(f.get(), pass);
      // A pass without a kernel must return no image and also apply nothing; an image built and
      // then dropped would still show up in the recorded list.
      if (kernel == nullptr) {
        EXPECT_FALSE(out.image);
        EXPECT_TRUE(out.applications.empty());
        continue;
      }
      ASSERT_EQ(out.applications.size(), 1u) << kernel;
      EXPECT_EQ(out.applications[0].kernelName, kernel);
      EXPECT_TRUE(out.image) << kernel;
    }
  }
}

TEST(FullButtonPasses, ShapeMasksOfTheRoundButton) {
  // The expected centre and radius, then the domain's corner and side. Offsets are subtracted from
  // the centre: (2, -3) moves (50, 40) to (48, 43), and (3, 3) moves it to (47, 37). The scale
  // works on the radius and leaves the centre alone: 10 * 1.5 = 15.
  struct Case {
    const char* what;
    Pass pass;
    Inputs inputs;
    double cx, cy, radius, x, y, side;
  } cases[] = {
      {"alpha mask", &JXFullButton::computeAlphaMask, {}, 50, 40, 10, 40, 30, 20},
      {"inside shadow", &JXFullButton::computeInsideShadow, {{"inputInsideShadowOffset", v2(2, -3)}}, 48, 43, 10, 38,
       33, 20},
      {"outside shadow scaled", &JXFullButton::computeOutsideShadow,
       {{"inputShowOutsideShadow", n(1)}, {"inputOutsideShadowScale", n(1.5)}}, 50, 40, 15, 35, 25, 30},
      {"outside shadow moved", &JXFullButton::computeOutsideShadow,
       {{"inputShowOutsideShadow", n(1)}, {"inputOutsideShadowOffset", v2(3, 3)}}, 47, 37, 10, 37, 27, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The case's inputs are set after these, so a key present in both would take the case's value.
    Ref<JXFilter> f = button({{"inputButtonType", n(0)}, {"inputRoundButtonCenter", v2(50, 40)},
                              {"inputButtonRadius", n(10)}, {"inputOutsideShadowColor", colour(0.1, 0.2, 0.3)}});
    set(f.get(), c.inputs);
    PassOutput out = run(f.get(), c.pass);
    ASSERT_EQ(out.applications.size(), 1u);
    const JXFilterApplication& a = out.applications[0];
    EXPECT_EQ(a.kernelName, "roundAlpha");
    expectVector(vector(a, 0), {c.cx, c.cy}, "centre");
    EXPECT_EQ(number(a, 1), c.radius);
    // The domain is the square around the circle: centre minus radius for the corner and twice the
    // radius for the side, so radius 15 gives (35, 25) and 30. A domain left at the unscaled size
    // would cut the enlarged shadow off.
    expectRect(definitionExtent(a), c.x, c.y, c.side, c.side);
    EXPECT_EQ(option(a, "user_info"), nullptr);
  }
  // The alpha mask's opacity is 1 and its colour the outside shadow's; the
  // inside shadow draws opaque black; the outside shadow hands on its own
  // opacity object.
  Ref<JXFilter> f = button({{"inputButtonType", n(0)}, {"inputOutsideShadowColor", colour(0.1, 0.2, 0.3)},
                            {"inputShowOutsideShadow", n(1)}});
  PassOutput mask = run(f.get(), &JXFullButton::computeAlphaMask);
  EXPECT_EQ(number(mask.applications[0], 2), 1);
  // Compares the pointers, not the colour components: the input object itself must reach the
  // kernel, and an equal copy would fail.
  EXPECT_EQ(mask.applications[0].arguments[3].get(), f->valueForKey(S("inputOutsideShadowColor").get()).get());
  PassOutput inside = run(f.get(), &JXFullButton::computeInsideShadow);
  auto* black = dynamic_cast<JXColor*>(inside.applications[0].arguments[3].get());
  ASSERT_TRUE(black);
  // With no negative components, a sum of 0 means that all three are 0.
  EXPECT_EQ(black->red() + black->green() + black->blue(), 0);
  EXPECT_EQ(black->alpha(), 1);
  PassOutput outside = run(f.get(), &JXFullButton::computeOutsideShadow);
  EXPECT_EQ(outside.applications[0].arguments[2].get(), f->valueForKey(S("inputOutsideShadowOpacity").get()).get());
}

TEST(FullButtonPasses, ShapeMasksOfTheRoundedRectangle) {
  // Lo is the rectangle's origin and Hi its origin plus size; the radius is added outside them.
  // The domain is therefore the rectangle grown by the radius on each side: 100 - 12 = 88, 64 + 24
  // = 88 wide and 13 + 24 = 37 high. A scale of 0.5 changes the radius to 6 while Lo and Hi stay,
  // which gives 94, 76 and 25.
  struct Case {
    const char* what;
    Pass pass;
    Inputs inputs;
    const char* kernel;
    double lox, loy, hix, hiy, radius;
    DXRect domain;
  } cases[] = {
      {"alpha mask", &JXFullButton::computeAlphaMask, {}, "roundRectAlpha", 100, 100, 164, 113, 12,
       {{88, 88}, {88, 37}}},
      {"with a pointer", &JXFullButton::computeAlphaMask, {{"inputRoundRectanglePointerShape", n(1)}},
       "roundRectAlphaPointer", 100, 100, 164, 113, 12, {{88, 88}, {88, 37}}},
      {"pointer direction 4: no pointer", &JXFullButton::computeAlphaMask,
       {{"inputRoundRectanglePointerShape", n(1)}, {"inputRoundRectanglePointerDirection", n(4)}}, "roundRectAlpha",
       100, 100, 164, 113, 12, {{88, 88}, {88, 37}}},
      {"inside shadow moved", &JXFullButton::computeInsideShadow, {{"inputInsideShadowOffset", v2(4, 4)}},
       "roundRectAlpha", 96, 96, 160, 109, 12, {{84, 84}, {88, 37}}},
      {"outside shadow scaled", &JXFullButton::computeOutsideShadow,
       {{"inputShowOutsideShadow", n(1)}, {"inputOutsideShadowScale", n(0.5)}}, "roundRectAlpha", 100, 100, 164, 113,
       6, {{94, 94}, {76, 25}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // No rectangle is set here, so the expected numbers rest on the filter's default of (100, 100,
    // 64, 13). A change of that default breaks all the cases.
    Ref<JXFilter> f = button({{"inputButtonType", n(2)}, {"inputButtonRadius", n(12)}});
    set(f.get(), c.inputs);
    PassOutput out = run(f.get(), c.pass);
    ASSERT_EQ(out.applications.size(), 1u);
    const JXFilterApplication& a = out.applications[0];
    EXPECT_EQ(a.kernelName, c.kernel);
    expectVector(vector(a, 0), {c.lox, c.loy}, "Lo");
    expectVector(vector(a, 1), {c.hix, c.hiy}, "Hi");
    EXPECT_EQ(number(a, 2), c.radius);
    expectRect(definitionExtent(a), c.domain.origin.x, c.domain.origin.y, c.domain.size.width, c.domain.size.height);
    if (a.kernelName == "roundRectAlphaPointer") {
      // A pointer of pointiness π/2 to the top: its sides run from the
      // apex (132, 113) at 45 degrees; both ramps are 0.5 there and grow
      // towards the triangle.
      JXVector* e1 = vector(a, 5);
      ASSERT_TRUE(e1);
      // The apex is the middle of the top side, (100 + 164) / 2 = 132 and 113. The vector is read
      // as a line, X x + Y y + Z. Going 3 straight down from the apex moves 3 / √2 = 2.12 away
      // from a 45-degree side, so the ramp rises by 1 per pixel of distance. The coefficients are
      // multiplied by coordinates above 100, which enlarges their rounding error, hence the
      // tolerance of 1e-4.
      EXPECT_NEAR(e1->X() * 132 + e1->Y() * 113 + e1->Z(), 0.5, 1e-4);
      EXPECT_NEAR(e1->X() * 132 + e1->Y() * 110 + e1->Z(), 0.5 + 3 / std::sqrt(2.0), 1e-4);
    }
  }
}

TEST(FullButtonPasses, ShapeMasksOfTheOtherTypes) {
  // The odd, rectangle and pole masks keep to the rectangle; a lozenge of
  // one point has no axis and a square domain.
  struct Case {
    Inputs inputs;
    const char* kernel;
    DXRect domain;
  } cases[] = {
      {{{"inputButtonType", n(3)}, {"inputRoundRectangleRect", v4(10, 20, 30, 40)}}, "oddAlpha", {{10, 20}, {30, 40}}},
      {{{"inputButtonType", n(4)}, {"inputRoundRectangleRect", v4(10, 20, 30, 40)}}, "rectAlpha", {{10, 20}, {30, 40}}},
      {{{"inputButtonType", n(6)}, {"inputRoundRectangleRect", v4(10, 20, 30, 40)}}, "poleAlpha", {{10, 20}, {30, 40}}},
      {{{"inputButtonType", n(5)}, {"inputRoundRectangleRect", v4(10, 20, 30, 40)}, {"inputButtonRadius", n(5)}},
       "paneAlpha",
       {{5, 15}, {40, 50}}},
      {{{"inputButtonType", n(1)}, {"inputLozengeButtonPoint1", v2(7, 8)}, {"inputLozengeButtonPoint2", v2(7, 8)},
        {"inputButtonRadius", n(3)}},
       "lozengeAlpha",
       {{4, 5}, {6, 6}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kernel);
    Ref<JXFilter> f = button(c.inputs);
    PassOutput out = run(f.get(), &JXFullButton::computeAlphaMask);
    ASSERT_EQ(out.applications.size(), 1u);
    const JXFilterApplication& a = out.applications[0];
    EXPECT_EQ(a.kernelName, c.kernel);
    expectRect(definitionExtent(a), c.domain.origin.x, c.domain.origin.y, c.domain.size.width, c.domain.size.height);
    // Both points are (7, 8), so the axis has length 0. Dividing by that length would give NaN,
    // which fails any nearness check; zeros are required instead.
    if (a.kernelName == "lozengeAlpha") {
      expectVector(vector(a, 2), {0, 0}, "D");
      expectVector(vector(a, 3), {0, 0}, "N");
    }
  }
}

TEST(FullButtonPasses, Body) {
  // The round button: its centre, R and the single-precision 1/R.
  Ref<JXFilter> round = button({{"inputButtonType", n(0)}, {"inputRoundButtonCenter", v2(50, 40)},
                                {"inputButtonRadius", n(10)}, {"inputButtonMapRadius", n(100)}});
  PassOutput out = run(round.get(), &JXFullButton::computeButton);
  ASSERT_EQ(out.applications.size(), 1u);
  const JXFilterApplication& a = out.applications[0];
  EXPECT_EQ(a.kernelName, "roundButton");
  EXPECT_TRUE(sampler(a, 0));
  expectVector(vector(a, 1), {50, 40}, "centre");
  EXPECT_EQ(number(a, 2), 10);
  // The widened 0.1f differs from the double 0.1, so this exact comparison fails if the reciprocal
  // is passed on in double precision.
  EXPECT_EQ(number(a, 3), static_cast<double>(0.1f));
  // Twice the map radius input of 100. The map picture itself is 100 x 100, so the size must come
  // from the input and not from the image.
  expectVector(vector(a, 4), {200, 200}, "Msize");
  EXPECT_EQ(a.regionSelector, MR_SELECTOR("buttonROI:forRect:userInfo:"));
  // The region callback receives its user info from this option, and it has to be the very object
  // sampled as argument 0.
  EXPECT_EQ(option(a, "user_info"), a.arguments[0].get());
  EXPECT_EQ(option(a, "definition"), nullptr);

  // The placed image (kind 2) lands at the button's placement point.
  set(round.get(), {{"inputButtonMaterialType", n(2)}});
  PassOutput placed = run(round.get(), &JXFullButton::computeButton);
  ASSERT_TRUE(placed.image);
  // The corner is the centre minus the radius, (50 - 10, 40 - 10). The size is the map's own 100 x
  // 100, so the image is placed without being scaled to the button.
  expectRect(placed.image->extent(), 40, 30, 100, 100);

  // A rectangle with a horizontal radius of 0 runs its ramps over 0.001.
  Ref<JXFilter> rect = button({{"inputButtonType", n(4)}, {"inputRoundRectangleRect", v4(10, 20, 30, 40)},
                               {"inputButtonHorizontalRadius", n(0)}});
  PassOutput r = run(rect.get(), &JXFullButton::computeButton);
  ASSERT_EQ(r.applications.size(), 1u);
  EXPECT_EQ(r.applications[0].kernelName, "rectButton");
  // This is 0.001 in single precision, widened to double; the comparison is exact.
  EXPECT_EQ(number(r.applications[0], 5), 0.0010000000474974513);

  // A rounded rectangle with a pointer to the right: the profile's extent
  // loses R and its centre moves left by R / 2; Lo and Hi stay.
  Ref<JXFilter> pointer = button({{"inputButtonType", n(2)}, {"inputRoundRectangleRect", v4(0, 0, 60, 20)},
                                  {"inputButtonRadius", n(10)}, {"inputButtonRoundness", n(0.5)},
                                  {"inputRoundRectanglePointerShape", n(1)},
                                  {"inputRoundRectanglePointerDirection", n(1)}});
  PassOutput p = run(pointer.get(), &JXFullButton::computeButton);
  ASSERT_EQ(p.applications.size(), 1u);
  EXPECT_EQ(p.applications[0].kernelName, "roundRectButtonHorizPointer");
  expectVector(vector(p.applications[0], 2), {60, 20}, "Hi");
  // wx = 80 - 10 = 70, mx = 30 - 5 = 25: Q = (0.5 / 35, -25 * 0.5 / 35, 0).
  expectVector(vector(p.applications[0], 6), {0.5 / 35, -12.5 / 35, 0}, "Q");
}

// The slope is roundness over h, 0.6 / 20 = 0.03, in both orientations, even though the button is
// much wider than high. The offset puts the zero at the middle of the rectangle along the
// profile's axis: x = 50 gives -1.5 and y = 10 gives -0.3. The horizontal vector has three
// components and the vertical one two, and the helper checks that as well.
TEST(FullButtonPasses, HighlightProfileRunsOverTheHeight) {
  for (bool horizontal : {true, false}) {
    SCOPED_TRACE(horizontal);
    Ref<JXFilter> f = button({{"inputButtonType", n(2)}, {"inputRoundRectangleRect", v4(0, 0, 100, 20)},
                              {"inputButtonRadius", n(10)}, {"inputButtonRoundness", n(0.6)},
                              {"inputRoundRectangleHorizontal", n(horizontal)}, {"inputShowHighlight", n(1)},
                              {"inputHighlightOpacity", n(0.5)}});
    PassOutput out = run(f.get(), &JXFullButton::computeHighlight);
    ASSERT_EQ(out.applications.size(), 1u);
    const JXFilterApplication& a = out.applications[0];
    EXPECT_EQ(a.kernelName, horizontal ? "roundRectHighlightHoriz" : "roundRectHighlightVert");
    // The opacity is handed on as the input object itself, so the pointers are compared.
    EXPECT_EQ(a.arguments[5].get(), f->valueForKey(S("inputHighlightOpacity").get()).get());
    // h = 0.5 (20 + 2 R) = 20 either way.
    if (horizontal)
      expectVector(vector(a, 7), {0.6f / 20.0, -50 * 0.6f / 20.0, 0}, "Q");
    else
      expectVector(vector(a, 7), {0.6f / 20.0, -10 * 0.6f / 20.0}, "Q");
    EXPECT_EQ(a.regionSelector, MR_SELECTOR("highlightROI:forRect:"));
  }
}

TEST(FullButtonPasses, OutlineOfTheRoundButton) {
  Ref<JXFilter> f = button({{"inputButtonType", n(0)}, {"inputRoundButtonCenter", v2(50, 40)}});
  PassOutput out = run(f.get(), &JXFullButton::computeOutline);
  ASSERT_EQ(out.applications.size(), 1u);
  const JXFilterApplication& a = out.applications[0];
  EXPECT_EQ(a.kernelName, "roundOutline");
  expectVector(vector(a, 0), {50, 40}, "centre");
  EXPECT_EQ(number(a, 1), static_cast<double>(2.0f / 24));
  EXPECT_EQ(number(a, 2), -1);
  EXPECT_EQ(number(a, 3), 12);
  // The domain reaches 24 from the centre, twice the 12 of argument 3: 50 - 24 = 26 and 40 - 24 =
  // 16.
  expectRect(definitionExtent(a), 26, 16, 48, 48);
  // Fade angle 0 and width 5: the ramp runs along y; W is 1 without fade.
  expectVector(vector(a, 6), {0, 0.4f, 0.5f - 40 * 0.4f, 1}, "F");
  set(f.get(), {{"inputOutlineFade", n(1)}});
  // Turning the fade on changes the last component from 1 to 0 and nothing else. The ramp is
  // computed either way: its offset of 0.5 - 16 = -15.5 makes it 0.5 at the centre, y = 40.
  expectVector(vector(run(f.get(), &JXFullButton::computeOutline).applications[0], 6), {0, 0.4f, 0.5f - 40 * 0.4f, 0},
               "F faded");
}

TEST(FullButtonPasses, Inlay) {
  Ref<JXFilter> round = button({{"inputButtonType", n(0)}, {"inputRoundButtonCenter", v2(50, 40)}});
  PassOutput out = run(round.get(), &JXFullButton::computeInlay);
  ASSERT_EQ(out.applications.size(), 1u);
  const JXFilterApplication& a = out.applications[0];
  EXPECT_EQ(a.kernelName, "roundInlay");
  // The inner radius is 0.6 * 12 = 7.2 and the ring 4.8 wide. The product is formed in double and
  // then narrowed, and the rest is single precision; the exact comparisons below depend on this
  // order of rounding.
  const float ri = static_cast<float>(0.6 * 12), d = 12 - ri;
  EXPECT_EQ(number(a, 2), static_cast<double>(2 / d));
  // Taken as a line over the distance from the centre, arguments 2 and 3 run from -1 at the inner
  // radius (0.4167 * 7.2 - 4) to 1 at the outer one (0.4167 * 12 - 4). Argument 4 is half the
  // ring's width.
  EXPECT_EQ(number(a, 3), static_cast<double>(-(12 + ri) / d));
  EXPECT_NEAR(number(a, 3), -4, 1e-5);
  EXPECT_NEAR(number(a, 4), 2.4, 1e-5);
  expectRect(definitionExtent(a), 38, 28, 24, 24);
  EXPECT_EQ(a.regionSelector, MR_SELECTOR("inlayROI:forRect:"));

  Ref<JXFilter> rect = button({{"inputButtonType", n(4)}, {"inputRoundRectangleRect", v4(10, 20, 100, 30)}});
  PassOutput r = run(rect.get(), &JXFullButton::computeInlay);
  ASSERT_EQ(r.applications.size(), 1u);
  const JXFilterApplication& b = r.applications[0];
  EXPECT_EQ(b.kernelName, "rectInlay");
  // The rectangle is inset by half a pixel on each side: 10 + 0.5 and 110 - 0.5. The ramp starts
  // 12 outside that and spans 24. Going out by 12 gives x from -1.5 to 121.5 and y from 8.5 to
  // 61.5; rounded outwards to whole pixels, that is -2 to 122 and 8 to 62.
  expectVector(vector(b, 1), {10.5, 20.5}, "Lo'");
  expectVector(vector(b, 2), {109.5, 49.5}, "Hi'");
  EXPECT_EQ(number(b, 3), -12);
  EXPECT_EQ(number(b, 4), 24);
  EXPECT_EQ(number(b, 5), static_cast<double>(1.0f / 24));
  // The domain (-1.5, 8.5, 123, 53), as the whole pixels a shape covers.
  expectRect(definitionExtent(b), -2, 8, 124, 54);
}

}  // namespace

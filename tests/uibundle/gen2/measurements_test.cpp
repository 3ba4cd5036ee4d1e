// Second-generation measurements by widget type, their rounding, the level
// and interpolated resets, and the element metrics.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

#include "tests/uibundle/gen2/gen2_test_support.h"

namespace {

// The marker shows which fields a measurement leaves alone. Zero would not do, because 0 is a real
// result for some corner sizes.
constexpr float kUnset = -77;

// The values after the first are size, length, width, height, horizontalSize and verticalSize, the
// order that the tables below rely on.
Measurements unsetMeasurements() { return Measurements{0, kUnset, kUnset, kUnset, kUnset, kUnset, kUnset}; }

TEST(JXUIBundle2Measurements, ByWidgetType) {
  // Size is the thickness of the shape. Types 3 and 7 take it from the height, 24, when their flag
  // is set and from the width, 32, when it is not; types 0 to 2 give the diameter, 15.
  struct Case {
    int32_t type;
    bool horizontal;  // the rectangle's or pole's flag
    Measurements want;
  } cases[] = {
      {0, false, {0, 15, kUnset, kUnset, kUnset, kUnset, kUnset}},
      {1, false, {0, 15, 39, kUnset, kUnset, kUnset, kUnset}},
      {2, false, {0, 15, kUnset, 32, 24, kUnset, kUnset}},
      {3, false, {0, 32, kUnset, 32, 24, 0, 8}},
      {3, true, {0, 24, kUnset, 32, 24, 0, 8}},
      {4, false, {0, 32, kUnset, 32, 24, kUnset, kUnset}},
      {5, false, {0, 8, kUnset, 32, 24, kUnset, kUnset}},
      {6, false, {0, 8, kUnset, 32, 24, 0, kUnset}},
      {7, true, {0, 24, kUnset, 32, 24, kUnset, kUnset}},
      {7, false, {0, 32, kUnset, 32, 24, kUnset, kUnset}},
      {8, false, {0, kUnset, kUnset, kUnset, kUnset, kUnset, kUnset}},
      {9, false, {0, kUnset, kUnset, kUnset, kUnset, kUnset, kUnset}},
      {-1, false, {0, kUnset, kUnset, kUnset, kUnset, kUnset, kUnset}},
  };
  for (const Case& c : cases) {
    Ref<JXUIBundle2> b = gen2_test::newRecipe();
    WidgetResolutionData* r = b->record(0);
    r->WidgetType = c.type;
    // Both flags are set together, since each row's type decides which of them is read.
    r->RectangleHorizontal = r->PoleHorizontal = c.horizontal;
    // The marker is written anew for each row, so a value left from the previous type cannot pass
    // for a result.
    Measurements m = unsetMeasurements();
    b->measurements_fromResolutionData(&m, r);
    EXPECT_EQ(m.size, c.want.size) << c.type;
    EXPECT_EQ(m.length, c.want.length) << c.type;
    EXPECT_EQ(m.width, c.want.width) << c.type;
    EXPECT_EQ(m.height, c.want.height) << c.type;
    EXPECT_EQ(m.horizontalSize, c.want.horizontalSize) << c.type;
    EXPECT_EQ(m.verticalSize, c.want.verticalSize) << c.type;
  }
}

TEST(JXUIBundle2Measurements, UprightLozengeMeasuresAlongY) {
  Ref<JXUIBundle2> b = gen2_test::newRecipe();
  WidgetResolutionData* r = b->record(0);
  r->WidgetType = 1;
  // Length is the signed distance between the points plus the diameter: 30 - 50 + 15 = -5.
  // Swapping the points would give 35.
  r->LozengePoint1Y = 50, r->LozengePoint2Y = 30;  // not made absolute
  Measurements m = unsetMeasurements();
  b->measurements_fromResolutionData(&m, r);
  EXPECT_EQ(m.length, -5);
}

TEST(JXUIBundle2Measurements, RoundingAndScalingFollowLevelZerosType) {
  Ref<JXUIBundle2> b = gen2_test::newRecipe();
  // Halves round upward, not away from zero: 2.5 gives 3 but -0.5 gives 0, and -0.51 is the first
  // here to reach -1.
  struct Case {
    float in, out;
  } cases[] = {{14.5f, 15}, {14.49f, 14}, {-0.5f, 0}, {-0.51f, -1}, {2.5f, 3}};
  for (const Case& c : cases) {
    // The other fields hold 3.7, which rounding would turn into 4, so an unwanted change to the
    // length would show.
    Measurements m{0, c.in, 3.7f, 3.7f, 3.7f, 3.7f, 3.7f};
    b->constrainMeasurementsToInteger(&m);
    EXPECT_EQ(m.size, c.out) << c.in;
    EXPECT_EQ(m.length, 3.7f) << "type 0 leaves the length";
  }
  // Each row marks the fields its type uses. Rounding and scaling must agree on this choice, and
  // types from 8 on use none.
  struct Used {
    int32_t type;
    bool size, length, width, height, cornerWidth, cornerHeight;
  } used[] = {
      {0, 1, 0, 0, 0, 0, 0}, {1, 1, 1, 0, 0, 0, 0}, {2, 1, 0, 1, 1, 0, 0}, {3, 1, 0, 1, 1, 1, 1},
      {4, 1, 0, 1, 1, 0, 0}, {5, 1, 0, 1, 1, 0, 0}, {6, 1, 0, 1, 1, 1, 0}, {7, 1, 0, 1, 1, 0, 0},
      {8, 0, 0, 0, 0, 0, 0}, {12, 0, 0, 0, 0, 0, 0},
  };
  for (const Used& u : used) {
    // Measurements carry no type in this call, so level 0's record is what selects the fields.
    b->record(0)->WidgetType = u.type;
    Measurements m{0, 1.6f, 1.6f, 1.6f, 1.6f, 1.6f, 1.6f};
    b->constrainMeasurementsToInteger(&m);
    b->scaleMeasurements_byFactor(&m, 3);
    // A used field goes from 1.6 to 2 and then to 6. Scaling without rounding would leave 4.8, and
    // an unused field stays at 1.6.
    auto want = [](bool on) { return on ? 6.0f : 1.6f; };
    EXPECT_EQ(m.size, want(u.size)) << u.type;
    EXPECT_EQ(m.length, want(u.length)) << u.type;
    EXPECT_EQ(m.width, want(u.width)) << u.type;
    EXPECT_EQ(m.height, want(u.height)) << u.type;
    EXPECT_EQ(m.horizontalSize, want(u.cornerWidth)) << u.type;
    EXPECT_EQ(m.verticalSize, want(u.cornerHeight)) << u.type;
  }
}

TEST(JXUIBundle2Measurements, LevelResetCentresTheShapeInTheBox) {
  // The box is 40 by 30 with its centre at (20, 15). With whole sizes, an odd thickness moves the
  // centre by half a pixel so that the edges fall on whole ones: 20.5 - 7.5 = 13. An even 16 needs
  // no move, as 20 - 8 = 12.
  struct Case {
    float thickness;
    bool whole;
    float x, y;
  } cases[] = {{15, false, 20, 15}, {15, true, 20.5f, 15.5f}, {16, true, 20, 15}, {16, false, 20, 15}};
  for (const Case& c : cases) {
    Ref<JXUIBundle2> b = gen2_test::newRecipe();
    Measurements m{0, c.thickness, 0, 0, 0, 0, 0};
    b->resetMeasurements_forResolutionData_withWidth_height_onlyIntegerSizes(&m, b->record(1), 40, 30, c.whole);
    EXPECT_EQ(b->record(1)->RoundCenterX, c.x) << c.thickness << " " << c.whole;
    EXPECT_EQ(b->record(1)->RoundCenterY, c.y) << c.thickness << " " << c.whole;
    // The radius is half the thickness in every row, whether or not the centre moved.
    EXPECT_EQ(b->record(1)->RoundRadius, c.thickness / 2);
  }
}

TEST(JXUIBundle2Measurements, LevelResetBoxes) {
  // A pane measured 21 x 13 with corner width 3, into 40 x 30.
  Ref<JXUIBundle2> b = gen2_test::newRecipe();
  WidgetResolutionData* r = b->record(2);
  r->WidgetType = 6;
  Measurements m{0, 8, 0, 21.5f, 13, 3, 0};
  b->resetMeasurements_forResolutionData_withWidth_height_onlyIntegerSizes(&m, r, 40, 30, false);
  // Without whole sizes the pane is centred exactly, with half of 21.5 on either side of 20, which
  // puts the left edge at 9.25.
  EXPECT_EQ(r->PaneMinX, 20 - 10.75f);
  EXPECT_EQ(r->PaneMaxY, 15 + 6.5f);
  // Corner sizes are measured as diameters, so the record gets half of 3.
  EXPECT_EQ(r->PaneHorizontalRadius, 1.5f);
  // The same record is reset again. The result comes from the measurements and the box, not from
  // the bounds left by the first call.
  b->resetMeasurements_forResolutionData_withWidth_height_onlyIntegerSizes(&m, r, 40, 30, true);
  EXPECT_EQ(r->PaneMinX, 9);  // (40 - 21) / 2 rounded down
  EXPECT_EQ(r->PaneMaxX, 30);
  // The maximum is the minimum plus the whole size: (30 - 13) / 2 rounds down to 8, and 8 + 13
  // gives 21 below.
  EXPECT_EQ(r->PaneMinY, 8);
  EXPECT_EQ(r->PaneMaxY, 21);
}

TEST(JXUIBundle2Measurements, LevelResetScalesLevelZerosSizesShadowByShadow) {
  Ref<JXUIBundle2> b = gen2_test::newRecipe();
  WidgetResolutionData* r0 = b->record(0);
  // Every shadow and field gets its own number, so a reset that mixed up two shadows or two fields
  // would fail.
  for (int n = 0; n < 4; ++n) {
    r0->outsideShadow[n].Outset = 1.0f + static_cast<float>(n);
    r0->outsideShadow[n].Blur = 10.0f + static_cast<float>(n);
    r0->outsideShadow[n].Offset = 20.0f + static_cast<float>(n);
    r0->insideShadow[n].Offset = 30.0f + static_cast<float>(n);
    r0->stripes[n].Width = 40.0f + static_cast<float>(n);
  }
  r0->ChopTop = 2, r0->FigureRectangleRight = 3;
  WidgetResolutionData* r = b->record(4);
  // A stale value in the level must be overwritten from level 0, giving 2 * 11 = 22; scaling the
  // level's own value would give 1998.
  r->outsideShadow[1].Blur = 999;
  Measurements m{0, 30, 0, 0, 0, 0, 0};  // radius 15: twice level 0's 7.5
  b->resetMeasurements_forResolutionData_withWidth_height_onlyIntegerSizes(&m, r, 100, 100, false);
  for (int n = 0; n < 4; ++n) {
    EXPECT_EQ(r->outsideShadow[n].Outset, 2 * r0->outsideShadow[n].Outset) << n;
    EXPECT_EQ(r->outsideShadow[n].Blur, 2 * r0->outsideShadow[n].Blur) << n;
    EXPECT_EQ(r->outsideShadow[n].Offset, 2 * r0->outsideShadow[n].Offset) << n;
    EXPECT_EQ(r->insideShadow[n].Offset, 2 * r0->insideShadow[n].Offset) << n;
    EXPECT_EQ(r->stripes[n].Width, 2 * r0->stripes[n].Width) << n;
    // The outline's maximum radius becomes the new radius itself, while the fade width is scaled
    // like the other sizes.
    EXPECT_EQ(r->outline[n].MaximumRadius, 15) << n;
    EXPECT_EQ(r->outline[n].FadeWidth, 2) << n;
  }
  // A new recipe has a fillet of 4, so the factor 2 makes it 8.
  EXPECT_EQ(r->button.FilletWidth, 8);
  EXPECT_EQ(r->ChopTop, 4);
  EXPECT_EQ(r->FigureRectangleRight, 6);
  // Level 0's baseline was not set in this test, and its 0 stays 0 under any finite factor.
  EXPECT_EQ(r->LabelBaselineY, 0);
}

TEST(JXUIBundle2Measurements, InitialResetMeasuresTheLevelItself) {
  Ref<JXUIBundle2> b = gen2_test::newRecipe();
  // No measurements are passed in. The level's own circle measures 15, which is odd, so its centre
  // moves to the half pixel; the radius stays 7.5 and the factor 1 leaves the fillet at 4.
  b->initialResetMeasurementsForResolution_withWidth_height_onlyIntegerSizes(3, 40, 30, true);
  EXPECT_EQ(b->record(3)->RoundCenterX, 20.5f);
  EXPECT_EQ(b->record(3)->RoundRadius, 7.5f);
  EXPECT_EQ(b->record(3)->button.FilletWidth, 4);
  // Level 7 is past the last level, 4, and the call must simply return; nothing is checked after
  // it.
  b->initialResetMeasurementsForResolution_withWidth_height_onlyIntegerSizes(7, 40, 30, true);
}

TEST(JXUIBundle2Measurements, InterpolatedResetSnapsToPixels) {
  {
    // Here the centre is first rounded down, 20.3 to 20 and 15.7 to 15, and an even thickness then
    // adds a half. The parity works the other way round from the level reset, where an odd
    // thickness gets the half.
    const std::pair<float, std::pair<float, float>> cases[] = {{16, {20.5f, 15.5f}}, {15, {20, 15}}};
    for (const auto& [thickness, centre] : cases) {
      WidgetResolutionData r{};
      r.WidgetType = 0;
      r.RoundRadius = 7.5f;
      r.RoundCenterX = 20.3f, r.RoundCenterY = 15.7f;
      Ref<JXUIBundle2> b = gen2_test::bundle();
      Measurements m{0, thickness, 0, 0, 0, 0, 0};
      b->resetMeasurements_forInterpolatedResolutionData(&m, &r);
      EXPECT_EQ(r.RoundCenterX, centre.first) << thickness;
      EXPECT_EQ(r.RoundCenterY, centre.second) << thickness;
      EXPECT_EQ(r.RoundRadius, thickness / 2);
    }
  }
  // A pole 20 x 7: x moves to half pixels (even width), y stays whole.
  {
    WidgetResolutionData r{};
    r.WidgetType = 7;
    r.PoleHorizontal = 1;
    // Each axis follows its own size. The width 20 is even, so 3.2 goes to 3 and then 3.5; the
    // height 7 is odd, so 5.6 goes to 5. The maxima are the new minima plus the sizes.
    r.PoleMinX = 3.2f, r.PoleMaxX = 23.2f, r.PoleMinY = 5.6f, r.PoleMaxY = 12.6f;
    r.button.FilletWidth = 5;
    Ref<JXUIBundle2> b = gen2_test::bundle();
    Measurements m{0, 7, 0, 20, 7, 0, 0};
    b->resetMeasurements_forInterpolatedResolutionData(&m, &r);
    EXPECT_EQ(r.PoleMinX, 3.5f);
    EXPECT_EQ(r.PoleMaxX, 23.5f);
    EXPECT_EQ(r.PoleMinY, 5);
    EXPECT_EQ(r.PoleMaxY, 12);
    // The old height is 12.6 - 5.6 in floats, which may differ slightly from 7, so the fillet is
    // compared with a float's tolerance.
    EXPECT_FLOAT_EQ(r.button.FilletWidth, 5) << "thickness equal to its extent: factor 1";
  }
  // A rectangle whose thickness is its width keeps its sizes.
  {
    WidgetResolutionData r{};
    r.WidgetType = 3;
    // With the horizontal flag clear, the thickness 32 is compared with the old width, 33 - 1 =
    // 32. The factor is exactly 1, so the blur below can be compared exactly.
    r.RectangleMinX = 1, r.RectangleMaxX = 33, r.RectangleMinY = 2, r.RectangleMaxY = 26;
    r.outsideShadow[2].Blur = 3;
    Ref<JXUIBundle2> b = gen2_test::bundle();
    Measurements m{0, 32, 0, 32, 24, 2, 8};
    b->resetMeasurements_forInterpolatedResolutionData(&m, &r);
    EXPECT_EQ(r.outsideShadow[2].Blur, 3);
    // Both sizes are even, so both minima move up by half: 1 to 1.5, and 2 to 2.5, which puts the
    // upper edge at 2.5 + 24.
    EXPECT_EQ(r.RectangleMinX, 1.5f);
    EXPECT_EQ(r.RectangleMaxY, 26.5f);
    EXPECT_EQ(r.RectangleHorizontalRadius, 1);
    EXPECT_EQ(r.RectangleVerticalRadius, 4);
  }
  // A lozenge 8 thick and 20 long, level: point 2 sits 12 along, and the
  // even diameter leaves the points on whole pixels.
  {
    WidgetResolutionData r{};
    r.WidgetType = 1;
    r.LozengeRadius = 4;
    r.LozengePoint1X = 10.6f, r.LozengePoint1Y = 5.2f, r.LozengePoint2X = 22.6f, r.LozengePoint2Y = 5.2f;
    Ref<JXUIBundle2> b = gen2_test::bundle();
    // The length 20.4 counts as 20, and taking off the thickness 8 leaves 12 between the points.
    Measurements m{0, 8, 20.4f, 0, 0, 0, 0};
    b->resetMeasurements_forInterpolatedResolutionData(&m, &r);
    EXPECT_EQ(r.LozengePoint1X, 10);
    EXPECT_EQ(r.LozengePoint2X, 22);
    EXPECT_EQ(r.LozengePoint2Y, 5);
  }
}

// Sizes that follow the shape, set to 2 in a record; what a reset left
// there shows the factor it used.
float factorLeft(const WidgetResolutionData& r) { return r.outsideShadow[0].Blur / 2; }
// The blur stands for all sizes that follow the shape. Starting from 2, a factor of 3 would leave
// 6, and factorLeft would give back 3.
void setFollowers(WidgetResolutionData& r) { r.outsideShadow[0].Blur = 2; }

TEST(JXUIBundle2Measurements, ResetsWithoutASizeToCompareKeepTheSizes) {
  // Each row gives the shape an old size of 0 or NaN, or none at all, so dividing the new size by
  // it would give no usable factor. The sizes must then be kept, as if the factor were 1.
  struct Case {
    const char* what;
    int32_t type;
    void (*shape)(WidgetResolutionData&);  // on level 0 and the record
    Measurements m;
  } cases[] = {
      {"circle of radius 0", 0, [](WidgetResolutionData& r) { r.RoundRadius = 0; }, {0, 10, 0, 0, 0, 0, 0}},
      {"pane of radius NaN", 6, [](WidgetResolutionData& r) { r.PaneRadius = NAN; }, {0, 10, 0, 10, 10, 0, 0}},
      {"rectangle of no width", 3,
       [](WidgetResolutionData& r) { r.RectangleMinX = r.RectangleMaxX = 5; }, {0, 10, 0, 10, 10, 0, 0}},
      {"pole of height 0", 7,
       [](WidgetResolutionData& r) { r.PoleMinY = r.PoleMaxY = 5, r.PoleHorizontal = 1; }, {0, 10, 0, 10, 0, 0, 0}},
      {"custom outline", 8, [](WidgetResolutionData&) {}, {0, 0, 0, 0, 0, 0, 0}},
      {"type above 8 with radius 0", 11, [](WidgetResolutionData& r) { r.RoundRadius = 0; }, {0, 10, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    Ref<JXUIBundle2> b = gen2_test::newRecipe();
    WidgetResolutionData* r0 = b->record(0);
    // Level 0 needs the same type and shape as the level, because its sizes are the ones the level
    // reset scales.
    r0->WidgetType = c.type;
    c.shape(*r0);
    setFollowers(*r0);
    // The level's own blur is left unset here, so the 1 found below means that level 0's value
    // arrived unscaled.
    WidgetResolutionData* level = b->record(1);
    level->WidgetType = c.type;
    c.shape(*level);
    Measurements m = c.m;
    b->resetMeasurements_forResolutionData_withWidth_height_onlyIntegerSizes(&m, level, 40, 30, true);
    EXPECT_EQ(factorLeft(*level), 1) << "level reset, " << c.what;

    // The interpolated reset scales the record's own sizes, so they are set on r and not taken
    // from level 0.
    WidgetResolutionData r{};
    r.WidgetType = c.type;
    c.shape(r);
    setFollowers(r);
    r.outline[1].MaximumRadius = 6;
    m = c.m;
    b->resetMeasurements_forInterpolatedResolutionData(&m, &r);
    EXPECT_EQ(factorLeft(r), 1) << "interpolated reset, " << c.what;
    // For the other types the outline's radius follows the shape, so the value 6 is checked for
    // type 8 alone.
    if (c.type == 8) {
      EXPECT_EQ(r.outline[1].MaximumRadius, 6) << "the custom outline keeps its outline radii";
    }
  }
}

TEST(JXUIBundle2Measurements, HugeDiametersSaturate) {
  // ⌊2r⌋ beyond 32 bits is the largest integer, which is odd: a circle's
  // centre stays on whole pixels.
  WidgetResolutionData r{};
  r.WidgetType = 0;
  r.RoundRadius = 1;
  r.RoundCenterX = 20.3f, r.RoundCenterY = 15.7f;
  Ref<JXUIBundle2> b = gen2_test::bundle();
  Measurements m{0, 1e10f, 0, 0, 0, 0, 0};
  b->resetMeasurements_forInterpolatedResolutionData(&m, &r);
  EXPECT_EQ(r.RoundCenterX, 20);
  EXPECT_EQ(r.RoundCenterY, 15);
  m = Measurements{0, NAN, 0, 0, 0, 0, 0};
  // The first call overwrote the radius and the centre, so both are put back before the second. A
  // NaN thickness must act as 0, which is even and gives the half pixel.
  r.RoundRadius = 1, r.RoundCenterX = 20.3f;
  b->resetMeasurements_forInterpolatedResolutionData(&m, &r);
  EXPECT_EQ(r.RoundCenterX, 20.5f) << "NaN counts as diameter 0";
}

TEST(JXUIBundle2Metrics, RoundedUpAndSaturated) {
  Ref<JXUIBundle2> b = gen2_test::bundle();
  WidgetResolutionData r{};
  // Values are rounded toward plus infinity, so -1.5 gives -1 and -0.99 gives 0. Those beyond 32
  // bits stop at the nearest limit, and NaN gives 0.
  const float values[] = {2.1f, -1.5f, 7, 1e10f, -1e10f, NAN, 0.01f, -0.99f, 4.5f};
  const int32_t rounded[] = {3, -1, 7, INT32_MAX, INT32_MIN, 0, 1, 0, 5};
  float* fields[] = {&r.ChopTop, &r.ChopBottom, &r.ChopLeft, &r.ChopRight, &r.ChopHoriz, &r.ChopVert,
                     &r.ChopHorizRight, &r.ChopVertBottom, &r.LabelRectangleTop, &r.LabelRectangleBottom,
                     &r.LabelRectangleLeft, &r.LabelRectangleRight, &r.LabelBaselineY, &r.DurnelRectangleTop,
                     &r.DurnelRectangleBottom, &r.DurnelRectangleLeft, &r.DurnelRectangleRight,
                     &r.FigureRectangleTop, &r.FigureRectangleBottom, &r.FigureRectangleLeft,
                     &r.FigureRectangleRight};
  // Field k holds value k mod 9, so each getter's outputs show which field
  // they read.
  for (size_t k = 0; k < std::size(fields); ++k) *fields[k] = values[k % 9];
  // The field is looked up by address. A field absent from the table gives -12345, which matches
  // no rounded value, so the expectation fails.
  auto want = [&](const float* field) {
    for (size_t k = 0; k < std::size(fields); ++k)
      if (fields[k] == field) return rounded[k % 9];
    return -12345;
  };
  r.ChopType = 3;
  // The outputs are reused from call to call, so a getter that skipped one would leave the
  // previous getter's number in it.
  int32_t top, left, bottom, right, extra, horiz, vert;
  b->getResolutionData_padMetricsTop_left_bottom_right(&r, &top, &left, &bottom, &right);
  EXPECT_EQ(top, want(&r.ChopTop));
  EXPECT_EQ(top, 3);
  EXPECT_EQ(left, want(&r.ChopLeft));
  EXPECT_EQ(bottom, want(&r.ChopBottom));
  EXPECT_EQ(bottom, -1);
  EXPECT_EQ(right, want(&r.ChopRight));
  b->getResolutionData_chopMetricsHoriz_vert_horizRight_vertBottom_chopType(&r, &horiz, &vert, &right, &bottom,
                                                                            &extra);
  EXPECT_EQ(horiz, want(&r.ChopHoriz));
  EXPECT_EQ(vert, want(&r.ChopVert));
  EXPECT_EQ(right, want(&r.ChopHorizRight));
  EXPECT_EQ(bottom, want(&r.ChopVertBottom));
  // The chop type is already an integer and is handed over unchanged.
  EXPECT_EQ(extra, 3);
  b->getResolutionData_labelMetricsTop_left_bottom_right_baselineY(&r, &top, &left, &bottom, &right, &extra);
  EXPECT_EQ(top, want(&r.LabelRectangleTop));
  EXPECT_EQ(left, want(&r.LabelRectangleLeft));
  EXPECT_EQ(bottom, want(&r.LabelRectangleBottom));
  EXPECT_EQ(right, want(&r.LabelRectangleRight));
  EXPECT_EQ(extra, want(&r.LabelBaselineY));
  b->getResolutionData_durnelMetricsTop_left_bottom_right(&r, &top, &left, &bottom, &right);
  EXPECT_EQ(top, want(&r.DurnelRectangleTop));
  EXPECT_EQ(left, want(&r.DurnelRectangleLeft));
  EXPECT_EQ(bottom, want(&r.DurnelRectangleBottom));
  EXPECT_EQ(right, want(&r.DurnelRectangleRight));
  b->getResolutionData_figureMetricsTop_left_bottom_right(&r, &top, &left, &bottom, &right);
  EXPECT_EQ(top, want(&r.FigureRectangleTop));
  EXPECT_EQ(left, want(&r.FigureRectangleLeft));
  EXPECT_EQ(bottom, want(&r.FigureRectangleBottom));
  EXPECT_EQ(right, want(&r.FigureRectangleRight));

  // The left field held 7 before, so this second read also shows that the getter takes the
  // record's current values.
  r.ChopTop = 2.1f, r.ChopLeft = -1.5f;
  b->getResolutionData_padMetricsTop_left_bottom_right(&r, &top, &left, &bottom, &right);
  EXPECT_EQ(top, 3);
  EXPECT_EQ(left, -1);
}

}  // namespace

namespace {

// The base's road for a density between the levels, through this kind's
// setters and measurements: interpolated, measured, rounded, reset.
TEST(JXUIBundle2Measurements, TemporaryRecordBetweenTheLevels) {
  Ref<JXUIBundle2> b = gen2_test::newRecipe();
  const int32_t radius = 77, fillet = b->parameterForKey(MRSTR("attrButtonFilletWidth").get());
  // The expected 8.8 lies 0.8 of the way from level 1's 8 to level 2's 9, so those two levels are
  // the neighbours of density 145.
  const float radii[] = {7.5f, 8, 9, 12, 20};
  for (int level = 0; level < 5; ++level) b->setFloatParameterValue_forResolution_to(radius, level, radii[level]);
  // Level 2 is one of the two neighbours, so the negative thickness does reach the interpolated
  // record, where it must come out as 0.01.
  b->setFloatParameterValue_forResolution_to(1943, 2, -1);  // an outline thickness below the floor

  WidgetResolutionData r{};
  b->computeInterpolatedResolution_data(145, &r);
  EXPECT_FLOAT_EQ(r.ratio, 1.45f);
  EXPECT_FLOAT_EQ(r.RoundRadius, 8.8f);
  EXPECT_FLOAT_EQ(r.outline[1].Thickness, 0.01f);
  EXPECT_EQ(r.SectionCount, 10);
  // The fillet was not changed on any level, so interpolating leaves level 0's value.
  EXPECT_FLOAT_EQ(b->floatParameterValue_forResolution(fillet, 0), r.button.FilletWidth);

  Measurements m{};
  b->measurements_fromResolutionData(&m, &r);
  // Rounding has to come between measuring and resetting; without it the radius would stay 8.8 and
  // nothing would snap to whole sizes.
  b->constrainMeasurementsToInteger(&m);
  EXPECT_EQ(m.size, 18);  // 17.6 rounded
  b->resetMeasurements_forInterpolatedResolutionData(&m, &r);
  EXPECT_EQ(r.RoundRadius, 9);
  // The factor is the new radius over the interpolated one, 9 / 8.8, applied to the fillet of 4.
  EXPECT_FLOAT_EQ(r.button.FilletWidth, 4 * 9 / 8.8f);
  EXPECT_EQ(r.RoundCenterX, 50.5f);  // even diameter: half pixels
  // This record belongs to the test and is not one of the bundle's levels, so its pointers are
  // ended here, after the last read.
  b->termPointersForResolutionData(&r);
}

}  // namespace

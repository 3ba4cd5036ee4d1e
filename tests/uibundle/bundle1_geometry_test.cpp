// First-generation geometry: measurements, resets onto pixels, rectangles
// and metrics.

#include <gtest/gtest.h>

#include <cmath>

#include "uibundle/bundle1.h"

namespace {

// One density for each of the five levels, 0 to 4, in rising order; the tests below work on level
// 0, whose density is 100.
const float kPPIs[5] = {100, 125, 150, 200, 400};

// Holds a bundle together with a raw pointer into its level 0 record. The pointer is good only
// while the bundle lives, so both stay in one object.
struct Fixture {
  Ref<JXUIBundle1> bundle = MRMake<JXUIBundle1>();
  ButtonStructure* b = nullptr;
  // The type is written last, over a record already filled with starting values centred on (0, 0).
  // Tests therefore differ only in the type and in the fields they set themselves.
  Fixture(int32_t type) {
    bundle->initialize(kPPIs);
    bundle->initializeButtonStructureAtX_y_forResolution(0, 0, 0);
    b = &bundle->record(0)->structure;
    b->shape.buttonType = type;
  }
  void* record() { return bundle->record(0); }
};

TEST(JXUIBundle1Geometry, CircularResetCentresOnPixels) {
  struct Case {
    // In a 20 by 20 area an even size of 14 centred on 10 has its edges at 3 and 17. An odd size
    // of 15 needs the centre at 10.5 to keep whole edges, at 3 and 18.
    float size, centre;
  } cases[] = {{14, 10}, {15, 10.5f}};
  for (const Case& c : cases) {
    Fixture f(0);
    Measurements m{};
    f.bundle->measurements_fromResolutionData(&m, f.record());
    EXPECT_FLOAT_EQ(m.size, 14);
    // Only the size changes; the other measurements stay as read from the record.
    m.size = c.size;
    f.bundle->resetMeasurements_forResolution_withWidth_height_onlyIntegerSizes(&m, 0, 20, 20, true);
    EXPECT_FLOAT_EQ(f.b->shape.buttonCenterX, c.centre);
    EXPECT_FLOAT_EQ(f.b->shape.buttonCenterY, c.centre);
    // The radius is half a pixel more than half the size: 14 gives 7.5 and 15 gives 8.
    EXPECT_FLOAT_EQ(f.b->buttonRadius, (c.size + 1) / 2);
    EXPECT_FLOAT_EQ(f.b->outlineMaxRadius, (c.size + 1) / 2);
  }
}

TEST(JXUIBundle1Geometry, OddButtonEdgesOnHalfPixels) {
  Fixture f(3);
  Measurements m{};
  f.bundle->measurements_fromResolutionData(&m, f.record());
  EXPECT_FLOAT_EQ(m.width, 32);
  m.width = 17;
  m.height = 9;
  f.bundle->resetMeasurements_forResolution_withWidth_height_onlyIntegerSizes(&m, 0, 40, 20, true);
  // Unlike the circle, the centre stays at 40 / 2 = 20 for an odd width, so the edges fall at 20 -
  // 8.5 and 20 + 8.5.
  EXPECT_FLOAT_EQ(f.b->shape.buttonMinX, 11.5f);
  EXPECT_FLOAT_EQ(f.b->shape.buttonMaxX, 28.5f);
  EXPECT_FLOAT_EQ(f.b->shape.buttonCenterX, 20);
}

TEST(JXUIBundle1Geometry, ScaleAndConstrainUseTheLevelZeroType) {
  Fixture f(1);
  // The values are picked around the rounding limit: 14.5 becomes 15 and 14.49 becomes 14.
  // Rounding halves to the even number would give 14 for both.
  Measurements m{0, 14.5f, 14.49f, 3, 3, 3, 3};
  f.bundle->constrainMeasurementsToInteger(&m);
  EXPECT_EQ(m.size, 15);
  EXPECT_EQ(m.length, 14);
  EXPECT_EQ(m.width, 3);  // not used by a lozenge
  // No record is passed here, so the type that decides which fields count comes from level 0. The
  // size goes from 15 to 30 while the unused width keeps its 3.
  f.bundle->scaleMeasurements_byFactor(&m, 2);
  EXPECT_EQ(m.size, 30);
  EXPECT_EQ(m.width, 3);
}

TEST(JXUIBundle1Geometry, InterpolatedPoleMovesByHalfPixels) {
  Fixture f(6);
  f.b->shape.buttonMinX = 2.3f, f.b->shape.buttonMinY = 4.7f;
  Measurements m{};
  m.size = 7;
  m.width = 9;    // odd: x edges stay on whole pixels
  m.height = 10;  // even: y edges move by half a pixel
  f.bundle->resetMeasurements_forInterpolatedResolutionData(&m, f.record());
  // The fractional start 2.3 settles on 2 and the far edge follows from the width, 2 + 9 = 11.
  // Vertically 4.7 settles on 4.5, and 4.5 + 10 = 14.5.
  EXPECT_FLOAT_EQ(f.b->shape.buttonMinX, 2);
  EXPECT_FLOAT_EQ(f.b->shape.buttonMaxX, 11);
  EXPECT_FLOAT_EQ(f.b->shape.buttonMinY, 4.5f);
  EXPECT_FLOAT_EQ(f.b->shape.buttonMaxY, 14.5f);
}

TEST(JXUIBundle1Geometry, ResetsWithZeroRadiusLeaveValuesUnscaled) {
  // A radius of 0 makes k, and a radius of 0.5 makes q, divide by zero.
  for (float radius : {0.0f, 0.5f}) {
    for (bool interpolated : {false, true}) {
      Fixture f(1);
      // Set after the fixture has filled the record, since the starting radius is not zero.
      f.b->buttonRadius = radius;
      Measurements m{};
      m.size = 9;
      m.length = 20;
      if (interpolated)
        f.bundle->resetMeasurements_forInterpolatedResolutionData(&m, f.record());
      else
        f.bundle->resetMeasurements_forResolution_withWidth_height_onlyIntegerSizes(&m, 0, 40, 40, true);
      const ButtonStructure& b = *f.b;
      for (float v : {b.templateMatchTop, b.outlineThickness, b.buttonPatternScale, b.undulationPeriod,
                      b.shape.buttonPoint1X, b.shape.buttonPoint2X})
        EXPECT_TRUE(std::isfinite(v)) << radius << " " << interpolated;
      // Only the zero radius must leave this value at its start of 7.5; for 0.5 the finite check
      // above is enough.
      if (radius == 0) {
        EXPECT_FLOAT_EQ(b.templateMatchTop, 7.5f);
      }
    }
  }
  Fixture pole(6);
  Measurements m{};
  m.size = 4;
  m.width = 0;
  m.height = -1;  // (S + 1) / 2 of a horizontal pole is 0
  pole.bundle->resetMeasurements_forResolution_withWidth_height_onlyIntegerSizes(&m, 0, 40, 40, false);
  EXPECT_FLOAT_EQ(pole.b->templateMatchTop, 7.5f);
  // The stripe width is still scaled by size over height, here 32 * 4 / -1 = -128, while
  // templateMatchTop keeps its 7.5.
  EXPECT_FLOAT_EQ(pole.b->poleStripeWidth, 32 * 4 / -1.0f);
}

TEST(JXUIBundle1Geometry, ButtonRectangles) {
  // The fixture centres the button on (0, 0), so without a pointer each origin is minus half the
  // size. The pointer takes 38 - 31.5 = 6.5 off the height and leaves the origin alone, which
  // moves only the maxY edge.
  struct Case {
    int32_t type;
    bool pointer;
    DXRect expected;
  } cases[] = {
      {0, false, {{-7, -7}, {14, 14}}},
      {1, false, {{-19, -7}, {38, 14}}},
      {2, false, {{-23, -19}, {46, 38}}},
      {2, true, {{-23, -19}, {46, 31.5}}},  // direction 0: the maxY side
      {3, false, {{-15.5, -11.5}, {31, 23}}},
      {6, false, {{-15.5, -12}, {31, 24}}},
      {9, false, {{-16, -12}, {32, 24}}},
  };
  for (const Case& c : cases) {
    Fixture f(c.type);
    f.b->shape.roundRectPointerShape = c.pointer;
    DXRect r = f.bundle->buttonRectangleForResolution(0);
    EXPECT_DOUBLE_EQ(r.origin.x, c.expected.origin.x) << c.type;
    EXPECT_DOUBLE_EQ(r.origin.y, c.expected.origin.y) << c.type;
    EXPECT_DOUBLE_EQ(r.size.width, c.expected.size.width) << c.type;
    EXPECT_DOUBLE_EQ(r.size.height, c.expected.size.height) << c.type;
  }
}

TEST(JXUIBundle1Geometry, MetricsAndFigure) {
  Fixture f(7);
  f.b->templateMatchTop = 7.2f;
  f.b->templateMatchChop = 5;
  int32_t top, left, bottom, right, h, v, hr, vb, chop;
  f.bundle->getResolutionData_padMetricsTop_left_bottom_right(f.record(), &top, &left, &bottom, &right);
  // Padding rounds up: 7.2 is reported as 8, where rounding to the nearest would give 7.
  EXPECT_EQ(top, 8);
  EXPECT_EQ(left, 8);
  f.bundle->getResolutionData_chopMetricsHoriz_vert_horizRight_vertBottom_chopType(f.record(), &h, &v, &hr, &vb,
                                                                                  &chop);
  EXPECT_EQ(chop, 5);
  f.b->figureXPosition = 1;
  DXPoint centre = JXUIBundle1::calculateFigureCenter(f.b);
  EXPECT_DOUBLE_EQ(centre.x, 7.5);
  EXPECT_DOUBLE_EQ(centre.y, 0);
  // The same record goes on with another type, so figureXPosition is still 1 when the size and
  // rectangle are computed.
  f.b->shape.buttonType = 0;
  EXPECT_FLOAT_EQ(JXUIBundle1::calculateFigureSize(f.b), 7.5f);
  DXRect figure = JXUIBundle1::computeFigureRectangle(f.b);
  EXPECT_DOUBLE_EQ(figure.origin.x, -23);
  EXPECT_DOUBLE_EQ(figure.size.width, 45);
}

}  // namespace

// Masks, outline layers and figure images as pixels, their canvases, and
// the figure's place and rectangle.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "tests/uibundle/gen2/gen2_test_support.h"
#include "tests/uibundle/gen2/outline_test_support.h"

namespace {

using outline_test::BundleFolder;
using outline_test::Pixels;

// Colours as Pixels::rgba spells them, red, green, blue and alpha from 0 to 255, so a pixel is
// compared as text. Masks are checked for opaque black inside the shape and opaque white around
// it, outline layers and figures for kClear where nothing is painted.
const std::string kBlack = "0 0 0 255", kWhite = "255 255 255 255", kClear = "0 0 0 0";

// The braces zero the fields not set here, so outlines and figures stay blank until a test fills
// them in. The constant is the usual one for drawing a quarter circle as one cubic: control points
// lie 0.5522848 of the radius along the tangent.
WidgetResolutionData circle(float x, float y, float radius) {
  WidgetResolutionData r{};
  r.WidgetType = 0;
  r.BezierApproximationConstant = 0.5522848f;
  r.RoundCenterX = x, r.RoundCenterY = y, r.RoundRadius = radius;
  return r;
}

// Takes two corners, not a corner and a size. The Bezier constant can stay 0 because a rectangle's
// path has straight sides alone.
WidgetResolutionData rectangle(float x0, float y0, float x1, float y1) {
  WidgetResolutionData r{};
  r.WidgetType = 3;
  r.RectangleMinX = x0, r.RectangleMinY = y0, r.RectangleMaxX = x1, r.RectangleMaxY = y1;
  return r;
}

// Compares exactly: the expected values are whole numbers, and a tolerance could hide an edge
// rounded the wrong way.
void expectRect(DXRect got, DXRect want) {
  EXPECT_EQ(got.origin.x, want.origin.x);
  EXPECT_EQ(got.origin.y, want.origin.y);
  EXPECT_EQ(got.size.width, want.size.width);
  EXPECT_EQ(got.size.height, want.size.height);
}

Ref<JXImage> maskOf(const WidgetResolutionData& r, const MRAffineTransform* t, float outset, bool lofting, float f) {
  return JXUIBundle2::calculateResolutionData_maskUnderTransform_withOutset_needsLofting_andRadiusScaleFactor(
      &r, t, outset, lofting, f);
}

TEST(JXUIBundle2WidgetMasks, Masks) {
  // Later calls act on a point first, so this doubles x about the circle's centre and then moves
  // the result right by 3. The left edge 90 goes to -10, -20, 80 and at last 83, and the right
  // edge 110 ends at 123, hence the width of 40 in the last case.
  Ref<MRAffineTransform> ellipse = MRAffineTransform::transform();
  ellipse->translateXBy(3, 0);
  ellipse->translateXBy(100, 200);
  ellipse->scaleXBy(2, 1);
  ellipse->translateXBy(-100, -200);
  // The canvases follow from the circle's bounds, 90 to 110 across. Lofting adds the full width of
  // 20 on both sides, giving 70 to 130. An outset of 2 leaves a margin of 4, giving 86 to 114,
  // though the black ends at 112. A factor of 2 doubles the radius, giving 80 to 120.
  struct Case {
    const char* name;
    WidgetResolutionData record;
    MRAffineTransform* transform;
    float outset;
    bool lofting;
    float f;
    DXRect canvas;
    std::vector<std::pair<DXPoint, std::string>> pixels;
  } cases[] = {
      {"lofted circle", circle(100, 200, 10), nullptr, 0, true, 1, {{70, 170}, {60, 60}},
       {{{100, 200}, kBlack}, {{108.5, 200}, kBlack}, {{100, 191.5}, kBlack}, {{111.5, 200}, kWhite},
        {{71, 171}, kWhite}, {{129, 229}, kWhite}}},
      // The stroke of width 4 reaches 2 past the fill.
      {"outset circle", circle(100, 200, 10), nullptr, 2, false, 1, {{86, 186}, {28, 28}},
       {{{110.5, 200}, kBlack}, {{100, 189.5}, kBlack}, {{113.5, 200}, kWhite}, {{87, 187}, kWhite}}},
      {"rectangle with f = 2 does not grow", rectangle(0, 0, 10, 20), nullptr, 0, false, 2, {{0, 0}, {10, 20}},
       {{{5, 10}, kBlack}}},
      {"circle with f = 2 grows by its radius", circle(100, 200, 10), nullptr, 0, false, 2, {{80, 180}, {40, 40}},
       {{{100, 218.5}, kBlack}, {{81, 181}, kWhite}, {{119, 219}, kWhite}}},
      {"scaled and moved", circle(100, 200, 10), ellipse.get(), 0, false, 1, {{83, 190}, {40, 20}},
       {{{103, 200}, kBlack}, {{121.5, 200}, kBlack}, {{84.5, 200}, kBlack}, {{103, 208.5}, kBlack},
        {{84, 209.5}, kWhite}, {{122, 209.5}, kWhite}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ref<JXImage> image = maskOf(c.record, c.transform, c.outset, c.lofting, c.f);
    // A null image ends the whole test, because the lines below dereference it. A wrong pixel
    // fails its case but lets the loop go on.
    ASSERT_TRUE(image);
    expectRect(image->extent(), c.canvas);
    // Points are looked up in the widget's own coordinates, not counted from the canvas corner:
    // 108.5, 200 lies 8.5 to the right of the circle's centre.
    Pixels pixels(image.get(), c.canvas);
    for (const auto& [point, rgba] : c.pixels) EXPECT_EQ(pixels.rgba(point.x, point.y), rgba) << point.x << "," << point.y;
  }
}

// A canvas side has to be finite, above zero and at most 16384. Radius 9000 spans 18000. Radius
// 3000 spans 6000, which fits until lofting triples it to 18000.
TEST(JXUIBundle2WidgetMasks, CanvasesThatGiveNoImage) {
  WidgetResolutionData nan = circle(0, 0, NAN), none = circle(5, 5, 0), huge = circle(0, 0, 9000),
                       tripled = circle(0, 0, 3000), unknown = circle(0, 0, 10);
  unknown.WidgetType = 8;  // no custom outline: an empty rectangle
  struct Case {
    const char* name;
    const WidgetResolutionData* record;
    bool lofting;
    float outset;
  } cases[] = {
      {"not finite", &nan, false, 0},   {"empty", &none, false, 0},         {"too wide", &huge, false, 0},
      {"too wide lofted", &tripled, true, 0}, {"no outline", &unknown, false, 0},
      {"infinite outset", &none, false, INFINITY},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(maskOf(*c.record, nullptr, c.outset, c.lofting, 1)) << c.name;
    // The outline layer takes no lofting argument, so the circle that is too wide only when lofted
    // has nothing to show here.
    if (!c.lofting) {
      EXPECT_FALSE(JXUIBundle2::calculateOutlineLayer_forResolutionData(0, c.record)) << c.name;
    }
  }
  // The longest side there is.
  EXPECT_TRUE(maskOf(rectangle(0, 0, 16384, 1), nullptr, 0, false, 1));
  // One more than the side accepted above, which pins the limit as inclusive.
  EXPECT_FALSE(maskOf(rectangle(0, 0, 16385, 1), nullptr, 0, false, 1));
}

// The thickness of 1 is laid on either side of the edge at radius 10, so the canvas grows by 1 all
// round, from 90..110 to 89..111, a side of 22.
TEST(JXUIBundle2WidgetMasks, OutlineLayer) {
  WidgetResolutionData r = circle(100, 200, 10);
  r.outline[1] = WidgetOutline{};
  r.outline[1].Thickness = 1;
  r.outline[1].ColorRed = 1, r.outline[1].ColorGreen = 0, r.outline[1].ColorBlue = 0, r.outline[1].Opacity = 1;
  Ref<JXImage> layer = JXUIBundle2::calculateOutlineLayer_forResolutionData(1, &r);
  ASSERT_TRUE(layer);
  expectRect(layer->extent(), DXRect{{89, 189}, {22, 22}});
  Pixels pixels(layer.get(), layer->extent());
  // The ring from radius 9 to 11.
  EXPECT_EQ(pixels.rgba(109.5, 200), "255 0 0 255");
  EXPECT_EQ(pixels.rgba(100, 190.5), "255 0 0 255");
  // The layer is a stroke without a fill: the centre and a point 5 away from it stay clear. So
  // does the canvas corner, about 14.8 from the centre.
  EXPECT_EQ(pixels.rgba(100, 200), kClear);
  EXPECT_EQ(pixels.rgba(105, 200), kClear);
  EXPECT_EQ(pixels.rgba(89.5, 189.5), kClear);
  // An outline index of 4 gives no image, although the record itself is good.
  EXPECT_FALSE(JXUIBundle2::calculateOutlineLayer_forResolutionData(4, &r));
}

TEST(JXUIBundle2WidgetMasks, FigurePlaceAndRectangle) {
  Ref<JXUIBundle2> b = gen2_test::bundle();
  WidgetResolutionData c = circle(100, 200, 10);
  // Offsets count in units of the shape's half size, here the radius: 100 + 0.5 * 10 = 105 and 200
  // - 1 * 10 = 190.
  c.figure[2].OffsetX = 0.5f, c.figure[2].OffsetY = -1;
  DXPoint at = JXUIBundle2::calculateFigure_center(2, &c);
  EXPECT_EQ(at.x, 105);
  EXPECT_EQ(at.y, 190);
  WidgetResolutionData custom{};
  custom.WidgetType = 8;
  custom.figure[0].OffsetX = 1;
  at = JXUIBundle2::calculateFigure_center(0, &custom);
  EXPECT_EQ(at.x, 10);  // s = 10 about the empty outline's centre
  WidgetResolutionData upright = rectangle(0, 0, 10, 40);
  // The flag picks the half side that serves as the unit. The centre's y is 20: with 1 the unit is
  // half the height, 20 + 20 = 40, and with 0 half the width, 20 + 5 = 25.
  upright.RectangleHorizontal = 1;
  upright.figure[1].OffsetY = 1;
  EXPECT_EQ(JXUIBundle2::calculateFigure_center(1, &upright).y, 40);
  upright.RectangleHorizontal = 0;
  EXPECT_EQ(JXUIBundle2::calculateFigure_center(1, &upright).y, 25);

  // Rounded down by half a pixel, but not made larger for it.
  WidgetResolutionData r = rectangle(10.5f, 20, 40.5f, 60);
  // The rectangle is three times the widget's 30 by 40, with the widget in the middle. Its left
  // edge, 10.5 - 30 = -19.5, goes down to -20 while the width stays 90.
  expectRect(JXUIBundle2::computeFigure_rectangle(3, &r), DXRect{{-20, -20}, {90, 120}});
}

// Fixes what the tests don't vary: no rotation, the centre at 50, 50 and an opaque outline. The
// fill is red and the outline blue, so a pixel's colour tells which of the two painted it.
Ref<JXImage> figure(JXUIBundle2* b, const std::string& path, float size, int32_t location, float width,
                    DXRect rect = DXRect{{0, 0}, {100, 100}}) {
  return b->imageWithPDF_atSize_angle_center_intoRect_redB_greenB_blueB_redW_greenW_blueW_outlineLocation_outlineWidth_outlineOpacity(
      MRSTR(path.c_str()).get(), size, 0, DXPoint{50, 50}, rect, 1, 0, 0, 0, 0, 1, location, width, 1);
}

TEST(JXUIBundle2WidgetMasks, FigureOutlines) {
  BundleFolder folder("figures");
  // A square of side 40 about the centre of a media box centred on 0.
  const pdf_test::Box box{-50, -50, 100, 100};
  ASSERT_TRUE(folder.addPDF("square", {"-20 -20 m 20 -20 l 20 20 l -20 20 l h"}, box));
  ASSERT_TRUE(folder.addPDF("blank", {"BT ET"}, box));
  Ref<JXUIBundle2> b = gen2_test::bundle();
  const std::string red = "255 0 0 255", blue = "0 0 255 255";
  // At size 100 the box of 100 is drawn one to one, so the square covers 30 to 70. With width 2,
  // location 1 puts the blue beyond the edge, 28 to 30, and location 0 centres it on the edge, 29
  // to 31, covering one unit of red.
  struct Case {
    const char* name;
    int32_t location;
    std::vector<std::pair<double, std::string>> across;  // pixels along y = 50
  } cases[] = {
      {"outside", 1, {{27.5, kClear}, {28.5, blue}, {29.5, blue}, {30.5, red}, {50, red}, {70.5, blue}, {72.5, kClear}}},
      {"astride", 0, {{28.5, kClear}, {29.5, blue}, {30.5, blue}, {31.5, red}, {68.5, red}, {69.5, blue}, {70.5, blue}, {71.5, kClear}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ref<JXImage> image = figure(b.get(), folder.resource("square.pdf"), 100, c.location, 2);
    ASSERT_TRUE(image);
    expectRect(image->extent(), DXRect{{0, 0}, {100, 100}});
    Pixels pixels(image.get(), image->extent());
    for (const auto& [x, rgba] : c.across) EXPECT_EQ(pixels.rgba(x, 50), rgba) << x;
  }
  // Placed at the rectangle's origin, half the size.
  Ref<JXImage> placed = figure(b.get(), folder.resource("square.pdf"), 50, 1, 0, DXRect{{10, 20}, {100, 100}});
  ASSERT_TRUE(placed);
  expectRect(placed->extent(), DXRect{{10, 20}, {100, 100}});
  Pixels small(placed.get(), placed->extent());
  // The centre is not relative to the rectangle, whose corner is at 10, 20. The halved square
  // spans 40 to 60 in both directions, so 61 is just outside, where a full-size one would reach
  // 70.
  EXPECT_EQ(small.rgba(50, 50), red);
  EXPECT_EQ(small.rgba(50, 61), kClear);

  // A page without any path still gives an image, clear where the figure would be, unlike the
  // inputs below, which give null.
  Ref<JXImage> blank = figure(b.get(), folder.resource("blank.pdf"), 100, 0, 2);
  ASSERT_TRUE(blank);
  Pixels none(blank.get(), blank->extent());
  EXPECT_EQ(none.rgba(50, 50), kClear);

  // Unusable input has to end in a null image. A width of 0.5 already counts as empty.
  struct Nil {
    const char* name;
    std::string path;
    float size;
    DXRect rect;
  } nils[] = {
      {"not a .pdf", folder.resource("square.PDF"), 100, {{0, 0}, {100, 100}}},
      {"missing", folder.resource("missing.pdf"), 100, {{0, 0}, {100, 100}}},
      {"size not finite", folder.resource("square.pdf"), NAN, {{0, 0}, {100, 100}}},
      {"no size", folder.resource("square.pdf"), 0, {{0, 0}, {100, 100}}},
      {"empty rectangle", folder.resource("square.pdf"), 100, {{0, 0}, {0.5, 100}}},
      {"huge rectangle", folder.resource("square.pdf"), 100, {{0, 0}, {20000, 100}}},
      {"rectangle not finite", folder.resource("square.pdf"), 100, {{NAN, 0}, {100, 100}}},
  };
  for (const Nil& n : nils) EXPECT_FALSE(figure(b.get(), n.path, n.size, 0, 1, n.rect)) << n.name;
}

}  // namespace

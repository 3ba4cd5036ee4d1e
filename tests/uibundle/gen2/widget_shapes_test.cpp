// Widget shapes: the path of every widget type read back element by
// element, the widget rectangle, centre and recentring, and the bounds of
// cubic segments and enclosed areas.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "platform/dizuzi/bitmap_context.h"
#include "tests/uibundle/gen2/gen2_test_support.h"
#include "tests/uibundle/gen2/outline_test_support.h"

namespace {

using outline_test::describe;
using outline_test::Reported;

// Sets what the shape types share; the caller fills in the fields of its own type. Tests that
// compare whole curved paths pass k = 0.5, so that control points come out as short decimals: a
// radius of 15 puts them 7.5 along the tangent.
WidgetResolutionData shape(int32_t type, float k = 0.5522848f) {
  WidgetResolutionData r{};
  r.WidgetType = type;
  r.BezierApproximationConstant = k;
  return r;
}

// The bounds have different field names in each type, so they come in by reference, lower corner
// first and then the upper one.
void box(float& minX, float& minY, float& maxX, float& maxY, float x0, float y0, float x1, float y1) {
  minX = x0, minY = y0, maxX = x1, maxY = y1;
}

// A mask from a path file of tests/data/uibundle/paths/.
Ref<MRMutableDictionary> pathFile(const char* file) {
  // The caller has to keep the returned Ref alive: the tests store its bare pointer in
  // customOutlineMask.
  std::string path = std::string(HELVIN_TEST_DATA) + "/uibundle/paths/" + file;
  return JXUIBundle2::bezierMaskWithPathFile(MRSTR(path.c_str()).get());
}

// Gives one string per path, in order. A path without elements becomes an empty string, so a list
// holding one empty string (a path that draws nothing) differs from an empty list (no path at
// all).
std::vector<std::string> pathsOf(const WidgetResolutionData& r, float f) {
  std::vector<std::string> out;
  for (const Ref<DXPath>& p : JXUIBundle2::widgetOutlinePaths(&r, f)) out.push_back(describe(p.get()));
  return out;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(JXUIBundle2WidgetShapes, Paths) {
  Ref<MRMutableDictionary> hole = pathFile("hole.bez");
  ASSERT_TRUE(hole);
  // A case fills a record through set, builds its paths with the radius factor f and hands their
  // descriptions to check. The last member holds the messages expected meanwhile; an empty list
  // means that nothing may be reported.
  struct Case {
    const char* name;
    std::function<void(WidgetResolutionData&)> set;
    float f;
    std::function<void(const std::vector<std::string>&)> check;
    std::vector<std::string> reported;
  } cases[] = {
      {"circle",
       [](auto& r) {
         // The factor scales the radius, 10 * 1.5 = 15, and leaves the centre alone. The path
         // starts at the right, 115, 200, and runs towards greater y first.
         r = shape(0, 0.5f);
         r.RoundCenterX = 100, r.RoundCenterY = 200, r.RoundRadius = 10;
       },
       1.5f,
       [](auto& p) {
         ASSERT_EQ(p.size(), 1u);
         EXPECT_EQ(p[0],
                   "M 115,200 C 115,207.5 107.5,215 100,215 C 92.5,215 85,207.5 85,200 "
                   "C 85,192.5 92.5,185 100,185 C 107.5,185 115,192.5 115,200 Z");
       },
       {}},
      {"lozenge across",
       [](auto& r) {
         // The first point is the right-hand one here. The straight sides run between x = 100 and
         // 130, and the caps reach 10 further, to 90 and 140.
         r = shape(1, 0.5f);
         r.LozengePoint1X = 130, r.LozengePoint1Y = 200, r.LozengePoint2X = 100, r.LozengePoint2Y = 200;
         r.LozengeRadius = 10;
       },
       1,
       [](auto& p) {
         ASSERT_EQ(p.size(), 1u);
         EXPECT_EQ(p[0],
                   "M 140,200 C 140,205 135,210 130,210 L 100,210 C 95,210 90,205 90,200 C 90,195 95,190 100,190 "
                   "L 130,190 C 135,190 140,195 140,200 Z");
       },
       {}},
      {"lozenge upright",
       [](auto& r) {
         // Here the second point is the upper one. The path starts at its right, 110, 240, goes
         // over the top cap and down the side at x = 90.
         r = shape(1, 0.5f);
         r.LozengePoint1X = 100, r.LozengePoint1Y = 200, r.LozengePoint2X = 100, r.LozengePoint2Y = 240;
         r.LozengeRadius = 10;
       },
       1,
       [](auto& p) {
         ASSERT_EQ(p.size(), 1u);
         EXPECT_EQ(p[0],
                   "M 110,240 C 110,245 105,250 100,250 C 95,250 90,245 90,240 L 90,200 C 90,195 95,190 100,190 "
                   "C 105,190 110,195 110,200 L 110,240 Z");
       },
       {}},
      {"rounded rectangle grows past its bounds",
       [](auto& r) {
         // The radius becomes 15 and the bounds grow by the extra 5 on all sides, to 95..165 by
         // 195..245. The first point lies one radius below the top right corner, at y = 245 - 15 =
         // 230.
         r = shape(2);
         box(r.RoundRectangleMinX, r.RoundRectangleMinY, r.RoundRectangleMaxX, r.RoundRectangleMaxY, 100, 200, 160, 240);
         r.RoundRectangleRadius = 10;
       },
       1.5f,
       [](auto& p) {
         ASSERT_EQ(p.size(), 1u);
         EXPECT_EQ(p[0].substr(0, 10), "M 165,230 ");
         EXPECT_TRUE(contains(p[0], "L 95,210 ") && contains(p[0], "L 110,245 ") && contains(p[0], "L 150,195 "));
       },
       {}},
      {"pane stays within its bounds",
       [](auto& r) {
         // The same numbers as for the rounded rectangle, but the bounds stay put and the larger
         // radius eats into the sides: the path starts at y = 240 - 15 = 225 on the unmoved edge x
         // = 160.
         r = shape(6);
         box(r.PaneMinX, r.PaneMinY, r.PaneMaxX, r.PaneMaxY, 100, 200, 160, 240);
         r.PaneRadius = 10;
       },
       1.5f,
       [](auto& p) {
         ASSERT_EQ(p.size(), 1u);
         EXPECT_EQ(p[0].substr(0, 10), "M 160,225 ");
         EXPECT_TRUE(contains(p[0], "L 100,215 ") && contains(p[0], "L 115,240 ") && contains(p[0], "L 145,200 "));
       },
       {}},
      {"rectangle",
       [](auto& r) {
         // The factor of 2 changes nothing, as there is no radius to scale.
         r = shape(3);
         box(r.RectangleMinX, r.RectangleMinY, r.RectangleMaxX, r.RectangleMaxY, 100, 200, 160, 240);
       },
       2, [](auto& p) { EXPECT_EQ(p, std::vector<std::string>{"M 160,240 L 100,240 L 100,200 L 160,200 L 160,240 Z"}); },
       {}},
      {"pole",
       [](auto& r) {
         r = shape(7);
         box(r.PoleMinX, r.PoleMinY, r.PoleMaxX, r.PoleMaxY, 0, 0, 4, 20);
       },
       1, [](auto& p) { EXPECT_EQ(p, std::vector<std::string>{"M 4,20 L 0,20 L 0,0 L 4,0 L 4,20 Z"}); }, {}},
      {"scroll cap cut at the bottom, inconsistent radius",
       [](auto& r) {
         // The arc takes its radius from the width, 60 / 2 = 30, and not from the field: it rises
         // from 100, 200 to 130, 230 and falls to 160, 200. The 7 in the record only causes the
         // message.
         r = shape(4, 0.5f);
         box(r.ScrollCapMinX, r.ScrollCapMinY, r.ScrollCapMaxX, r.ScrollCapMaxY, 100, 200, 160, 240);
         r.ScrollCapRadius = 7, r.ScrollCapDirection = 0;
       },
       1,
       [](auto& p) {
         ASSERT_EQ(p.size(), 1u);
         EXPECT_EQ(p[0],
                   "M 160,240 L 100,240 L 100,200 C 100,215 115,230 130,230 C 145,230 160,215 160,200 L 160,240 Z");
       },
       {"scroll cap radius 7.0 is inconsistent with width 60.0\n"}},
      {"scroll cap cut at the left",
       [](auto& r) {
         // For this direction the radius goes with the height: 40 / 2 = 20 agrees with the record,
         // so nothing is reported. The cut runs from the upper left corner in to 120, 220 and back
         // to the lower left one.
         r = shape(4, 0.5f);
         box(r.ScrollCapMinX, r.ScrollCapMinY, r.ScrollCapMaxX, r.ScrollCapMaxY, 100, 200, 160, 240);
         r.ScrollCapRadius = 20, r.ScrollCapDirection = 1;
       },
       1,
       [](auto& p) {
         ASSERT_EQ(p.size(), 1u);
         EXPECT_EQ(p[0],
                   "M 160,240 L 100,240 C 110,240 120,230 120,220 C 120,210 110,200 100,200 L 160,200 L 160,240 Z");
       },
       {}},
      {"scroll cap of another direction is a rectangle",
       [](auto& r) {
         // The radius is still compared, here with half the height, 3 against 2, so the message
         // comes even though no arc is drawn.
         r = shape(4);
         box(r.ScrollCapMinX, r.ScrollCapMinY, r.ScrollCapMaxX, r.ScrollCapMaxY, 0, 0, 10, 4);
         r.ScrollCapRadius = 3, r.ScrollCapDirection = 5;
       },
       1, [](auto& p) { EXPECT_EQ(p, std::vector<std::string>{"M 10,4 L 0,4 L 0,0 L 10,0 L 10,4 Z"}); },
       {"scroll cap radius 3.0 is inconsistent with height 4.0\n"}},
      {"pointer to the right",
       [](auto& r) {
         // The scaled radius is 4 * 1.5 = 6, which puts the tip at 160 - 6 = 154. The pointiness
         // is the tip's angle in radians, here a right angle, so with a half height of 20 the
         // slopes begin 20 before the tip, at x = 134.
         r = shape(5);
         box(r.PointerMinX, r.PointerMinY, r.PointerMaxX, r.PointerMaxY, 100, 200, 160, 240);
         r.PointerRadius = 4, r.PointerDirection = 1, r.PointerPointiness = 1.5707964f;
       },
       1.5f,
       [](auto& p) {
         ASSERT_EQ(p.size(), 1u);
         EXPECT_TRUE(contains(p[0], " L 134,200 L 154,220 L 134,240 L 106,240 Z")) << p[0];
       },
       {}},
      {"pointer of another direction draws nothing",
       [](auto& r) {
         // The result is one path without elements, not an empty list as for a custom outline that
         // has no mask.
         r = shape(5);
         box(r.PointerMinX, r.PointerMinY, r.PointerMaxX, r.PointerMaxY, 100, 200, 160, 240);
         r.PointerRadius = 4, r.PointerDirection = 4, r.PointerPointiness = 1.5707964f;
       },
       1, [](auto& p) { EXPECT_EQ(p, std::vector<std::string>{""}); }, {}},
      {"custom outline: one path per area, closed outlines as subpaths",
       [&](auto& r) {
         // The factor of 3 leaves a custom outline as it is. The hole is a second subpath of the
         // same path and runs the opposite way round to the outer square.
         r = shape(8);
         r.customOutlineMask = hole.get();
       },
       3,
       [](auto& p) {
         EXPECT_EQ(p, std::vector<std::string>{"M 0,0 L 30,0 L 30,30 L 0,30 L 0,0 Z M 10,10 L 10,20 L 20,20 L 20,10 "
                                               "L 10,10 Z"});
       },
       {}},
      {"custom outline without a mask", [](auto& r) { r = shape(8); }, 1,
       [](auto& p) { EXPECT_TRUE(p.empty()); }, {}},
      {"type above 8", [](auto& r) { r = shape(9); }, 1, [](auto& p) { EXPECT_TRUE(p.empty()); }, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WidgetResolutionData r{};
    c.set(r);
    // Made before the paths are built and alive until the end of the pass, so that messages from
    // the build can be read back below.
    Reported reported;
    // A failed ASSERT inside check leaves just that function, so the messages are still compared
    // and the next case still runs.
    c.check(pathsOf(r, c.f));
    EXPECT_EQ(Reported::lines(), c.reported);
  }
}

TEST(JXUIBundle2WidgetShapes, CustomOutlineCurvesAndOpenOutlines) {
  // A straight spline is one whose controls sit on its ends, exactly.
  Ref<MRMutableDictionary> mask = MRMutableDictionary::dictionary();
  Ref<JXUIBundle2> b = gen2_test::bundle();
  outline_test::BundleFolder folder("custom_curves");
  // Two outlines: a closed one made of a curve and a line of no length, and an open one of a
  // single line.
  ASSERT_TRUE(folder.addPDF("curves", {"0 0 m 0 -1 4 -1 4 0 c 4 0 l h 9 9 m 8 8 l"}));
  Ref<MRMutableDictionary> curves = b->bezierMaskWithPath(MRSTR(folder.resource("curves.pdf").c_str()).get());
  WidgetResolutionData r = shape(8);
  r.customOutlineMask = curves.get();
  // The y axis is turned over on reading, so the controls at -1 come out at 1. The line of no
  // length is kept. The open outline has an area of its own, whose path stays empty.
  EXPECT_EQ(pathsOf(r, 1), (std::vector<std::string>{"M 0,0 C 0,1 4,1 4,0 L 4,0 Z", ""}));
}

TEST(JXUIBundle2WidgetShapes, DrawnCustomOutlineLeavesItsHole) {
  Ref<MRMutableDictionary> hole = pathFile("hole.bez");
  WidgetResolutionData r = shape(8);
  r.customOutlineMask = hole.get();
  Ref<DXColorSpace> rgb = DXColorSpaceCreateDeviceRGB();
  // Starts out all zero, so an alpha of 0 later means that nothing was painted there. A row takes
  // 40 * 4 = 160 bytes, the figure passed to the context, which draws into this memory.
  std::vector<uint8_t> pixels(40 * 40 * 4, 0);
  DXContextRef context = DXBitmapContextCreate(pixels.data(), 40, 40, 8, 160, rgb.get(), kDXImageAlphaPremultipliedLast);
  ASSERT_TRUE(context);
  // Moves the drawing clear of the edges: the outer square lands on 5..35 and the hole on 15..25.
  DXContextTranslateCTM(context, 5, 5);
  DXContextSetRGBFillColor(context, 1, 0, 0, 1);
  // The third argument is 0, and the shape is still filled in the context's colour, as the opaque
  // ring below shows.
  JXUIBundle2::drawResolutionData_outlineToContext_withFill_andRadiusScaleFactor(&r, context, 0, 1);
  DXContextRelease(context);
  // Rows count from the top; the drawing's y grows upwards.
  auto alpha = [&](int x, int y) { return pixels[(static_cast<size_t>(39 - y) * 40 + x) * 4 + 3]; };
  // Taking off the shift of 5, this pixel is 5, 5 in the outline, between the outer edge at 0 and
  // the hole's at 10.
  EXPECT_EQ(alpha(10, 10), 255);  // the ring
  EXPECT_EQ(alpha(30, 30), 255);
  EXPECT_EQ(alpha(20, 20), 0);  // the hole
  EXPECT_EQ(alpha(2, 2), 0);    // outside
}

TEST(JXUIBundle2WidgetShapes, WidgetRectangle) {
  Ref<MRMutableDictionary> hole = pathFile("hole.bez");
  Ref<MRMutableDictionary> square = pathFile("square.bez");
  // Two areas: the square's and one moved far to the upper right.
  Ref<MRMutableDictionary> two = pathFile("square.bez");
  {
    // Loaded anew because the transform changes an area in place, and the first square has to stay
    // where it is.
    Ref<MRMutableDictionary> moved = pathFile("square.bez");
    Ref<MRAffineTransform> t = MRAffineTransform::transform();
    t->translateXBy(20, 5);
    JXUIBundle2::transformEnclosedArea_by(uibundle::gen2::mask::enclosedAreas(moved.get())->objectAtIndex(0), t.get());
    // The area moved by 20, 5 covers 20..30 by 5..15. Together with the square on 0..10 that makes
    // the 30 by 15 expected below. The dictionary it came from goes out of scope after this, while
    // the area is still used through the other mask.
    static_cast<MRMutableArray*>(uibundle::gen2::mask::enclosedAreas(two.get()))
        ->addObject(uibundle::gen2::mask::enclosedAreas(moved.get())->objectAtIndex(0));
  }
  // A mask that has an area list with nothing in it, as opposed to a record with no mask. Both
  // have to give a zero rectangle.
  Ref<MRMutableDictionary> empty = MRMutableDictionary::dictionary();
  empty->setObject(MRMutableArray::array().get(), MRSTR("enclosedAreas").get());
  struct Case {
    const char* name;
    std::function<void(WidgetResolutionData&)> set;
    DXRect rect;
  } cases[] = {
      {"circle",
       [](auto& r) {
         r = shape(0);
         r.RoundCenterX = 100, r.RoundCenterY = 200, r.RoundRadius = 10;
       },
       {{90, 190}, {20, 20}}},
      {"lozenge across",
       [](auto& r) {
         // The radius is added around both points: 100 - 10 = 90 for the left edge and 30 + 20 =
         // 50 for the width.
         r = shape(1);
         r.LozengePoint1X = 130, r.LozengePoint1Y = 200, r.LozengePoint2X = 100, r.LozengePoint2Y = 200;
         r.LozengeRadius = 10;
       },
       {{90, 190}, {50, 20}}},
      {"lozenge upright",
       [](auto& r) {
         r = shape(1);
         r.LozengePoint1X = 100, r.LozengePoint1Y = 200, r.LozengePoint2X = 100, r.LozengePoint2Y = 240;
         r.LozengeRadius = 10;
       },
       {{90, 190}, {20, 60}}},
      // The lower point gives the origin, so the width can be negative.
      {"slanted lozenge",
       [](auto& r) {
         // The lower point is 130, 200, so the origin is 120, 190. The width is 50 - 130 + 20 =
         // -60 and the height 240 - 200 + 20 = 60.
         r = shape(1);
         r.LozengePoint1X = 50, r.LozengePoint1Y = 240, r.LozengePoint2X = 130, r.LozengePoint2Y = 200;
         r.LozengeRadius = 10;
       },
       {{120, 190}, {-60, 60}}},
      {"pointer bounds, radius unscaled",
       [](auto& r) {
         r = shape(5);
         box(r.PointerMinX, r.PointerMinY, r.PointerMaxX, r.PointerMaxY, 1, 2, 5, 9);
         r.PointerRadius = 4;
       },
       {{1, 2}, {4, 7}}},
      {"type above 8 is the circle's",
       [](auto& r) {
         // Unlike the paths, where a type above 8 yields none, the rectangle falls back to the
         // circle's fields.
         r = shape(12);
         r.RoundCenterX = 5, r.RoundCenterY = 5, r.RoundRadius = 1;
       },
       {{4, 4}, {2, 2}}},
      {"custom outline", [&](auto& r) { r = shape(8), r.customOutlineMask = hole.get(); }, {{0, 0}, {30, 30}}},
      {"two areas", [&](auto& r) { r = shape(8), r.customOutlineMask = two.get(); }, {{0, 0}, {30, 15}}},
      {"no areas", [&](auto& r) { r = shape(8), r.customOutlineMask = empty.get(); }, {{0, 0}, {0, 0}}},
      {"no mask", [](auto& r) { r = shape(8); }, {{0, 0}, {0, 0}}},
  };
  Ref<JXUIBundle2> b = gen2_test::bundle();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WidgetResolutionData r{};
    c.set(r);
    DXRect got = JXUIBundle2::widgetRectangleForResolutionData(&r);
    EXPECT_EQ(got.origin.x, c.rect.origin.x);
    EXPECT_EQ(got.origin.y, c.rect.origin.y);
    EXPECT_EQ(got.size.width, c.rect.size.width);
    EXPECT_EQ(got.size.height, c.rect.size.height);
    // The instance method has to agree with the class method for the same record.
    DXRect hook = b->buttonRectangleForResolutionData(&r);
    EXPECT_EQ(hook.origin.x, got.origin.x);
    EXPECT_EQ(hook.size.height, got.size.height);
  }
}

TEST(JXUIBundle2WidgetShapes, CubicBounds) {
  // Four coordinates of a cubic along one axis, and its range. In 0, 1, 1, 0 the curve is 3t(1 -
  // t), which peaks at 0.75 for t = 0.5, short of its controls. In 2, 0, 4, 1 the least value is
  // an end and the greatest lies inside. With four equal values the slope is zero throughout, and
  // the range is that one value.
  struct Case {
    float p[4];
    float min, max;
  } cases[] = {
      {{0, 1, 1, 0}, 0, 0.75f}, {{0, 0, 1, 1}, 0, 1},   {{1, 0, 0, 1}, 0.25f, 1},
      {{3, 3, 3, 3}, 3, 3},     {{2, 0, 4, 1}, 1, 2.1612163f}, {{0, -3, 3, 0}, -0.8660254f, 0.8660254f},
  };
  for (const Case& c : cases) {
    // The results have to overwrite these zeros: if the old values were merged in, the case with
    // all values 3 would report a minimum of 0.
    float min = 0, max = 0;
    cubicBounds(&min, &max, c.p[0], c.p[1], c.p[2], c.p[3]);
    EXPECT_NEAR(min, c.min, 1e-6) << c.p[0] << " " << c.p[1] << " " << c.p[2] << " " << c.p[3];
    EXPECT_NEAR(max, c.max, 1e-6) << c.p[0] << " " << c.p[1] << " " << c.p[2] << " " << c.p[3];
  }
}

TEST(JXUIBundle2WidgetShapes, EnclosedAreaBounds) {
  outline_test::BundleFolder folder("area_bounds");
  Ref<JXUIBundle2> b = gen2_test::bundle();
  // The second spline reaches left and right of the first one's range;
  // open outlines count too. Curves count by their extremes, not their
  // control points.
  ASSERT_TRUE(folder.addPDF("area", {"0 0 m 2 0 l -3 0 -3 0 5 0 c 0 -10 m 0 4 4 4 4 0 c"}));
  // Neither outline is closed, and they arrive as two separate areas.
  Ref<MRMutableDictionary> mask = b->bezierMaskWithPath(MRSTR(folder.resource("area.pdf").c_str()).get());
  ASSERT_TRUE(mask);
  MRArray* areas = uibundle::gen2::mask::enclosedAreas(mask.get());
  ASSERT_EQ(areas->count(), 2u);
  DXRect first = JXUIBundle2::enclosedAreaBounds(areas->objectAtIndex(0));
  // The second spline runs from 2 to 5 with both controls at -3. It turns back at about -1.44, so
  // bounds taken from the control points would be too wide.
  EXPECT_NEAR(first.origin.x, -1.4404917f, 1e-5);
  EXPECT_EQ(first.origin.y, 0);
  EXPECT_EQ(first.size.height, 0);
  EXPECT_NEAR(first.origin.x + first.size.width, 5, 1e-6);
  DXRect second = JXUIBundle2::enclosedAreaBounds(areas->objectAtIndex(1));
  EXPECT_EQ(second.origin.x, 0);
  EXPECT_EQ(second.size.width, 4);
  // The y axis is turned over here too: the start at -10 becomes 10, the greatest y, and the
  // controls at 4 become -4, of which the curve reaches about -2.3.
  EXPECT_NEAR(second.origin.y, -2.3013125f, 1e-5);
  EXPECT_NEAR(second.origin.y + second.size.height, 10, 1e-6);
  // A dictionary without any outlines has to give an empty rectangle.
  Ref<MRMutableDictionary> bare = MRMutableDictionary::dictionary();
  DXRect none = JXUIBundle2::enclosedAreaBounds(bare.get());
  EXPECT_EQ(none.size.width, 0);
}

TEST(JXUIBundle2WidgetShapes, CentreAndRecentring) {
  Ref<MRMutableDictionary> hole = pathFile("hole.bez");
  struct Case {
    const char* name;
    std::function<void(WidgetResolutionData&)> set;
    DXPoint centre;
    std::function<void(const WidgetResolutionData&)> moved;  // after recentring to (15, 15)
  } cases[] = {
      {"circle",
       [](auto& r) {
         r = shape(0);
         r.RoundCenterX = 100, r.RoundCenterY = 200, r.RoundRadius = 10;
       },
       {100, 200},
       [](auto& r) {
         // Recentring moves the position and leaves the radius as it was.
         EXPECT_EQ(r.RoundCenterX, 15);
         EXPECT_EQ(r.RoundCenterY, 15);
         EXPECT_EQ(r.RoundRadius, 10);
       }},
      {"lozenge",
       [](auto& r) {
         r = shape(1);
         // The centre is the midpoint, 5, 0.5. Going to 15, 15 adds 10 and 14.5 to both points, so
         // the second y becomes 1 + 14.5 = 15.5.
         r.LozengePoint1X = 0, r.LozengePoint1Y = 0, r.LozengePoint2X = 10, r.LozengePoint2Y = 1;
       },
       {5, 0.5},
       [](auto& r) {
         EXPECT_EQ(r.LozengePoint1X, 10);
         EXPECT_EQ(r.LozengePoint2Y, 15.5f);
       }},
      {"rectangle",
       [](auto& r) {
         r = shape(3);
         box(r.RectangleMinX, r.RectangleMinY, r.RectangleMaxX, r.RectangleMaxY, 0, 0, 10, 20);
       },
       {5, 10},
       [](auto& r) {
         // Both corners move by the same 10, 5, from the centre 5, 10 to 15, 15, which keeps the
         // size of 10 by 20.
         EXPECT_EQ(r.RectangleMinX, 10);
         EXPECT_EQ(r.RectangleMinY, 5);
         EXPECT_EQ(r.RectangleMaxX, 20);
         EXPECT_EQ(r.RectangleMaxY, 25);
       }},
      {"custom outline stays", [&](auto& r) { r = shape(8), r.customOutlineMask = hole.get(); }, {15, 15},
       [](auto& r) { EXPECT_EQ(describe(r.customOutlineMask).substr(0, 17), "[closed (0,0 0,0 "); }},
      {"type above 8", [](auto& r) { r = shape(9), r.RoundCenterX = 3; }, {0, 0},
       [](auto& r) { EXPECT_EQ(r.RoundCenterX, 3); }},
  };
  Ref<JXUIBundle2> b = gen2_test::bundle();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WidgetResolutionData r{};
    c.set(r);
    // Read before recentring, which changes the record in place. A type above 8 gives 0, 0 here
    // whatever its circle fields hold, and recentring leaves those fields alone.
    DXPoint centre = JXUIBundle2::widgetCenterForResolutionData(&r);
    EXPECT_EQ(centre.x, c.centre.x);
    EXPECT_EQ(centre.y, c.centre.y);
    b->recenterResolutionData_toX_andY(&r, 15, 15);
    c.moved(r);
  }
}

}  // namespace

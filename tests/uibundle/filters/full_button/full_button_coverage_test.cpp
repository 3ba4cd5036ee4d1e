// The shape masks' coverage against a double-precision reference sampled
// 16 x 16 per pixel: within 2 levels of 255 at every pixel that the edge
// does not cross.

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "tests/uibundle/filters/full_button/full_button_test_support.h"
#include "uibundle/filters/full_button/full_button.h"

namespace {

using namespace full_button_test;

using Inside = std::function<bool(double x, double y)>;

// Projects the point onto the segment with t measured from (bx, by), so t = 0 is that end and t =
// 1 is (ax, ay). Clamping t gives round caps: past an end, the distance is taken to the end point
// itself. For (48, 30) and (15, 14), d is (33, 16) and l2 is 1345. When both ends coincide, l2 is
// 0 and t stays 0, which avoids 0 / 0 and leaves the distance to the single point.
double segmentDistance(double x, double y, double ax, double ay, double bx, double by) {
  const double dx = ax - bx, dy = ay - by, l2 = dx * dx + dy * dy;
  const double t = l2 > 0 ? std::clamp(((x - bx) * dx + (y - by) * dy) / l2, 0.0, 1.0) : 0.0;
  return std::hypot(x - (bx + t * dx), y - (by + t * dy));
}

// On each axis the largest of the three terms is how far the point lies beyond the nearer side, or
// 0 between the sides. Inside the box the result is therefore 0, and past a corner it is the
// straight distance: 3 right of and 4 above the upper right corner gives 5. Comparing it with a
// radius describes a box grown by that radius with round corners.
double boxDistance(double x, double y, double x0, double y0, double x1, double y1) {
  return std::hypot(std::max({x0 - x, 0.0, x - x1}), std::max({y0 - y, 0.0, y - y1}));
}

bool inRect(double x, double y, double x0, double y0, double x1, double y1) {
  return x >= x0 && x <= x1 && y >= y0 && y <= y1;
}

// Inside the line's left side, seen from (ax, ay) towards (bx, by).
bool leftOf(double x, double y, double ax, double ay, double bx, double by) {
  // The cross product of the line's direction with the vector to the point; it is positive on the
  // left when y grows upwards. Swapping the two ends flips the side, so the order of the ends
  // matters to the callers.
  return (bx - ax) * (y - ay) - (by - ay) * (x - ax) >= 0;
}

// One shape described twice: as inputs for the filter, and as a predicate in picture coordinates
// that repeats the same numbers. Changing one without the other makes the comparison fail.
struct Case {
  const char* what;
  Inputs inputs;
  Inside inside;
};

std::vector<Case> cases() {
  return {
      {"round", {{"inputButtonType", n(0)}, {"inputRoundButtonCenter", v2(30.3, 20.6)}, {"inputButtonRadius", n(13.4)}},
       [](double x, double y) { return std::hypot(x - 30.3, y - 20.6) <= 13.4; }},
      {"lozenge",
       {{"inputButtonType", n(1)}, {"inputLozengeButtonPoint1", v2(48, 30)}, {"inputLozengeButtonPoint2", v2(15, 14)},
        {"inputButtonRadius", n(9.5)}},
       [](double x, double y) { return segmentDistance(x, y, 48, 30, 15, 14) <= 9.5; }},
      {"rounded rectangle",
       {{"inputButtonType", n(2)}, {"inputRoundRectangleRect", v4(14.2, 15.7, 30.5, 10)}, {"inputButtonRadius", n(8)}},
       [](double x, double y) { return boxDistance(x, y, 14.2, 15.7, 44.7, 25.7) <= 8; }},
      {"rounded rectangle pointing left",
       {{"inputButtonType", n(2)}, {"inputRoundRectangleRect", v4(14, 16, 30, 12)}, {"inputButtonRadius", n(8)},
        {"inputRoundRectanglePointerShape", n(1)}, {"inputRoundRectanglePointerDirection", n(3)}},
       [](double x, double y) {
         // Apex (14, 22); the sides at 45 degrees through the base ends.
         const double s = 10 * std::sin(M_PI / 4);
         // The grown box is cut by two half-planes that meet at the apex, so the rounded left rim
         // disappears. The second line runs towards the apex and the first away from it, which
         // puts the body on the left of both: (30, 22) gives 16 s for each. Just the signs count,
         // so the length 10 in s sets no size.
         return boxDistance(x, y, 14, 16, 44, 28) <= 8 && leftOf(x, y, 14, 22, 14 + s, 22 - s) &&
                leftOf(x, y, 14 + s, 22 + s, 14, 22);
       }},
      {"odd, bent on the left",
       {{"inputButtonType", n(3)}, {"inputRoundRectangleRect", v4(10, 8, 44, 30)}, {"inputOddDirection", n(1)}},
       [](double x, double y) {
         // The rectangle is 30 high, so the bend is a half circle of radius 15 about (25, 23),
         // touching the left side at x = 10. From x = 25 onwards the plain rectangle applies.
         if (!inRect(x, y, 10, 8, 54, 38)) return false;
         return x >= 25 || std::hypot(x - 25, y - 23) <= 15;
       }},
      {"odd, direction 5: no bend",
       {{"inputButtonType", n(3)}, {"inputRoundRectangleRect", v4(10, 8, 44, 30)}, {"inputOddDirection", n(5)}},
       [](double x, double y) { return inRect(x, y, 10, 8, 54, 38); }},
      {"rectangle", {{"inputButtonType", n(4)}, {"inputRoundRectangleRect", v4(9.5, 7.25, 40.4, 30)}},
       [](double x, double y) { return inRect(x, y, 9.5, 7.25, 49.9, 37.25); }},
      {"pane",
       {{"inputButtonType", n(5)}, {"inputRoundRectangleRect", v4(16, 14, 30, 18)}, {"inputButtonRadius", n(6.5)}},
       [](double x, double y) { return boxDistance(x, y, 16, 14, 46, 32) <= 6.5; }},
      {"vertical pole",
       {{"inputButtonType", n(6)}, {"inputRoundRectangleRect", v4(14, 6, 30, 36)}, {"inputButtonRadius", n(7.3)}},
       [](double x, double y) { return inRect(x, y, 14, 6, 44, 42) && std::fabs(x - 29) <= 7.3; }},
      {"round, R = 0", {{"inputButtonType", n(0)}, {"inputRoundButtonCenter", v2(30, 20)}, {"inputButtonRadius", n(0)}},
       [](double, double) { return false; }},
  };
}

TEST(FullButtonPixels, MaskCoverageMatchesTheShape) {
  const int w = 64, h = 48;
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.what);
    Ref<JXFilter> f = button(c.inputs);
    set(f.get(), {{"inputOutsideShadowColor", colour(1, 1, 1)}});
    auto* b = dynamic_cast<JXFullButton*>(f.get());
    ASSERT_TRUE(b);
    // The pass is called directly rather than through outputImage, so no other layer is composited
    // over the coverage being measured.
    Ref<JXImage> mask = b->computeAlphaMask();
    ASSERT_TRUE(mask);
    Render r = render(mask.get(), w, h);
    ASSERT_FALSE(r.empty());
    EXPECT_TRUE(clean(r));
    double worst = 0;
    for (int row = 0; row < h; row++)
      for (int col = 0; col < w; col++) {
        int hits = 0;
        // Samples sit at the centres of a 16 x 16 grid, from 1/32 to 31/32 of the pixel on each
        // axis.
        for (int j = 0; j < 16; j++)
          for (int i = 0; i < 16; i++) hits += c.inside(col + (i + 0.5) / 16, row + (j + 0.5) / 16);
        if (hits != 0 && hits != 256) continue;  // the edge crosses the pixel
        // Here hits is 0 or 256, so the expected alpha is exactly 0 or 1. An alpha of 0.993 is 1.8
        // levels off and passes; 0.99 is 2.55 levels off and fails. For the radius of 0 no sample
        // hits, so the whole picture has to be empty.
        worst = std::max(worst, std::fabs(r.at(col, row)[3] - hits / 256.0) * 255);
      }
    EXPECT_LE(worst, 2);
  }
}

}  // namespace

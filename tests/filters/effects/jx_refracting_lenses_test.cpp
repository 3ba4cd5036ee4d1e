/*
 * Checks the torus and lozenge lens filters at two levels: the kernel call each one records and
 * the pixels it renders. The builders turn plain numbers into a configured filter, and read
 * collects its output along with the recorded applications. Arguments, extents and regions are
 * held against hand-worked numbers, while the pixel test recomputes source points in double
 * precision through lensMove.
 */
#include "filters/effects/jx_refracting_lenses.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/runtime/autorelease_pool.h"
#include "tests/filters/effects/distortion_test_support.h"

using namespace distortion_test;

namespace {

Ref<JXFilter> torus(JXImage* image, double cx, double cy, double r, double w, double n) {
  Ref<JXVector> c = vec(cx, cy);
  Ref<MRNumber> rr = number(r), ww = number(w), nn = number(n);
  return filter_test::make("JXTorusLensDistortion", {{"inputImage", image},
                                                     {"inputCenter", c.get()},
                                                     {"inputRadius", rr.get()},
                                                     {"inputWidth", ww.get()},
                                                     {"inputRefraction", nn.get()}});
}

Ref<JXFilter> lozenge(JXImage* image, DXPoint p0, DXPoint p1, double r, double n) {
  Ref<JXVector> a = vec(p0.x, p0.y), b = vec(p1.x, p1.y);
  Ref<MRNumber> rr = number(r), nn = number(n);
  return filter_test::make("JXGlassLozenge", {{"inputImage", image},
                                              {"inputPoint0", a.get()},
                                              {"inputPoint1", b.get()},
                                              {"inputRadius", rr.get()},
                                              {"inputRefraction", nn.get()}});
}

// The move towards the middle line at relative position x across the solid
// of cross-section radius h.
double lensMove(double x, double h, double n) { return std::fabs(x) <= 1 ? x * std::sqrt(1 - x * x) * h * n / 2 : 0; }

}  // namespace

// A radius or width of zero or less leaves no ring. The output must then be the very object given
// as input, not an equal copy, and no kernel application may be recorded.
TEST(JXTorusLensDistortion, NoRingGivesTheInput) {
  MRAutoreleasePool pool;
  filter_test::Pattern p = filter_test::pattern(8, 8, false);
  const double cases[][2] = {{0, 80}, {160, 0}, {-5, 80}, {160, -1}, {0, 0}};
  for (const auto& c : cases) {
    Ref<JXFilter> f = torus(p.image.get(), 150, 150, c[0], c[1], 1.7);
    Output out = read(f.get());
    EXPECT_EQ(out.object.get(), p.image.get()) << c[0] << " " << c[1];
    EXPECT_TRUE(out.applications.empty());
  }
}

TEST(JXTorusLensDistortion, RecordsTheRingPosition) {
  MRAutoreleasePool pool;
  filter_test::Pattern p = filter_test::pattern(8, 8, false);
  struct Case {
    double r, w, ri;
  } cases[] = {{160, 80, 80}, {50, 50, 0}};  // width = radius: inner radius 0, D = r
  for (const Case& c : cases) {
    Ref<JXFilter> f = torus(p.image.get(), 100, 100, c.r, c.w, 1.7);
    Output out = read(f.get());
    ASSERT_EQ(out.applications.size(), 1u);
    const JXFilterApplication& a = out.only();
    EXPECT_EQ(a.kernelName, "torusRefraction");
    EXPECT_FALSE(a.regionSelector);
    EXPECT_EQ(option(a, "user_info"), nullptr);
    // Arguments 2 and 3 turn a distance l from the centre into a position across the ring, l * 2 /
    // D - (r + ri) / D. For r = 160 and ri = 80 they are 0.025 and -3, so l = 80 gives -1, l = 120
    // gives 0 and l = 160 gives 1.
    const double D = c.r - c.ri;
    EXPECT_FLOAT_EQ(numberArgument(a, 2), 2 / D);
    EXPECT_FLOAT_EQ(numberArgument(a, 3), -(c.r + c.ri) / D);
    EXPECT_FLOAT_EQ(numberArgument(a, 4), D / 2);
    // The input joined with the ring's box.
    const double x0 = std::min(0.0, 100 - c.r), x1 = std::max(8.0, 100 + c.r);
    expectRect(definitionExtent(a), x0, x0, x1 - x0, x1 - x0);
  }
}

TEST(JXGlassLozenge, RecordsAxisBoxAndRegion) {
  MRAutoreleasePool pool;
  filter_test::Pattern p = filter_test::pattern(8, 8, false);
  // Both end points coincide, so the axis has neither length nor direction. The recorded axis
  // vectors must be zero, not the outcome of dividing by that length.
  Ref<JXFilter> f = lozenge(p.image.get(), {30, 40}, {30, 40}, 10, 1.7);
  Output out = read(f.get());
  ASSERT_EQ(out.applications.size(), 1u);
  const JXFilterApplication& a = out.only();
  EXPECT_EQ(a.kernelName, "lozengeRefraction");
  EXPECT_EQ(a.regionSelector, MR_SELECTOR("lozengeROI:forRect:userInfo:"));
  for (size_t i : {4u, 5u}) {
    EXPECT_EQ(vectorArgument(a, i)->X(), 0);
    EXPECT_EQ(vectorArgument(a, i)->Y(), 0);
  }
  EXPECT_FLOAT_EQ(numberArgument(a, 7), 20);
  expectRect(definitionExtent(a), 0, 0, 40, 50);  // the input joined with (20, 30, 20, 20)

  f = lozenge(p.image.get(), {150, 150}, {350, 150}, 100, 1.7);
  // The new output replaces the one that a was taken from, so the checks from here on go through
  // out.only().
  out = read(f.get());
  JXVector* U = vectorArgument(out.only(), 4);
  EXPECT_FLOAT_EQ(U->X(), -1);  // from P1 towards P0
  auto* glass = static_cast<JXGlassLozenge*>(f.get());
  MRObject* info = option(out.only(), "user_info");
  expectRect(glass->lozengeROI(0, DXRectMake(1000, 1000, 10, 10), info), 1000, 1000, 10, 10);
  // The box is (50, 50, 400, 200); the overlap (400, 200, 50, 50) grows
  // by 200.
  expectRect(glass->lozengeROI(0, DXRectMake(400, 200, 100, 100), info), 200, 0, 450, 450);
}

TEST(JXRefractingLenses, PixelsFollowTheLenses) {
  MRAutoreleasePool pool;
  filter_test::Pattern p = filter_test::pattern(28, 24, false);
  {
    const double cx = 14, cy = 12, r = 11, w = 6, n = 1.7, ri = r - w, D = r - ri;
    Ref<JXFilter> f = torus(p.image.get(), cx, cy, r, w, n);
    Output out = read(f.get());
    EXPECT_LE(worstMappedError(out.image(), p, 28, 24,
                               [&](double x, double y, double* sx, double* sy) {
                                 const double dx = x - cx, dy = y - cy, l = std::hypot(dx, dy);
                                 // With r = 11 and ri = 5 the position is -1 at l = 5, 0 at l = 8
                                 // and 1 at l = 11. The sign of m follows it, so the source point
                                 // moves towards the middle circle from either side, by at most 3
                                 // * 1.7 / 4 = 1.275.
                                 const double m = lensMove(l * 2 / D - (r + ri) / D, D / 2, n);
                                 *sx = x - dx / l * m;
                                 *sy = y - dy / l * m;
                               }),
              2);
  }
  {
    // The negative refraction turns the move round: the source point lies farther from the axis
    // than the pixel, by up to 5 * 2.5 / 4 = 3.125.
    const double x0 = 20, y0 = 16, x1 = 7, y1 = 9, r = 5, n = -2.5;
    Ref<JXFilter> f = lozenge(p.image.get(), {x0, y0}, {x1, y1}, r, n);
    Output out = read(f.get());
    const double L = std::hypot(x0 - x1, y0 - y1), ux = (x0 - x1) / L, uy = (y0 - y1) / L;
    EXPECT_LE(worstMappedError(out.image(), p, 28, 24,
                               [&](double x, double y, double* sx, double* sy) {
                                 const double qx = x - x1, qy = y - y1;
                                 // The clamp keeps the nearest point on the segment from P1 to P0.
                                 // Past an end, distance is measured from that end point, which
                                 // gives the lozenge its round caps.
                                 const double t = std::clamp(qx * ux + qy * uy, 0.0, L);
                                 const double ex = qx - ux * t, ey = qy - uy * t, l = std::hypot(ex, ey);
                                 const double m = lensMove(l / r, r, n);
                                 *sx = x - ex / l * m;
                                 *sy = y - ey / l * m;
                               }),
              2);
  }
}

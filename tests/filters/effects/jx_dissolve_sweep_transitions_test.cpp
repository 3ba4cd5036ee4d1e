/*
 * Checks the dissolve, swipe, copy machine and bars swipe transitions between a source and a
 * target image, mostly through the arguments given to their kernels. Each test starts from a Pair
 * of 12 × 10 images and makes the filter with a few inputs replaced. Expected values are rebuilt
 * with the same mix of float and double steps as the filter is held to, because expectVector
 * allows almost no rounding difference. Reordering or widening that arithmetic can make a test
 * fail.
 */
#include "filters/effects/jx_dissolve_sweep_transitions.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/runtime/autorelease_pool.h"
#include "tests/filters/effects/transition_test_support.h"

using namespace transition_test;
using namespace distortion_test;

namespace {

// Compares the component count and then each value to within a few units in the last place. The
// ASSERTs leave only this helper, so the calling test goes on after a failure. The index is
// advanced in the comparison, hence the i - 1 in the message.
void expectVector(const JXVector* v, std::initializer_list<double> want, const std::string& what) {
  ASSERT_NE(v, nullptr) << what;
  ASSERT_EQ(v->count(), want.size()) << what;
  size_t i = 0;
  for (double w : want) EXPECT_DOUBLE_EQ(v->valueAtIndex(i++), w) << what << " [" << i - 1 << "]";
}

}  // namespace

// Near either end the dissolve is the very image of that end; halfway the
// even blend of the two.
TEST(JXDissolveTransitionPixels, EndsAreTheImagesHalfwayTheEvenBlend) {
  MRAutoreleasePool pool;
  Pair images(12, 10);
  Ref<JXFilter> f = make("JXDissolveTransition", images, {{"inputTime", N(0.005)}});
  Output start = read(f.get());
  // Compares pointers, not pixels: close to an end the filter returns its input object itself and
  // runs no kernel.
  EXPECT_EQ(start.object.get(), images.source.image.get());
  EXPECT_TRUE(start.applications.empty());
  f->setValue_forKey(N(0.995).get(), S("inputTime").get());
  EXPECT_EQ(read(f.get()).object.get(), images.target.image.get());
  f->setValue_forKey(N(0.5).get(), S("inputTime").get());
  Output half = read(f.get());
  ASSERT_EQ(half.applications.size(), 1u);
  EXPECT_EQ(half.only().kernelName, "lerp");
  // One level of difference is allowed for rounding.
  EXPECT_EQ(worstError(half.image(), 12, 10, [&](double x, double y) {
              const Pixel s = bilinear(images.source, x, y), t = bilinear(images.target, x, y);
              return Pixel{(s[0] + t[0]) / 2, (s[1] + t[1]) / 2, (s[2] + t[2]) / 2, (s[3] + t[3]) / 2};
            }) <= 1,
            true);
}

// Both sweeps draw over both images and inputExtent, with the band of the
// rectangle along the angle.
TEST(JXSwipeTransition, BandOverTheRectangleAndDomainOfAll) {
  MRAutoreleasePool pool;
  Pair images(12, 10);
  struct Case {
    const char* name;
    double angle, width;
  } cases[] = {{"JXSwipeTransition", 0, 300},          {"JXSwipeTransition", 0.5, 40},
               {"JXCopyMachineTransition", 0, 200},    {"JXCopyMachineTransition", 2, 60}};
  for (const Case& c : cases) {
    Ref<JXFilter> f = make(c.name, images,
                           {{"inputExtent", V(-20, 5, 100, 50)}, {"inputAngle", N(c.angle)}, {"inputWidth", N(c.width)},
                            {"inputTime", N(0.4)}});
    Output out = read(f.get());
    ASSERT_EQ(out.applications.size(), 1u) << c.name;
    // The union of the images, (0, 0, 12, 10), and inputExtent, which spans -20 to 80 across and 5
    // to 55 up.
    expectRect(out.image()->extent(), -20, 0, 100, 55, c.name);
    const float cs = float(std::cos(double(float(c.angle))) / float(c.width));
    const float sn = float(std::sin(double(float(c.angle))) / float(c.width));
    float mn = INFINITY, mx = -INFINITY;
    // Projects the corners of inputExtent, not of the union above, on the sweep direction. At
    // angle 0 and width 300, mn is -20 / 300 = -0.067 and mx is 80 / 300 = 0.267, so the swipe's
    // third component is -1.333.
    for (float X : {-20.0f, 80.0f})
      for (float Y : {5.0f, 55.0f}) mn = std::min(mn, cs * X + sn * Y), mx = std::max(mx, cs * X + sn * Y);
    const bool swipe = std::string(c.name) == "JXSwipeTransition";
    const JXFilterApplication& a = out.only();
    EXPECT_EQ(a.kernelName, swipe ? "swipeTransition" : "copyMachineTransition");
    // The copy machine takes the direction negated. Its last component is left as 1 - (1 - mn),
    // since in floats this can round differently from plain mn.
    if (swipe)
      expectVector(vectorArgument(a, 3), {cs, sn, mn - mx - 1.0f, 1.0f - mn}, "swipe band");
    else
      expectVector(vectorArgument(a, 3), {-cs, -sn, mx - mn + 1.0f, 1.0f - (1.0f - mn)}, "copy band");
  }
}

// The copy machine's phase: the bar crosses until 0.65, then fades.
TEST(JXCopyMachineTransition, PhaseAndSlopesByTime) {
  MRAutoreleasePool pool;
  Pair images(12, 10);
  // The two slopes are 1 / 0.17 and 1 / 0.83; they change places when the bar has finished
  // crossing.
  const double steep = 5.882352352142334, gentle = 1.2048193216323853;
  // Up to 0.65 the phase is t / 0.65, so 0.3 gives about 0.46. From there on it is 1 - ((t - 0.65)
  // / 0.35)²: 0.8 gives about 0.816 and 1 gives 0. The time 0.65 itself already counts as the
  // second part, with phase 1 and the flag set.
  struct Case {
    double t, phase, flag;
    bool second;
  } cases[] = {{0.65, 1, 1, true},
               {1, 0, 1, true},
               {0.3, double(0.3f / 0.65f), 0, false},
               {0, 0, 0, false},
               {0.8, double(1.0f - float(double(0.8f - 0.65f) / 0.3500000238418579) *
                                       float(double(0.8f - 0.65f) / 0.3500000238418579)),
                1, true}};
  for (const Case& c : cases) {
    Ref<JXFilter> f = make("JXCopyMachineTransition", images, {{"inputTime", N(c.t)}, {"inputOpacity", N(1.3)}});
    Output out = read(f.get());
    ASSERT_EQ(out.applications.size(), 1u);
    const std::string what = "t = " + std::to_string(c.t);
    // The opacity 1.3 must arrive as it was set, not clamped to 1.
    expectVector(vectorArgument(out.only(), 5), {c.phase, double(1.3f), c.flag}, what);
    if (c.second)
      expectVector(vectorArgument(out.only(), 2), {-steep, steep, gentle}, what);
    else
      expectVector(vectorArgument(out.only(), 2), {-gentle, gentle, steep}, what);
  }
}

// The bars swipe turns its frame by the angle's quadrant; the domain is
// the source's alone.
TEST(JXBarsSwipeTransition, FrameByQuadrant) {
  MRAutoreleasePool pool;
  Pair images(12, 10);
  // Wider but lower than the source, so the frame takes its width of 30 from the target and its
  // height of 10 from the source.
  filter_test::Pattern wide = filter_test::pattern(30, 8, false, 2);
  // At about π the frame is turned half round and starts from the far corner (30, 10); at 2 and 5
  // it is turned a quarter and its sides swap. Angles are not wrapped first: -1 keeps the upright
  // frame, although it points into the same quadrant as 5.
  struct Case {
    double angle;
    std::initializer_list<double> matrix, origin;
    bool swapped, signedAxis;
  } cases[] = {
      {3.14159265359, {-1, 0, 0, -1}, {30, 10}, false, false},
      {2.0, {0, 1, -1, 0}, {0, 30}, true, false},
      {5.0, {0, -1, 1, 0}, {10, 0}, true, false},
      {6.28318530718, {1, 0, 0, 1}, {0, 0}, false, true},
      {-1, {1, 0, 0, 1}, {0, 0}, false, true},
      {0.3, {1, 0, 0, 1}, {0, 0}, false, true},
  };
  for (const Case& c : cases) {
    Ref<JXFilter> f = make("JXBarsSwipeTransition", images,
                           {{"inputTargetImage", wide.image}, {"inputAngle", N(c.angle)}, {"inputTime", N(0.5)}});
    Output out = read(f.get());
    ASSERT_EQ(out.applications.size(), 1u);
    const JXFilterApplication& a = out.only();
    const std::string what = "angle " + std::to_string(c.angle);
    EXPECT_EQ(a.kernelName, "barsSwipeTransition");
    expectVector(vectorArgument(a, 4), c.matrix, what + " frame");
    expectVector(vectorArgument(a, 5), c.origin, what + " origin");
    // The turned frames take the magnitudes of cosine and sine, exchanged when the sides are
    // swapped. The upright frame keeps the signs, so -1 gives a negative sine.
    const double ac = std::cos(double(float(c.angle))), as = std::sin(double(float(c.angle)));
    if (c.signedAxis)
      expectVector(vectorArgument(a, 3), {ac, as}, what + " axis");
    else if (c.swapped)
      expectVector(vectorArgument(a, 3), {std::fabs(as), std::fabs(ac)}, what + " axis");
    else
      expectVector(vectorArgument(a, 3), {std::fabs(ac), std::fabs(as)}, what + " axis");
    // The target's extra width does not enlarge the domain, even though it counts in the frame.
    expectRect(definitionExtent(a), 0, 0, 12, 10, what + " domain");
    // The bar time is the time times the frame's maximum time.
    const float Wd = 30, Ht = 10;
    // A quarter turn makes the height the frame's first side, so the sizes change places; the axis
    // is the one already passed to the kernel.
    const double T = c.swapped ? maximum_time(Ht, Wd, vectorArgument(a, 3)->X(), vectorArgument(a, 3)->Y(), 30, 10)
                               : maximum_time(Wd, Ht, vectorArgument(a, 3)->X(), vectorArgument(a, 3)->Y(), 30, 10);
    // T is narrowed to float before the multiplication, so half the time gives exactly half of the
    // rounded maximum.
    EXPECT_DOUBLE_EQ(numberArgument(a, 8), double(0.5f * float(T))) << what;
  }
}

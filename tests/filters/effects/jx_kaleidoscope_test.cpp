/*
 * Tests the kaleidoscope filter from its generated kernel text through to rendered pixels. The
 * filter tests build their input with kaleidoscope(), evaluate it with read() and inspect the
 * single kernel application recorded there; the region test hands that application's user info
 * back to the filter's region method. Throughout, M is twice the truncated and clamped count, and
 * the plane is folded into a sector of 360/M degrees. Kernels are looked up by M in a cache that
 * outlives a single test, so the cache test has to hold whatever ran before it.
 */
#include "filters/effects/jx_kaleidoscope.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "image/api/jx_kernel.h"
#include "platform/runtime/autorelease_pool.h"
#include "tests/filters/effects/distortion_test_support.h"

using namespace distortion_test;

namespace {

// The texts are compared whole, so spaces and line breaks count. The header turns the offset from
// the centre by rota and rotb into t0, the folds then work on t0, and the tail turns it back with
// rotc and rotd before sampling.
const std::string kHeader =
    "kernel vec4 kaleidoscope(sampler src, vec2 center, vec2 rota, vec2 rotb, vec2 rotc, vec2 rotd)\n"
    "{\n"
    "    vec2 t, t0, t1;\n"
    "\n"
    "    t = destCoord() - center;\n"
    "    t0.x = dot(t, rota);\n"
    "    t0.y = dot(t, rotb);\n";
const std::string kTail =
    "    t1.x = dot(t0, rotc);\n"
    "    t1.y = dot(t0, rotd);\n"
    "    return sample(src, samplerTransform(src, t1 + center));\n"
    "}\n";
// Folding both axes leaves angles 0 to 90 degrees and opens the text when M is a multiple of 4 (4,
// 8, 12). Otherwise (2, 10) kY opens it and leaves 0 to 180.
const std::string kXY = "    // x-fold, y-fold\n    t0 = abs(t0);\n";
const std::string kY = "    // y-fold\n    t0.y = abs(t0.y);\n";

Ref<JXFilter> kaleidoscope(JXImage* image, double count, double cx, double cy, double angle) {
  Ref<MRNumber> n = number(count), a = number(angle);
  Ref<JXVector> c = vec(cx, cy);
  return filter_test::make("JXKaleidoscope",
                           {{"inputImage", image}, {"inputCount", n.get()}, {"inputCenter", c.get()}, {"inputAngle", a.get()}});
}

// Reads M from the first entry of the recorded user info. A missing or differently typed entry
// gives -1, which no expected M equals, so the comparison fails instead of dereferencing null.
int recordedM(const Output& out) {
  auto* info = dynamic_cast<MRArray*>(option(out.only(), "user_info"));
  auto* m = info ? dynamic_cast<MRNumber*>(info->objectAtIndex(0)) : nullptr;
  return m ? m->intValue() : -1;
}

}  // namespace

TEST(JXKaleidoscope, KernelTextPerCount) {
  // A mirror about the 30 degree line: the matrix holds cos 60 and sin 60, and 1.732051 is cot 30,
  // so only points above the line are replaced. For M = 12, angles 30 to 90 land on 30 to -30,
  // which is why a closing y-fold must follow.
  const std::string thirty =
      "    // 30.0-fold\n"
      "    t1.x = dot(t0, vec2(0.500000, 0.866025));\n"
      "    t1.y = dot(t0, vec2(0.866025, -0.500000));\n"
      "    t0 = (t0.x - t0.y * 1.732051 < 0.0) ? t1 : t0;\n";
  EXPECT_EQ(JXKaleidoscopeKernelText(12), kHeader + kXY + thirty + kY + kTail);
  EXPECT_EQ(JXKaleidoscopeKernelText(4), kHeader + kXY + kTail);
  EXPECT_EQ(JXKaleidoscopeKernelText(2), kHeader + kY + kTail);
  // Folding 0 to 90 degrees at 45 gives 0 to 45 with nothing negative, so M = 8 needs no closing
  // y-fold.
  const std::string eight = JXKaleidoscopeKernelText(8);
  EXPECT_EQ(eight.find(kHeader + kXY + "    // 45.0-fold\n"), 0u);
  EXPECT_EQ(eight.find(kY), std::string::npos);
  // For M = 10 the order matters: 0 to 180 folded at 72 gives -36 to 72, folded at 36 gives -36 to
  // 36, and the last y-fold leaves 0 to 36.
  const std::string ten = JXKaleidoscopeKernelText(10);
  const size_t a = ten.find("// 72.0-fold"), b = ten.find("// 36.0-fold");
  EXPECT_EQ(ten.find(kHeader + kY), 0u);
  EXPECT_NE(a, std::string::npos);
  EXPECT_LT(a, b);
  EXPECT_NE(ten.find(kY, b), std::string::npos);
  for (int n = 1; n <= 64; n++) EXPECT_TRUE(JXKaleidoscopeKernel(2 * n)) << n;
}

// Counts toward zero; below 1 they are 1 (the fold loops need M >= 2),
// above 2^20 they are 2^20.
TEST(JXKaleidoscope, CountsAndTheirKernels) {
  MRAutoreleasePool pool;
  filter_test::Pattern p = filter_test::pattern(20, 20, false);
  struct Case {
    double count;
    int m;
  } cases[] = {{6.9, 12}, {1, 2}, {0, 2}, {-3, 2}, {0.5, 2}, {1e9, 1 << 21}};
  for (const Case& c : cases) {
    Ref<JXFilter> f = kaleidoscope(p.image.get(), c.count, 10, 10, 0);
    Output out = read(f.get());
    ASSERT_EQ(out.applications.size(), 1u) << c.count;
    EXPECT_EQ(out.only().kernelName, "kaleidoscope");
    EXPECT_EQ(out.only().regionSelector, MR_SELECTOR("kaleidoscopeROI:forRect:userInfo:"));
    ASSERT_EQ(out.only().arguments.size(), 6u);
    EXPECT_EQ(recordedM(out), c.m) << c.count;
  }
  // One kernel per count, shared.
  EXPECT_EQ(JXKaleidoscopeKernel(12).get(), JXKaleidoscopeKernel(12).get());
  EXPECT_NE(JXKaleidoscopeKernel(12).get(), JXKaleidoscopeKernel(14).get());
}

// Rectangles on the mirrored side of a fold are mirrored whole; above M = 8
// the sector's box serves.
TEST(JXKaleidoscope, RegionFoldsTheRectangle) {
  MRAutoreleasePool pool;
  filter_test::Pattern p = filter_test::pattern(20, 20, false);
  struct Case {
    double count;
    DXRect dest, want;
  } cases[] = {
      {4, DXRectMake(-30, -30, 20, 20), DXRectMake(9, 9, 22, 22)},
      {1, DXRectMake(-30, -30, 20, 20), DXRectMake(-31, 9, 22, 22)},
      {2, DXRectMake(5, 5, 10, 10), DXRectMake(4, 4, 12, 12)},
      // r = hypot(30, 40) = 50; the sector from 0 to 36 degrees.
      {5, DXRectMake(-30, -40, 60, 80), DXRectMake(-1, -1, 52, 50 * std::sin(0.6283185307179586) + 2)},
  };
  // With count 4, x and y from -30 to -10 fold to 10 to 30, and one pixel of margin on each side
  // gives 9 to 31. Count 1 folds y only, so x stays negative.
  for (const Case& c : cases) {
    Ref<JXFilter> f = kaleidoscope(p.image.get(), c.count, 0, 0, 0);
    Output out = read(f.get());
    auto* k = static_cast<JXKaleidoscope*>(f.get());
    const DXRect got = k->kaleidoscopeROI(0, c.dest, option(out.only(), "user_info"));
    EXPECT_NEAR(got.origin.x, c.want.origin.x, 1e-3) << c.count;
    EXPECT_NEAR(got.origin.y, c.want.origin.y, 1e-3) << c.count;
    EXPECT_NEAR(got.size.width, c.want.size.width, 1e-3) << c.count;
    EXPECT_NEAR(got.size.height, c.want.size.height, 1e-3) << c.count;
  }
}

// The domain: the square about the centre of the largest distance to the
// input's border inside the wedge; empty when the input misses the wedge.
TEST(JXKaleidoscope, DomainIsTheWedgesReach) {
  MRAutoreleasePool pool;
  filter_test::Pattern p = filter_test::pattern(20, 10, false);
  Ref<JXFilter> f = kaleidoscope(p.image.get(), 1, 10, 5, 0);
  Output out = read(f.get());
  // The half-plane above y = 5: its farthest border points are (0, 10) and (20, 10).
  const double r = std::hypot(10.0, 5.0);
  // r is about 11.18, so the corners round outward to (-2, -7) and (22, 17), a square of side 24.
  expectRect(definitionExtent(out.only()), std::floor(10 - r), std::floor(5 - r), std::ceil(10 + r) - std::floor(10 - r),
             std::ceil(5 + r) - std::floor(5 - r));
  // The wedge opens upward from y = 50 while the input ends at y = 10, so they share no point.
  Ref<JXFilter> away = kaleidoscope(p.image.get(), 4, 10, 50, 0);
  EXPECT_TRUE(DXRectIsEmpty(definitionExtent(read(away.get()).only())));
}

// The output keeps its mirror lines and shows the source inside the wedge.
TEST(JXKaleidoscopePixels, MirrorsAndWedge) {
  MRAutoreleasePool pool;
  filter_test::Pattern p = filter_test::pattern(40, 40, false);
  for (double count : {2.0, 4.0}) {
    Ref<JXFilter> f = kaleidoscope(p.image.get(), count, 20, 20, 0);
    Output out = read(f.get());
    ASSERT_NE(out.image(), nullptr);
    std::vector<uint8_t> r = filter_test::render(out.image(), 40, 40);
    ASSERT_EQ(r.size(), 40u * 40 * 4);
    int worst = 0, asymmetric = 0;
    for (int row = 0; row < 40; row++)
      for (int col = 0; col < 40; col++) {
        // Rows run downward and y upward, with the origin at the image's middle; pixel centres
        // therefore lie at odd multiples of 0.5.
        const double x = col + 0.5 - 20, y = 20 - row - 0.5;
        const size_t i = (row * 40 + col) * 4;
        const size_t mx = (row * 40 + (39 - col)) * 4, my = ((39 - row) * 40 + col) * 4;
        const size_t md = ((39 - col) * 40 + (39 - row)) * 4;  // (x, y) -> (y, x)
        for (int k = 0; k < 4; k++) {
          asymmetric += std::abs(r[i + k] - r[mx + k]) > 1 || std::abs(r[i + k] - r[my + k]) > 1;
          // The diagonal is a mirror line only for 45 degree sectors, not for the 90 degree ones
          // of count 2.
          if (count == 4) asymmetric += std::abs(r[i + k] - r[md + k]) > 1;
        }
        // The margins leave out the pixels right beside a fold line.
        const bool inWedge = count == 2 ? (x > 0.6 && y > 0.6) : (y > 0.6 && x > y + 1);
        if (!inWedge) continue;
        const Pixel want = bilinear(p, x + 20, y + 20);
        for (int k = 0; k < 4; k++)
          worst = std::max(worst, static_cast<int>(std::lround(std::fabs(r[i + k] - want[k] * 255))));
      }
    EXPECT_EQ(asymmetric, 0) << count;
    EXPECT_LE(worst, 2) << count;
  }
}

// The cache keeps at most 256 counts; later counts still get their kernel,
// built for each use.
TEST(JXKaleidoscope, CacheHoldsAtMost256Counts) {
  for (int n = 1; n <= 300; n++) ASSERT_TRUE(JXKaleidoscopeKernel(2 * n)) << n;
  EXPECT_EQ(JXKaleidoscopeCachedCount(), 256u);
  EXPECT_TRUE(JXKaleidoscopeKernel(2 * 299));
  // Both references live until the comparison ends, so the second kernel cannot reuse the first
  // one's address.
  EXPECT_NE(JXKaleidoscopeKernel(2 * 299).get(), JXKaleidoscopeKernel(2 * 299).get());
  EXPECT_EQ(JXKaleidoscopeKernel(12).get(), JXKaleidoscopeKernel(12).get());
}

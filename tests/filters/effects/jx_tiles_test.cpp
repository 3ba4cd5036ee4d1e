#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "filters/effects/jx_affine_tiles.h"
#include "filters/effects/jx_lattice_tiles.h"
#include "platform/razador/affine_transform.h"
#include "platform/runtime/autorelease_pool.h"
#include "tests/filters/effects/distortion_test_support.h"

using namespace distortion_test;

namespace {

Ref<MRAffineTransform> affine(double a, double b, double c, double d, double tx, double ty) {
  Ref<MRAffineTransform> t = MRAffineTransform::transform();
  t->setTransformStruct(MRAffineTransformStruct{a, b, c, d, tx, ty});
  return t;
}

// The pattern read with its edge pixels repeated outside it.
Pixel clamped(const filter_test::Pattern& p, double x, double y) {
  x = std::min(std::max(x, 0.5), p.width - 0.5);
  y = std::min(std::max(y, 0.5), p.height - 0.5);
  return bilinear(p, x, y);
}

Ref<JXFilter> lattice(const char* name, JXImage* image, double cx, double cy, double angle, double width) {
  Ref<JXVector> c = vec(cx, cy);
  Ref<MRNumber> a = number(angle), w = number(width);
  return filter_test::make(name, {{"inputImage", image}, {"inputCenter", c.get()}, {"inputAngle", a.get()},
                                  {"inputWidth", w.get()}});
}

// The member's region method called with the recorded user info.
DXRect latticeRegion(JXFilter* f, DXRect d, MRObject* info) {
#define HV_TRY(NAME) \
  if (auto* t = dynamic_cast<NAME*>(f)) return t->regionOf(0, d, info);
  HV_TRY(JXParallelogramTile)
  HV_TRY(JXFourfoldReflectedTile)
  HV_TRY(JXFourfoldTranslatedTile)
  HV_TRY(JXGlideReflectedTile)
  HV_TRY(JXFourfoldRotatedTile)
  HV_TRY(JXEightfoldReflectedTile)
  HV_TRY(JXTriangleTile)
  HV_TRY(JXSixfoldReflectedTile)
  HV_TRY(JXTwelvefoldReflectedTile)
  HV_TRY(JXSixfoldRotatedTile)
#undef HV_TRY
  return DXRectNull;
}

}  // namespace

// The clamp keeps a transform that shrinks the area to 0.0025 and places
// the source through it; below 0.0016 every pixel reads the translation's.
TEST(JXAffineClampPixels, KeepsOrCollapsesTheTransform) {
  MRAutoreleasePool pool;
  filter_test::Pattern p = filter_test::pattern(12, 10, false);
  for (double scale : {0.05, 0.03, 0.5}) {
    Ref<MRAffineTransform> t = affine(scale, 0, 0, scale, 4.5, 3.5);
    Ref<JXFilter> f = filter_test::make("JXAffineClamp", {{"inputImage", p.image.get()}, {"inputTransform", t.get()}});
    Output out = read(f.get());
    ASSERT_EQ(out.applications.size(), 1u);
    EXPECT_EQ(out.only().kernelName, scale == 0.03 ? "clampPoint" : "no_op");
    EXPECT_TRUE(DXRectIsInfinite(out.image()->extent()));
    // At 0.05 the image covers under one pixel: only the plan is checked.
    if (scale == 0.05) continue;
    const double k = scale == 0.03 ? 0 : scale;
    EXPECT_LE(worstError(out.image(), 30, 24,
                         [&](double x, double y) { return k == 0 ? clamped(p, 4.5, 3.5) : clamped(p, (x - 4.5) / k, (y - 3.5) / k); }),
              2)
        << scale;
  }
}

// The affine tile reads the source extent whatever the destination, and
// repeats the transformed source over the plane.
TEST(JXAffineTilePixels, RepeatsTheTransformedSource) {
  MRAutoreleasePool pool;
  filter_test::Pattern p = filter_test::pattern(9, 7, false);
  const double angle = 10 * 3.141592653589793 / 180, s = 1.25;
  const double a = s * std::cos(angle), b = s * std::sin(angle), c = -b, d = a, tx = 3, ty = -2;
  Ref<MRAffineTransform> t = affine(a, b, c, d, tx, ty);
  Ref<JXFilter> f = filter_test::make("JXAffineTile", {{"inputImage", p.image.get()}, {"inputTransform", t.get()}});
  Output out = read(f.get());
  ASSERT_EQ(out.applications.size(), 1u);
  const JXFilterApplication& app = out.only();
  EXPECT_EQ(app.kernelName, "affineTile");
  EXPECT_EQ(app.regionSelector, MR_SELECTOR("affineROI:forRect:userInfo:"));
  ASSERT_EQ(app.arguments.size(), 6u);
  auto* tile = static_cast<JXAffineTile*>(f.get());
  for (DXRect r : {DXRectMake(-500, 40, 3, 3), DXRectMake(0, 0, 1, 1), DXRectInfinite})
    expectRect(tile->affineROI(0, r, option(app, "user_info")), 0, 0, 9, 7);
  const double det = a * d - b * c;
  EXPECT_LE(worstError(out.image(), 40, 30,
                       [&](double x, double y) {
                         const double px = x - tx, py = y - ty;
                         double sx = (d * px - c * py) / det, sy = (a * py - b * px) / det;
                         sx -= 9 * std::floor(sx / 9), sy -= 7 * std::floor(sy / 7);
                         return clamped(p, sx, sy);
                       }),
            2);
}

// The op tile's region holds the source squares of the cells at the
// destination's corners: with scale 1 and angle 0, the cells themselves.
TEST(JXOpTile, RegionIsTheCornersCells) {
  MRAutoreleasePool pool;
  filter_test::Pattern p = filter_test::pattern(8, 8, false);
  Ref<JXVector> c = vec(10, 20);
  Ref<MRNumber> one = number(1), zero = number(0), w = number(65);
  Ref<JXFilter> f = filter_test::make("JXOpTile", {{"inputImage", p.image.get()}, {"inputCenter", c.get()},
                                                   {"inputScale", one.get()}, {"inputAngle", zero.get()},
                                                   {"inputWidth", w.get()}});
  Output out = read(f.get());
  ASSERT_EQ(out.applications.size(), 1u);
  EXPECT_EQ(out.only().kernelName, "opTile");
  auto* op = static_cast<JXOpTile*>(f.get());
  MRObject* info = option(out.only(), "user_info");
  // (0, 0) lies in the cell from (-55, -45); (100, 100) in the one from (75, 85).
  expectRect(op->regionOf(0, DXRectMake(0, 0, 100, 100), info), -55, -45, 195, 195);
  expectRect(op->regionOf(0, DXRectMake(11, 21, 5, 5), info), 10, 20, 65, 65);
}

// The op tile's cells, each a W × W square of the source read at the cell
// corner's image under the rotation and scale.
TEST(JXOpTilePixels, CellsReadTheirSquares) {
  MRAutoreleasePool pool;
  filter_test::Pattern p = filter_test::pattern(24, 24, false);
  const double A = 0.3, k = 1 / 1.5, W = 7, cx = 3, cy = 5;
  Ref<JXVector> c = vec(cx, cy);
  Ref<MRNumber> scale = number(1.5), angle = number(A), w = number(W);
  Ref<JXFilter> f = filter_test::make("JXOpTile", {{"inputImage", p.image.get()}, {"inputCenter", c.get()},
                                                   {"inputScale", scale.get()}, {"inputAngle", angle.get()},
                                                   {"inputWidth", w.get()}});
  Output out = read(f.get());
  EXPECT_LE(worstError(out.image(), 24, 24,
                       [&](double x, double y) {
                         const double dx = x - cx, dy = y - cy;
                         const double gx = std::floor(dx / W) * W, gy = std::floor(dy / W) * W;
                         const double sx = std::cos(A) * k * gx + std::sin(A) * k * gy + cx + (dx - gx);
                         const double sy = -std::sin(A) * k * gx + std::cos(A) * k * gy + cy + (dy - gy);
                         return bilinear(p, sx, sy);
                       }),
            2);
}

// The perspective tile over corners at the source's own corners is the
// source repeated; its region is the destination inside one tile and the
// whole tile width across a tile border.
TEST(JXPerspectiveTilePixels, SourceCornersRepeatTheSource) {
  MRAutoreleasePool pool;
  filter_test::Pattern p = filter_test::pattern(10, 8, false);
  Ref<JXVector> tl = vec(0, 8), tr = vec(10, 8), br = vec(10, 0), bl = vec(0, 0);
  Ref<JXFilter> f = filter_test::make("JXPerspectiveTile",
                                      {{"inputImage", p.image.get()}, {"inputTopLeft", tl.get()}, {"inputTopRight", tr.get()},
                                       {"inputBottomRight", br.get()}, {"inputBottomLeft", bl.get()}});
  Output out = read(f.get());
  ASSERT_EQ(out.applications.size(), 1u);
  EXPECT_EQ(out.only().kernelName, "perspectiveTile");
  auto* tile = static_cast<JXPerspectiveTile*>(f.get());
  MRObject* info = option(out.only(), "user_info");
  expectRect(tile->regionOf(0, DXRectMake(2, 1, 5, 4), info), 2, 1, 5, 4);
  expectRect(tile->regionOf(0, DXRectMake(8, 1, 5, 4), info), 0, 1, 10, 4);
  EXPECT_LE(worstError(out.image(), 30, 24,
                       [&](double x, double y) {
                         const double sx = x - 10 * std::floor(x / 10), sy = y - 8 * std::floor(y / 8);
                         return bilinear(p, sx, sy);
                       }),
            2);
}

// The lattice members: kernels, vectors and reference boxes.
TEST(JXLatticeTiles, RecordKernelsVectorsAndBoxes) {
  MRAutoreleasePool pool;
  filter_test::Pattern p = filter_test::pattern(8, 8, false);
  struct Case {
    const char* name;
    const char* kernel;
    DXRect box;  // with A = 0, W = 100, centre (5, 7)
  } cases[] = {
      {"JXParallelogramTile", "parallelogramTile", DXRectMake(5, 7, 100, 100)},
      {"JXFourfoldReflectedTile", "parallelogramTile", DXRectMake(5, 7, 100, 100)},
      {"JXFourfoldTranslatedTile", "parallelogramTile2", DXRectMake(5, 7, 100, 100)},
      {"JXGlideReflectedTile", "parallelogramGlideTile", DXRectMake(5, 7, 100, 200)},
      {"JXFourfoldRotatedTile", "rotationTile1", DXRectMake(5, 7, 100, 100)},
      {"JXEightfoldReflectedTile", "eightfoldTile", DXRectMake(4, 6, 52, 52)},
      {"JXTriangleTile", "triangleTile", DXRectMake(5 + 100 / std::sqrt(3.0) - 1, 6, 100 / std::sqrt(3.0) + 2, 52)},
      {"JXSixfoldReflectedTile", "triangleTile", DXRectMake(5 + 100 / std::sqrt(3.0) - 1, 6, 100 / std::sqrt(3.0) + 2, 52)},
      {"JXTwelvefoldReflectedTile", "triangleTile2", DXRectMake(4, 6, 100 / std::sqrt(3.0) + 2, 27)},
      {"JXSixfoldRotatedTile", "rotationTile2", DXRectMake(4, 6 - 25, 100 / std::sqrt(3.0) + 2, 52)},
  };
  double reflectedRow = 0, translatedRow = 0;
  for (const Case& c : cases) {
    Ref<JXFilter> f = lattice(c.name, p.image.get(), 5, 7, 0, 100);
    Output out = read(f.get());
    ASSERT_EQ(out.applications.size(), 1u) << c.name;
    const JXFilterApplication& a = out.only();
    EXPECT_EQ(a.kernelName, c.kernel) << c.name;
    EXPECT_EQ(a.regionSelector, MR_SELECTOR("regionOf:destRect:userInfo:")) << c.name;
    ASSERT_EQ(a.arguments.size(), 6u) << c.name;
    EXPECT_TRUE(DXRectIsInfinite(out.image()->extent())) << c.name;
    const DXRect region = latticeRegion(f.get(), DXRectMake(900, 900, 1, 1), option(a, "user_info"));
    expectRect(region, c.box.origin.x, c.box.origin.y, c.box.size.width, c.box.size.height, c.name);
    if (std::string(c.name) == "JXFourfoldReflectedTile") reflectedRow = vectorArgument(a, 2)->X();
    if (std::string(c.name) == "JXFourfoldTranslatedTile") translatedRow = vectorArgument(a, 2)->X();
  }
  // Mirrored cells count in half-lattice units.
  EXPECT_NEAR(translatedRow, 2 * reflectedRow, 1e-9);
}

// A lattice of no area has no tiling: nil, for a width and an acute angle
// of 0.
TEST(JXLatticeTiles, DegenerateLatticeGivesNoImage) {
  MRAutoreleasePool pool;
  filter_test::Pattern p = filter_test::pattern(8, 8, false);
  Ref<JXFilter> f = lattice("JXSixfoldRotatedTile", p.image.get(), 0, 0, 0, 0);
  EXPECT_EQ(read(f.get()).object.get(), nullptr);
  Ref<JXFilter> g = lattice("JXParallelogramTile", p.image.get(), 0, 0, 0, 50);
  Ref<MRNumber> zero = number(0);
  g->setValue_forKey(zero.get(), S("inputAcuteAngle").get());
  Output out = read(g.get());
  EXPECT_EQ(out.object.get(), nullptr);
  EXPECT_TRUE(out.applications.empty());
}

// Every member shows the source unchanged inside its reference region, and
// the square lattices repeat with their period.
TEST(JXLatticeTilesPixels, ReferenceRegionKeptAndPeriodRepeats) {
  MRAutoreleasePool pool;
  filter_test::Pattern p = filter_test::pattern(48, 48, false);
  const double W = 16, cx = 8, cy = 8;
  struct Case {
    const char* name;
    // Inside the region the source shows unchanged (relative to the centre).
    std::function<bool(double x, double y)> inside;
    int period;  // in pixels along x and y; 0 when not checked
  } cases[] = {
      {"JXParallelogramTile", [&](double x, double y) { return x > 0 && x < W && y > 0 && y < W; }, 32},
      {"JXFourfoldReflectedTile", [&](double x, double y) { return x > 0 && x < W && y > 0 && y < W; }, 32},
      {"JXFourfoldTranslatedTile", [&](double x, double y) { return x > 0 && x < W && y > 0 && y < W; }, 16},
      {"JXGlideReflectedTile", [&](double x, double y) { return x > 0 && x < W && y > 0 && y < W; }, 32},
      {"JXFourfoldRotatedTile", [&](double x, double y) { return x > 0 && x < W && y > 0 && y < W; }, 32},
      {"JXEightfoldReflectedTile", [&](double x, double y) { return y > 0 && y < x && x < W / 2; }, 16},
      {"JXTriangleTile",
       [&](double x, double y) {
         // The equilateral triangle from (W/√3, 0) to (2W/√3, 0) and (W·cos 30°, W/2).
         const double l = W / std::sqrt(3.0), s = std::sqrt(3.0);
         return y > 0 && y < s * (x - l) && y < -s * (x - 2 * l);
       },
       0},
      {"JXTwelvefoldReflectedTile",
       // The triangle (0, 0), (W/2)·dir 30°, (W/√3, 0).
       [&](double x, double y) { return y > 0 && y < x / std::sqrt(3.0) && x * std::sqrt(3.0) / 2 + y / 2 < W / 2; },
       0},
      {"JXSixfoldRotatedTile",
       // The kite (0, 0), (W/2)·dir -30°, (W/√3, 0), (W/2)·dir 30°.
       [&](double x, double y) {
         const double h = std::sqrt(3.0) / 2;
         return y < x / std::sqrt(3.0) && -y < x / std::sqrt(3.0) && x * h - y / 2 < W / 2 && x * h + y / 2 < W / 2;
       },
       0},
  };
  for (const Case& c : cases) {
    Ref<JXFilter> f = lattice(c.name, p.image.get(), cx, cy, 0, W);
    Output out = read(f.get());
    ASSERT_NE(out.image(), nullptr) << c.name;
    std::vector<uint8_t> rendered = filter_test::render(out.image(), 80, 80);
    ASSERT_EQ(rendered.size(), 80u * 80 * 4);
    int worst = 0;
    for (int row = 0; row < 80; row++)
      for (int col = 0; col < 80; col++) {
        const double x = col + 0.5, y = 80 - row - 0.5;
        // A pixel away from the region's edges shows the source itself.
        bool deep = true;
        for (double ox : {-1.0, 1.0})
          for (double oy : {-1.0, 1.0}) deep = deep && c.inside(x - cx + ox, y - cy + oy);
        if (!deep) continue;
        const Pixel want = bilinear(p, x, y);
        for (int k = 0; k < 4; k++)
          worst = std::max(worst, static_cast<int>(std::lround(std::fabs(rendered[(row * 80 + col) * 4 + k] - want[k] * 255))));
      }
    EXPECT_LE(worst, 2) << c.name;
    if (c.period == 0) continue;
    int differing = 0;
    for (int row = 0; row + c.period < 80; row++)
      for (int col = 0; col + c.period < 80; col++)
        for (int k = 0; k < 4; k++) {
          const size_t i = (row * 80 + col) * 4 + k;
          differing += std::abs(rendered[i] - rendered[i + c.period * 4]) > 1;
          differing += std::abs(rendered[i] - rendered[i + c.period * 80 * 4]) > 1;
        }
    EXPECT_EQ(differing, 0) << c.name;
  }
}

/*
 * Checks the filters that break an image into cells, from two sides. The first tests read a
 * filter's output under a recorder, compare the recorded arguments and domains with worked
 * numbers, and call the region methods directly with the user info that was recorded. The pixel
 * tests render the output and compare it with cell centres computed here in double precision,
 * apart from the filters' own kernels. Each test makes its own pool, pattern and filters, so they
 * can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "filters/effects/cells/cell_support.h"
#include "filters/effects/cells/jx_crystallize.h"
#include "filters/effects/cells/jx_hexagonal_pixellate.h"
#include "filters/effects/cells/jx_pixellate.h"
#include "filters/effects/cells/jx_pointillize.h"
#include "platform/razador/array.h"
#include "platform/runtime/autorelease_pool.h"
#include "tests/filters/effects/stylize_test_support.h"

using namespace stylize_test;

namespace {

// The region methods work from this object, so a test has to pass the one recorded with the same
// application; null when the application has no options.
MRObject* userInfo(const JXFilterApplication& a) { return option(a, "user_info"); }

}  // namespace

TEST(JXCells, PixellateRegionAndDomains) {
  MRAutoreleasePool pool;
  filter_test::Pattern p = filter_test::pattern(10, 8, false);
  Ref<JXFilter> f = filter_test::make("JXPixellate", {{"inputImage", p.image.get()}});
  Output out = read(f.get());
  ASSERT_EQ(out.applications.size(), 1u);
  // The destination is 10 wide but the region is 16, two whole cells of the default size 8,
  // because a pixel takes its colour from the centre of its cell and not from its own place.
  expectRect(static_cast<JXPixellate*>(f.get())->regionOf(0, DXRectMake(0, 0, 10, 10), userInfo(out.only())), 2, 2,
             16, 16, "region");
  // The kernel gets the scale with its reciprocal in front: 1/8 = 0.125, then 8.
  expectVector(vectorArgument(out.only(), 2), {0.125, 8}, 0, "scale");
  struct Case {
    double scale;
    // The pixels by which each filter's domain grows on every side. The square cells grow by half
    // the scale, rounded down, so 7 gives 3 and 1 gives 0; the hexagons grow by the whole scale.
    int pixellate, hexagonal;
  } cases[] = {{8, 4, 8}, {7, 3, 7}, {1, 0, 1}};
  for (const Case& c : cases) {
    for (const char* name : {"JXPixellate", "JXHexagonalPixellate"}) {
      Ref<JXFilter> g = filter_test::make(name, {{"inputImage", p.image.get()}, {"inputScale", number(c.scale).get()}});
      const int grow = std::string(name) == "JXPixellate" ? c.pixellate : c.hexagonal;
      // Growth counts on both sides: at scale 7 the 10 by 8 image becomes (-3, -3, 16, 14) for
      // square cells and (-7, -7, 24, 22) for hexagons.
      expectRect(definitionExtent(read(g.get()).only()), -grow, -grow, 10 + 2 * grow, 8 + 2 * grow,
                 std::string(name) + " " + std::to_string(c.scale));
    }
  }
}

// The hexagonal pixellate reads the centre of a point's cell, less than a
// cell away; its region says so.
TEST(JXCells, HexagonalPixellateRegionCoversTheCellCentres) {
  MRAutoreleasePool pool;
  filter_test::Pattern p = filter_test::pattern(10, 8, false);
  Ref<JXFilter> f = filter_test::make("JXHexagonalPixellate", {{"inputImage", p.image.get()}});
  Output out = read(f.get());
  ASSERT_EQ(out.applications.size(), 1u);
  // Ties the direct call below to the method that the recorded application names as its region
  // callback.
  EXPECT_EQ(out.only().regionSelector, MR_SELECTOR("regionOf:destRect:userInfo:"));
  // Half the height of a lattice step, 8·√3 / 2, about 6.93, with the product rounded to single
  // precision first. The region adds one pixel to each reach: 8 + 1 = 9 to the left and right,
  // about 7.93 below and above.
  const double h = static_cast<double>(8.0f * 1.7320507764816284f) * 0.5;
  expectRect(static_cast<JXHexagonalPixellate*>(f.get())->regionOf(0, DXRectMake(0, 0, 10, 10), userInfo(out.only())),
             -9, -h - 1, 28, 10 + 2 * h + 2, "region");
}

TEST(JXCells, PointillizeAndCrystallizeRegions) {
  MRAutoreleasePool pool;
  filter_test::Pattern p = filter_test::pattern(10, 8, false);
  const DXRect r = DXRectMake(0, 0, 10, 10);
  // Cell sizes are made even by going up, never down: 5 becomes 6 and 1 becomes 2, while 20 stays.
  EXPECT_EQ(cell_support::evenCellSize(5), 6);
  EXPECT_EQ(cell_support::evenCellSize(20), 20);
  EXPECT_EQ(cell_support::evenCellSize(1), 2);
  Ref<JXFilter> pt = filter_test::make("JXPointillize", {{"inputImage", p.image.get()}});
  Output po = read(pt.get());
  std::vector<JXFilterApplication> steps = of(po, "pointillizeStep");
  ASSERT_EQ(steps.size(), 4u);
  auto* pointillize = static_cast<JXPointillize*>(pt.get());
  // Both regions are 43 wide, but the last pass lies 20 lower on each axis: pass 1 covers -6 to 37
  // and pass 4 covers -26 to 17. Together they reach the dots on all sides of the destination.
  expectRect(pointillize->regionOf(0, r, userInfo(steps[0])), -6, -6, 43, 43, "pass 1");
  expectRect(pointillize->regionOf(0, r, userInfo(steps[3])), -26, -26, 43, 43, "pass 4");
  // The dots gathered so far are read at the same place they are drawn, so this region does not
  // grow.
  expectRect(pointillize->regionOf(1, r, userInfo(steps[3])), 0, 0, 10, 10, "accumulated");
  EXPECT_TRUE(DXRectIsInfinite(pointillize->regionOf(2, r, userInfo(steps[3]))));
  // The domain grows by 30 on each side: 10 + 60 = 70 wide and 8 + 60 = 68 high.
  expectRect(definitionExtent(steps[0]), -30, -30, 70, 68, "pointillize domain");
  expectVector(vectorArgument(steps[1], 7), {149.5, 150.5}, 0, "pass 2 offset");
  Ref<JXFilter> cr = filter_test::make("JXCrystallize", {{"inputImage", p.image.get()}});
  Output co = read(cr.get());
  // The order is part of the check: the noise texture is expanded first, then the crystals are
  // drawn.
  ASSERT_EQ(co.applications.size(), 2u);
  EXPECT_EQ(co.applications[0].kernelName, "textureExpand");
  EXPECT_EQ(co.applications[0].regionSelector, MR_SELECTOR("textureROI:forRect:"));
  EXPECT_EQ(co.applications[1].kernelName, "crystallize");
  EXPECT_EQ(co.applications[1].regionSelector, MR_SELECTOR("enoiseROI:forRect:userInfo:"));
  expectRect(definitionExtent(co.applications[1]), -30, -30, 70, 68, "crystallize domain");
  auto* crystallize = static_cast<JXCrystallize*>(cr.get());
  MRObject* D = userInfo(co.applications[1]);
  // The two images of one kernel have different regions: the input is read from -16 to 17, further
  // below the destination than above it, and the noise evenly, 10 beyond each side.
  expectRect(crystallize->enoiseROI(0, r, D), -16, -16, 33, 33, "input");
  expectRect(crystallize->enoiseROI(1, r, D), -10, -10, 30, 30, "noise");
  // A rectangle far outside the texture still asks for all 256 by 256 pixels of it, so the answer
  // does not depend on the rectangle.
  expectRect(crystallize->textureROI(0, DXRectMake(-500, 3, 1, 1)), 0, 0, 256, 256, "texture");
}

// Cells of no size leave the pixels as they are: the input itself, one
// line naming the input.
TEST(JXCells, CellsOfNoSizeGiveTheInput) {
  MRAutoreleasePool pool;
  filter_test::Pattern p = filter_test::pattern(8, 8, false);
  struct Case {
    const char* name;
    const char* key;
    // A radius counts as no size below 1, not just at zero: 0.5 and 0.9 are in the table. Negative
    // values take the same path.
    double value;
  } cases[] = {{"JXPixellate", "inputScale", 0},          {"JXPixellate", "inputScale", -1},
               {"JXHexagonalPixellate", "inputScale", 0}, {"JXPointillize", "inputRadius", 0.5},
               {"JXCrystallize", "inputRadius", 0.9},     {"JXCrystallize", "inputRadius", -3}};
  for (const Case& c : cases) {
    Ref<JXFilter> f = filter_test::make(c.name, {{"inputImage", p.image.get()}, {c.key, number(c.value).get()}});
    testing::internal::CaptureStderr();
    Output out = read(f.get());
    const std::string log = testing::internal::GetCapturedStderr();
    // The same object comes back, not a rendered copy, and no kernel is recorded.
    EXPECT_EQ(out.object.get(), p.image.get()) << c.name << " " << c.value;
    EXPECT_TRUE(out.applications.empty()) << c.name;
    EXPECT_NE(log.find(std::string(c.name) + ": " + c.key), std::string::npos) << log;
  }
}

// Each cell is one colour: that of the pixel at the cell's centre.
TEST(JXCellsPixels, EachCellTakesThePixelAtItsCentre) {
  MRAutoreleasePool pool;
  filter_test::Pattern p = filter_test::pattern(16, 12, false, 7);
  const double cx = 3, cy = 2, S = 4;
  Ref<JXFilter> f = filter_test::make("JXPixellate", {{"inputImage", p.image.get()},
                                                      {"inputCenter", vec(cx, cy).get()},
                                                      {"inputScale", number(S).get()}});
  EXPECT_EQ(worstError(read(f.get()).image(), 16, 12,
                       [&](double x, double y) {
                         // For x = 0.5, (0.5 - 3) / 4 = -0.625 has the floor -1, so the centre is
                         // 3 + (-1 + 0.5)·4 = 1, the middle of the cell from -1 to 3. Flooring
                         // rather than truncating keeps cells left of the centre point the same
                         // size.
                         const double ux = cx + (std::floor((x - cx) / S) + 0.5) * S;
                         const double uy = cy + (std::floor((y - cy) / S) + 0.5) * S;
                         return around(p, ux, uy, 0, 0);
                       }),
            0);
  // Hexagons: the nearest centre of the two lattices (S, 2h) through the
  // centre and moved by (S/2, h).
  const double Sh = 6, h = static_cast<double>(6.0f * 1.7320507764816284f) * 0.5;
  Ref<JXFilter> g = filter_test::make("JXHexagonalPixellate", {{"inputImage", p.image.get()},
                                                               {"inputCenter", vec(cx, cy).get()},
                                                               {"inputScale", number(Sh).get()}});
  int ties = 0;
  EXPECT_EQ(worstError(read(g.get()).image(), 16, 12,
                       [&](double x, double y) {
                         // Takes the nearest point of each lattice, then the nearer of the two.
                         // The pixel at (0.5, 0.5) has q = (-2.5, -1.5): the first lattice offers
                         // (0, 0) at a distance of about 2.9, the second (-3, -5.2) at about 3.7,
                         // so the colour comes from the centre (3, 2).
                         const double qx = x - cx, qy = y - cy;
                         const double ax = std::floor(qx / Sh + 0.5) * Sh, ay = std::floor(qy / (2 * h) + 0.5) * 2 * h;
                         const double bx = std::floor((qx - Sh / 2) / Sh + 0.5) * Sh + Sh / 2;
                         const double by = std::floor((qy - h) / (2 * h) + 0.5) * 2 * h + h;
                         const double da = std::hypot(qx - ax, qy - ay), db = std::hypot(qx - bx, qy - by);
                         // At equal distances rounding could choose either cell, and the demand
                         // for zero error would then mean little. Such pixels are counted here and
                         // ruled out after the comparison has run.
                         if (std::fabs(da - db) < 1e-3) ties++;
                         return da <= db ? around(p, cx + ax, cy + ay, 0, 0) : around(p, cx + bx, cy + by, 0, 0);
                       }),
            0);
  EXPECT_EQ(ties, 0);  // no pixel centre sits on a cell edge here
}

// Every crystal takes the colour of an image pixel within 0.325·D of one of
// the four grid points around the point, and the pointillized image stays
// within the image's alpha (dots over the white ground).
TEST(JXCellsPixels, CrystalsAndDotsTakeImageColours) {
  MRAutoreleasePool pool;
  filter_test::Pattern p = filter_test::pattern(20, 16, true, 2);
  Ref<JXFilter> f = filter_test::make("JXCrystallize", {{"inputImage", p.image.get()}, {"inputRadius", number(6).get()}});
  std::vector<uint8_t> out = filter_test::render(read(f.get()).image(), 20, 16);
  ASSERT_EQ(out.size(), 20u * 16 * 4);
  const double D = 6;
  for (int row = 0; row < 16; row++)
    for (int col = 0; col < 20; col++) {
      const double x = col + 0.5, y = 16 - row - 0.5;
      // One corner of the grid square around the point; adding 0 or D on each axis gives the other
      // three. With offsets of -1 to 1 that makes 4·9 = 36 candidates for each pixel.
      const DXPoint g0 = cell_support::nw_sample_point(x, y, static_cast<float>(D));
      bool found = false;
      for (int i = 0; i < 2 && !found; i++)
        for (int j = 0; j < 2 && !found; j++)
          for (int dx = -1; dx <= 1 && !found; dx++)
            for (int dy = -1; dy <= 1 && !found; dy++) {
              Pixel t = around(p, g0.x + i * D + dx, g0.y + j * D + dy, 0, 0);
              bool same = true;
              // The match must be exact in all four 8-bit channels. It shows that the colour comes
              // from a nearby pixel of the image, not that the nearest crystal was chosen.
              for (int k = 0; k < 4; k++) same = same && std::lround(t[k] * 255) == out[(row * 20 + col) * 4 + k];
              found = same;
            }
      EXPECT_TRUE(found) << col << ", " << row;
    }
  Ref<JXFilter> d = filter_test::make("JXPointillize", {{"inputImage", p.image.get()}, {"inputRadius", number(6).get()}});
  std::vector<uint8_t> dots = filter_test::render(read(d.get()).image(), 20, 16);
  ASSERT_EQ(dots.size(), 20u * 16 * 4);
  int white = 0;
  for (size_t i = 0; i < dots.size(); i += 4) {
    // Each pixel must be fully opaque, whether a dot or the ground covers it.
    EXPECT_EQ(dots[i + 3], 255);
    white += dots[i] == 255 && dots[i + 1] == 255 && dots[i + 2] == 255;
  }
  EXPECT_GT(white, 0);             // the ground shows between the dots
  // The bound is half of the 320 pixels, so fewer than 160 may be pure white.
  EXPECT_LT(white, 20 * 16 / 2);   // the dots cover most of it
}

/*
 * Checks the edge, line-overlay and emboss filters in two ways. Most tests read a filter's output,
 * which records the kernel applications behind it, and compare kernel names, arguments, domains
 * and region selectors with known numbers; the region methods are also called directly on the
 * filter object. The pixel test renders the output instead and measures it against
 * gradientReference, a plain double-precision version of the 3 × 3 differences. An input changed
 * on a filter takes effect at the next read, so a test that sets a new value reads the filter
 * again before it checks anything.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "filters/effects/edges/jx_edges.h"
#include "filters/effects/edges/jx_emboss.h"
#include "filters/effects/edges/jx_line_overlay.h"
#include "filters/processing/sharpen/jx_sharpening.h"
#include "image/api/jx_color.h"
#include "platform/runtime/autorelease_pool.h"
#include "tests/filters/effects/stylize_test_support.h"

using namespace stylize_test;

namespace {

// The size of the weighted 3 × 3 differences of each premultiplied colour
// component at the pixel centred at (x, y) (their length, or the sum of
// their absolute values), times k, held to 0 … 1, over opaque black.
Pixel gradientReference(const filter_test::Pattern& p, double x, double y, double side, double middle, double k,
                        bool sum) {
  // Alpha starts at 1 and stays there, since the loop runs over the three colour components only;
  // that is the opaque black under the edges.
  Pixel out{0, 0, 0, 1};
  for (int c = 0; c < 3; c++) {
    auto at = [&](int dx, int dy) { return around(p, x, y, dx, dy)[c]; };
    // A step from 0 to 1 between the left and right columns, with side 1 and middle 2, gives gx =
    // 1 + 2 + 1 = 4 and gy = 0. Times an intensity of 0.7 that is 2.8, held to 1. With Scharr's 3
    // and 10 the same step gives 16.
    const double gx = side * (at(1, 1) - at(-1, 1)) + middle * (at(1, 0) - at(-1, 0)) + side * (at(1, -1) - at(-1, -1));
    const double gy = side * (at(1, 1) - at(1, -1)) + middle * (at(0, 1) - at(0, -1)) + side * (at(-1, 1) - at(-1, -1));
    out[c] = std::min((sum ? std::fabs(gx) + std::fabs(gy) : std::sqrt(gx * gx + gy * gy)) * k, 1.0);
  }
  return out;
}

}  // namespace

TEST(JXEdgesRelief, RegionsAndDomains) {
  MRAutoreleasePool pool;
  filter_test::Pattern p = filter_test::pattern(12, 10, false);
  const DXRect r = DXRectMake(0, 0, 10, 10);
  Ref<JXFilter> edges = filter_test::make("JXEdges", {{"inputImage", p.image.get()}});
  Ref<JXFilter> sobel = filter_test::make("JXSobelEdges", {{"inputImage", p.image.get()}});
  Ref<JXFilter> overlay = filter_test::make("JXLineOverlay", {{"inputImage", p.image.get()}});
  // The kernels read the neighbours of a pixel, so the region needed is the drawn rect grown by
  // the kernel's reach: one pixel on each side turns 10 × 10 at (0, 0) into 12 × 12 at (-1, -1),
  // and the noise reduction's two pixels make it 14 × 14 at (-2, -2).
  expectRect(static_cast<JXEdges*>(edges.get())->regionOf(0, r, nullptr), -1, -1, 12, 12, "edges");
  expectRect(static_cast<JXLineOverlay*>(overlay.get())->noiseReduceROI(0, r), -2, -2, 14, 14, "noise");
  expectRect(static_cast<JXLineOverlay*>(overlay.get())->sobelEdgesROI(1, r), -1, -1, 12, 12, "sobel");
  Output e = read(edges.get()), s = read(sobel.get());
  ASSERT_EQ(e.applications.size(), 1u);
  ASSERT_EQ(s.applications.size(), 1u);
  EXPECT_EQ(e.only().kernelName, "edges");
  // The two filters differ in where they are defined. JXEdges stays within the 12 × 10 image,
  // while JXSobelEdges also covers the one-pixel rim outside it, where its kernel still sees image
  // pixels.
  expectRect(definitionExtent(e.only()), 0, 0, 12, 10, "edges domain");
  expectRect(definitionExtent(s.only()), -1, -1, 14, 12, "sobel domain");
  // Inside the narrower domain both give the same pixels.
  EXPECT_EQ(filter_test::render(e.image(), 12, 10), filter_test::render(s.image(), 12, 10));
}

TEST(JXEdgesReliefPixels, EdgeKernelsMatchTheThreeByThreeReference) {
  MRAutoreleasePool pool;
  filter_test::Pattern p = filter_test::pattern(9, 7, false, 3);
  struct Case {
    const char* name;
    double intensity, side, middle;
    bool sum;
  } cases[] = {{"JXEdges", 0.7, 1, 2, true}, {"JXSobelEdges", 1.3, 1, 2, true}, {"JXScharrMagnitude", 1, 3, 10, false}};
  for (const Case& c : cases) {
    Ref<JXFilter> f = filter_test::make(c.name, {{"inputImage", p.image.get()}});
    ASSERT_TRUE(f) << c.name;
    // Scharr is not given an intensity; the 1 in its case leaves the reference unscaled.
    if (std::string(c.name) != "JXScharrMagnitude") f->setValue_forKey(number(c.intensity).get(), S("inputIntensity").get());
    Output out = read(f.get());
    EXPECT_LE(worstError(out.image(), 9, 7,
                         [&](double x, double y) { return gradientReference(p, x, y, c.side, c.middle, c.intensity, c.sum); }),
              2)
        << c.name;
  }
}

TEST(JXEdgesRelief, EdgeWorkContrastNumber) {
  MRAutoreleasePool pool;
  filter_test::Pattern p = filter_test::pattern(8, 8, true);
  struct Case {
    double radius, k;
  } cases[] = {{3, 11.1636}, {0, 0}};
  for (const Case& c : cases) {
    Ref<JXFilter> f = filter_test::make("JXEdgeWork", {{"inputImage", p.image.get()}});
    f->setValue_forKey(number(c.radius).get(), S("inputRadius").get());
    Output out = read(f.get());
    ASSERT_EQ(of(out, "edgeWork").size(), 1u);
    std::vector<JXFilterApplication> contrast = of(out, "edgeWorkContrast");
    ASSERT_EQ(contrast.size(), 3u) << c.radius;
    for (const JXFilterApplication& a : contrast) EXPECT_NEAR(numberArgument(a, 1), c.k, 1e-4) << c.radius;
    // Four blurs of radius 3 (the image's and each contrast pass's), none
    // for radius 0.
    EXPECT_EQ(blurRadii(out).size(), c.radius > 0 ? 4u : 0u);
  }
}

TEST(JXEdgesRelief, LineOverlayPassesAndTheNoiseReductionsOwnRegion) {
  MRAutoreleasePool pool;
  filter_test::Pattern p = filter_test::pattern(8, 8, true);
  Ref<JXFilter> f = filter_test::make("JXLineOverlay", {{"inputImage", p.image.get()}});
  Output out = read(f.get());
  // Checked with ASSERT because the indexing below would run past the end of a shorter list.
  ASSERT_EQ(out.applications.size(), 3u);
  EXPECT_EQ(out.applications[0].kernelName, "noiseReduction");
  // Both passes name the overlay's own region methods, not the regionOf: that a separate noise
  // reduction filter uses, as the end of this test shows. The two have to agree on the margin of
  // 2.
  EXPECT_EQ(out.applications[0].regionSelector, MR_SELECTOR("noiseReduceROI:destRect:"));
  expectVector(vectorArgument(out.applications[0], 3), {5.275, -28.5, -0.71}, 1e-4, "v");
  EXPECT_EQ(out.applications[1].kernelName, "sobelEdges");
  EXPECT_EQ(out.applications[1].regionSelector, MR_SELECTOR("sobelEdgesROI:destRect:"));
  // 8 + 2 = 10: the domain has grown by the edge pass's single pixel on each side, and the noise
  // pass before it adds nothing.
  expectRect(definitionExtent(out.applications[1]), -1, -1, 10, 10, "edges domain");
  EXPECT_EQ(out.applications[2].kernelName, "colorControls");
  f->setValue_forKey(number(0).get(), S("inputNRNoiseLevel").get());
  // Without noise the first two components change and the third keeps its -0.71. The Output made
  // here is a temporary that lives until the end of the statement, long enough for the vector
  // taken from it to be compared.
  expectVector(vectorArgument(read(f.get()).applications.at(0), 3), {-0.71, 0, -0.71}, 1e-6, "v without noise");
  // The noise reduction filter then still reads its input grown by 2.
  Ref<JXFilter> nr = filter_test::make("JXNoiseReduction", {{"inputImage", p.image.get()}});
  Output n = read(nr.get());
  ASSERT_EQ(n.applications.size(), 1u);
  EXPECT_EQ(n.only().regionSelector, MR_SELECTOR("regionOf:destRect:userInfo:"));
  expectRect(static_cast<JXNoiseReduction*>(nr.get())->regionOf(0, DXRectMake(0, 0, 10, 10), nullptr), -2, -2, 14,
             14, "noise reduction");
}

TEST(JXEdgesRelief, EmbossArgumentsAndMapRegion) {
  MRAutoreleasePool pool;
  filter_test::Pattern p = filter_test::pattern(8, 8, true), map = filter_test::pattern(6, 5, true, 2);
  Ref<JXFilter> f = filter_test::make("JXEmboss", {{"inputImage", p.image.get()}, {"inputEnvironmentMap", map.image.get()}});
  Output out = read(f.get());
  std::vector<JXFilterApplication> emboss = of(out, "emboss");
  ASSERT_EQ(emboss.size(), 1u);
  EXPECT_EQ(emboss[0].regionSelector, MR_SELECTOR("mapROI:forRect:"));
  ASSERT_EQ(blurRadii(out).size(), 1u);
  // The blur radius is 10^0.4, and the number passed as argument 5 is a hundredth of it, 10^-1.6.
  EXPECT_NEAR(blurRadii(out)[0], 2.5118864, 1e-6);
  // The light is (cos 0.1, 0, sin 0.1), a unit vector.
  expectVector(vectorArgument(emboss[0], 3), {0.99500418, 0, 0.099833421}, 1e-7, "light");
  EXPECT_NEAR(numberArgument(emboss[0], 5), 0.025118863, 1e-9);
  EXPECT_NEAR(numberArgument(emboss[0], 6), 0.2, 1e-7);
  expectVector(vectorArgument(emboss[0], 7), {6, 5}, 0, "size");
  auto* e = static_cast<JXEmboss*>(f.get());
  // The second rect lies far from the image, to show that the map's region is the whole 6 × 5 map
  // wherever the drawing happens. The image's region is the drawn rect itself, with no margin.
  for (DXRect r : {DXRectMake(0, 0, 10, 10), DXRectMake(-300, 40, 3, 7)}) {
    expectRect(e->mapROI(2, r), 0, 0, 6, 5, "map");
    expectRect(e->mapROI(0, r), r.origin.x, r.origin.y, r.size.width, r.size.height, "image");
  }
  // A map too small to hold a ball: no result, one line.
  Ref<JXImage> dot = map.image->imageByCroppingToRect(DXRectMake(0, 0, 1, 5));
  f->setValue_forKey(dot.get(), S("inputEnvironmentMap").get());
  // The capture has to surround the read, because the message is written while the output is being
  // made and not when the map is set.
  testing::internal::CaptureStderr();
  Output none = read(f.get());
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(none.object.get(), nullptr);
  EXPECT_TRUE(none.applications.empty());
  EXPECT_NE(log.find("JXEmboss: inputEnvironmentMap"), std::string::npos) << log;
}

/*
 * Checks the filters that turn masks into distance and height fields and those that shade or
 * refract a material with such a field. The structural tests read an output and compare the number
 * and order of its kernel applications, their arguments and their region selectors, then call the
 * region methods directly. The pixel tests compare rendered values with references worked out
 * here: an exhaustive distance search over a small drawn mask, and the centre pixel of a shading
 * map. The two helpers build that mask from text and render to floats with pass merging on or off.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "filters/effects/materials/jx_distance_field_from_mask.h"
#include "filters/effects/materials/jx_refracted_material.h"
#include "filters/effects/materials/jx_shaded_material.h"
#include "helvin/JXImageFormats.h"
#include "image/api/jx_bitmap_context.h"
#include "image/api/jx_color.h"
#include "platform/razador/data.h"
#include "platform/razador/null.h"
#include "platform/runtime/autorelease_pool.h"
#include "tests/filters/effects/stylize_test_support.h"

using namespace stylize_test;

namespace {

// A mask of the given rows ('#' inside, '.' outside), top row first, as an
// opaque white or transparent RGBA_8 image.
filter_test::Pattern mask(const std::vector<std::string>& rows) {
  // The rows must not be empty and must be at least as long as the first, which sets the width for
  // all. The pattern keeps its bytes beside the image, because the distance test reads the mask's
  // alpha from them.
  filter_test::Pattern p;
  p.height = static_cast<int>(rows.size());
  p.width = static_cast<int>(rows[0].size());
  // Zero bytes are transparent black; a '#' then sets all four channels to 255.
  p.bytes.assign(static_cast<size_t>(p.width) * p.height * 4, 0);
  for (int r = 0; r < p.height; r++)
    for (int c = 0; c < p.width; c++)
      if (rows[r][c] == '#')
        for (int k = 0; k < 4; k++) p.bytes[(r * p.width + c) * 4 + k] = 255;
  Ref<MRData> data = MRData::dataWithBytes(p.bytes.data(), p.bytes.size());
  // A null colour space leaves the bytes unconverted, so a mask value arrives in the kernel as it
  // was written.
  Ref<MRDictionary> unmatched = MRDictionary::dictionaryWithPairs({{S("color_space").get(), MRNull::null()}});
  p.image = JXImage::imageWithBitmapData(data.get(), p.width * 4, DXSizeMake(p.width, p.height), kJXFormatRGBA8,
                                         unmatched.get());
  return p;
}

// The image rendered into float memory by a context that may fold kernels
// into the passes that read them or not.
std::vector<float> renderFloat(JXImage* image, int width, int height, bool merging) {
  // The context draws straight into this memory, so the vector gets its full size first and is not
  // resized while the context is in use.
  std::vector<float> dest(static_cast<size_t>(width) * height * 4, 0.0f);
  // Null for both colour spaces keeps the kernel's numbers as they are. The merging option is
  // phrased as a prohibition, hence the inverted flag.
  Ref<MRDictionary> options = MRDictionary::dictionaryWithPairs(
      {{S("output_color_space").get(), MRNull::null()},
       {S("working_color_space").get(), MRNull::null()},
       {S("disable_merging").get(), merging ? MRNumber::falseValue() : MRNumber::trueValue()}});
  // A row is width · 16 bytes: four channels of four-byte floats.
  Ref<JXBitmapContext> context = JXBitmapContext::contextWithBitmap(
      dest.data(), width * 16, DXRectMake(0, 0, width, height), kJXFormatRGBAf, options.get());
  // Without a context the result is empty, which the caller's size check reports.
  if (!context) return {};
  context->render(image);
  return dest;
}

}  // namespace

TEST(JXHeightFieldsMaterials, DistanceFieldPassesFormatAndRegions) {
  MRAutoreleasePool pool;
  filter_test::Pattern p = filter_test::pattern(16, 12, false);
  struct Case {
    double maximum;
    size_t iterations;
  } cases[] = {{10, 15}, {0.5, 1}, {0, 0}, {-3, 0}, {1e30, 23}};  // 23 = ceil(16·√2), the cap for this image
  for (const Case& c : cases) {
    Ref<JXFilter> f = filter_test::make("JXDistanceFieldFromMask", {{"inputImage", p.image.get()},
                                                                    {"inputMaximumDistance", number(c.maximum).get()}});
    Output out = read(f.get());
    // The three fixed passes are the gradient, the start and the finish; they run even when there
    // is no propagation. ASSERT guards the indexing that follows.
    ASSERT_EQ(out.applications.size(), 3 + c.iterations) << c.maximum;
    EXPECT_EQ(out.applications[0].kernelName, "gradient");
    EXPECT_EQ(out.applications[1].kernelName, "distanceinitialize");
    EXPECT_EQ(of(out, "distanceiterate").size(), c.iterations) << c.maximum;
    EXPECT_EQ(out.applications.back().kernelName, "distancefinish");
    for (const JXFilterApplication& a : out.applications) {
      // The cast gives null for an option that is absent or not a number, and the next line stops
      // the test before it is used.
      auto* format = dynamic_cast<MRNumber*>(option(a, "format"));
      ASSERT_TRUE(format) << a.kernelName;
      EXPECT_EQ(format->intValue(), kJXFormatRGBAf) << a.kernelName;
      // The passes that read around a point say how far.
      const bool neighbours = a.kernelName == "gradient" || a.kernelName == "distanceiterate";
      // Passes that read a single point carry an empty selector.
      EXPECT_EQ(a.regionSelector, neighbours ? MR_SELECTOR("neighboursROI:forRect:") : MRSelector()) << a.kernelName;
    }
  }
  Ref<JXFilter> f = filter_test::make("JXDistanceFieldFromMask", {{"inputImage", p.image.get()}});
  expectRect(static_cast<JXDistanceFieldFromMask*>(f.get())->neighboursROI(0, DXRectMake(0, 0, 10, 10)), -1, -1, 12,
             12, "neighbours");
  // An image without a finite extent keeps the cap of 4096 passes.
  EXPECT_EQ(JXDistanceFieldFromMask::passCount(1e30f, DXRectInfinite), 4096);
  // The longer side is 3, and 3 · √2 = 4.24 rounds up to 5.
  EXPECT_EQ(JXDistanceFieldFromMask::passCount(std::numeric_limits<float>::max(), DXRectMake(0, 0, 3, 2)), 5);
}

// The distance of each pixel inside from the nearest pixel centre outside
// (beyond the image the mask is empty too), against the exact Euclidean
// distance, up to the maximum; the same whether or not the context folds
// the start into the first propagation pass (which then computes the start
// beyond the image too).
TEST(JXHeightFieldsMaterialsPixels, DistanceFieldIsTheEuclideanDistance) {
  MRAutoreleasePool pool;
  filter_test::Pattern m = mask({"..........",
                                 ".########.",
                                 ".#########",
                                 ".####.####",
                                 ".#########",
                                 ".#######..",
                                 "..######..",
                                 ".........."});
  for (bool merging : {true, false}) {
    // The three maxima reach different depths. At 10 no pixel of this mask is cut off, at 2 the
    // inner ones are, and at 0.5 all inside pixels are, since the nearest outside centre is at
    // least 1 away.
    for (double maximum : {10.0, 2.0, 0.5}) {
      Ref<JXFilter> f = filter_test::make(
          "JXDistanceFieldFromMask", {{"inputImage", m.image.get()}, {"inputMaximumDistance", number(maximum).get()}});
      std::vector<float> out = renderFloat(read(f.get()).image(), m.width, m.height, merging);
      ASSERT_EQ(out.size(), static_cast<size_t>(m.width) * m.height * 4);
      for (int r = 0; r < m.height; r++)
        for (int c = 0; c < m.width; c++) {
          double d = 0;
          // Pixels outside keep distance 0; inside is decided by alpha.
          if (m.bytes[(r * m.width + c) * 4 + 3] != 0) {
            d = 1e30;
            // The search goes one pixel past the image on every side. One ring is enough: the
            // nearest point beyond an edge lies straight across it, in that ring. It also means
            // that the starting 1e30 is always replaced.
            for (int r2 = -1; r2 <= m.height; r2++)
              for (int c2 = -1; c2 <= m.width; c2++) {
                const bool beyond = r2 < 0 || c2 < 0 || r2 >= m.height || c2 >= m.width;
                // The test for beyond comes first and keeps the index inside the byte array.
                if (beyond || m.bytes[(r2 * m.width + c2) * 4 + 3] == 0) d = std::min(d, std::hypot(c2 - c, r2 - r));
              }
          }
          // The filter gives the distance as a fraction of the maximum. With a maximum of 2, a
          // pixel next to the outside gives 0.5, one touching it only at a corner 0.707, and
          // anything 2 or more away gives 1. The red channel carries it.
          EXPECT_NEAR(out[(r * m.width + c) * 4], std::min(d, maximum) / maximum, 1e-4)
              << c << ", " << r << " maximum " << maximum << (merging ? "" : " unmerged");
        }
    }
  }
}

TEST(JXHeightFieldsMaterials, HeightFieldSteps) {
  MRAutoreleasePool pool;
  filter_test::Pattern p = filter_test::pattern(8, 8, false), q = filter_test::pattern(8, 8, true, 1),
                       k = filter_test::pattern(8, 8, false, 2);
  Ref<JXFilter> c = filter_test::make("JXHeightFieldFromConstraints", {{"inputImage", p.image.get()},
                                                                       {"inputInitialImage", q.image.get()},
                                                                       {"inputConstraintImage", k.image.get()}});
  Output out = read(c.get());
  // One mix for each blur, four of each.
  EXPECT_EQ(of(out, "miximages").size(), 4u);
  std::vector<double> radii = blurRadii(out);
  ASSERT_EQ(radii.size(), 4u);
  // Each radius is 0.312 times the one before: 10, 3.12, 0.97344, 0.3037. The next would be 0.095,
  // which is no longer blurred.
  const double want[] = {10, 3.12, 0.97344, 0.30371329};
  for (int i = 0; i < 4; i++) EXPECT_NEAR(radii[i], want[i], 1e-6);
  // 0.29 is already too small for a first step, so the filter hands back the initial image object
  // itself, with nothing applied.
  c->setValue_forKey(number(0.29).get(), S("inputBlurRadius").get());
  Output none = read(c.get());
  EXPECT_EQ(none.object.get(), q.image.get());
  EXPECT_TRUE(none.applications.empty());
  struct Case {
    double radius;
    size_t steps;
  } cases[] = {{10, 4}, {1, 1}, {0.99, 0}};
  for (const Case& s : cases) {
    Ref<JXFilter> f =
        filter_test::make("JXHeightFieldFromMask", {{"inputImage", p.image.get()}, {"inputRadius", number(s.radius).get()}});
    Output o = read(f.get());
    EXPECT_EQ(blurRadii(o).size(), s.steps) << s.radius;
    // The alpha is reset once even without any blur, and its domain holds the result to the 8 × 8
    // image although blurs spread beyond it.
    ASSERT_EQ(of(o, "resetalpha").size(), 1u);
    expectRect(definitionExtent(of(o, "resetalpha")[0]), 0, 0, 8, 8, "domain");
  }
}

TEST(JXHeightFieldsMaterials, ShadedAndRefractedMaterialKernelsAndRegions) {
  MRAutoreleasePool pool;
  filter_test::Pattern p = filter_test::pattern(8, 8, false), map = filter_test::pattern(7, 6, false, 3),
                       h = filter_test::pattern(8, 8, true, 4);
  Ref<JXFilter> f = filter_test::make("JXShadedMaterial", {{"inputImage", h.image.get()},
                                                           {"inputShadingImage", map.image.get()},
                                                           {"inputScale", number(-10).get()}});
  Output out = read(f.get());
  ASSERT_EQ(out.applications.size(), 1u);
  EXPECT_EQ(out.only().kernelName, "shadedmaterial");
  // The kernel takes the reciprocal of the scale without its sign: -10 gives 0.1.
  EXPECT_NEAR(numberArgument(out.only(), 2), 0.1, 1e-7);
  expectVector(vectorArgument(out.only(), 3), {7, 6}, 0, "size");
  // For a scale this close to 0 the reciprocal would be 2000. A separate kernel takes over, with
  // three arguments and no reciprocal.
  f->setValue_forKey(number(0.0005).get(), S("inputScale").get());
  Output flat = read(f.get());
  ASSERT_EQ(flat.applications.size(), 1u);
  EXPECT_EQ(flat.only().kernelName, "shadedmaterial_0");
  EXPECT_EQ(flat.only().arguments.size(), 3u);
  auto* shaded = static_cast<JXShadedMaterial*>(f.get());
  // Sampler 0 is the height field, read one pixel around the point to find its slope. Sampler 1 is
  // the shading map, needed whole because the slope, not the position, decides where it is read;
  // the rect at x = 40 lies well outside the 7 × 6 map.
  expectRect(shaded->regionOf(0, DXRectMake(0, 0, 10, 10), nullptr), -1, -1, 12, 12, "height");
  expectRect(shaded->regionOf(1, DXRectMake(40, 0, 1, 1), nullptr), 0, 0, 7, 6, "shading");

  Ref<JXFilter> r = filter_test::make("JXRefractedMaterial", {{"inputImage", p.image.get()},
                                                              {"inputHeightField", h.image.get()},
                                                              {"inputShadingMap", map.image.get()},
                                                              {"inputRefractedImage", p.image.get()}});
  Output both = read(r.get());
  // The refraction runs first and the shading layer is laid on its result.
  ASSERT_EQ(both.applications.size(), 2u);
  EXPECT_EQ(both.applications[0].kernelName, "refractioncolor");
  EXPECT_EQ(both.applications[0].regionSelector, MR_SELECTOR("refrROI:forRect:"));
  EXPECT_EQ(both.applications[1].kernelName, "roundalphalayer");
  EXPECT_EQ(both.applications[1].regionSelector, MR_SELECTOR("emapROI:forRect:"));
  EXPECT_NEAR(numberArgument(both.applications[1], 3), 0.025118863, 1e-9);
  // An opacity of 0 removes the refraction pass, and a map without alpha swaps roundalphalayer for
  // roundlayer. Both inputs change before the next read, so one pass with the other kernel is
  // left.
  r->setValue_forKey(number(0).get(), S("inputRefractionOpacity").get());
  r->setValue_forKey(number(0).get(), S("inputShadingMapHasAlpha").get());
  Output shadingOnly = read(r.get());
  ASSERT_EQ(shadingOnly.applications.size(), 1u);
  EXPECT_EQ(shadingOnly.only().kernelName, "roundlayer");
  auto* material = static_cast<JXRefractedMaterial*>(r.get());
  const DXRect d = DXRectMake(0, 0, 10, 10);
  // The same image index means different things to the two methods. For emapROI, 0 is the base, 1
  // the height field and 2 the map; for refrROI, 0 is the refracted image and 1 the height field.
  // The images that are seen displaced need a margin of 50 pixels, the height field a margin of 1
  // for its slope.
  expectRect(material->emapROI(0, d), -50, -50, 110, 110, "base");
  expectRect(material->emapROI(1, d), -1, -1, 12, 12, "height");
  expectRect(material->emapROI(2, d), 0, 0, 7, 6, "map");
  expectRect(material->refrROI(1, d), -1, -1, 12, 12, "refraction height");
  expectRect(material->refrROI(0, d), -50, -50, 110, 110, "refracted image");
}

// A flat height field shows the centre of the shading ball everywhere,
// within the field's alpha.
TEST(JXHeightFieldsMaterialsPixels, FlatHeightFieldShowsTheBallsCentre) {
  MRAutoreleasePool pool;
  filter_test::Pattern map = filter_test::pattern(9, 9, true, 6);
  Ref<JXColor> grey = JXColor::colorWithRed(0.4, 0.4, 0.4, 1);
  Ref<JXImage> flat = JXImage::imageWithColor(grey.get())->imageByCroppingToRect(DXRectMake(0, 0, 6, 5));
  Ref<JXFilter> f = filter_test::make("JXShadedMaterial", {{"inputImage", flat.get()},
                                                           {"inputShadingImage", map.image.get()},
                                                           {"inputScale", number(3).get()}});
  // The middle of a 9 × 9 map is 4.5, the centre of its fifth pixel, so the reference is one
  // pixel's value with no blending. The field is opaque, so its alpha leaves that colour
  // unchanged.
  const Pixel centre = around(map, 4.5, 4.5, 0, 0);
  // The field's border pixels see a slope (transparent beyond the image);
  // the inner ones a flat field.
  std::vector<uint8_t> out = filter_test::render(read(f.get()).image(), 6, 5);
  // Rows 1 to 3 and columns 1 to 4 are the inner pixels of the 6 × 5 field.
  for (int row = 1; row < 4; row++)
    for (int col = 1; col < 5; col++)
      for (int k = 0; k < 4; k++)
        EXPECT_NEAR(out[(row * 6 + col) * 4 + k], centre[k] * 255, 1) << col << ", " << row;
}

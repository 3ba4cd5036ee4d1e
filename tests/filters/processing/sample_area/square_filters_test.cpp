// The median, the cheap morphology and the filters built on it (pseudo
// median, morphological gradient and Laplacian, local contrast): their
// passes as the recorder sees them, and pixels through the CPU back end
// against direct double-precision forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "image/api/jx_sampler.h"
#include "platform/razador/number.h"
#include "platform/runtime/autorelease_pool.h"
#include "tests/filters/processing/sample_area/neighbourhood_reference.h"
#include "tests/filters/processing/sample_area/pass_recording.h"

using api_test::S;
using neighbourhood_test::at;
using pass_recording::kernelNames;
using pass_recording::values;
using Names = std::vector<std::string>;

namespace {

// Sets just the image and the radius, so any other input keeps its default; the local contrast
// test relies on this when it expects a contrast of 1.5.
Ref<JXFilter> withRadius(const char* name, JXImage* image, double radius) {
  return filter_test::make(name, {{"inputImage", image}, {"inputRadius", MRNumber::numberWithDouble(radius).get()}});
}

// Asking for the output key is what makes the filter apply its kernels, so a recorder has to exist
// before this call to see the passes. A result that is not an image comes back as null.
Ref<JXImage> outputOf(JXFilter* f) {
  return Ref<JXImage>(dynamic_cast<JXImage*>(f->valueForKey(S("outputImage").get()).get()));
}

// A null image gets a rectangle that equals none of the expected ones, so the comparison fails as
// a normal expectation instead of dereferencing null.
DXRect extentOf(JXImage* image) { return image ? image->extent() : DXRectMake(0, 0, -1, -1); }

TEST(JXCheapMorphology, SpacingsOfTheRadius) {
  MRAutoreleasePool pool;
  filter_test::Pattern p = filter_test::pattern(8, 6, false);
  struct Case {
    double radius;
    const char* kernel;
    std::vector<double> spacings;
  };
  // Spacings triple while their sum stays within the truncated radius, and the remainder forms a
  // last pass: 14 = 1 + 3 + 9 + 1 and 50 = 1 + 3 + 9 + 27 + 10. After a reach of R the covered
  // square is 2R + 1 wide, so the next spacing may be at most that without leaving gaps: reach 1
  // allows 3, reach 4 allows 9, reach 13 allows 27. A negative radius takes the same route through
  // the maximum kernel.
  const Case cases[] = {{5, "min3x3", {1, 3, 1}},         {14, "min3x3", {1, 3, 9, 1}},
                        {50, "min3x3", {1, 3, 9, 27, 10}}, {1.9, "min3x3", {1}},
                        {-2, "max3x3", {1, 1}},            {3, "min3x3", {1, 2}}};
  for (const Case& c : cases) {
    Ref<JXFilter> f = withRadius("JXCheapMorphology", p.image.get(), c.radius);
    JXFilterApplyRecorder recorder;
    Ref<JXImage> out = outputOf(f.get());
    std::vector<double> spacings;
    double reach = 0;
    for (const JXFilterApplication& a : recorder.applications()) {
      EXPECT_EQ(a.kernelName, c.kernel) << c.radius;
      // The second argument is the spacing as an (x, y) pair, and both halves have to agree for
      // the neighbourhood to stay square.
      const std::vector<double> s = values(a.arguments[1].get());
      ASSERT_EQ(s.size(), 2u);
      EXPECT_EQ(s[0], s[1]);
      // The spacing also travels as the pass's user info, as a single number, and has to match the
      // kernel argument.
      EXPECT_EQ(values(a.options->objectForKey(S("user_info").get())), (std::vector<double>{s[0]})) << c.radius;
      spacings.push_back(s[0]);
      reach += s[0];
    }
    EXPECT_EQ(spacings, c.spacings) << c.radius;
    // Each pass grows the domain by its spacing.
    EXPECT_TRUE(DXRectEqualToRect(extentOf(out.get()), DXRectMake(-reach, -reach, 8 + 2 * reach, 6 + 2 * reach)))
        << c.radius;
  }
  // A radius whose integer part is 0: the input object, nothing applied.
  for (double r : {0.0, 0.9, -0.9}) {
    Ref<JXFilter> f = withRadius("JXCheapMorphology", p.image.get(), r);
    JXFilterApplyRecorder recorder;
    // Compares pointers, not pixels: the very same image object has to come back.
    EXPECT_EQ(outputOf(f.get()).get(), p.image.get()) << r;
    EXPECT_TRUE(recorder.applications().empty()) << r;
  }
}

TEST(JXPseudoMedian, WeightChoosesOpeningClosingOrTheirMix) {
  MRAutoreleasePool pool;
  filter_test::Pattern p = filter_test::pattern(8, 6, false);
  struct Case {
    double weight;
    Names names;
  };
  // Radius 2: erosion and dilation by 1, closing (erosion by 2 of the
  // dilation), opening (dilation by 2 of the erosion).
  const Case cases[] = {
      {0, {"min3x3", "max3x3", "min3x3", "min3x3", "max3x3", "max3x3"}},
      {1, {"min3x3", "max3x3", "min3x3", "min3x3", "max3x3", "max3x3"}},
      {0.5, {"min3x3", "max3x3", "min3x3", "min3x3", "max3x3", "max3x3", "average"}},
  };
  for (const Case& c : cases) {
    Ref<JXFilter> f = filter_test::make("JXPseudoMedian", {{"inputImage", p.image.get()},
                                                           {"inputRadius", MRNumber::numberWithDouble(2).get()},
                                                           {"inputWeight", MRNumber::numberWithDouble(c.weight).get()}});
    JXFilterApplyRecorder recorder;
    Ref<JXImage> out = outputOf(f.get());
    ASSERT_NE(out.get(), nullptr);
    // Weights 0 and 1 record the same six passes, because the opening and the closing are both
    // built and just the final average is dropped. The names therefore can't tell which of the two
    // was returned; the pixel test further down does that.
    EXPECT_EQ(kernelNames(recorder), c.names) << c.weight;
    // The mix is expected on the source's own 8 by 6 extent, although the morphology passes reach
    // beyond it. For weights 0 and 1 the extent is not compared.
    if (c.weight == 0.5) {
      EXPECT_TRUE(DXRectEqualToRect(out->extent(), DXRectMake(0, 0, 8, 6)));
    }
  }
  Ref<JXFilter> zero = withRadius("JXPseudoMedian", p.image.get(), 0);
  EXPECT_EQ(outputOf(zero.get()).get(), p.image.get());
}

TEST(JXMedianFilter, DomainGrowsByOne) {
  MRAutoreleasePool pool;
  filter_test::Pattern p = filter_test::pattern(8, 6, false);
  Ref<JXFilter> f = filter_test::make("JXMedianFilter", {{"inputImage", p.image.get()}});
  JXFilterApplyRecorder recorder;
  Ref<JXImage> out = outputOf(f.get());
  // A 3 x 3 window over an 8 by 6 image has values up to one pixel outside it, which gives the 10
  // by 8 domain starting at (-1, -1).
  EXPECT_EQ(kernelNames(recorder), (Names{"median3x3"}));
  EXPECT_TRUE(DXRectEqualToRect(extentOf(out.get()), DXRectMake(-1, -1, 10, 8)));
}

TEST(JXMorphologyEdges, KeepTheDomainAndTruncateTheRadius) {
  MRAutoreleasePool pool;
  filter_test::Pattern p = filter_test::pattern(8, 6, false);
  // Radius 2.7 is cut to 2, which splits into spacings 1 and 1: two minimum passes, two maximum
  // passes, then the kernel that combines both envelopes with the source extent.
  const Names gradient{"min3x3", "min3x3", "max3x3", "max3x3", "gradient"};
  const Names laplacian{"min3x3", "min3x3", "max3x3", "max3x3", "laplacian"};
  for (const auto& [name, names] : {std::pair{"JXMorphologyGradient", gradient}, std::pair{"JXMorphologyLaplacian", laplacian}}) {
    Ref<JXFilter> f = withRadius(name, p.image.get(), 2.7);
    JXFilterApplyRecorder recorder;
    Ref<JXImage> out = outputOf(f.get());
    EXPECT_EQ(kernelNames(recorder), names) << name;
    EXPECT_TRUE(DXRectEqualToRect(extentOf(out.get()), DXRectMake(0, 0, 8, 6))) << name;
    // Below 1 both envelopes are the input, and the kernel still runs.
    Ref<JXFilter> small = withRadius(name, p.image.get(), 0.5);
    // A fresh recorder, created after the first filter has run, so its count covers the second
    // filter alone: one pass instead of five.
    JXFilterApplyRecorder inner;
    EXPECT_NE(outputOf(small.get()).get(), nullptr);
    EXPECT_EQ(kernelNames(inner).size(), 1u) << name;
  }
}

TEST(JXLocalContrast, KeepsTheExtentAndPassesTheBounds) {
  MRAutoreleasePool pool;
  filter_test::Pattern p = filter_test::pattern(8, 6, false);
  // Covers a radius below 1, both signs and a radius large enough to need several spacings.
  for (double r : {0.5, 3.0, -3.0, 25.0}) {
    Ref<JXFilter> f = withRadius("JXLocalContrast", p.image.get(), r);
    JXFilterApplyRecorder recorder;
    Ref<JXImage> out = outputOf(f.get());
    EXPECT_TRUE(DXRectEqualToRect(extentOf(out.get()), DXRectMake(0, 0, 8, 6))) << r;
    // The number of passes before it depends on the radius, so the contrast pass is looked up by
    // name instead of by position.
    const auto contrast = pass_recording::withPrefix(recorder, "morphologyContrast");
    ASSERT_EQ(contrast.size(), 1u) << r;
    const auto& args = contrast[0]->arguments;
    ASSERT_EQ(args.size(), 4u);
    // No contrast was set, so the fourth argument shows the default; the three before it have to
    // be samplers.
    EXPECT_EQ(values(args[3].get()), (std::vector<double>{1.5}));
    for (int i = 0; i < 3; i++) EXPECT_NE(dynamic_cast<JXSampler*>(args[i].get()), nullptr);
  }
  Ref<JXFilter> zero = withRadius("JXLocalContrast", p.image.get(), 0);
  EXPECT_EQ(outputOf(zero.get()).get(), p.image.get());
}

// Direct references: the square of side 2|r| + 1 (r > 0 minimum, r < 0
// maximum), the per-component 3 x 3 median.
double square(const filter_test::Pattern& p, int x, int y, int c, int r) {
  // The sign of r picks the operation and its size the window: r = 5 is the minimum over 11 x 11
  // pixels, r = -5 the maximum over the same square.
  const int R = std::abs(r);
  // Seeding with the centre is harmless because the loops visit it again, and it makes r = 0
  // return the source value.
  double m = at(p, x, y, c);
  for (int j = -R; j <= R; j++)
    for (int i = -R; i <= R; i++) m = r > 0 ? std::min(m, at(p, x + i, y + j, c)) : std::max(m, at(p, x + i, y + j, c));
  return m;
}

double median(const filter_test::Pattern& p, int x, int y, int c) {
  std::vector<double> v;
  for (int j = -1; j <= 1; j++)
    for (int i = -1; i <= 1; i++) v.push_back(at(p, x + i, y + j, c));
  // Nine values leave the fifth smallest at index 4. nth_element puts just that one in its sorted
  // place, which is enough here. Components are ordered separately, so a result may combine values
  // from different neighbours.
  std::nth_element(v.begin(), v.begin() + 4, v.end());
  return v[4];
}

// Gives the worst difference between the rendered output and the reference. A missing output
// counts as 255, the largest difference a byte can have, so callers' limits of 0 or 1 fail.
int error(const filter_test::Pattern& p, JXFilter* f, const std::function<double(int, int, int)>& value) {
  Ref<JXImage> out = outputOf(f);
  if (!out) return 255;
  return neighbourhood_test::worstError(p, filter_test::render(out.get(), p.width, p.height), value);
}

TEST(JXSampleAreaPixels, MedianAndCheapMorphologyAreExact) {
  MRAutoreleasePool pool;
  const filter_test::Pattern p = filter_test::pattern(29, 23, false, 7);
  Ref<JXFilter> m = filter_test::make("JXMedianFilter", {{"inputImage", p.image.get()}});
  // Median, minimum and maximum pick existing values without arithmetic on them, so no rounding is
  // allowed for.
  EXPECT_EQ(error(p, m.get(), [&](int x, int y, int c) { return median(p, x, y, c); }), 0);
  // Size 4 is used up exactly by spacings 1 and 3, size 5 leaves a remainder of 1, and 14 needs
  // four passes. Each chain has to equal one direct square.
  for (int r : {1, 2, 3, 5, 14, -1, -4, -5}) {
    Ref<JXFilter> f = withRadius("JXCheapMorphology", p.image.get(), r);
    EXPECT_EQ(error(p, f.get(), [&](int x, int y, int c) { return square(p, x, y, c, r); }), 0) << r;
  }
}

TEST(JXSampleAreaPixels, MorphologyEdgesAndPseudoMedian) {
  MRAutoreleasePool pool;
  const filter_test::Pattern p = filter_test::pattern(19, 17, false, 2);
  for (double r : {2.0, -3.0}) {
    // R keeps the sign. For -3 the two squares below swap roles, which changes neither the
    // absolute difference nor the sum, so both signs expect the same picture.
    const int R = static_cast<int>(r);
    Ref<JXFilter> g = withRadius("JXMorphologyGradient", p.image.get(), r);
    // Colour is the spread between the envelopes, while alpha takes the larger of the two; a
    // difference of alphas would make opaque areas clear.
    EXPECT_LE(error(p, g.get(), [&](int x, int y, int c) {
                const double d = square(p, x, y, c, -R), e = square(p, x, y, c, R);
                return c == 3 ? std::max(d, e) : std::fabs(d - e);
              }),
              1)
        << r;
    Ref<JXFilter> l = withRadius("JXMorphologyLaplacian", p.image.get(), r);
    EXPECT_LE(error(p, l.get(), [&](int x, int y, int c) {
                const double a = at(p, x, y, 3);
                if (c == 3) return a;
                // Half of alpha is the zero level, so flat areas come out mid grey. With a = 1,
                // centre 0.4 and envelopes 0.3 and 0.6 the value is 0.5 + 0.5 * (0.9 - 0.8) =
                // 0.55. Clamping to a keeps the colour valid as premultiplied.
                const double v = 0.5 * a + 0.5 * (square(p, x, y, c, -R) + square(p, x, y, c, R) - 2 * at(p, x, y, c));
                return std::clamp(v, 0.0, a);
              }),
              1)
        << r;
  }
  // Radius 2: (1 - w) opening + w closing, each from the erosion or
  // dilation by 1 and then by 2 the other way; weights 0 and 1 are the
  // opening and the closing themselves.
  auto twice = [&](int x, int y, int c, int first, int second) {
    // Both radii follow the sign rule of square: (1, -2) erodes and then dilates, which is the
    // opening, and (-1, 2) is the closing.
    const int R = std::abs(second);
    // The seed lies far outside the pixel range, so the first sample replaces it.
    double m = second > 0 ? 1e9 : -1e9;
    for (int j = -R; j <= R; j++)
      for (int i = -R; i <= R; i++) {
        const int xx = x + i, yy = y + j;
        // The first pass's image is defined on the source grown by |first|.
        const bool inside = xx >= -std::abs(first) && yy >= -std::abs(first) && xx < p.width + std::abs(first) &&
                            yy < p.height + std::abs(first);
        // Reading 0 out there matters for the closing: at x = 0 with first = -1 and second = 2, xx
        // = -2 is beyond the grown edge at -1, and its 0 wins the minimum.
        const double v = inside ? square(p, xx, yy, c, first) : 0;
        m = second > 0 ? std::min(m, v) : std::max(m, v);
      }
    return m;
  };
  for (double w : {0.0, 0.25, 1.0}) {
    Ref<JXFilter> pm = filter_test::make("JXPseudoMedian", {{"inputImage", p.image.get()},
                                                            {"inputRadius", MRNumber::numberWithDouble(2).get()},
                                                            {"inputWeight", MRNumber::numberWithDouble(w).get()}});
    EXPECT_LE(error(p, pm.get(), [&](int x, int y, int c) {
                return (1 - w) * twice(x, y, c, 1, -2) + w * twice(x, y, c, -1, 2);
              }),
              1)
        << w;
  }
}

TEST(JXSampleAreaPixels, LocalContrastAroundTheBoundsMiddle) {
  MRAutoreleasePool pool;
  const filter_test::Pattern p = filter_test::pattern(19, 17, false, 4);
  // A negative radius reads the bounds unblurred.
  Ref<JXFilter> f = filter_test::make("JXLocalContrast", {{"inputImage", p.image.get()},
                                                          {"inputRadius", MRNumber::numberWithDouble(-2).get()},
                                                          {"inputContrast", MRNumber::numberWithDouble(2).get()}});
  // The middle of minimum and maximum is the pivot and the contrast scales the distance from it:
  // bounds 0.2 and 0.6 give m = 0.4, and a pixel of 0.5 becomes 0.4 + 2 * 0.1 = 0.6. Alpha passes
  // through and limits the colour.
  EXPECT_LE(error(p, f.get(), [&](int x, int y, int c) {
              const double a = at(p, x, y, 3);
              if (c == 3) return a;
              const double m = 0.5 * (square(p, x, y, c, 2) + square(p, x, y, c, -2));
              return std::clamp(m + 2 * (at(p, x, y, c) - m), 0.0, a);
            }),
            1);
  // A contrast of 1 gives the source back at any radius.
  Ref<JXFilter> one = filter_test::make("JXLocalContrast", {{"inputImage", p.image.get()},
                                                            {"inputRadius", MRNumber::numberWithDouble(3).get()},
                                                            {"inputContrast", MRNumber::numberWithDouble(1).get()}});
  // With contrast 1 the pivot cancels, m + (v - m) = v, so the blurring of the bounds at a
  // positive radius can't show.
  EXPECT_LE(error(p, one.get(), [&](int x, int y, int c) { return at(p, x, y, c); }), 1);
}

}  // namespace

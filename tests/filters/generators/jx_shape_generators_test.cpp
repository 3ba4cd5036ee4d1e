/*
 * Checks the pattern, shape, constant colour, random and colour wheel generators in three ways.
 * Recorded kernel arguments and extents are compared with worked-out numbers, rendered pixels are
 * sampled at points well away from edges, and a final sweep feeds extreme numbers to these and to
 * the gradient and light generators. As in the filters' normal use, everything goes through names
 * and keys, with outputImage as the result; concrete types hardly appear. The sweep renders in
 * floating point, the other pixel tests in 8 bits.
 */
#include "filters/generators/jx_shape_generators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "platform/runtime/autorelease_pool.h"
#include "tests/filters/effects/distortion_test_support.h"

using namespace distortion_test;

namespace {

Ref<JXColor> rgba(double r, double g, double b, double a = 1) { return JXColor::colorWithRed(r, g, b, a); }

// The 8-bit pixel at the working-space point (x, y) of an image rendered
// over (0, 0, w, h).
Pixel at(const std::vector<uint8_t>& r, int w, int h, double x, double y) {
  // The conversion to int drops the fraction, so (14, 22) and (14.5, 22.5) name the same pixel;
  // coordinates must not be negative. Rows are stored top first: in a 48 by 48 image y = 22
  // becomes row 25, and x = 14 gives byte (25 * 48 + 14) * 4 = 4856.
  const int col = static_cast<int>(x), row = h - 1 - static_cast<int>(y);
  const size_t i = (static_cast<size_t>(row) * w + col) * 4;
  return {r[i] / 255.0, r[i + 1] / 255.0, r[i + 2] / 255.0, r[i + 3] / 255.0};
}

void expectPixel(Pixel got, Pixel want, const std::string& what) {
  for (int k = 0; k < 4; k++) EXPECT_NEAR(got[k], want[k], 2.5 / 255) << what << " channel " << k;
}

}  // namespace

// The pattern vector: (f, 2k, (1 - k)/2, 0); a width within 1e-6 of 0 is
// one colour at frequency 500000; the sharpness is held to 0 ... 1.
TEST(JXPatternGenerators, RecordPatternVector) {
  MRAutoreleasePool pool;
  Ref<JXColor> white = rgba(1, 1, 1), black = rgba(0, 0, 0);
  // The frequency f is 1 / (2 * width), since a period is one cell of each colour: width 80 gives
  // 1/160. The slope k is 1 / (1 - sharpness + 0.00001): sharpness 1 gives 100000 and 0.5 gives 1
  // / 0.50001. Sharpness 2 is held to 1 and -1 to 0, hence 100000 and 1 / 1.00001. Width 0 counts
  // as 1e-6, hence 500000.
  struct Case {
    double width, sharpness;
    double f, k;
    bool oneColour;
  } cases[] = {
      {80, 1, 1.0 / 160, 100000, false}, {0, 1, 500000, 100000, true},   {1e-7, 0.5, 500000, 1 / 0.50001, true},
      {20, 2, 1.0 / 40, 100000, false},  {20, -1, 1.0 / 40, 1 / 1.00001, false},
  };
  for (const char* name : {"JXCheckerboardGenerator", "JXStripesGenerator"})
    for (const Case& c : cases) {
      Ref<MRNumber> w = number(c.width), s = number(c.sharpness);
      Ref<JXFilter> f = filter_test::make(name, {{"inputWidth", w.get()}, {"inputSharpness", s.get()}});
      Output out = read(f.get());
      ASSERT_EQ(out.applications.size(), 1u);
      const JXFilterApplication& a = out.only();
      EXPECT_EQ(a.kernelName, std::string(name) == "JXStripesGenerator" ? "stripes" : "checkerboard");
      // The size is asserted first because arguments 1 to 3, the two colours and the pattern
      // vector, are indexed below.
      ASSERT_EQ(a.arguments.size(), 4u);
      // Compares objects: for a width near zero the first colour is handed over twice, so the very
      // fast pattern cannot show as noise between two colours.
      EXPECT_EQ(a.arguments[2].get(), c.oneColour ? a.arguments[1].get() : f->valueForKey(S("inputColor1").get()).get());
      JXVector* p = vectorArgument(a, 3);
      ASSERT_NE(p, nullptr);
      EXPECT_FLOAT_EQ(p->X(), static_cast<float>(c.f)) << name << " " << c.width;
      EXPECT_FLOAT_EQ(p->Y(), 2 * static_cast<float>(c.k)) << name << " " << c.width;
      // The third component places the edge's slope around its middle: for k = 100000 the vector
      // holds 200000 and -49999.5, and 200000 * v - 49999.5 is 0.5 at v = 0.5.
      EXPECT_FLOAT_EQ(p->Z(), (1 - static_cast<float>(c.k)) * 0.5f) << name << " " << c.width;
      EXPECT_TRUE(DXRectIsInfinite(out.image()->extent()));
    }
}

// Domains: the circle's square of side 2r + e, the rectangle grown by e/2
// (the rectangle itself at e = 0, whose slope stays 100000), the wheel's
// square of side 2r.
TEST(JXShapeGenerators, DomainsAndArguments) {
  MRAutoreleasePool pool;
  Ref<JXVector> c = vec(50, 40), rect = JXVector::vectorWithX(10, 20, 30, 40);
  Ref<MRNumber> r = number(20), e = number(3), zero = number(0);
  Ref<JXFilter> circle = filter_test::make("JXCircleGenerator", {{"inputCenter", c.get()}, {"inputRadius", r.get()},
                                                                 {"inputEdgeBlur", e.get()}});
  Output out = read(circle.get());
  EXPECT_EQ(out.only().kernelName, "circle");
  // The half side is 20 + 3/2 = 21.5, so about (50, 40) the circle spans 28.5 ... 71.5 by 18.5 ...
  // 61.5.
  expectRect(out.image()->extent(), 28, 18, 44, 44);  // 28.5 ... 71.5 rounded outward
  // The edge's slope is the reciprocal of the blur, here 1/3. A blur of 0 has no finite
  // reciprocal, which is why the rectangle below expects 100000.
  EXPECT_FLOAT_EQ(vectorArgument(out.only(), 1)->Y(), 1 / 3.0);
  Ref<JXFilter> rectangle =
      filter_test::make("JXRectangleGenerator", {{"inputRectangle", rect.get()}, {"inputEdgeBlur", zero.get()}});
  out = read(rectangle.get());
  EXPECT_EQ(out.only().kernelName, "rectangle");
  expectRect(out.image()->extent(), 10, 20, 30, 40);
  EXPECT_FLOAT_EQ(vectorArgument(out.only(), 0)->Y(), 100000);
  // The same filter is read again with a blur of 3, so its extent has to follow the changed input.
  // It grows by 1.5 on each side before rounding.
  rectangle->setValue_forKey(e.get(), S("inputEdgeBlur").get());
  expectRect(read(rectangle.get()).image()->extent(), 8, 18, 34, 44);  // 8.5 ... 41.5 rounded outward
  Ref<JXFilter> wheel = filter_test::make("JXColorWheelGenerator", {{"inputCenter", c.get()}, {"inputRadius", r.get()}});
  out = read(wheel.get());
  EXPECT_EQ(out.only().kernelName, "colorWheel");
  expectRect(out.image()->extent(), 30, 20, 40, 40);
  EXPECT_FLOAT_EQ(numberArgument(out.only(), 3), 1 / 20.0f);
  EXPECT_EQ(static_cast<JXColorWheelGenerator*>(wheel.get())->createColorAtPoint(DXPoint{50, 40}), nullptr);
}

// The constant colour and the random field are infinite; two random
// fields show the same pixels, which repeat every 256.
TEST(JXShapeGeneratorsPixels, ConstantAndRandom) {
  MRAutoreleasePool pool;
  Ref<JXColor> colour = rgba(0.2, 0.4, 0.6);
  Ref<JXFilter> constant = filter_test::make("JXConstantColorGenerator", {{"inputColor", colour.get()}});
  Output out = read(constant.get());
  // No kernel runs for a constant colour; the output is an infinite image of that colour.
  EXPECT_TRUE(out.applications.empty());
  EXPECT_TRUE(DXRectIsInfinite(out.image()->extent()));
  std::vector<uint8_t> r = filter_test::render(out.image(), 4, 4);
  expectPixel(at(r, 4, 4, 1.5, 2.5), {0.2, 0.4, 0.6, 1}, "constant");
  Ref<JXFilter> a = filter_test::make("JXRandomGenerator", {}), b = filter_test::make("JXRandomGenerator", {});
  Output oa = read(a.get()), ob = read(b.get());
  ASSERT_EQ(oa.applications.size(), 1u);
  // The field is a finite tile repeated by a tiling kernel, which gives both the infinite extent
  // and the period checked below.
  EXPECT_EQ(oa.only().kernelName, "affineTile");
  EXPECT_TRUE(DXRectIsInfinite(oa.image()->extent()));
  std::vector<uint8_t> ra = filter_test::render(oa.image(), 300, 260), rb = filter_test::render(ob.image(), 300, 260);
  // Two separate filters must agree byte for byte: the noise is fixed, not drawn anew for each
  // filter.
  EXPECT_EQ(ra, rb);
  int differing = 0;
  // In a 300-pixel row, columns 0 to 43 have a partner 256 to the right. Differences are counted
  // so that a mismatch gives one failure and not thousands.
  for (int row = 0; row < 260; row++)
    for (int col = 0; col + 256 < 300; col++)
      for (int k = 0; k < 4; k++) differing += ra[(row * 300 + col) * 4 + k] != ra[(row * 300 + col + 256) * 4 + k];
  EXPECT_EQ(differing, 0);
}

// Cell colours and the period of the patterns; the disc and the
// rectangle inside and out; the wheel's centre and rim.
TEST(JXShapeGeneratorsPixels, CellsShapesAndWheel) {
  MRAutoreleasePool pool;
  Ref<JXColor> c0 = rgba(1, 0.5, 0), c1 = rgba(0, 0, 1, 0.5);
  Ref<JXVector> centre = vec(10, 10);
  Ref<MRNumber> w = number(8), sharp = number(1);
  // Expected pixels are premultiplied: blue at alpha 0.5 reads (0, 0, 0.5, 0.5).
  const Pixel p0{1, 0.5, 0, 1}, p1{0, 0, 0.5, 0.5};
  for (const char* name : {"JXCheckerboardGenerator", "JXStripesGenerator"}) {
    const bool checker = std::string(name) == "JXCheckerboardGenerator";
    Ref<JXFilter> f = filter_test::make(name, {{"inputCenter", centre.get()}, {"inputColor0", c0.get()},
                                               {"inputColor1", c1.get()}, {"inputWidth", w.get()},
                                               {"inputSharpness", sharp.get()}});
    std::vector<uint8_t> r = filter_test::render(read(f.get()).image(), 48, 48);
    // From the centre at 10, cells 8 wide run 10 ... 18 and 18 ... 26, so 14 and 22 fall near the
    // middle of neighbouring cells, clear of the edges. Stripes change along x alone: (14, 22)
    // keeps the first colour there, while the checkerboard changes with each step in x or y and is
    // back at the first colour at (22, 22).
    expectPixel(at(r, 48, 48, 14, 14), p0, name);
    expectPixel(at(r, 48, 48, 22, 14), p1, name);
    expectPixel(at(r, 48, 48, 22, 22), checker ? p0 : p1, name);
    expectPixel(at(r, 48, 48, 14, 22), checker ? p1 : p0, name);
    int differing = 0;
    // The period is two cells, 16 pixels. Each pixel is compared with the one 16 columns on and
    // the one 16 rows on, so both loops stop 16 short of the image's side.
    for (int row = 0; row + 16 < 48; row++)
      for (int col = 0; col + 16 < 48; col++)
        for (int k = 0; k < 4; k++) {
          const size_t i = (row * 48 + col) * 4 + k;
          differing += r[i] != r[i + 16 * 4] || r[i] != r[i + 16 * 48 * 4];
        }
    EXPECT_EQ(differing, 0) << name;
  }
  Ref<JXColor> white = rgba(1, 1, 1);
  Ref<MRNumber> radius = number(10), edge = number(2);
  Ref<JXVector> disc = vec(20, 20);
  Ref<JXFilter> circle = filter_test::make(
      "JXCircleGenerator", {{"inputColor", c0.get()}, {"inputCenter", disc.get()}, {"inputRadius", radius.get()}, {"inputEdgeBlur", edge.get()}});
  std::vector<uint8_t> r = filter_test::render(read(circle.get()).image(), 40, 40);
  // The point is about 7.5 from the centre, more than the blur width of 2 inside the radius of 10.
  // The second point is about 11.5 away, past the 10 + 1 where the blurred edge ends.
  expectPixel(at(r, 40, 40, 20.5, 27.5), p0, "circle inside");
  expectPixel(at(r, 40, 40, 20.5, 31.5), {0, 0, 0, 0}, "circle outside");
  Ref<JXVector> rect = JXVector::vectorWithX(5, 6, 20, 10);
  Ref<JXFilter> rectangle = filter_test::make(
      "JXRectangleGenerator", {{"inputColor", c0.get()}, {"inputRectangle", rect.get()}, {"inputEdgeBlur", edge.get()}});
  r = filter_test::render(read(rectangle.get()).image(), 40, 40);
  // The rectangle spans 5 ... 25 by 6 ... 16. The first point is 1.5 below its top edge and the
  // second 1.5 above it, both further than half the blur, which is 1.
  expectPixel(at(r, 40, 40, 7.5, 14.5), p0, "rectangle inside");
  expectPixel(at(r, 40, 40, 15.5, 17.5), {0, 0, 0, 0}, "rectangle above");
  Ref<JXVector> hub = vec(20.5, 20.5);
  Ref<JXFilter> wheel = filter_test::make("JXColorWheelGenerator", {{"inputCenter", hub.get()}, {"inputRadius", radius.get()}});
  r = filter_test::render(read(wheel.get()).image(), 40, 40);
  expectPixel(at(r, 40, 40, 20, 20), {1, 1, 1, 1}, "wheel centre");
  // The pixel's middle is 9 from the hub on a radius of 10, hence the 0.9. Hue 0 is red, so red
  // stays near 1 while blue falls to about 1 - 0.9 = 0.1.
  const Pixel rim = at(r, 40, 40, 29.5, 20.5);  // saturation 0.9 at hue 0
  EXPECT_GT(rim[0], 0.9);
  EXPECT_LT(rim[2], 0.2);
}

// Defaults, then 0, -1, NaN, both infinities and 1e30 in every number and
// vector component: no crash, and every rendered pixel finite.
TEST(JXShapeGeneratorsPixels, DegenerateNumbersKeepPixelsFinite) {
  MRAutoreleasePool pool;
  // One value for each way the arithmetic can break down: division by zero, a wrong sign, NaN
  // spreading through comparisons, infinities, and a finite number whose square overflows a float.
  const double bads[] = {0, -1, std::nan(""), std::numeric_limits<double>::infinity(),
                         -std::numeric_limits<double>::infinity(), 1e30};
  struct Input {
    const char* name;
    const char* key;
    int components;  // 0 for a number
  } inputs[] = {
      {"JXCheckerboardGenerator", "inputWidth", 0}, {"JXCheckerboardGenerator", "inputSharpness", 0},
      {"JXCheckerboardGenerator", "inputCenter", 2}, {"JXStripesGenerator", "inputWidth", 0},
      {"JXCircleGenerator", "inputRadius", 0},       {"JXCircleGenerator", "inputEdgeBlur", 0},
      {"JXRectangleGenerator", "inputEdgeBlur", 0},  {"JXRectangleGenerator", "inputRectangle", 4},
      {"JXColorWheelGenerator", "inputRadius", 0},   {"JXColorWheelGenerator", "inputSaturation", 0},
      {"JXColorWheelGenerator", "inputBrightness", 0},
      {"JXLinearGradient", "inputPoint0", 2},        {"JXRadialGradient", "inputRadius0", 0},
      {"JXRadialGradient", "inputRadius1", 0},       {"JXGaussianGradient", "inputRadius", 0},
      {"JXLenticularHaloGenerator", "inputHaloOverlap", 0}, {"JXStarShineGenerator", "inputEpsilon", 0},
      {"JXStarShineGenerator", "inputCrossOpacity", 0},     {"JXSunbeamsGenerator", "inputStriationContrast", 0},
      {"JXSumOf8Conics", "inputNoiseAmount", 0},     {"JXSumOf8Conics", "inputCenter1", 2},
  };
  // A number has 0 components but still needs one pass, hence the maximum with 1. Vectors get one
  // pass per component, so one bad component at a time meets sound neighbours.
  for (const Input& in : inputs)
    for (int i = 0; i < std::max(in.components, 1); i++)
      for (double bad : bads) {
        // A new filter for each value keeps an earlier bad input from carrying over; all inputs
        // but the one under test stay at their defaults.
        Ref<JXFilter> f = filter_test::make(in.name, {});
        if (in.components == 0) {
          Ref<MRNumber> n = number(bad);
          f->setValue_forKey(n.get(), S(in.key).get());
        } else {
          // Ordinary values fill the components that are not under test. A point uses the first
          // two; the rectangle uses all four, as origin (5, 5) and size 20 by 20. The conics take
          // 0.05 instead.
          double v[4] = {5, 5, 20, 20};
          if (std::string(in.name) == "JXSumOf8Conics") v[0] = v[1] = 0.05;
          v[i] = bad;
          Ref<JXVector> vv = JXVector::vectorWithValues(v, in.components);
          f->setValue_forKey(vv.get(), S(in.key).get());
        }
        Ref<MRObject> out = f->valueForKey(S("outputImage").get());
        auto* image = dynamic_cast<JXImage*>(out.get());
        // Having no image is an accepted answer to a bad number; only an image that is returned
        // has to be finite.
        if (image == nullptr) continue;
        std::vector<float> px = filter_test::renderFloat(image, 16, 16);
        bool finite = true;
        for (float p : px) finite = finite && std::isfinite(p);
        // The message names filter, key, component and value, so a failure can be repeated alone.
        // EXPECT lets the other combinations run.
        EXPECT_TRUE(finite) << in.name << " " << in.key << "[" << i << "] = " << bad;
      }
}

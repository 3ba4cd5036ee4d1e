// The pattern, chop-line and crop-alpha filters: the numbers and region
// callbacks of the tilings, the passes of the chop lines, the ball's
// vectors, and pixels: a periodic tiling anchored at its centre and a crop
// clear outside the ball.

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dizuzi/geometry.h"
#include "platform/runtime/message.h"
#include "tests/uibundle/filters/generator_test_support.h"
#include "uibundle/filters/pattern_filters.h"

namespace {

using namespace generator_test;

// Red depends only on x and green only on y, so a tiling that swaps, flips or shifts an axis shows
// up in the colours. Alpha is 1 throughout.
Picture tile(int w, int h) {
  return picture(w, h, [=](double x, double y) {
    return Pixel{x / w, y / h, 0.5 * (x + y) / (w + h), 1};
  });
}

// The sides are one more than round numbers because a period is the scale times the side less one:
// 2 · 100 = 200 across and 2 · 50 = 100 up.
TEST(JXPatternRepeat, NumbersAndRegion) {
  Picture t = tile(101, 51);
  Ref<MRNumber> scale = num(2);
  Ref<JXVector> centre = vec(10, 10);
  Ref<JXFilter> f = make("JXPatternRepeat", {{"inputImage", t.image.get()}, {"inputScale", scale.get()},
                                            {"inputCenter", centre.get()}});
  Output out = read(f.get());
  ASSERT_NE(out.image(), nullptr);
  const JXFilterApplication& a = out.last();
  EXPECT_EQ(a.kernelName, "patternRepeat3");
  EXPECT_STREQ(a.regionSelector.name(), "patternRepeat3ROI:forRect:userInfo:");
  // The offset is minus the centre over the period: −10 / 200 = −0.05 and −10 / 100 = −0.1. Vector
  // 1 below holds the reciprocals of the periods, 0.005 and 0.01.
  EXPECT_FLOAT_EQ(static_cast<float>(vector(a, 2)->X()), -0.05f);
  EXPECT_FLOAT_EQ(static_cast<float>(vector(a, 2)->Y()), -0.1f);
  EXPECT_DOUBLE_EQ(vector(a, 1)->X(), 0.005);
  EXPECT_DOUBLE_EQ(vector(a, 1)->Y(), 0.01);
  EXPECT_EQ(vector(a, 3)->X(), 100);
  EXPECT_EQ(vector(a, 3)->Y(), 50);
  // The user info is the tile's sampler itself, which the region callback gets back. That is why
  // the direct calls below pass argument 0.
  EXPECT_EQ(option(a, "user_info"), a.arguments[0].get());
  // Without a definition the tiling is not cut to the tile's extent.
  EXPECT_EQ(option(a, "definition"), nullptr);
  // Any destination rectangle needs the whole tile.
  auto* repeat = dynamic_cast<JXPatternRepeat*>(f.get());
  ASSERT_NE(repeat, nullptr);
  expectRect(repeat->patternRepeat3ROI(0, DXRect{{500, -70}, {3, 3}}, a.arguments[0].get()), 0, 0, 101, 51);
  // A tile without bounds answers no region rather than an infinite one.
  Ref<JXImage> endless = JXImage::imageWithColor(colour(1, 0, 0).get());
  // An image of one colour has no edges, so its sampler's extent is infinite.
  Ref<JXSampler> s = JXSampler::samplerWithImage(endless.get());
  EXPECT_TRUE(DXRectIsNull(repeat->patternRepeat3ROI(0, DXRect{{0, 0}, {3, 3}}, s.get())));
}

// The fill has neither scale nor centre: the periods are the side less one, 1 / 100 = 0.01 and 1 /
// 50 = 0.02, and the offset is 0.
TEST(JXPatternFill, NumbersAndRegion) {
  Picture t = tile(101, 51);
  Ref<JXFilter> f = make("JXPatternFill", {{"inputImage", t.image.get()}});
  Output out = read(f.get());
  ASSERT_NE(out.image(), nullptr);
  const JXFilterApplication& a = out.last();
  EXPECT_EQ(a.kernelName, "patternRepeat2");
  EXPECT_STREQ(a.regionSelector.name(), "patternRepeat2ROI:forRect:userInfo:");
  EXPECT_DOUBLE_EQ(vector(a, 1)->X(), 0.01);
  EXPECT_DOUBLE_EQ(vector(a, 1)->Y(), 0.02);
  EXPECT_EQ(vector(a, 2)->X(), 0);
  EXPECT_EQ(vector(a, 3)->X(), 100);
  auto* fill = dynamic_cast<JXPatternFill*>(f.get());
  // The rectangle asked for lies partly off the tile, and the answer is still the tile's full
  // extent.
  expectRect(fill->patternRepeat2ROI(0, DXRect{{-9, 9}, {1, 1}}, a.arguments[0].get()), 0, 0, 101, 51);
}

TEST(JXChopLines, PassesBySwitchAndType) {
  Picture p = tile(8, 8);
  Ref<MRNumber> on = num(1);
  Ref<JXFilter> off = make("JXChopLines", {{"inputImage", p.image.get()}});
  Output none = read(off.get());
  // With no display switch set the filter hands the input object back, not a copy, and applies no
  // kernel.
  EXPECT_EQ(none.object.get(), p.image.get());
  EXPECT_TRUE(none.applications.empty());
  struct Case {
    double type;
    const char* kernel;
  };
  // Types 6 and −1 lie outside the handled numbers and fall back to the kernel of type 0, so an
  // odd value still draws something.
  for (const Case c : {Case{0, "chopLines1"}, Case{1, "chopLines2"}, Case{3, "chopLines4"}, Case{4, "chopLines6"},
                       Case{5, "chopLines7"}, Case{6, "chopLines1"}, Case{-1, "chopLines1"}}) {
    SCOPED_TRACE(c.type);
    Ref<MRNumber> type = num(c.type);
    Output out = read(make("JXChopLines", {{"inputImage", p.image.get()}, {"inputChopType", type.get()},
                                           {"inputDisplayChopLines", on.get()}})
                          .get());
    ASSERT_EQ(out.applications.size(), 1u);
    EXPECT_EQ(out.last().kernelName, c.kernel);
    expectRect(definitionExtent(out.last()), 0, 0, 8, 8);
  }
  // Chop lines and the figure rectangle: the figure pass samples the chop
  // pass's result, with the corners as first and fourth point.
  Ref<JXVector> f1 = vec(1, 2), f2 = vec(6, 7);
  JXFilterApplyRecorder outer;
  Output two = read(make("JXChopLines", {{"inputImage", p.image.get()}, {"inputDisplayChopLines", on.get()},
                                         {"inputDisplayFigureRectangle", on.get()}, {"inputFigurePoint1", f1.get()},
                                         {"inputFigurePoint2", f2.get()}})
                        .get());
  // Kernels are listed in the order they were applied, so last() below is the figure pass.
  ASSERT_EQ(two.kernels(), (std::vector<std::string>{"chopLines1", "chopLines1"}));
  // Vector 1 holds the x and vector 2 the y of four points. X is the first point's and W the
  // fourth's, so (1, 2) and (6, 7) show up as 1 and 6 here and as 7 in the last check; the second
  // point's y stays 0.
  EXPECT_EQ(vector(two.last(), 1)->X(), 1);
  EXPECT_EQ(vector(two.last(), 1)->W(), 6);
  EXPECT_EQ(vector(two.last(), 2)->Y(), 0);
  EXPECT_EQ(vector(two.last(), 2)->W(), 7);
  // The label: baseline in the second point's y (horizontal) or x.
  Ref<MRNumber> base = num(3), vertical = num(0);
  Output label = read(make("JXChopLines", {{"inputImage", p.image.get()}, {"inputDisplayLabelRectangle", on.get()},
                                           {"inputLabelBaseline", base.get()}, {"inputHorizontal", on.get()}})
                          .get());
  // The horizontal switch picks the kernel: chopLines5 when it is 1, chopLines6 when it is 0. The
  // baseline then moves from the y vector to the x vector.
  EXPECT_EQ(label.last().kernelName, "chopLines5");
  EXPECT_EQ(vector(label.last(), 2)->Y(), 3);
  Output side = read(make("JXChopLines", {{"inputImage", p.image.get()}, {"inputDisplayLabelRectangle", on.get()},
                                          {"inputLabelBaseline", base.get()}, {"inputHorizontal", vertical.get()}})
                         .get());
  EXPECT_EQ(side.last().kernelName, "chopLines6");
  EXPECT_EQ(vector(side.last(), 1)->Y(), 3);
}

TEST(JXCropAlphaFilter, BallVectors) {
  Picture p = tile(100, 100);
  Ref<JXVector> centre = vec(50, 50);
  Ref<MRNumber> radius = num(50);
  Output out = read(make("JXCropAlphaFilter", {{"inputImage", p.image.get()}, {"inputBallCenter", centre.get()},
                                               {"inputBallRadius", radius.get()}})
                        .get());
  ASSERT_NE(out.image(), nullptr);
  const JXFilterApplication& a = out.last();
  EXPECT_EQ(a.kernelName, "cropAlpha");
  // The scale is 1 / 50 and the offset −50 / 50, so a position p becomes p · 0.02 − 1: 0 at the
  // centre, 1 at x = 100 on the rim.
  EXPECT_DOUBLE_EQ(vector(a, 1)->X(), 0.02);
  EXPECT_DOUBLE_EQ(vector(a, 1)->Y(), 0.02);
  EXPECT_EQ(vector(a, 2)->X(), -1);
  EXPECT_EQ(vector(a, 2)->Y(), -1);
  EXPECT_EQ(a.arguments[3].get(), radius.get());
  expectRect(definitionExtent(a), 0, 0, 100, 100);
}

TEST(JXPatternFilters, UnsetObjectsGiveNil) {
  // Before, a nil image or centre raised out of outputImage.
  Picture p = tile(4, 4);
  Ref<JXVector> centre = vec(1, 1);
  Ref<MRNumber> one = num(1);
  struct Case {
    const char* name;
    // The pointers own nothing; p, centre and one above keep the objects alive while the cases
    // run.
    std::vector<std::pair<const char*, MRObject*>> inputs;
  };
  // Each case leaves out at least one object its filter needs. The chop lines have a switch set,
  // since a pass that has to draw is what needs the image.
  const Case cases[] = {
      {"JXPatternRepeat", {{"inputScale", one.get()}, {"inputCenter", centre.get()}}},
      {"JXPatternRepeat", {{"inputImage", p.image.get()}, {"inputScale", one.get()}}},
      {"JXPatternFill", {}},
      {"JXChopLines", {{"inputDisplayChopLines", one.get()}}},
      {"JXCropAlphaFilter", {{"inputImage", p.image.get()}, {"inputBallCenter", centre.get()}}},
      {"JXCropAlphaFilter", {{"inputBallCenter", centre.get()}, {"inputBallRadius", one.get()}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ref<JXFilter> f = make(c.name, {});
    for (const auto& [key, value] : c.inputs) f->setValue_forKey(value, S(key).get());
    // Declared outside the macro, whose statement runs in a scope of its own, so that the object
    // can be checked afterwards.
    Output out;
    EXPECT_NO_THROW(out = read(f.get()));
    EXPECT_EQ(out.object.get(), nullptr);
  }
}

TEST(JXPatternFilterPixels, TilingIsPeriodicAndAnchoredAtTheCentre) {
  // A 9 × 5 tile at scale 2 about (3, 1): period 2·(9 − 1) = 16 across and
  // 2·(5 − 1) = 8 up; at the centre the tile's first pixel centre.
  Picture t = tile(9, 5);
  Ref<MRNumber> scale = num(2);
  Ref<JXVector> centre = vec(3, 1);
  Render r = render(read(make("JXPatternRepeat", {{"inputImage", t.image.get()}, {"inputScale", scale.get()},
                                                   {"inputCenter", centre.get()}})
                              .get())
                         .image(),
                     40, 20);
  ASSERT_FALSE(r.empty());
  EXPECT_LE(worstError(r, [&](double x, double y) {
              // The fraction comes from floor, not truncation, so it stays in 0 to 1 left of the
              // centre too: x = 1 gives u = −0.125, fraction 0.875 and tile position 7.5.
              // Positions run from 0.5 to 8.5, from the first pixel's centre to the last's, so the
              // reference never samples past the tile's edge.
              const double u = (x - 3) / 16, v = (y - 1) / 8;
              return t.bilinear(0.5 + (u - std::floor(u)) * 8, 0.5 + (v - std::floor(v)) * 4);
            }),
            2.0);
  // One period on in both directions must look the same. The limits keep the second look-up inside
  // the render: 23 + 16 = 39 and 11 + 8 = 19.
  for (int row = 0; row < 12; row++)
    for (int col = 0; col < 24; col++)
      for (int k = 0; k < 4; k++) EXPECT_NEAR(r.at(col, row)[k], r.at(col + 16, row + 8)[k], 1e-5);
}

TEST(JXPatternFilterPixels, CropClearsOutsideTheBall) {
  // One flat colour, so differences in the result come from the crop's coverage alone.
  Picture p = picture(32, 32, [](double, double) { return Pixel{0.2, 0.6, 0.4, 1}; });
  Ref<JXVector> centre = vec(16, 16);
  Ref<MRNumber> radius = num(10);
  Render r = render(read(make("JXCropAlphaFilter", {{"inputImage", p.image.get()}, {"inputBallCenter", centre.get()},
                                                    {"inputBallRadius", radius.get()}})
                              .get())
                         .image(),
                     32, 32);
  ASSERT_FALSE(r.empty());
  EXPECT_LE(worstError(r, [](double x, double y) {
              // Coverage falls from 1 to 0 over one pixel around the rim: 1 at a distance of 9.5,
              // 0.5 at 10, 0 at 10.5. Colour and alpha are both multiplied by it, as the pixels
              // are premultiplied.
              const double c = std::fmin(std::fmax(10 - std::hypot(x - 16, y - 16) + 0.5, 0.0), 1.0);
              return Pixel{0.2 * c, 0.6 * c, 0.4 * c, c};
            }),
            2.0);
  // Pixel (2, 2) has its centre about 19 from the ball's, far beyond the ramp, so its alpha must
  // be exactly 0.
  EXPECT_EQ(r.at(2, 2)[3], 0);
  EXPECT_NEAR(r.at(16, 16)[3], 1, 1e-6);
}

TEST(JXPatternFilterPixels, ChopLinesOverTheImage) {
  // The image has no green, so any green in the result comes from the lines. Its half alpha shows
  // that the image between them is kept as it was.
  Picture p = picture(16, 16, [](double, double) { return Pixel{0, 0, 0.5, 0.5}; });
  Ref<MRNumber> on = num(1);
  // Corners on half coordinates put the lines through pixel centres, where they have their full
  // strength.
  Ref<JXVector> d1 = vec(3.5, 4.5), d2 = vec(12.5, 10.5);
  Render r = render(read(make("JXChopLines", {{"inputImage", p.image.get()}, {"inputDisplayDurnelRectangle", on.get()},
                                              {"inputDurnelPoint1", d1.get()}, {"inputDurnelPoint2", d2.get()}})
                              .get())
                         .image(),
                     16, 16);
  ASSERT_FALSE(r.empty());
  EXPECT_NEAR(r.at(3, 8)[1], 0.6, 1e-3);   // on x = 3.5
  EXPECT_NEAR(r.at(8, 10)[1], 0.6, 1e-3);  // on y = 10.5
  // Pixel (8, 8) has its centre at (8.5, 8.5), two pixels from the nearest line, y = 10.5.
  EXPECT_NEAR(r.at(8, 8)[2], 0.5, 1.0 / 255);   // the image between the lines
  EXPECT_NEAR(r.at(8, 8)[1], 0, 1e-3);
}

}  // namespace

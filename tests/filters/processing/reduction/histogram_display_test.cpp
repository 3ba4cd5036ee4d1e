// The histogram display: its extent, its region of interest and the bars
// it draws.
#include <gtest/gtest.h>

#include <vector>

#include "filters/processing/reduction/jx_histogram_display.h"
#include "platform/runtime/autorelease_pool.h"
#include "tests/filters/processing/reduction/reduction_test_support.h"

using namespace reduction_test;

namespace {

Ref<JXFilter> display(JXImage* strip, double height) {
  return filter_test::make("JXHistogramDisplay", {{"inputImage", strip}, {"inputHeight", n(height).get()}});
}

TEST(JXHistogramDisplay, ExtentAndRegion) {
  MRAutoreleasePool pool;
  const FloatImage strip = flatImage(64, 1, 0.5f, 0.25f, 0, 1);
  Ref<JXImage> out = outputImage(display(strip.image.get(), 100).get());
  ASSERT_TRUE(out);
  const DXRect e = out->extent();
  EXPECT_EQ(e.origin.x, 0);
  EXPECT_EQ(e.origin.y, 0);
  EXPECT_EQ(e.size.width, 64);
  EXPECT_EQ(e.size.height, 100);
  // A strip reaching to 64.6 gives 64 columns (truncated).
  Ref<JXImage> wider = strip.image->imageByApplyingTransform(DXAffineTransformMakeScale(64.6 / 64, 1));
  EXPECT_EQ(outputImage(display(wider.get(), 10).get())->extent().size.width, 64);
  // Without a height, or with a negative one, no rows.
  Ref<JXFilter> none = filter_test::make("JXHistogramDisplay", {{"inputImage", strip.image.get()}});
  EXPECT_EQ(outputImage(none.get())->extent().size.height, 0);
  Ref<JXHistogramDisplay> f = MRMake<JXHistogramDisplay>();
  const DXRect r = f->regionOf(0, DXRectMake(10, 20, 5, 30), nullptr);
  EXPECT_EQ(r.origin.x, 10);
  EXPECT_EQ(r.origin.y, 0);
  EXPECT_EQ(r.size.width, 5);
  EXPECT_EQ(r.size.height, 1);
}

// Bin values 0.5 red and 0.25 green at height 8: red lit in rows 0 to 3,
// green in rows 0 and 1, blue nowhere, alpha 1.
TEST(JXHistogramDisplayPixels, BarsOfTheBinValues) {
  MRAutoreleasePool pool;
  const FloatImage strip = flatImage(4, 1, 0.5f, 0.25f, 0, 1);
  Ref<JXImage> out = outputImage(display(strip.image.get(), 8).get());
  const std::vector<float> got = renderRect(out.get(), 0, 0, 4, 8);
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 4; x++) {
      const float* p = &got[(static_cast<size_t>(y) * 4 + x) * 4];
      EXPECT_EQ(p[0], y < 4 ? 1.0f : 0.0f) << x << ", " << y;
      EXPECT_EQ(p[1], y < 2 ? 1.0f : 0.0f) << x << ", " << y;
      EXPECT_EQ(p[2], 0.0f);
      EXPECT_EQ(p[3], 1.0f);
    }
}

}  // namespace

namespace {

// Drawn from a histogram promise (16-bit pixels made at render time): half
// the pixels in bin 1 at scale 1 give a bar of half the height.
TEST(JXHistogramDisplayPixels, BarsOfAHistogramPromise) {
  MRAutoreleasePool pool;
  std::vector<float> p;
  for (int i = 0; i < 16; i++) p.insert(p.end(), {i < 8 ? 0.3f : 0.8f, 0, 0, 1});
  const FloatImage im = floatImage(4, 4, std::move(p));
  Ref<JXFilter> h = filter_test::make("JXHistogram", {{"inputImage", im.image.get()},
                                                      {"inputBuckets", n(4).get()},
                                                      {"inputScale", n(1).get()},
                                                      {"inputQuality", n(1).get()}});
  Ref<JXImage> strip = outputImage(h.get());
  ASSERT_TRUE(strip);
  Ref<JXImage> out = outputImage(display(strip.get(), 10).get());
  const std::vector<float> got = renderRect(out.get(), 0, 0, 4, 10);
  for (int y = 0; y < 10; y++) {
    EXPECT_EQ(got[(static_cast<size_t>(y) * 4 + 1) * 4], y < 5 ? 1.0f : 0.0f) << y;
    EXPECT_EQ(got[(static_cast<size_t>(y) * 4 + 2) * 4], 0.0f) << y;
  }
}

}  // namespace

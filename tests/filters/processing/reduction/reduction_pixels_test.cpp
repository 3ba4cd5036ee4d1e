// Every reduction rendered against a double-precision reference over random
// float pixels, on odd areas away from the origin (float error 1e-4).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "filters/processing/reduction/jx_area_average.h"
#include "platform/runtime/autorelease_pool.h"
#include "tests/filters/processing/reduction/reduction_test_support.h"

using namespace reduction_test;

namespace {

using Pixel = std::vector<double>;

// The reference over the area's pixels (x0, y0, w, h): one pixel.
using Reduce = std::function<Pixel(const FloatImage&, int x0, int y0, int w, int h)>;

// Channels in storage order; index 3 is the alpha that byAlpha compares.
Pixel pixelAt(const FloatImage& im, int x, int y) {
  return {im.at(x, y, 0), im.at(x, y, 1), im.at(x, y, 2), im.at(x, y, 3)};
}

// Each channel is reduced on its own, so the result may mix several pixels: the maximum of (1, 0,
// 0, 0.5) and (0, 1, 0, 0.2) is (1, 1, 0, 0.5). It starts from the first pixel, so the area must
// hold at least one.
Reduce componentwise(bool maximum) {
  return [maximum](const FloatImage& im, int x0, int y0, int w, int h) {
    Pixel m = pixelAt(im, x0, y0);
    for (int y = y0; y < y0 + h; y++)
      for (int x = x0; x < x0 + w; x++)
        for (int c = 0; c < 4; c++) m[c] = maximum ? std::max(m[c], im.at(x, y, c)) : std::min(m[c], im.at(x, y, c));
    return m;
  };
}

// Picks one whole pixel by its alpha and keeps its colours together, unlike componentwise. The
// strict comparison keeps the first pixel in row order when alphas are equal.
Reduce byAlpha(bool maximum) {
  return [maximum](const FloatImage& im, int x0, int y0, int w, int h) {
    Pixel m = pixelAt(im, x0, y0);
    for (int y = y0; y < y0 + h; y++)
      for (int x = x0; x < x0 + w; x++) {
        const double a = im.at(x, y, 3);
        if (maximum ? a > m[3] : a < m[3]) m = pixelAt(im, x, y);
      }
    return m;
  };
}

// A plain mean of the four channels, with no weighting by alpha. The area must not be empty, as
// the sum is divided by w * h; a width or height of 1 gives the reference for a single column or
// row.
Pixel mean(const FloatImage& im, int x0, int y0, int w, int h) {
  Pixel m(4, 0.0);
  for (int y = y0; y < y0 + h; y++)
    for (int x = x0; x < x0 + w; x++)
      for (int c = 0; c < 4; c++) m[c] += im.at(x, y, c);
  for (double& v : m) v /= static_cast<double>(w) * h;
  return m;
}

Ref<JXFilter> made(const char* name, JXImage* image, int x, int y, int w, int h) {
  Ref<JXVector> extent = rect(x, y, w, h);
  return filter_test::make(name, {{"inputImage", image}, {"inputExtent", extent.get()}});
}

// The largest channel error of one pixel. The offset counts floats, not pixels, and four values
// must be present from there on.
double worst(const std::vector<float>& got, size_t offset, const Pixel& want) {
  double e = 0;
  for (int c = 0; c < 4; c++) e = std::max(e, std::fabs(got[offset + c] - want[c]));
  return e;
}

struct Area {
  int x, y, w, h;
};
// All sizes are odd, so halving has to round up, and two areas are a single column or row. A new
// entry must fit the 61 x 47 images used below, since the references read each pixel of the area
// directly.
const Area kAreas[] = {{5, 3, 37, 29}, {11, 7, 1, 23}, {2, 13, 17, 1}, {9, 4, 3, 3}, {1, 1, 51, 37}, {20, 9, 5, 5}};

TEST(JXReductionPixels, OnePixelAgainstTheReference) {
  MRAutoreleasePool pool;
  const FloatImage im = randomImage(61, 47, 5);
  const struct {
    const char* filter;
    Reduce reduce;
  } cases[] = {
      {"JXAreaMaximum", componentwise(true)},  {"JXAreaMinimum", componentwise(false)},
      {"JXAreaMaximumAlpha", byAlpha(true)},   {"JXAreaMinimumAlpha", byAlpha(false)},
      {"JXAreaAverage", mean},
  };
  for (const auto& c : cases)
    for (const Area& a : kAreas) {
      Ref<JXFilter> f = made(c.filter, im.image.get(), a.x, a.y, a.w, a.h);
      Ref<JXImage> out = outputImage(f.get());
      ASSERT_TRUE(out) << c.filter;
      const std::vector<float> got = renderRect(out.get(), 0, 0, 1, 1);
      // Stops here on a short buffer, because worst reads four floats.
      ASSERT_EQ(got.size(), 4u);
      EXPECT_LT(worst(got, 0, c.reduce(im, a.x, a.y, a.w, a.h)), 1e-4)
          << c.filter << " over " << a.x << ", " << a.y << ", " << a.w << " x " << a.h;
    }
}

// Both chains of the area average, each on its own.
TEST(JXReductionPixels, BothAverageChains) {
  MRAutoreleasePool pool;
  const FloatImage im = randomImage(61, 47, 9);
  // Calls each chain directly, since rendering the filter's own output need not run both of them.
  for (const Area& a : kAreas)
    for (bool complex : {false, true}) {
      Ref<JXFilter> f = made("JXAreaAverage", im.image.get(), a.x, a.y, a.w, a.h);
      // For the area at (5, 3) the image moves by (-5, -3), so that pixel (5, 3) lands on the
      // origin, and the crop keeps 37 x 29.
      Ref<JXImage> cropped = outputImage(
          filter_test::make("JXCrop", {{"inputImage", im.image->imageByApplyingTransform(
                                                          DXAffineTransformMakeTranslation(-a.x, -a.y)).get()},
                                       {"inputRectangle", rect(0, 0, a.w, a.h).get()}})
              .get());
      Ref<JXImage> out =
          dynamic_cast<JXAreaAverage*>(f.get())->outputImageUsingComplexKernels_andImage(complex, cropped.get());
      ASSERT_TRUE(out);
      const std::vector<float> got = renderRect(out.get(), 0, 0, 1, 1);
      EXPECT_LT(worst(got, 0, mean(im, a.x, a.y, a.w, a.h)), 1e-4)
          << (complex ? "complex " : "plain ") << a.w << " x " << a.h;
    }
}

// Column and row averages: one strip pixel per column (row) of the area.
TEST(JXReductionPixels, ColumnAndRowStrips) {
  MRAutoreleasePool pool;
  const FloatImage im = randomImage(61, 47, 13);
  for (const Area& a : kAreas) {
    for (bool rows : {false, true}) {
      Ref<JXFilter> f = made(rows ? "JXRowAverage" : "JXColumnAverage", im.image.get(), a.x, a.y, a.w, a.h);
      Ref<JXImage> out = outputImage(f.get());
      ASSERT_TRUE(out);
      // Both strips are one pixel high and run along x, so the row average is as long as the area
      // is high.
      const int length = rows ? a.h : a.w;
      const std::vector<float> got = renderRect(out.get(), 0, 0, length, 1);
      ASSERT_EQ(got.size(), static_cast<size_t>(length) * 4);
      double e = 0;
      for (int i = 0; i < length; i++) {
        // Fixes the direction of the strip too: pixel i belongs to row y + i or column x + i, so a
        // strip in reverse order would not match. For the rows of the first area, pixel 2 is the
        // mean of row 5 over x from 5 to 41.
        const Pixel want = rows ? mean(im, a.x, a.y + i, a.w, 1) : mean(im, a.x + i, a.y, 1, a.h);
        e = std::max(e, worst(got, static_cast<size_t>(i) * 4, want));
      }
      // Checked once per strip, with the worst error over all its pixels.
      EXPECT_LT(e, 1e-4) << (rows ? "rows " : "columns ") << a.x << ", " << a.y << ", " << a.w << " x " << a.h;
    }
  }
}

}  // namespace

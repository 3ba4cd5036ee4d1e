/*
 * Checks cropping at two levels: which rectangles avoid a kernel, and how much of a pixel survives
 * where an edge cuts through it. The crop helper evaluates the filter under an apply recorder and
 * returns the output with the number of kernel applications, so a test can tell a returned input,
 * a plain crop and a kernel crop apart. The pixel test then renders a fractional crop and compares
 * it with the covered area of each pixel.
 */
#include "filters/processing/jx_crop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "image/api/filters/filter_apply_recorder.h"
#include "image/api/jx_color.h"
#include "platform/runtime/autorelease_pool.h"
#include "tests/filters/processing/filter_test_support.h"

using api_test::S;

namespace {

struct CropRun {
  Ref<MRObject> out;
  size_t applications = 0;
};

// The output is evaluated first and the applications are counted afterwards, because evaluating is
// what records them. If the filter cannot be made, the run has a null output, which the callers'
// checks reject.
CropRun crop(JXImage* image, double x, double y, double w, double h) {
  JXCrop::classRecord();
  Ref<JXVector> r = JXVector::vectorWithX(x, y, w, h);
  Ref<JXFilter> f = filter_test::make("JXCrop", {{"inputImage", image}, {"inputRectangle", r.get()}});
  if (!f) return {};
  JXFilterApplyRecorder recorder;
  CropRun run{f->valueForKey(S("outputImage").get()), 0};
  run.applications = recorder.applications().size();
  return run;
}

TEST(JXCrop, ShortcutsExactCropsAndPartialEdges) {
  MRAutoreleasePool pool;
  Ref<JXImage> source = api_test::image(200, 200);
  // The rectangle spans x from -5 to 295 and contains the whole 200 by 200 source, so the same
  // object is expected back.
  CropRun all = crop(source.get(), -5, 0, 300, 200);
  EXPECT_EQ(all.out.get(), source.get());
  EXPECT_EQ(all.applications, 0u);

  CropRun exact = crop(source.get(), 10, 10, 100, 50);
  auto* exactImage = dynamic_cast<JXImage*>(exact.out.get());
  ASSERT_NE(exactImage, nullptr);
  EXPECT_EQ(exact.applications, 0u);
  EXPECT_TRUE(DXRectEqualToRect(exactImage->extent(), DXRectMake(10, 10, 100, 50)));

  CropRun partial = crop(source.get(), 10.25, 10, 100, 50);
  auto* partialImage = dynamic_cast<JXImage*>(partial.out.get());
  ASSERT_NE(partialImage, nullptr);
  EXPECT_EQ(partial.applications, 1u);
  // The rectangle spans x from 10.25 to 110.25 and y from 10 to 60. The result covers x from 9 to
  // 111 and y from 9 to 61, which takes in the partly covered columns 10 and 110. The y axis grows
  // as well, although its edges are whole.
  const DXRect e = partialImage->extent();
  EXPECT_EQ(e.origin.x, 9);
  EXPECT_EQ(e.origin.y, 9);
  EXPECT_EQ(e.size.width, 102);
  EXPECT_EQ(e.size.height, 52);

  // An infinite image is never returned as it is.
  Ref<JXImage> infinite = JXImage::imageWithColor(JXColor::colorWithRed(1, 0, 0, 1).get());
  CropRun big = crop(infinite.get(), -1e6, -1e6, 2e6, 2e6);
  EXPECT_NE(big.out.get(), infinite.get());
}

// The partial-pixel edges against the covered area of each pixel.
TEST(JXCrop, PartialEdgesCoverTheirPixelArea) {
  MRAutoreleasePool pool;
  filter_test::Pattern p = filter_test::pattern(12, 10, false);
  const double x = 2.25, y = 1.5, w = 6.5, h = 5.75;
  CropRun run = crop(p.image.get(), x, y, w, h);
  auto* image = dynamic_cast<JXImage*>(run.out.get());
  ASSERT_NE(image, nullptr);
  std::vector<uint8_t> rendered = filter_test::render(image, p.width, p.height);
  ASSERT_FALSE(rendered.empty());
  int worst = 0;
  for (int row = 0; row < p.height; row++)
    for (int col = 0; col < p.width; col++) {
      // Rendered rows are top first; image space has y up.
      const double py = p.height - 1 - row;
      // The overlap of the pixel with the rectangle along one axis, with negative overlap cut to
      // 0. Column 2 gives min(3, 8.75) - max(2, 2.25) = 0.75, and column 9 gives 8.75 - 9, hence
      // 0.
      const double cx = std::max(0.0, std::min(col + 1.0, x + w) - std::max(double(col), x));
      const double cy = std::max(0.0, std::min(py + 1.0, y + h) - std::max(py, y));
      const int i = row * p.width + col;
      // Alpha is scaled by the coverage along with the colours, as premultiplied pixels require.
      // At column 2 and y 1 the factor is 0.75 * 0.5 = 0.375.
      for (int c = 0; c < 4; c++)
        worst = std::max(worst, static_cast<int>(std::lround(std::fabs(rendered[i * 4 + c] - p.bytes[i * 4 + c] * cx * cy))));
    }
  EXPECT_LE(worst, 2);
}

}  // namespace

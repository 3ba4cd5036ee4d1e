// The pass chains of the area reductions and averages as the recorder sees
// them: kernels, size arguments, user info, the pass count f and the final
// scale.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "filters/processing/reduction/jx_area_average.h"
#include "filters/processing/reduction/jx_area_maximum.h"
#include "filters/processing/reduction/jx_column_average.h"
#include "image/api/filters/jx_switch_image.h"
#include "image/api/jx_filter_shape.h"
#include "platform/razador/array.h"
#include "platform/razador/null.h"
#include "platform/runtime/autorelease_pool.h"
#include "tests/filters/processing/reduction/reduction_test_support.h"

using namespace reduction_test;

namespace {

// Checks how the reductions are put together, without rendering pixels: a filter is set up over an
// area, its output is built while kernel applications are recorded, and the recorded names, size
// arguments and user info are compared with expected chains. Most tests record through outputOf
// and drop the crops from the list, while the average chains are called directly under their own
// recorder. The expected lists follow from dividing the area's size by each pass's block and
// rounding up until one pixel, or one strip, is left.
Ref<JXFilter> made(const char* name, JXImage* image, double x, double y, double w, double h) {
  Ref<JXVector> extent = rect(x, y, w, h);
  return filter_test::make(name, {{"inputImage", image}, {"inputExtent", extent.get()}});
}

// Keeps the order of what remains, since the tests compare whole sequences: crop, JXAreaMaximum4,
// crop, JXReduction becomes JXAreaMaximum4, JXReduction.
std::vector<std::string> without(const std::vector<std::string>& kernels, const char* name) {
  std::vector<std::string> out;
  for (const std::string& k : kernels)
    if (k != name) out.push_back(k);
  return out;
}

// Gives null when the option is not a vector, as with the MRNull user info of a final pass.
JXVector* vectorOption(const JXFilterApplication& a, const char* key) {
  return dynamic_cast<JXVector*>(option(a, key));
}

// The area shrinks 100 x 7, 50 x 4, 25 x 2, 13 x 1, 4 x 1, 1 x 1, each size rounded up. Once the
// height is 1 the chain changes from 2 x 2 blocks to horizontal blocks of 4, and JXReduction
// closes it.
TEST(JXAreaMaximum, PassesOfOneArea) {
  MRAutoreleasePool pool;
  Ref<JXImage> image = api_test::image(200, 40);
  Ref<JXFilter> f = made("JXAreaMaximum", image.get(), 37, 11, 100, 7);
  ASSERT_TRUE(f);
  Recorded run = outputOf(f.get());
  const std::vector<std::string> kernels = without(run.kernels, "crop");
  const std::vector<std::string> want = {"JXAreaMaximum4", "JXAreaMaximum4",       "JXAreaMaximum4",
                                         "JXHorizontalMaximum4", "JXHorizontalMaximum4", "JXReduction"};
  // Has to stop the test on a mismatch, because the checks below index passes 0 to 5.
  ASSERT_EQ(kernels, want);
  // The size arguments are the valid sizes before each pass.
  std::vector<const JXFilterApplication*> passes;
  // Skips the crops as above so that the indices match the expected list. The pointers refer into
  // run.applications, so run must stay unchanged while they are used.
  for (const JXFilterApplication& a : run.applications)
    if (a.kernelName != "crop") passes.push_back(&a);
  const double sizes[][2] = {{100, 7}, {50, 4}, {25, 2}};
  for (int i = 0; i < 3; i++) {
    auto* v = dynamic_cast<JXVector*>(passes[i]->arguments[1].get());
    ASSERT_TRUE(v);
    EXPECT_EQ(v->X(), sizes[i][0]);
    EXPECT_EQ(v->Y(), sizes[i][1]);
    EXPECT_EQ(vectorOption(*passes[i], "user_info")->X(), 2);
  }
  // The one-dimensional passes take a plain number as size instead of a vector: 25 halved and
  // rounded up is 13, and 13 over 4 rounded up is 4.
  EXPECT_EQ(dynamic_cast<MRNumber*>(passes[3]->arguments[1].get())->doubleValue(), 13);
  EXPECT_EQ(dynamic_cast<MRNumber*>(passes[4]->arguments[1].get())->doubleValue(), 4);
  EXPECT_EQ(vectorOption(*passes[3], "user_info")->X(), 4);
  EXPECT_EQ(vectorOption(*passes[3], "user_info")->Y(), 1);
  EXPECT_EQ(option(*passes[5], "user_info"), MRNull::null());
  auto* out = dynamic_cast<JXImage*>(run.out.get());
  ASSERT_TRUE(out);
  const DXRect e = out->extent();
  // The area starts at (37, 11), yet the result is one pixel at the origin.
  EXPECT_EQ(e.origin.x, 0);
  EXPECT_EQ(e.origin.y, 0);
  EXPECT_EQ(e.size.width, 1);
  EXPECT_EQ(e.size.height, 1);
  auto* maximum = dynamic_cast<JXAreaMaximum*>(f.get());
  // With null user info the region is not scaled: it is the middle of the destination pixel, from
  // 0.4 to 0.6 on both axes, and so stays within that one pixel.
  const DXRect final = maximum->regionOf(0, DXRectMake(0, 0, 1, 1), MRNull::null());
  EXPECT_FLOAT_EQ(final.origin.x, 0.4f);
  EXPECT_FLOAT_EQ(final.origin.y, 0.4f);
  EXPECT_FLOAT_EQ(final.size.width, 0.2f);
  EXPECT_FLOAT_EQ(final.size.height, 0.2f);
}

TEST(JXAreaMaximum, PassCountsBySize) {
  MRAutoreleasePool pool;
  // Smaller than the 1 x 100 area below: the length of the chain follows the extent, not the
  // image.
  Ref<JXImage> image = api_test::image(8, 8);
  const struct {
    const char* filter;
    double w, h;
    // 1 x 100 goes 100, 25, 7, 2, 1 and needs four vertical passes; 3 x 3 goes through 2 x 2 and
    // needs two; a width of 5 goes 5, 2, 1; 2.5 is done in one pass; an empty area has the closing
    // JXReduction alone. Names are compared as text, so the double l in JXVerticallMaximum4
    // counts.
    std::vector<std::string> kernels;
  } cases[] = {
      {"JXAreaMaximum", 1, 100,
       {"JXVerticallMaximum4", "JXVerticallMaximum4", "JXVerticallMaximum4", "JXVerticallMaximum4", "JXReduction"}},
      {"JXAreaMinimum", 3, 3, {"JXAreaMinimum4", "JXAreaMinimum4", "JXReduction"}},
      {"JXAreaMaximumAlpha", 5, 1, {"areaMaximumAlphaH4", "areaMaximumAlphaH4", "JXReduction"}},
      {"JXAreaMinimumAlpha", 2.5, 1, {"areaMinimumAlphaH4", "JXReduction"}},
      {"JXAreaMaximum", 0, 0, {"JXReduction"}},
  };
  for (const auto& c : cases) {
    Ref<JXFilter> f = made(c.filter, image.get(), 0, 0, c.w, c.h);
    ASSERT_TRUE(f) << c.filter;
    Recorded run = outputOf(f.get());
    EXPECT_EQ(without(run.kernels, "crop"), c.kernels) << c.filter << " " << c.w << " x " << c.h;
  }
}

// The region of a pass: the destination scaled and rounded outward.
TEST(JXAreaMaximum, RegionOfAPass) {
  MRAutoreleasePool pool;
  // Needs no image or extent: the region is worked out from the destination and the user info
  // passed in.
  Ref<JXAreaMaximum> f = MRMake<JXAreaMaximum>();
  Ref<JXVector> twoByTwo = JXVector::vectorWithX(2, 2), fourByOne = JXVector::vectorWithX(4, 1);
  // In x the destination runs from 0.5 to 3.75; doubled, that is 1 to 7.5, and the right edge
  // moves out to 8.
  DXRect r = f->regionOf(0, DXRectMake(0.5, 1, 3.25, 2), twoByTwo.get());
  EXPECT_EQ(r.origin.x, 1);
  EXPECT_EQ(r.origin.y, 2);
  EXPECT_EQ(r.size.width, 7);  // ceil(7.5) - 1
  EXPECT_EQ(r.size.height, 4);
  // The two factors apply separately: x from 3 to 5 becomes 12 to 20, while y keeps its height of
  // 1.
  r = f->regionOf(0, DXRectMake(3, 0, 2, 1), fourByOne.get());
  EXPECT_EQ(r.origin.x, 12);
  EXPECT_EQ(r.size.width, 8);
  EXPECT_EQ(r.size.height, 1);
}

// The average of 100 x 7 on the plain chain: 4 x 4, 2 x 2, 8 x 1, 2 x 1, so
// f = 1024; the complex chain 8 x 8, 8 x 1, 2 x 1, f = 1024 as well.
TEST(JXAreaAverage, ChainsAndFinalScale) {
  MRAutoreleasePool pool;
  Ref<JXImage> image = api_test::image(300, 60);
  const struct {
    double w, h;
    bool complex;
    std::vector<std::string> kernels;
    // The product of all block areas in the chain: 16 * 4 * 8 * 2 = 1024 for the plain 100 x 7
    // chain, 16 * 2 * 2 = 64 for 1 x 40, and 1 when there is no averaging pass.
    double f;
  } cases[] = {
      {100, 7, false, {"JXAreaAverage4", "JXAreaAverage2", "JXHorizontalAverage8", "JXHorizontalAverage2"}, 1024},
      {100, 7, true, {"JXAreaAverage8", "JXHorizontalAverage8", "JXHorizontalAverage2"}, 1024},
      {5, 5, false, {"JXAreaAverage4", "JXAreaAverage2"}, 64},
      {1, 1, false, {}, 1},
      {1, 40, false, {"JXVerticalAverage16", "JXVerticalAverage2", "JXVerticalAverage2"}, 64},
  };
  for (const auto& c : cases) {
    Ref<JXFilter> f = made("JXAreaAverage", image.get(), 13, 9, c.w, c.h);
    auto* average = dynamic_cast<JXAreaAverage*>(f.get());
    ASSERT_TRUE(average);
    // Moves the area's corner from (13, 9) to the origin and then cuts it to w x h, because the
    // chain is called here with an image already cropped to the area.
    Ref<JXImage> cropped = reduction_test::outputImage(
        filter_test::make("JXCrop", {{"inputImage", image->imageByApplyingTransform(DXAffineTransformMakeTranslation(-13, -9)).get()},
                                     {"inputRectangle", rect(0, 0, c.w, c.h).get()}})
            .get());
    ASSERT_TRUE(cropped);
    // Created after the crop is built, so the crop stays out of the recording; this list is
    // compared without filtering.
    JXFilterApplyRecorder recorder;
    Ref<JXImage> out = average->outputImageUsingComplexKernels_andImage(c.complex, cropped.get());
    ASSERT_TRUE(out);
    std::vector<std::string> kernels;
    for (const JXFilterApplication& a : recorder.applications()) kernels.push_back(a.kernelName);
    // Guards the back() and pop_back() below. Even the 1 x 1 area, with no averaging pass, must
    // leave the scale kernel.
    ASSERT_FALSE(kernels.empty());
    EXPECT_EQ(kernels.back(), "JXAreaAverageScale");
    kernels.pop_back();
    EXPECT_EQ(kernels, c.kernels) << c.w << " x " << c.h << (c.complex ? " complex" : " plain");
    const JXFilterApplication& last = recorder.applications().back();
    // The passes divide by whole blocks, f in total, although the area has just w * h pixels; the
    // last kernel makes up for it. For 5 x 5 that is 64 / 25 = 2.56.
    EXPECT_FLOAT_EQ(dynamic_cast<MRNumber*>(last.arguments[1].get())->floatValue(),
                    static_cast<float>(c.f / (c.w * c.h)));
    EXPECT_EQ(option(last, "user_info"), MRNull::null());
    // Every averaging pass names its block in its user info.
    for (size_t i = 0; i + 1 < recorder.applications().size(); i++)
      EXPECT_TRUE(vectorOption(recorder.applications()[i], "user_info"));
  }
}

// Without JX_DISABLE_SWITCH the result is a switch image whose first child
// is the plain chain; with it set to 1 (the ctest entry
// JXAreaAverageSwitch.Disabled) the plain chain itself.
TEST(JXAreaAverageSwitch, PlainChainFirstOrAlone) {
  MRAutoreleasePool pool;
  Ref<JXImage> image = api_test::image(64, 64);
  Ref<JXFilter> f = made("JXAreaAverage", image.get(), 3, 3, 40, 40);
  Recorded run = outputOf(f.get());
  const char* text = std::getenv("JX_DISABLE_SWITCH");
  // Unset, 0 and text that does not start with a number all leave the switch on, as atoi gives 0
  // for them. One run therefore covers one of the two branches below.
  const bool disabled = text != nullptr && std::atoi(text) != 0;
  EXPECT_EQ(JXAreaAverageSwitchDisabled(), disabled);
  auto* choice = dynamic_cast<JXSwitchImage*>(run.out.get());
  size_t averaged8 = 0;
  for (const std::string& k : run.kernels) averaged8 += k == "JXAreaAverage8";
  if (disabled) {
    EXPECT_FALSE(choice);
    EXPECT_TRUE(dynamic_cast<JXImage*>(run.out.get()));
    EXPECT_EQ(averaged8, 0u);
  } else {
    ASSERT_TRUE(choice);
    ASSERT_EQ(choice->images()->count(), 2u);
    EXPECT_GT(averaged8, 0u);
    // The plain chain was built first: its first pass is a 4 x 4 block.
    size_t first4 = run.kernels.size(), first8 = run.kernels.size();
    // Walks backwards so that the last assignment to each variable is its lowest index, the first
    // occurrence. The test i-- > 0 ends the unsigned count without wrapping, and a kernel that
    // does not occur keeps the list's size as its index.
    for (size_t i = run.kernels.size(); i-- > 0;) {
      if (run.kernels[i] == "JXAreaAverage4") first4 = i;
      if (run.kernels[i] == "JXAreaAverage8") first8 = i;
    }
    EXPECT_LT(first4, first8);
  }
}

TEST(JXColumnAverage, PassesAndRescale) {
  MRAutoreleasePool pool;
  Ref<JXImage> image = api_test::image(64, 64);
  const struct {
    const char* filter;
    double w, h;
    // colorMatrix4 appears where the product of the block heights differs from the number of rows
    // averaged: 8 rows need none, 5 rows are rescaled by 8 / 5, and a single row needs neither a
    // pass nor a rescale.
    std::vector<std::string> kernels;
    double width;  // of the strip
  } cases[] = {
      {"JXColumnAverage", 10, 8, {"JXColumnAverage8"}, 10},
      {"JXColumnAverage", 10, 5, {"JXColumnAverage8", "colorMatrix4"}, 10},
      {"JXColumnAverage", 10, 1, {}, 10},
      // 20 rows: 8 (to 3), 2 (to 2), 2: f = 32.
      {"JXColumnAverage", 7, 20, {"JXColumnAverage8", "JXColumnAverage2", "JXColumnAverage2", "colorMatrix4"}, 7},
      // The turned area is 30 rows high: 8 (to 4), 2, 2.
      {"JXRowAverage", 30, 20, {"JXColumnAverage8", "JXColumnAverage2", "JXColumnAverage2", "colorMatrix4"}, 20},
  };
  for (const auto& c : cases) {
    Ref<JXFilter> f = made(c.filter, image.get(), 2, 3, c.w, c.h);
    Recorded run = outputOf(f.get());
    std::vector<std::string> kernels = without(run.kernels, "crop");
    EXPECT_EQ(kernels, c.kernels) << c.filter << " " << c.w << " x " << c.h;
    auto* out = dynamic_cast<JXImage*>(run.out.get());
    ASSERT_TRUE(out);
    // The row average's strip also lies horizontally, one pixel per row, so an area of 30 x 20
    // gives a width of 20.
    EXPECT_EQ(out->extent().size.width, c.width) << c.filter;
    EXPECT_EQ(out->extent().size.height, 1) << c.filter;
    EXPECT_EQ(out->extent().origin.x, 0) << c.filter;
  }
}

}  // namespace

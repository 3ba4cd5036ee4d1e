// JXBoxBlur's passes as the recorder sees them, its rectangle arithmetic,
// and its means against a direct box mean, at the border too.
#include "filters/processing/blur/jx_box_blur.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "filters/processing/blur/box_pass_kernels.h"
#include "helvin/JXFilterKeys.h"
#include "platform/razador/array.h"
#include "platform/razador/number.h"
#include "platform/runtime/autorelease_pool.h"
#include "tests/filters/processing/sample_area/neighbourhood_reference.h"
#include "tests/filters/processing/sample_area/pass_recording.h"

using api_test::S;
using pass_recording::values;

namespace {

// Equality is defaulted, so offset and factor must match exactly. A filter factor held in single
// precision equals 1.0f / 10 widened to double, but not the double 0.1.
struct Pass {
  std::string kernel;
  double offset, factor;
  bool operator==(const Pass&) const = default;
};

// Builds the filter, then reads outputImage with a recorder alive and turns each recorded
// application into a Pass, in order. The recorder has to exist before the read, since applying the
// kernels happens there. When out is given it receives the output object, so a caller can render
// it or compare its identity.
std::vector<Pass> passes(JXImage* image, double radius, Ref<MRObject>* out = nullptr) {
  Ref<JXFilter> f =
      filter_test::make("JXBoxBlur", {{"inputImage", image}, {"inputRadius", MRNumber::numberWithDouble(radius).get()}});
  JXFilterApplyRecorder recorder;
  Ref<MRObject> o = f->valueForKey(S("outputImage").get());
  if (out) *out = o;
  std::vector<Pass> list;
  for (const JXFilterApplication& a : recorder.applications()) {
    // Kernels with "Add" in their name carry offset and factor one place later, at arguments 2 and
    // 3 instead of 1 and 2.
    const size_t first = a.kernelName.find("Add") != std::string::npos ? 2 : 1;
    list.push_back({a.kernelName, values(a.arguments[first].get()).at(0), values(a.arguments[first + 1].get()).at(0)});
  }
  return list;
}

TEST(JXBoxBlur, PassesOfTheRadius) {
  MRAutoreleasePool pool;
  filter_test::Pattern p = filter_test::pattern(8, 6, false);
  const float tenth = 1.0f / 10, third = 1.0f / 3, fifth = 1.0f / 5, c25 = 1.0f / 25;
  // The number ending a kernel's name is the pixels it covers, and those of one direction add up
  // to n. For 10 that is 9 + 1, so the second pass starts at -5 + 9 = 4; for 25 it is 18 + 7, and
  // -12 + 18 = 6. Even n runs the plain kernels from -n/2, odd n the fast ones from -(n - 1)/2.
  // Each pass carries the factor 1/n of the whole box, not of its own share.
  const struct {
    double radius;
    std::vector<Pass> passes;
  } cases[] = {
      {10,
       {{"horizontalBoxInit_9", -5, tenth},
        {"horizontalBoxAdd_1", 4, tenth},
        {"verticalBoxInit_9", -5, tenth},
        {"verticalBoxAdd_1", 4, tenth}}},
      {25,
       {{"fastBoxInitHorizontal_18", -12, c25},
        {"fastBoxAddHorizontal_7", 6, c25},
        {"fastBoxInitVertical_18", -12, c25},
        {"fastBoxAddVertical_7", 6, c25}}},
      {2, {{"horizontalBoxInit_2", -1, 0.5f}, {"verticalBoxInit_2", -1, 0.5f}}},
      {3, {{"fastBoxInitHorizontal_3", -1, third}, {"fastBoxInitVertical_3", -1, third}}},
      {5, {{"fastBoxInitHorizontal_5", -2, fifth}, {"fastBoxInitVertical_5", -2, fifth}}},
      // Rounded once: 2.5 in single precision, n = 3, one fast pass of 3.
      {2.4999999999, {{"fastBoxInitHorizontal_3", -1, third}, {"fastBoxInitVertical_3", -1, third}}},
  };
  for (const auto& c : cases) EXPECT_EQ(passes(p.image.get(), c.radius), c.passes) << c.radius;
  // Radius 100: 12 plain passes a direction from -50, the last of 1 pixel.
  std::vector<Pass> hundred = passes(p.image.get(), 100);
  // Guards the indexing below. Eleven passes of 9 cover 99 pixels, so the twelfth starts at -50 +
  // 99 = 49.
  ASSERT_EQ(hundred.size(), 24u);
  EXPECT_EQ(hundred[0], (Pass{"horizontalBoxInit_9", -50, 0.01f}));
  EXPECT_EQ(hundred[11], (Pass{"horizontalBoxAdd_1", 49, 0.01f}));
  // n of 0 or 1 and negative radii hand back the input.
  for (double radius : {1.4, 0.0, -3.0, -10.0}) {
    Ref<MRObject> out;
    EXPECT_TRUE(passes(p.image.get(), radius, &out).empty()) << radius;
    // Compares pointers: an equal copy of the input would fail.
    EXPECT_EQ(out.get(), p.image.get()) << radius;
  }
}

TEST(JXBoxBlur, RectangleArithmeticAndPassDescriptions) {
  const DXRect r = DXRectMake(0, 0, 100, 50);
  auto rect = [](DXRect q) { return std::vector<double>{q.origin.x, q.origin.y, q.size.width, q.size.height}; };
  // With offset -5 and count 9 a pixel reads from x - 5 to x + 3, so the region starts at -5 and
  // is 100 + 8 wide.
  EXPECT_EQ(rect(JXBoxBlur::regionOfInterest(r, -5, 0, 9, true)), (std::vector<double>{-5, 0, 108, 50}));
  EXPECT_EQ(rect(JXBoxBlur::regionOfInterest(r, 0, 4, 1, false)), (std::vector<double>{0, 4, 100, 50}));
  // The reverse question: which outputs the input reaches. Pixel 0 is read by outputs -3 to 5, so
  // the origin moves by -(offset + count - 1) = -3, while the width grows by the same 8.
  EXPECT_EQ(rect(JXBoxBlur::enlargedBounds(r, -5, 0, 9, true)), (std::vector<double>{-3, 0, 108, 50}));
  EXPECT_EQ(rect(JXBoxBlur::enlargedBounds(r, 0, 4, 1, false)), (std::vector<double>{0, -4, 100, 50}));
  using box_blur::BoxFamily;
  for (int32_t count : {0, 2, 16, 19}) EXPECT_FALSE(box_blur::boxKernel(BoxFamily::kFastHorizontalAdd, count));
  for (int32_t count : {1, 3, 17, 18}) EXPECT_TRUE(box_blur::boxKernel(BoxFamily::kFastVerticalInit, count));
  for (int32_t count : {1, 9}) EXPECT_TRUE(box_blur::boxKernel(BoxFamily::kHorizontalAdd, count));
  EXPECT_FALSE(box_blur::boxKernel(BoxFamily::kVerticalInit, 10));
}

TEST(JXBoxBlurPixels, MeansOfEvenAndOddBoxesAtTheBorder) {
  MRAutoreleasePool pool;
  const filter_test::Pattern p = filter_test::pattern(29, 23, false, 4);
  for (double radius : {2.0, 3.0, 4.0, 7.0, 10.0, 21.0, 25.0}) {
    Ref<MRObject> out;
    passes(p.image.get(), radius, &out);
    auto* image = dynamic_cast<JXImage*>(out.get());
    ASSERT_TRUE(image) << radius;
    const int n = static_cast<int>(radius);
    // For n = 10 this gives 5 and the offsets -5 to 4, as in the plan above; for n = 7 it gives 3
    // and the symmetric -3 to 3.
    const int before = (n & 1) ? (n - 1) / 2 : n / 2;  // offsets -before ... n - 1 - before
    const int got = neighbourhood_test::worstError(p, filter_test::render(image, p.width, p.height),
                                                   [&](int x, int y, int c) {
                                                     double s = 0;
                                                     // dy is subtracted because rows run top first while
                                                     // the image's y grows upward. An even box is
                                                     // lopsided, so the wrong sign would shift it by a
                                                     // row; an odd box would not show the mistake.
                                                     for (int dy = -before; dy < n - before; dy++)
                                                       for (int dx = -before; dx < n - before; dx++)
                                                         s += neighbourhood_test::at(p, x + dx, y - dy, c);
                                                     return s / (n * n);
                                                   });
    EXPECT_LE(got, 1) << "radius " << radius;
  }
}

}  // namespace

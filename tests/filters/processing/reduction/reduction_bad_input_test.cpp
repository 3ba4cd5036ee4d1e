// Bad input to the reduction and histogram filters, in one table: infinite,
// NaN, zero and negative extents, bin counts of 0.5, 10^9 and NaN, scales
// -1 and NaN, qualities 0 and NaN. Each gives nil, the empty image or a
// result, built and drawn without hanging or crashing.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "platform/runtime/autorelease_pool.h"
#include "tests/filters/processing/reduction/reduction_test_support.h"

using namespace reduction_test;

namespace {

// Feeds one unusual input per table row to a fresh filter, reads outputImage and sorts the outcome
// into three kinds: a null reference, the shared empty image, or some other JXImage. The order in
// the loop matters: the image goes in first, then an ordinary extent where the row tests a
// different key, then the value under test, and the output is read last. An image that comes back
// is also drawn over a small rectangle, with no check on its pixel values.
enum class Want { kNil, kEmpty, kResult };

TEST(ReductionBadInput, OneTable) {
  MRAutoreleasePool pool;
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  const FloatImage im = randomImage(16, 12, 1);
  const struct {
    const char* filter;
    const char* key;
    // A rectangle for the inputExtent rows, a number for the others. The Ref keeps it alive until
    // the table goes out of scope.
    Ref<MRObject> value;
    // The same kind of extent is judged differently by filter. Zero area is kResult for
    // JXAreaMinimumAlpha and JXAreaHistogram but kEmpty for JXAreaAverage; an infinite width is
    // kEmpty for JXAreaMaximum but kNil for JXAreaHistogram. A NaN number, as opposed to a NaN
    // inside an extent, is kNil in each row that has one.
    Want want;
  } cases[] = {
      {"JXAreaMaximum", "inputExtent", rect(0, 0, inf, 4), Want::kEmpty},
      {"JXAreaMinimum", "inputExtent", rect(0, 0, 4, -inf), Want::kEmpty},
      {"JXAreaMaximumAlpha", "inputExtent", rect(nan, 0, 4, 4), Want::kEmpty},
      {"JXAreaMinimumAlpha", "inputExtent", rect(0, 0, 0, 0), Want::kResult},
      {"JXAreaMaximum", "inputExtent", rect(2, 2, -5, 3), Want::kResult},
      {"JXAreaMaximum", "inputExtent", rect(2, 2, 1e30, 3), Want::kResult},
      {"JXAreaAverage", "inputExtent", rect(0, 0, inf, inf), Want::kEmpty},
      {"JXAreaAverage", "inputExtent", rect(0, 0, nan, 4), Want::kEmpty},
      {"JXAreaAverage", "inputExtent", rect(0, 0, 0, 4), Want::kEmpty},
      {"JXAreaAverage", "inputExtent", rect(0, 0, 4, -2), Want::kEmpty},
      {"JXAreaAverage", "inputExtent", rect(-1e30, -1e30, 2e30, 2e30), Want::kResult},
      {"JXAreaAverage", "inputExtent", rect(40, 40, 5, 5), Want::kResult},
      {"JXColumnAverage", "inputExtent", rect(0, 0, inf, 4), Want::kEmpty},
      {"JXColumnAverage", "inputExtent", rect(0, 0, 0, 4), Want::kEmpty},
      {"JXColumnAverage", "inputExtent", rect(0, 0, 4, -4), Want::kEmpty},
      {"JXRowAverage", "inputExtent", rect(0, nan, 4, 4), Want::kEmpty},
      {"JXRowAverage", "inputExtent", rect(0, 0, 0, 4), Want::kEmpty},
      {"JXAreaHistogram", "inputExtent", rect(0, 0, inf, 4), Want::kNil},
      {"JXAreaHistogram", "inputExtent", rect(0, nan, 4, 4), Want::kNil},
      {"JXAreaHistogram", "inputExtent", rect(0, 0, 0, 4), Want::kResult},
      {"JXAreaHistogram", "inputExtent", rect(0, 0, -4, 4), Want::kResult},
      {"JXAreaHistogram", "inputExtent", rect(0, 0, 1e9, 1e9), Want::kResult},
      {"JXAreaHistogram", "inputExtent", rect(-5e5, -5e5, 1e6, 1e6), Want::kResult},
      {"JXAreaHistogram", "inputCount", n(0.5), Want::kResult},
      {"JXAreaHistogram", "inputCount", n(1e9), Want::kResult},
      {"JXAreaHistogram", "inputCount", n(nan), Want::kNil},
      {"JXAreaHistogram", "inputScale", n(-1), Want::kResult},
      {"JXAreaHistogram", "inputScale", n(nan), Want::kNil},
      {"JXHistogram", "inputBuckets", n(0.5), Want::kResult},
      {"JXHistogram", "inputBuckets", n(1e9), Want::kResult},
      {"JXHistogram", "inputBuckets", n(nan), Want::kNil},
      {"JXHistogram", "inputScale", n(-1), Want::kResult},
      {"JXHistogram", "inputScale", n(nan), Want::kNil},
      {"JXHistogram", "inputQuality", n(0), Want::kResult},
      {"JXHistogram", "inputQuality", n(nan), Want::kNil},
      {"JXHistogram", "inputQuality", n(-3), Want::kResult},
      {"JXHistogram", "inputRangeMin", n(2), Want::kResult},
      {"JXAutoBlackPointWhitePoint", "inputQuality", n(0), Want::kResult},
      {"JXAutoBlackPointWhitePoint", "inputQuality", n(nan), Want::kNil},
      {"JXAutoBlackPointWhitePoint", "inputWhitePoint", n(0), Want::kResult},
      {"JXAreaCummulativeHistogramAlpha", "inputExtent", rect(0, 0, inf, 4), Want::kNil},
      {"JXAreaCummulativeHistogramAlpha", "inputExtent", rect(0, 0, -3, 4), Want::kEmpty},
      {"JXAreaCummulativeHistogramAlpha", "inputCount", n(1e9), Want::kResult},
      {"JXAreaCummulativeHistogramAlpha", "inputCount", n(nan), Want::kNil},
      {"JXHistogramDisplay", "inputHeight", n(-5), Want::kResult},
      {"JXHistogramDisplay", "inputHeight", n(1e12), Want::kResult},
  };
  for (const auto& c : cases) {
    const std::string what = std::string(c.filter) + " " + c.key;
    Ref<JXFilter> f = filter_test::make(c.filter, {{"inputImage", im.image.get()}});
    ASSERT_TRUE(f) << what;
    // Rows that test a count or scale of an area histogram first get the extent (1, 1, 9, 7),
    // which lies inside the 16 x 12 image, so the tested value is the one odd input. The three
    // filters named here are left without an extent. The names go through std::string because
    // comparing the char pointers would compare addresses, not text.
    if (std::string(c.filter) != "JXHistogramDisplay" && std::string(c.filter) != "JXHistogram" &&
        std::string(c.filter) != "JXAutoBlackPointWhitePoint" && std::string(c.key) != "inputExtent")
      f->setValue_forKey(rect(1, 1, 9, 7).get(), S("inputExtent").get());
    f->setValue_forKey(c.value.get(), S(c.key).get());
    Ref<MRObject> out = f->valueForKey(S("outputImage").get());
    // Null both for a nil output and for an object that is not an image, so the drawing step below
    // is skipped in either case.
    auto* image = dynamic_cast<JXImage*>(out.get());
    switch (c.want) {
      case Want::kNil: EXPECT_FALSE(out) << what; break;
      // Compared by address: an image that merely has an empty extent does not pass, it has to be
      // the shared object.
      case Want::kEmpty: EXPECT_EQ(out.get(), JXImage::emptyImage()) << what; break;
      case Want::kResult:
        // ASSERT leaves the whole test, so the rows after a failing one do not run; the EXPECT
        // checks let the table go on.
        ASSERT_TRUE(image) << what;
        EXPECT_NE(out.get(), JXImage::emptyImage()) << what;
        break;
    }
    // Also draws the empty image of the kEmpty rows. The drawn rectangle stays 4 x 2 even when the
    // input extent is 1e30 wide.
    if (image) {
      EXPECT_FALSE(renderRect(image, 0, 0, 4, 2).empty()) << what;
    }
  }
}

}  // namespace

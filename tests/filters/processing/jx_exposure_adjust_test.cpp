/*
 * Checks the exposure filter from its registration down to its pixels. The recorder tests show
 * that a factor close enough to 1 returns the input object itself and that a larger one applies a
 * single kernel to a sampler and a number. The pixel test renders a known bitmap through a bitmap
 * context and repeats the multiplication in double precision. All of them build the filter with
 * the same helper, which sets the defaults before the values under test.
 */
#include "filters/processing/jx_exposure_adjust.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "helvin/JXFilterKeys.h"
#include "helvin/JXImageFormats.h"
#include "image/api/filters/filter_apply_recorder.h"
#include "image/api/jx_bitmap_context.h"
#include "image/api/jx_sampler.h"
#include "platform/razador/array.h"
#include "platform/razador/data.h"
#include "platform/razador/null.h"
#include "platform/runtime/autorelease_pool.h"
#include "tests/image/api/api_test_support.h"

using api_test::S;

namespace {

// The defaults go in before the image and the EV, because setting them afterwards would replace
// the EV given here. The result is null if the name is not registered.
Ref<JXFilter> exposure(JXImage* image, double ev) {
  JXExposureAdjust::classRecord();
  Ref<JXFilter> f = JXFilter::filterWithName(S("JXExposureAdjust").get());
  if (!f) return f;
  f->setDefaults();
  f->setValue_forKey(image, S("inputImage").get());
  f->setValue_forKey(MRNumber::numberWithDouble(ev).get(), S("inputEV").get());
  return f;
}

TEST(JXExposureAdjust, DefaultAndRegistryCategories) {
  MRAutoreleasePool pool;
  Ref<JXImage> source = api_test::image(4, 4);
  Ref<JXFilter> f = exposure(source.get(), 0.5);
  ASSERT_TRUE(f);
  f->setDefaults();
  auto* ev = dynamic_cast<MRNumber*>(f->valueForKey(S("inputEV").get()).get());
  ASSERT_NE(ev, nullptr);
  EXPECT_DOUBLE_EQ(ev->doubleValue(), 0.5);
  auto* categories =
      dynamic_cast<MRArray*>(f->attributes()->objectForKey(S(kJXAttributeFilterCategories).get()));
  ASSERT_NE(categories, nullptr);
  ASSERT_EQ(categories->count(), 6u);
  EXPECT_EQ(api_test::text(dynamic_cast<MRString*>(categories->objectAtIndex(0))), "JXCategoryColorAdjustment");
}

// The tolerance test is on the single-precision factor 2^EV: 0.00144 stops
// is within 0.001 of 1, 0.00145 is not.
TEST(JXExposureAdjust, IdentityShortcutAtItsThreshold) {
  // In numbers, 2^0.00144 is about 1.000999 and 2^0.00145 about 1.001006, so the two values lie
  // just on either side of 1.001. Each case has its own scope, so that its recorder sees one
  // evaluation.
  MRAutoreleasePool pool;
  Ref<JXImage> source = api_test::image(4, 4);
  {
    Ref<JXFilter> f = exposure(source.get(), 0.00144);
    ASSERT_TRUE(f);
    JXFilterApplyRecorder recorder;
    Ref<MRObject> out = f->valueForKey(S("outputImage").get());
    EXPECT_EQ(out.get(), source.get());
    EXPECT_TRUE(recorder.applications().empty());
  }
  {
    Ref<JXFilter> f = exposure(source.get(), 0.00145);
    JXFilterApplyRecorder recorder;
    Ref<MRObject> out = f->valueForKey(S("outputImage").get());
    ASSERT_TRUE(dynamic_cast<JXImage*>(out.get()));
    EXPECT_NE(out.get(), source.get());
    ASSERT_EQ(recorder.applications().size(), 1u);
    const JXFilterApplication& a = recorder.applications()[0];
    EXPECT_EQ(a.kernelName, "exposureAdjust");
    ASSERT_EQ(a.arguments.size(), 2u);
    EXPECT_TRUE(dynamic_cast<JXSampler*>(a.arguments[0].get()));
    auto* factor = dynamic_cast<MRNumber*>(a.arguments[1].get());
    ASSERT_NE(factor, nullptr);
    // Compared for exact equality, so the expected value has to repeat the same roundings: the EV
    // is narrowed to float first, the power is taken in double, and the result is narrowed again.
    EXPECT_EQ(factor->floatValue(), static_cast<float>(std::pow(2.0, static_cast<double>(0.00145f))));
    EXPECT_TRUE(a.options->objectForKey(S(kJXApplyOptionDefinition).get()));
  }
}

// The kernel against the same arithmetic in double precision, on the CPU
// back end, for a brightening and a darkening factor.
TEST(JXExposureAdjust, KernelMatchesReference) {
  MRAutoreleasePool pool;
  constexpr int W = 11, H = 7;
  std::vector<uint8_t> source(W * H * 4);
  for (int i = 0; i < W * H; i++) {
    // Alpha runs from 128 to 255, and the modulo by a + 1 keeps the colours at or below it, so the
    // pixels are valid premultiplied ones. Pixel 1 has alpha 248 and the colours 37, 64 and 94.
    const uint8_t a = static_cast<uint8_t>(255 - (i * 7) % 128);
    source[i * 4 + 0] = static_cast<uint8_t>((i * 37) % (a + 1));
    source[i * 4 + 1] = static_cast<uint8_t>((i * 53 + 11) % (a + 1));
    source[i * 4 + 2] = static_cast<uint8_t>((i * 91 + 3) % (a + 1));
    source[i * 4 + 3] = a;
  }
  Ref<MRData> data = MRData::dataWithBytes(source.data(), source.size());
  // The colour spaces are null on the image and on the context because the reference is bare
  // arithmetic on the source bytes; a colour conversion on either side would shift the result.
  Ref<MRDictionary> unmatched = MRDictionary::dictionaryWithPairs({{S("color_space").get(), MRNull::null()}});
  Ref<MRDictionary> plain = MRDictionary::dictionaryWithPairs(
      {{S("output_color_space").get(), MRNull::null()}, {S("working_color_space").get(), MRNull::null()}});
  Ref<JXImage> image = JXImage::imageWithBitmapData(data.get(), W * 4, DXSizeMake(W, H), kJXFormatRGBA8, unmatched.get());
  ASSERT_TRUE(image);
  for (double ev : {0.7, -1.3}) {
    Ref<JXFilter> f = exposure(image.get(), ev);
    Ref<MRObject> out = f->valueForKey(S("outputImage").get());
    auto* result = dynamic_cast<JXImage*>(out.get());
    ASSERT_NE(result, nullptr);
    // The buffer starts at 0xEE so that pixels the render leaves untouched do not pass for black
    // or transparent ones.
    std::vector<uint8_t> dest(W * H * 4, 0xEE);
    Ref<JXBitmapContext> context =
        JXBitmapContext::contextWithBitmap(dest.data(), W * 4, DXRectMake(0, 0, W, H), kJXFormatRGBA8, plain.get());
    ASSERT_TRUE(context);
    context->render(result);
    const double factor = std::pow(2.0, ev);
    int worst = 0;
    for (int i = 0; i < W * H; i++)
      for (int c = 0; c < 4; c++) {
        // Exposure scales the colours and leaves alpha alone. A colour of 200 at EV 0.7 (factor
        // 1.6245) would be 324.9 and saturates at 255; at EV -1.3 (factor 0.4061) it becomes 81.2.
        const double v = c == 3 ? source[i * 4 + 3] : std::min(255.0, source[i * 4 + c] * factor);
        // Rounds to the nearest level with halves going down, so a difference of exactly 2.5
        // counts as 2 and still passes.
        worst = std::max(worst, static_cast<int>(std::ceil(std::fabs(dest[i * 4 + c] - v) - 0.5)));
      }
    EXPECT_LE(worst, 2) << "EV " << ev;
  }
}

}  // namespace

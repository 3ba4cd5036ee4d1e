// The compositing operators: what each applies and the domain of its
// result through the apply recorder, the source-over shortcuts, and each
// kernel against a double-precision reference through the CPU back end.

#include "filters/processing/jx_compositing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "image/api/filters/filter_apply_recorder.h"
#include "image/api/jx_filter_shape.h"
#include "image/api/jx_sampler.h"
#include "platform/dizuzi/geometry.h"
#include "platform/runtime/autorelease_pool.h"
#include "platform/runtime/exception.h"
#include "tests/filters/processing/filter_test_support.h"

using api_test::S;

namespace {

// Which extents the expected result is defined over. The table carries it so that one test can
// derive the right rectangle for each operator from two known image extents.
enum class Domain { kForeground, kIntersection, kUnion };

// One row per operator: the registered filter name, the kernel name the recorder should report,
// the expected domain and a reference formula. The rule works on premultiplied values and may
// return a colour above 1, so a caller that compares with bytes has to clamp it first.
struct Operator {
  const char* filter;
  const char* kernel;
  Domain domain;
  // Premultiplied foreground and background in [0, 1], premultiplied out.
  std::function<void(const double f[4], const double b[4], double out[4])> rule;
};

// Source over is left out on purpose, because the tests that walk this table expect exactly one
// recorded kernel application for each entry and source over records none. The pixel test appends
// it to its own copy.
const Operator kOperators[] = {
    {"JXSourceInCompositing", "sourceIn", Domain::kIntersection,
     [](const double f[4], const double b[4], double o[4]) {
       for (int c = 0; c < 4; c++) o[c] = f[c] * b[3];
     }},
    {"JXSourceOutCompositing", "sourceOut", Domain::kForeground,
     [](const double f[4], const double b[4], double o[4]) {
       for (int c = 0; c < 4; c++) o[c] = f[c] * (1 - b[3]);
     }},
    {"JXSourceAtopCompositing", "sourceAtop", Domain::kUnion,
     [](const double f[4], const double b[4], double o[4]) {
       // For the alpha channel this reduces to the background's alpha: f[3] * b[3] + b[3] * (1 -
       // f[3]) = b[3]. The foreground therefore adds no coverage of its own, although the domain
       // is the union.
       for (int c = 0; c < 4; c++) o[c] = f[c] * b[3] + b[c] * (1 - f[3]);
     }},
    {"JXMaximumCompositing", "maximumCompositing", Domain::kUnion,
     [](const double f[4], const double b[4], double o[4]) {
       for (int c = 0; c < 4; c++) o[c] = std::max(f[c], b[c]);
     }},
    {"JXMinimumCompositing", "minimumCompositing", Domain::kIntersection,
     [](const double f[4], const double b[4], double o[4]) {
       for (int c = 0; c < 4; c++) o[c] = std::min(f[c], b[c]);
     }},
    {"JXMultiplyCompositing", "multiplyCompositing", Domain::kIntersection,
     [](const double f[4], const double b[4], double o[4]) {
       for (int c = 0; c < 4; c++) o[c] = f[c] * b[c];
     }},
    {"JXAdditionCompositing", "additionCompositing", Domain::kUnion,
     [](const double f[4], const double b[4], double o[4]) {
       // Colour and alpha part ways here. With 0.8 and 0.6 a colour channel gives 1.4 and stays
       // there, while the alpha sum is capped at 1 on the next line. The float comparison depends
       // on that difference.
       for (int c = 0; c < 3; c++) o[c] = f[c] + b[c];
       o[3] = std::min(f[3] + b[3], 1.0);
     }},
};

Ref<JXImage> moved(JXImage* image, double dx, double dy) {
  return image->imageByApplyingTransform(DXAffineTransformMakeTranslation(dx, dy));
}

// Either image may be null, which is how the missing-input tests build their filters. The class
// record is requested before the filter is looked up by its name.
Ref<JXFilter> compositing(const char* name, JXImage* foreground, JXImage* background) {
  JXSourceOverCompositing::classRecord();
  return filter_test::make(name, {{"inputImage", foreground}, {"inputBackgroundImage", background}});
}

// A result that is null or not an image yields a rectangle of -1s, which differs from each
// rectangle the tests compare with, so a missing output shows up as a failed expectation instead
// of a null dereference.
DXRect extentOf(const Ref<MRObject>& out) {
  auto* image = dynamic_cast<JXImage*>(out.get());
  return image ? image->extent() : DXRectMake(-1, -1, -1, -1);
}

// Each operator applies its kernel to the foreground's sampler, then the
// background's, and defines its result over the rule's domain: for
// disjoint images empty or covering both, for a foreground over a larger
// background the foreground's or the background's.
TEST(JXCompositing, KernelArgumentsAndDomains) {
  MRAutoreleasePool pool;
  Ref<JXImage> foreground = api_test::image(8, 6);
  Ref<JXImage> far = moved(api_test::image(8, 6).get(), 20, 0);
  Ref<JXImage> larger = moved(api_test::image(16, 14).get(), -4, -4);
  for (const Operator& op : kOperators) {
    {
      Ref<JXFilter> f = compositing(op.filter, foreground.get(), far.get());
      ASSERT_TRUE(f) << op.filter;
      // The recorder starts after the filter is built and must be alive while outputImage is
      // evaluated, since that is when the kernel is applied. The enclosing braces end it before
      // the second evaluation of the same operator.
      JXFilterApplyRecorder recorder;
      Ref<MRObject> out = f->valueForKey(S("outputImage").get());
      ASSERT_EQ(recorder.applications().size(), 1u) << op.filter;
      const JXFilterApplication& a = recorder.applications()[0];
      EXPECT_EQ(a.kernelName, op.kernel);
      ASSERT_EQ(a.arguments.size(), 2u);
      // The two extents differ in their origin, 0 against 20, so swapped foreground and background
      // arguments would be caught here even for operators whose formula is symmetric.
      auto* first = dynamic_cast<JXSampler*>(a.arguments[0].get());
      auto* second = dynamic_cast<JXSampler*>(a.arguments[1].get());
      ASSERT_TRUE(first && second) << op.filter;
      EXPECT_TRUE(DXRectEqualToRect(first->definition()->extent(), DXRectMake(0, 0, 8, 6))) << op.filter;
      EXPECT_TRUE(DXRectEqualToRect(second->definition()->extent(), DXRectMake(20, 0, 8, 6))) << op.filter;
      EXPECT_EQ(a.options->count(), 1u) << op.filter;  // "definition" alone
      // The foreground covers x from 0 to 8 and the far image x from 20 to 28. They share no
      // pixel, so the intersection is empty, and the union is 28 wide and 6 high, gap included.
      const DXRect e = extentOf(out);
      switch (op.domain) {
        case Domain::kIntersection: EXPECT_TRUE(DXRectIsEmpty(e)) << op.filter; break;
        case Domain::kForeground: EXPECT_TRUE(DXRectEqualToRect(e, DXRectMake(0, 0, 8, 6))) << op.filter; break;
        case Domain::kUnion: EXPECT_TRUE(DXRectEqualToRect(e, DXRectMake(0, 0, 28, 6))) << op.filter; break;
      }
    }
    Ref<JXFilter> f = compositing(op.filter, foreground.get(), larger.get());
    const DXRect e = extentOf(f->valueForKey(S("outputImage").get()));
    // The larger image spans -4 to 12 by -4 to 10 and so contains the 8 by 6 foreground.
    // Intersection and foreground domains then give the same rectangle, and the union is the
    // background's own extent.
    const DXRect want = op.domain == Domain::kUnion ? DXRectMake(-4, -4, 16, 14) : DXRectMake(0, 0, 8, 6);
    EXPECT_TRUE(DXRectEqualToRect(e, want)) << op.filter;
  }
}

// Without either image the kernel refuses the nil sampler.
TEST(JXCompositing, MissingImagesRaiseTheNilArgumentException) {
  MRAutoreleasePool pool;
  Ref<JXImage> image = api_test::image(4, 4);
  for (const Operator& op : kOperators)
    for (int missing : {0, 1}) {
      // Exactly one input is null in each round. The index doubles as the argument number expected
      // in the message, which works because the foreground is argument 0 and the background
      // argument 1.
      Ref<JXFilter> f = compositing(op.filter, missing == 0 ? nullptr : image.get(), missing == 1 ? nullptr : image.get());
      try {
        f->valueForKey(S("outputImage").get());
        ADD_FAILURE() << op.filter << " applied without image " << missing;
      } catch (const MRException& e) {
        EXPECT_STREQ(e.name(), "JXKernelNilArgument") << op.filter;
        const std::string reason = e.reason();
        // The reason has to name the filter, the kernel and the argument, for example
        // "JXSourceInCompositing: sourceIn: nil value for argument #0". It is searched for as a
        // substring, so text around it is allowed.
        EXPECT_NE(reason.find(std::string(op.filter) + ": " + op.kernel + ": nil value for argument #" +
                              std::to_string(missing)),
                  std::string::npos)
            << reason;
      }
    }
}

// The two inputs are not symmetric. A foreground without a background comes back as the same
// object, while a background without a foreground gives no image at all. With both, a new image
// covers the union, here the 6 by 6 background. One recorder spans all three evaluations, so the
// final check shows that none of them applied a kernel.
TEST(JXCompositing, SourceOverIsTheImagesOwnNode) {
  MRAutoreleasePool pool;
  Ref<JXImage> foreground = api_test::image(4, 4), background = api_test::image(6, 6);
  JXFilterApplyRecorder recorder;
  Ref<JXFilter> alone = compositing("JXSourceOverCompositing", foreground.get(), nullptr);
  EXPECT_EQ(alone->valueForKey(S("outputImage").get()).get(), foreground.get());
  Ref<JXFilter> none = compositing("JXSourceOverCompositing", nullptr, background.get());
  EXPECT_FALSE(none->valueForKey(S("outputImage").get()));
  Ref<JXFilter> both = compositing("JXSourceOverCompositing", foreground.get(), background.get());
  Ref<MRObject> out = both->valueForKey(S("outputImage").get());
  ASSERT_TRUE(out);
  EXPECT_NE(out.get(), foreground.get());
  EXPECT_TRUE(DXRectEqualToRect(extentOf(out), DXRectMake(0, 0, 6, 6)));
  EXPECT_TRUE(recorder.applications().empty());
}

// The reference of every operator, source over included, on two patterns
// of varied colour and alpha: 8-bit output within 2 levels, float output
// within 1e-4.
TEST(JXCompositingPixels, OperatorsMatchReferences) {
  MRAutoreleasePool pool;
  filter_test::Pattern fg = filter_test::pattern(13, 9, false, 0);
  filter_test::Pattern bg = filter_test::pattern(13, 9, false, 3);
  std::vector<Operator> all(std::begin(kOperators), std::end(kOperators));
  // The kernel name can stay empty because this test reads just the filter name and the rule.
  all.push_back({"JXSourceOverCompositing", "", Domain::kUnion, [](const double f[4], const double b[4], double o[4]) {
                   for (int c = 0; c < 4; c++) o[c] = f[c] + b[c] * (1 - f[3]);
                 }});
  for (const Operator& op : all) {
    Ref<JXFilter> f = compositing(op.filter, fg.image.get(), bg.image.get());
    auto* image = dynamic_cast<JXImage*>(f->valueForKey(S("outputImage").get()).get());
    ASSERT_NE(image, nullptr) << op.filter;
    std::vector<uint8_t> bytes = filter_test::render(image, fg.width, fg.height);
    std::vector<float> floats = filter_test::renderFloat(image, fg.width, fg.height);
    ASSERT_FALSE(bytes.empty());
    ASSERT_FALSE(floats.empty());
    int worst8 = 0;
    double worstF = 0;
    for (int i = 0; i < fg.width * fg.height; i++) {
      double a[4], b[4], o[4];
      for (int c = 0; c < 4; c++) a[c] = fg.bytes[i * 4 + c] / 255.0, b[c] = bg.bytes[i * 4 + c] / 255.0;
      op.rule(a, b, o);
      for (int c = 0; c < 4; c++) {
        // Bytes cannot hold values outside 0 to 1, so the reference is clamped for them, while the
        // float output below is compared unclamped. An addition that gives 1.4 must read 255 in
        // the bytes and 1.4 in the floats.
        const double v = std::clamp(o[c], 0.0, 1.0) * 255.0;
        // The difference is rounded before it is compared with the limit, so 2.4 levels count as 2
        // and pass, while 2.5 count as 3 and fail.
        worst8 = std::max(worst8, static_cast<int>(std::lround(std::fabs(bytes[i * 4 + c] - v))));
        worstF = std::max(worstF, std::fabs(floats[i * 4 + c] - o[c]));
      }
    }
    EXPECT_LE(worst8, 2) << op.filter;
    EXPECT_LE(worstF, 1e-4) << op.filter;
  }
}

}  // namespace

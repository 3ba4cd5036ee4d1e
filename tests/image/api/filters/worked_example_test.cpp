// The worked example filter of docs/filters.md, built and checked as a
// filter issue would check it: by the applications it asks for.

#include <gtest/gtest.h>

#include "helvin/JXFilterAttributes.h"
#include "helvin/JXFilterKeys.h"
#include "image/api/filters/filter_apply_recorder.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/jx_image.h"
#include "image/api/jx_kernel.h"
#include "platform/razador/array.h"
#include "platform/razador/number.h"
#include "platform/runtime/autorelease_pool.h"
#include "platform/runtime/ivar.h"
#include "platform/runtime/message.h"
#include "tests/image/api/api_test_support.h"

// Scales its input image by 1 - inputAmount through a small kernel. Both inputs are registered as
// ivars under their own names, which lets callers set them by key, and outputImage is registered
// as a method that valueForKey reaches the same way.
class Darken : public JXFilter {
  MR_DECLARE_CLASS(Darken, JXFilter)

 public:
  Darken() = default;
  Ref<JXImage> inputImage;
  Ref<MRNumber> inputAmount;

  MRObject* outputImage();
  Ref<MRDictionary> customAttributes() const override;
};

MR_DEFINE_CLASS(Darken, JXFilter, [](MRClass* cls) {
  MRAddIvar<&Darken::inputImage>(cls, "inputImage", "@\"JXImage\"");
  MRAddIvar<&Darken::inputAmount>(cls, "inputAmount", "@\"MRNumber\"");
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&Darken::outputImage>());
})

namespace {
// The function name is part of what the test checks: the recorder reports it as kernelName.
const char kDarken[] = "kernel vec4 darken(sampler src, float keep) { return sample(src, samplerCoord(src)) * keep; }";

// Compiled once and kept for the process.
JXKernel* darkenKernel() {
  // The lambda runs on the first call only. A failed compilation is kept as well: the null pointer
  // stays and later calls do not try again.
  static JXKernel* const kernel = [] {
    Ref<MRMutableArray> kernels = JXKernel::kernelsWithString(MRString::stringWithUTF8String(kDarken).get());
    // The leaked reference keeps the kernel alive after the array that delivered it is gone.
    return kernels && kernels->count() == 1 ? Ref<JXKernel>(static_cast<JXKernel*>(kernels->objectAtIndex(0))).leak()
                                            : nullptr;
  }();
  return kernel;
}
}  // namespace

Ref<MRDictionary> Darken::customAttributes() const {
  auto S = [](const char* t) { return MRString::stringWithUTF8String(t); };
  // The identity is 0 because an amount of 0 gives a factor of 1 and leaves the pixels as they
  // are; the slider's end at 1 gives a factor of 0.
  Ref<MRDictionary> amount = MRDictionary::dictionaryWithPairs({
      {S(kJXAttributeType).get(), S(kJXAttributeTypeScalar).get()},
      {S(kJXAttributeDefault).get(), MRNumber::numberWithDouble(0.5).get()},
      {S(kJXAttributeIdentity).get(), MRNumber::numberWithDouble(0).get()},
      {S(kJXAttributeSliderMax).get(), MRNumber::numberWithDouble(1).get()},
  });
  return MRDictionary::dictionaryWithPairs({{S("inputAmount").get(), amount.get()}});
}

MRObject* Darken::outputImage() {
  JXKernel* kernel = darkenKernel();
  // A missing input or kernel ends here with null, before any application is asked for.
  if (!inputImage || !inputAmount || kernel == nullptr) return nullptr;
  Ref<MRNumber> keep = MRNumber::numberWithDouble(1 - inputAmount->doubleValue());
  Ref<MRString> definition = MRString::stringWithUTF8String(kJXApplyOptionDefinition);
  // The order of the list matters: first the kernel's arguments in the order of its parameters,
  // then the option's key and value, then the closing null. The input's definition serves for the
  // output too, since each output pixel samples only its own coordinate.
  Ref<JXImage> out =
      apply(kernel, {inputImage.get(), keep.get(), definition.get(), inputImage->definition().get(), nullptr});
  // Autoreleased: the image's node holds the filter (the region delegate),
  // so the filter must not hold the image.
  return out ? out.leak()->autorelease() : nullptr;
}

namespace {

using api_test::S;

TEST(WorkedExample, DarkenAsksForOneApplication) {
  MRAutoreleasePool pool;
  Darken::classRecord();
  Ref<JXFilter> f = JXFilter::filterWithName(S("Darken").get());
  ASSERT_TRUE(f);
  // Supplies inputAmount, which is null until then and would make outputImage return null.
  f->setDefaults();
  Ref<JXImage> source = api_test::image(3, 3);
  f->setValue_forKey(source.get(), S("inputImage").get());

  // Has to exist before the output is asked for, as that request is what makes the application.
  JXFilterApplyRecorder recorder;
  Ref<MRObject> out = f->valueForKey(S("outputImage").get());
  ASSERT_TRUE(dynamic_cast<JXImage*>(out.get()));
  ASSERT_EQ(recorder.applications().size(), 1u);
  const JXFilterApplication& a = recorder.applications()[0];
  EXPECT_EQ(a.kernelName, "darken");
  ASSERT_EQ(a.arguments.size(), 2u);
  EXPECT_EQ(a.arguments[0].get(), source.get());
  EXPECT_DOUBLE_EQ(static_cast<MRNumber*>(a.arguments[1].get())->doubleValue(), 0.5);
  EXPECT_TRUE(a.options->objectForKey(S(kJXApplyOptionDefinition).get()));
  // inputImage counts as an input although customAttributes describes only inputAmount.
  EXPECT_EQ(f->inputKeys()->count(), 2u);
}

}  // namespace

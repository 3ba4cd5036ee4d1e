/*
 * Runs two built-in filters by name, each given its inputs as a key and value list, and returns
 * what their outputImage yields.
 */
#include "filters/effects/materials/material_support.h"

#include "filters/filter_support.h"
#include "filters/processing/jx_compositing.h"
#include "filters/processing/jx_gaussian_blur.h"

namespace material_support {

using filter_support::S;

namespace {

// Null for a missing filter, and also when the value is null or not a JXImage, since the cast then
// fails.
Ref<JXImage> outputOf(JXFilter* filter) {
  if (!filter) return Ref<JXImage>();
  Ref<MRObject> out = filter->valueForKey(S("outputImage").get());
  return Ref<JXImage>(dynamic_cast<JXImage*>(out.get()));
}

}  // namespace

Ref<JXImage> gaussianBlurred(JXImage* image, MRNumber* radius) {
  // This has to come before the lookup by name, which needs the class to be known.
  JXGaussianBlur::classRecord();
  Ref<JXFilter> blur = JXFilter::filterWithName_keysAndValues(
      S("JXGaussianBlur").get(), {S("inputImage").get(), image, S("inputRadius").get(), radius, nullptr});
  return outputOf(blur.get());
}

Ref<JXImage> multiplied(JXImage* image, JXImage* background) {
  JXMultiplyCompositing::classRecord();
  Ref<JXFilter> multiply = JXFilter::filterWithName_keysAndValues(
      S("JXMultiplyCompositing").get(),
      {S("inputImage").get(), image, S("inputBackgroundImage").get(), background, nullptr});
  return outputOf(multiply.get());
}

}  // namespace material_support

/*
 * Registers the filter with the runtime and runs the progressive blur with an axial ramp.
 * outputImage settles the cases that need no blur, then passes this object to JXBlurVariable both
 * as the filter and as the supplier of passes; accumulate does the blending through axial_ramp.
 * Since accumulate reads the points and the radius from the inputs again, they must stay unchanged
 * while outputImage runs.
 */
#include "filters/processing/blur/jx_axial_blur.h"

#include "filters/filter_support.h"
#include "filters/processing/blur/axial_ramp.h"
#include "helvin/JXFilterKeys.h"
#include "image/api/jx_sampler.h"
#include "platform/razador/array.h"
#include "platform/runtime/ivar.h"
#include "platform/runtime/message.h"

using filter_support::S;

// customAttributes uses the same input names as keys, so a renamed input has to change in both
// places.
MR_DEFINE_CLASS(JXAxialBlur, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXAxialBlur::inputImage>(cls, "inputImage", "@\"JXImage\"");
  MRAddIvar<&JXAxialBlur::inputPoint0>(cls, "inputPoint0", "@\"JXVector\"");
  MRAddIvar<&JXAxialBlur::inputPoint1>(cls, "inputPoint1", "@\"JXVector\"");
  MRAddIvar<&JXAxialBlur::inputRadius>(cls, "inputRadius", "@\"MRNumber\"");
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXAxialBlur::outputImage>());
})

Ref<MRDictionary> JXAxialBlur::customAttributes() const {
  using filter_support::positionAttribute;
  // Only the lower bound is a limit on the value; 100 bounds the slider, and no maximum is
  // declared.
  Ref<MRDictionary> radius = filter_support::numberAttributes(
      kJXAttributeTypeDistance, {{kJXAttributeDefault, 10},
                                 {kJXAttributeIdentity, 0},
                                 {kJXAttributeMin, 0},
                                 {kJXAttributeSliderMin, 0},
                                 {kJXAttributeSliderMax, 100}});
  return MRDictionary::dictionaryWithPairs({{S("inputPoint0").get(), positionAttribute(0, 0).get()},
                                            {S("inputPoint1").get(), positionAttribute(200, 200).get()},
                                            {S("inputRadius").get(), radius.get()}});
}

// A non-finite number among the inputs gives back the input image, and a missing image gives null.
// Both are settled before the points are looked at.
MRObject* JXAxialBlur::outputImage() {
  if (filter_support::hasNonFiniteNumber(this)) return filter_support::autoreleased(inputImage);
  if (!inputImage) return nullptr;
  // Coinciding points leave no axis to ramp along: the input unchanged.
  float dx = 0, dy = 0;
  // The call serves as a test here: dx and dy are dropped, and accumulate derives the axis again.
  // Missing points also end in this branch.
  if (!axial_ramp::axis(inputPoint0.get(), inputPoint1.get(), &dx, &dy))
    return filter_support::autoreleased(inputImage);
  Ref<JXSampler> s = JXSampler::samplerWithImage(inputImage.get());
  if (!s) return nullptr;
  return filter_support::autoreleased(JXBlurVariable(this, this, s.get(), filter_support::floatOf(inputRadius.get())));
}

// The ramp has to use the same input radius that outputImage gave to JXBlurVariable; otherwise the
// weights and the blur levels would belong to different radii.
Ref<JXImage> JXAxialBlur::accumulate(JXSampler* accumulated, JXSampler* stage, float minRadius, float factor) {
  return axial_ramp::accumulate(this, accumulated, stage, inputPoint0.get(), inputPoint1.get(),
                                progressive_blur::plannedRadius(filter_support::floatOf(inputRadius.get())),
                                minRadius, factor);
}

/*
 * Places an image under an affine transform without a kernel of its own: outputImage turns
 * inputTransform into a DXAffineTransform and asks the image for its transformed node. The class
 * block registers both inputs and the output method with the runtime, and customAttributes
 * publishes one identity transform as both the default and the identity value.
 */
#include "filters/processing/jx_affine_transform.h"

#include "filters/filter_support.h"
#include "helvin/JXFilterKeys.h"
#include "image/api/array_utils.h"
#include "platform/razador/affine_transform.h"
#include "platform/dizuzi/geometry.h"
#include "platform/runtime/ivar.h"
#include "platform/runtime/message.h"

using filter_support::S;

MR_DEFINE_CLASS(JXAffineTransform, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXAffineTransform::inputImage>(cls, "inputImage", "@\"JXImage\"");
  MRAddIvar<&JXAffineTransform::inputTransform>(cls, "inputTransform", "@\"MRAffineTransform\"");
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXAffineTransform::outputImage>());
})

Ref<MRDictionary> JXAffineTransform::customAttributes() const {
  Ref<MRAffineTransform> identity = MRAffineTransform::transform();
  Ref<MRDictionary> transform = MRDictionary::dictionaryWithPairs({
      {S(kJXAttributeDefault).get(), identity.get()},
      {S(kJXAttributeIdentity).get(), identity.get()},
  });
  return MRDictionary::dictionaryWithPairs({{S("inputTransform").get(), transform.get()}});
}

// No kernel: the image API's transformed node, or the input itself for the
// identity.
MRObject* JXAffineTransform::outputImage() {
  if (filter_support::hasNonFiniteNumber(this)) return filter_support::autoreleased(inputImage);
  if (!inputImage) return nullptr;
  DXAffineTransform t;
  // An MRAffineTransform is read out field by field in the order DXAffineTransformMake takes; any
  // other object, and a nil transform too, fails the cast and goes to JX_affineTransform.
  if (auto* affine = dynamic_cast<MRAffineTransform*>(inputTransform.get())) {
    const MRAffineTransformStruct m = affine->transformStruct();
    t = DXAffineTransformMake(m.m11, m.m12, m.m21, m.m22, m.tX, m.tY);
  } else {
    t = JX_affineTransform(inputTransform.get());
  }
  return filter_support::autoreleased(inputImage->imageByApplyingTransform(t));
}

/*
 * Supplies the steps from which a multi-pass reduction is built: reading an area, moving it to the
 * origin, sampling it, scaling a pass's domain, finding the source region a pass reads and
 * applying its kernel. The user info given to applyPass is what blockRegion interprets, so a pass
 * that shrinks by blocks must pass its block size there as a vector. A missing image or sampler
 * gives null rather than a failure.
 */
#include "filters/processing/reduction/reduction_support.h"

#include <cmath>

#include "filters/filter_support.h"
#include "filters/processing/jx_crop.h"
#include "helvin/JXFilterKeys.h"
#include "helvin/JXImageFormats.h"
#include "helvin/JXSampler.h"
#include "platform/razador/array.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/number.h"

using filter_support::S;

namespace reduction {

// The vector holds an origin and a size, not two corners: (10, 20, 300, 200) is an area 300 wide
// starting at x = 10.
Area areaOf(const JXVector* extent) {
  if (extent == nullptr) return {};
  return {extent->X(), extent->Y(), extent->Z(), extent->W()};
}

Ref<JXImage> atOrigin(JXImage* image, double x, double y, double width, double height) {
  if (image == nullptr) return nullptr;
  // The move comes first, so the crop rectangle is in moved coordinates: with x = 10 and y = 20,
  // source pixel (10, 20) lands on (0, 0).
  Ref<JXImage> moved = image->imageByApplyingTransform(DXAffineTransformMakeTranslation(-x, -y));
  Ref<JXVector> rectangle = JXVector::vectorWithX(0, 0, width, height);
  JXCrop::classRecord();  // known by name from here on
  Ref<JXFilter> crop = JXFilter::filterWithName_keysAndValues(
      S("JXCrop").get(), {S("inputImage").get(), moved.get(), S("inputRectangle").get(), rectangle.get(), nullptr});
  if (!crop) return nullptr;
  Ref<MRObject> out = crop->valueForKey(S("outputImage").get());
  // A result that is not a JXImage, null included, comes out as null.
  return Ref<JXImage>(dynamic_cast<JXImage*>(out.get()));
}

Ref<JXSampler> sampler(JXImage* image, bool linear) {
  if (image == nullptr) return nullptr;
  if (!linear) return JXSampler::samplerWithImage(image);
  Ref<MRDictionary> options =
      MRDictionary::dictionaryWithPairs({{S(kJXSamplerFilterMode).get(), S(kJXSamplerFilterLinear).get()}});
  return JXSampler::samplerWithImage(image, options.get());
}

Ref<JXFilterShape> scaledDefinition(const JXSampler* sampler, double fx, double fy) {
  Ref<JXFilterShape> d = sampler ? sampler->definition() : nullptr;
  return d ? d->transformBy(DXAffineTransformMakeScale(fx, fy), false) : d;
}

DXRect blockRegion(DXRect r, MRObject* userInfo) {
  const auto* v = dynamic_cast<const JXVector*>(userInfo);
  if (v == nullptr) return DXRectMake(0.4, 0.4, 0.2, 0.2);
  const float sx = static_cast<float>(v->X()), sy = static_cast<float>(v->Y());
  // Narrowing the product to float before rounding absorbs tiny excesses: 10 times 0.1f is
  // 1.0000000149 in double, which ceil would raise to 2, but as a float it is exactly 1.
  const auto scaled = [](double edge, float s) { return static_cast<float>(edge * static_cast<double>(s)); };
  // Edges are rounded separately and the size is taken from their difference. Destination (2, 3,
  // 1, 1) with blocks of 4 x 4 gives (8, 12, 4, 4).
  const float x0 = std::floor(scaled(DXRectGetMinX(r), sx)), y0 = std::floor(scaled(DXRectGetMinY(r), sy));
  const float x1 = std::ceil(scaled(DXRectGetMaxX(r), sx)), y1 = std::ceil(scaled(DXRectGetMaxY(r), sy));
  return DXRectMake(x0, y0, x1 - x0, y1 - y0);
}

Ref<JXImage> applyPass(JXFilter* filter, JXKernel* kernel, const std::vector<MRObject*>& arguments,
                       JXFilterShape* domain, MRObject* userInfo, bool floatResult) {
  Ref<MRArray> args = MRArray::arrayWithObjects(arguments.data(), arguments.size());
  Ref<MRMutableDictionary> options = MRMutableDictionary::dictionary();
  if (domain != nullptr) options->setObject(domain, S(kJXApplyOptionDefinition).get());
  if (userInfo != nullptr) options->setObject(userInfo, S(kJXApplyOptionUserInfo).get());
  if (floatResult) options->setObject(MRNumber::numberWithInt(kJXFormatRGBAf).get(), S("format").get());
  return filter->apply_arguments_options(kernel, args.get(), options.get());
}

}  // namespace reduction

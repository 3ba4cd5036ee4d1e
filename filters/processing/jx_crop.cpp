/*
 * Limits an image to a rectangle by one of three routes: the input itself when the rectangle
 * already holds all of it, an exact crop when the four numbers are whole, and otherwise a kernel
 * that fades the edge pixels by how much of them is covered. The kernel's edges and the domain
 * given to apply come from the same rectangle and have to change together.
 */
#include "filters/processing/jx_crop.h"

#include <atomic>
#include <cmath>

#include "filters/filter_support.h"
#include "filters/kernel_slot.h"
#include "helvin/JXFilterKeys.h"
#include "image/api/jx_filter_shape.h"
#include "platform/dizuzi/geometry.h"
#include "image/api/jx_kernel.h"
#include "image/api/jx_sampler.h"
#include "platform/runtime/ivar.h"
#include "platform/runtime/message.h"

using filter_support::S;

MR_DEFINE_CLASS(JXCrop, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXCrop::inputImage>(cls, "inputImage", "@\"JXImage\"");
  MRAddIvar<&JXCrop::inputRectangle>(cls, "inputRectangle", "@\"JXVector\"");
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXCrop::outputImage>());
})

namespace {

// edges = (0.5 - x, x + w + 0.5, 0.5 - y, y + h + 0.5): at a pixel centre
// p, the covered part of the pixel along x is clamp(p.x + edges.x, 0, 1)
// times clamp(edges.y - p.x, 0, 1) (a pixel is at most one edge's partial
// pixel when the rectangle is at least a pixel wide), likewise along y.
const char kCrop[] =
    "kernel vec4 crop(sampler src, vec4 edges) {\n"
    "  vec2 d = destCoord();\n"
    "  float cx = clamp(d.x + edges.x, 0.0, 1.0) * clamp(edges.y - d.x, 0.0, 1.0);\n"
    "  float cy = clamp(d.y + edges.z, 0.0, 1.0) * clamp(edges.w - d.y, 0.0, 1.0);\n"
    "  return sample(src, samplerCoord(src)) * (cx * cy);\n"
    "}\n";

std::atomic<JXKernel*> cropSlot{nullptr};

bool whole(double v) { return std::floor(v) == v; }

}  // namespace

Ref<MRDictionary> JXCrop::customAttributes() const {
  Ref<JXVector> rect = JXVector::vectorWithX(0, 0, 300, 300);
  // The strings made by S(...) are temporaries that live until the end of this full expression, so
  // the raw pointers in the pairs stay valid during the call.
  Ref<MRDictionary> rectangle = MRDictionary::dictionaryWithPairs({
      {S(kJXAttributeType).get(), S(kJXAttributeTypeRectangle).get()},
      {S(kJXAttributeDefault).get(), rect.get()},
  });
  return MRDictionary::dictionaryWithPairs({{S("inputRectangle").get(), rectangle.get()}});
}

MRObject* JXCrop::outputImage() {
  if (filter_support::hasNonFiniteNumber(this)) return filter_support::autoreleased(inputImage);
  if (!inputImage) return nullptr;
  const JXVector* v = inputRectangle.get();
  // A nil rectangle reads as 0, 0, 0, 0 and not as the 300 by 300 default that customAttributes
  // advertises.
  const double x = v ? v->X() : 0, y = v ? v->Y() : 0, w = v ? v->Z() : 0, h = v ? v->W() : 0;
  const DXRect r = DXRectMake(x, y, w, h);
  const DXRect extent = inputImage->extent();
  // An infinite extent is never contained.
  if (!DXRectIsInfinite(extent) && DXRectContainsRect(r, extent)) return filter_support::autoreleased(inputImage);
  if (whole(x) && whole(y) && whole(w) && whole(h))
    return filter_support::autoreleased(inputImage->_imageByCroppingToRect(r));
  // With x = 10.25 and w = 20 the first two edges are -9.75 and 30.75: the pixel centred at 10.5
  // gets coverage 0.75 and the one at 30.5 gets 0.25.
  Ref<JXVector> edges = JXVector::vectorWithX(0.5 - x, x + w + 0.5, 0.5 - y, y + h + 0.5);
  Ref<JXSampler> sampler = JXSampler::samplerWithImage(inputImage.get());
  Ref<JXFilterShape> definition = sampler->definition();
  // Grown by half a pixel because coverage is above 0 for centres between x - 0.5 and x + w + 0.5;
  // the bare rectangle would leave out edge pixels that are less than half covered.
  Ref<JXFilterShape> domain = definition ? definition->intersectWithRect(DXRectInset(r, -0.5, -0.5)) : nullptr;
  Ref<JXImage> out = apply(JXFilterKernelFromSource(kCrop, &cropSlot),
                           {sampler.get(), edges.get(), S(kJXApplyOptionDefinition).get(),
                            static_cast<MRObject*>(domain.get()), nullptr});
  return filter_support::autoreleased(out);
}

/*
 * Enlarges the image so that each source pixel fills a block of S × S, with a chosen source pixel
 * placed at a chosen destination point. outputImage snaps the source point to a pixel centre,
 * works out the area the enlarged image covers and hands both points and the scale on. The kernel
 * goes from destination to source by counting whole blocks, and regionOf repeats that mapping for
 * a rectangle to tell which source pixels are read. Both rely on the same snapped point, so it
 * travels in the user info too.
 */
#include "filters/effects/colour_light/jx_pixel_zoom.h"

#include <atomic>
#include <cmath>

#include "filters/effects/effects_support.h"
#include "filters/filter_support.h"
#include "filters/kernel_slot.h"
#include "filters/kernel_unit_clamp.h"
#include "helvin/JXFilterAttributes.h"
#include "helvin/JXFilterKeys.h"
#include "image/api/jx_kernel.h"
#include "platform/razador/array.h"
#include "platform/runtime/ivar.h"
#include "platform/runtime/message.h"

using effects::component;
using filter_support::S;

MR_DEFINE_CLASS(JXPixelZoom, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXPixelZoom::inputImage>(cls, "inputImage", "@\"JXImage\"");
  MRAddIvar<&JXPixelZoom::inputScale>(cls, "inputScale", "@\"MRNumber\"");
  MRAddIvar<&JXPixelZoom::inputSourceCenter>(cls, "inputSourceCenter", "@\"JXVector\"");
  MRAddIvar<&JXPixelZoom::inputDestCenter>(cls, "inputDestCenter", "@\"JXVector\"");
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXPixelZoom::outputImage>());
  cls->addMethod(MR_SELECTOR("regionOf:destRect:userInfo:"), MRImplementation<&JXPixelZoom::regionOf>());
})

namespace {

// The destination point d steps floor((d − dest)·(1/S)) whole pixels from
// the source pixel's centre: every block of S × S shows one source pixel.
const char kPixelZoom[] =
    "kernel vec4 pixelZoom(sampler src, vec2 source, vec2 dest, float inverseScale) {\n"
    "  vec2 k = floor((destCoord() - dest) * inverseScale);\n" HV_KERNEL_SAFE_POINT("source + k", "at", "1e9")
    "  return sample(src, samplerTransform(src, at));\n"
    "}\n";

std::atomic<JXKernel*> pixelZoomSlot{nullptr};

Ref<MRDictionary> positionEntry(double x, double y) { return effects::positionAttribute(x, y); }

}  // namespace

Ref<MRDictionary> JXPixelZoom::customAttributes() const {
  return MRDictionary::dictionaryWithPairs({
      {S("inputScale").get(), effects::scalarEntry(kJXAttributeTypeDistance, 8, 1, 1, 1, 100).get()},
      {S("inputSourceCenter").get(), positionEntry(155, 153).get()},
      {S("inputDestCenter").get(), positionEntry(155, 153).get()},
      {S(kJXAttributeFilterDisplayName).get(), S("Pixel Zoom").get()},
  });
}

MRObject* JXPixelZoom::outputImage() {
  if (filter_support::hasNonFiniteNumber(this)) return filter_support::autoreleased(inputImage);
  // This local hides the string helper S for the rest of the method, so keys are passed below as
  // plain text.
  const float S = filter_support::floatOf(inputScale.get());
  // Blocks of no size (or turned inside out) have no image.
  if (!(S > 0)) return effects::noResultFor(this, "inputScale");
  Ref<JXSampler> s = JXSampler::samplerWithImage(inputImage.get());
  // floor, not truncation, keeps negative positions in their own pixel: 155.7 gives 155.5 and −0.2
  // gives −0.5. The kernel adds whole steps to this point, so its reads stay on pixel centres.
  const double px = std::floor(component(inputSourceCenter.get(), 0)) + 0.5;
  const double py = std::floor(component(inputSourceCenter.get(), 1)) + 0.5;
  Ref<JXVector> p = JXVector::vectorWithX(px, py);
  Ref<JXFilterShape> domain = s ? s->definition() : Ref<JXFilterShape>();
  // An infinite extent is kept as it is, since there are no finite edges to scale.
  if (domain && !DXRectIsInfinite(domain->extent())) {
    const DXRect e = domain->extent();
    const double dx = component(inputDestCenter.get(), 0), dy = component(inputDestCenter.get(), 1), k = S;
    // The forward map of the image's extent, with half a block to spare on each side. For S = 8,
    // source and destination x of 155 and an image from 0 to 300, it runs from 155 − 155.5·8 =
    // −1089 over 301·8 = 2408 to 1319, while the blocks themselves span −1085 to 1315.
    domain = JXFilterShape::shapeWithRect(DXRectMake(dx + (e.origin.x - px) * k, dy + (e.origin.y - py) * k,
                                                     (e.size.width + 1) * k, (e.size.height + 1) * k));
  }
  // regionOf expects this order: snapped source point, destination point, scale. The scale goes in
  // itself, not the inverse that the kernel gets.
  Ref<MRArray> info = MRArray::arrayWithObjects({p.get(), inputDestCenter.get(), inputScale.get()});
  Ref<MRNumber> inverse = effects::floatNumber(1.0f / S);
  return filter_support::autoreleased(apply(JXFilterKernelFromSource(kPixelZoom, &pixelZoomSlot),
                                            {s.get(), p.get(), inputDestCenter.get(), inverse.get(),
                                             effects::definitionKey(), static_cast<MRObject*>(domain.get()),
                                             effects::userInfoKey(), static_cast<MRObject*>(info.get()), nullptr},
                                            MR_SELECTOR("regionOf:destRect:userInfo:")));
}

DXRect JXPixelZoom::regionOf(int32_t, DXRect r, MRObject* userInfo) {
  auto* info = dynamic_cast<MRArray*>(userInfo);
  // Without a usable user info or scale the whole plane is asked for, which covers whatever the
  // kernel may read.
  if (!info || info->count() != 3) return DXRectInfinite;
  auto* p = dynamic_cast<JXVector*>(info->objectAtIndex(0));
  auto* d = dynamic_cast<JXVector*>(info->objectAtIndex(1));
  const double S = filter_support::floatOf(dynamic_cast<MRNumber*>(info->objectAtIndex(2)));
  if (!(S > 0) || !std::isfinite(S)) return DXRectInfinite;
  // Dividing by S gives block numbers, and rounding outward takes in blocks that are partly
  // covered. For S = 8, a rectangle 20 wide starting at the destination point is 2.5 blocks,
  // rounded to 3; from a source x of 155.5 the result spans 155.5 to 158.5 and holds the reads at
  // 155.5, 156.5 and 157.5.
  const DXRect q = DXRectIntegral(DXRectMake((r.origin.x - component(d, 0)) / S, (r.origin.y - component(d, 1)) / S,
                                             r.size.width / S, r.size.height / S));
  return DXRectMake(component(p, 0) + q.origin.x, component(p, 1) + q.origin.y, q.size.width, q.size.height);
}

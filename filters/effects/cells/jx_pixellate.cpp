/*
 * Paints the image as square cells, each in one colour. outputImage assembles the kernel call from
 * the image sampler, the grid centre, the cell size with its inverse, and the area to draw. It
 * also packs centre and size into the user info, from which regionOf works out the part of the
 * image needed for a destination rectangle. The kernel and regionOf both compute the grid, so a
 * change to it in one has to be made in the other.
 */
#include "filters/effects/cells/jx_pixellate.h"

#include <atomic>
#include <cmath>

#include "filters/effects/effects_support.h"
#include "filters/filter_support.h"
#include "filters/kernel_slot.h"
#include "filters/saturating_int.h"
#include "helvin/JXFilterKeys.h"
#include "image/api/jx_kernel.h"
#include "platform/razador/array.h"
#include "platform/runtime/ivar.h"
#include "platform/runtime/message.h"

MR_DEFINE_CLASS(JXPixellate, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXPixellate::inputImage>(cls, "inputImage", "@\"JXImage\"");
  MRAddIvar<&JXPixellate::inputCenter>(cls, "inputCenter", "@\"JXVector\"");
  MRAddIvar<&JXPixellate::inputScale>(cls, "inputScale", "@\"MRNumber\"");
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXPixellate::outputImage>());
  // outputImage names this selector in its apply call, so the two texts have to stay identical.
  cls->addMethod(MR_SELECTOR("regionOf:destRect:userInfo:"), MRImplementation<&JXPixellate::regionOf>());
})

namespace {

// The cell of the point is floor((p − c)·(1/S)); its centre c + (cell +
// 1/2)·S is read as the pixel that holds it (exactly one pixel's colour,
// also where the centre falls on a pixel edge).
const char kPixellate[] =
    "kernel vec4 pixellate(sampler src, vec2 center, vec2 scale) {\n"
    "  vec2 cell = floor((destCoord() - center) * scale.x);\n"
    "  vec2 at = floor(center + (cell + vec2(0.5)) * scale.y) + vec2(0.5);\n"
    "  return sample(src, samplerTransform(src, at));\n"
    "}\n";

std::atomic<JXKernel*> pixellateSlot{nullptr};

}  // namespace

Ref<MRDictionary> JXPixellate::customAttributes() const {
  return MRDictionary::dictionaryWithPairs(
      {{filter_support::S("inputScale").get(),
        effects::scalarEntry(kJXAttributeTypeDistance, 8, 1, 1, 1, 100).get()}});
}

MRObject* JXPixellate::outputImage() {
  if (filter_support::hasNonFiniteNumber(this)) return filter_support::autoreleased(inputImage);
  const float S = filter_support::floatOf(inputScale.get());
  // Cells of no size leave every pixel as it is.
  if (!(S > 0)) return effects::unchangedFor(this, "inputScale", inputImage);
  Ref<JXSampler> s = JXSampler::samplerWithImage(inputImage.get());
  // regionOf reads these by position, centre at 0 and scale at 1, and checks for a count of two.
  Ref<MRArray> info = MRArray::arrayWithObjects({inputCenter.get(), inputScale.get()});
  // n = −trunc(−S/2), in double (4 for 8, 3 for 7, 0 for 1).
  const int32_t n = filter_support::saturatingInt32(-std::trunc(-static_cast<double>(S) * 0.5));
  // A cell whose centre lies just inside the image still paints about half a cell beyond the edge,
  // hence the growth by n.
  Ref<JXFilterShape> domain = effects::grownDomain(s.get(), n);
  // The kernel takes x to turn distances into cell numbers and y to turn them back: (0.125, 8) for
  // a scale of 8.
  Ref<JXVector> v = JXVector::vectorWithX(1.0f / S, S);
  return filter_support::autoreleased(apply(JXFilterKernelFromSource(kPixellate, &pixellateSlot),
                                            {s.get(), inputCenter.get(), v.get(), effects::definitionKey(),
                                             static_cast<MRObject*>(domain.get()), effects::userInfoKey(),
                                             static_cast<MRObject*>(info.get()), nullptr},
                                            MR_SELECTOR("regionOf:destRect:userInfo:")));
}

DXRect JXPixellate::regionOf(int32_t, DXRect r, MRObject* userInfo) {
  auto* info = dynamic_cast<MRArray*>(userInfo);
  auto* centre = info && info->count() == 2 ? dynamic_cast<JXVector*>(info->objectAtIndex(0)) : nullptr;
  auto* scale = info && info->count() == 2 ? dynamic_cast<MRNumber*>(info->objectAtIndex(1)) : nullptr;
  const double cx = effects::component(centre, 0), cy = effects::component(centre, 1);
  const double S = filter_support::floatOf(scale);
  // Written as a negation so that NaN is caught along with zero and negative sizes; the division
  // below needs a positive S.
  if (!(S > 0) || !std::isfinite(S)) return DXRectInfinite;
  // Work in cell units about the centre, round out to whole cells, then move by half a cell onto
  // the centres. With centre 0 and S = 8, a span from 3 to 13 becomes 0.375 to 1.625, then 0 to 2,
  // then 0.5 to 2.5, and finally 4 to 20, which holds the centres 4 and 12.
  r = DXRectOffset(r, -cx, -cy);
  r = DXRectMake(r.origin.x / S, r.origin.y / S, r.size.width / S, r.size.height / S);
  r = DXRectOffset(DXRectIntegral(r), 0.5, 0.5);
  r = DXRectMake(r.origin.x * S, r.origin.y * S, r.size.width * S, r.size.height * S);
  return DXRectOffset(r, cx, cy);
}

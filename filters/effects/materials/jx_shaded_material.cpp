/*
 * Shades a height field by looking up a second image, the map, at the slope of the heights. The
 * class record registers the inputs and two methods by selector. outputImage wraps both images in
 * samplers, picks one of two kernels by the size of inputScale, and passes apply the selector of
 * regionOf, which answers how much of each sampler a destination rectangle needs. The sampler
 * order in the argument lists therefore has to agree with the indices regionOf tests.
 */
#include "filters/effects/materials/jx_shaded_material.h"

#include <atomic>
#include <cmath>

#include "filters/effects/effects_support.h"
#include "filters/filter_support.h"
#include "filters/kernel_slot.h"
#include "filters/kernel_unit_clamp.h"
#include "filters/material_kernels.h"
#include "helvin/JXFilterKeys.h"
#include "image/api/jx_kernel.h"
#include "image/api/jx_vector.h"
#include "platform/runtime/ivar.h"
#include "platform/runtime/message.h"

using filter_support::S;

MR_DEFINE_CLASS(JXShadedMaterial, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXShadedMaterial::inputImage>(cls, "inputImage", "@\"JXImage\"");
  MRAddIvar<&JXShadedMaterial::inputShadingImage>(cls, "inputShadingImage", "@\"JXImage\"");
  MRAddIvar<&JXShadedMaterial::inputScale>(cls, "inputScale", "@\"MRNumber\"");
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXShadedMaterial::outputImage>());
  cls->addMethod(MR_SELECTOR("regionOf:destRect:userInfo:"), MRImplementation<&JXShadedMaterial::regionOf>());
})

namespace {

// The map's colour at the height field's slope (h the reciprocal of the
// height scale: the normal's upright part), within the field's alpha.
#define HV_SHADED_TAIL                                                      \
  HV_MATERIAL_MAP_LOOKUP                                                    \
  "  float cover = sample(height, samplerCoord(height)).a;\n"               \
  "  vec4 r = s * cover;\n" HV_KERNEL_UNIT_CLAMP("r", "res") "  return res;\n" \
  "}\n"
const char kShaded[] =
    "kernel vec4 shadedmaterial(sampler height, sampler map, float h, vec2 mapSize) {\n" HV_SHADED_TAIL;
// A flat scale: every normal faces the viewer.
const char kShadedFlat[] =
    "kernel vec4 shadedmaterial_0(sampler height, sampler map, vec2 mapSize) {\n"
    "  float h = 1e18;\n" HV_SHADED_TAIL;
#undef HV_SHADED_TAIL

std::atomic<JXKernel*> shadedSlot{nullptr}, flatSlot{nullptr};

}  // namespace

Ref<MRDictionary> JXShadedMaterial::customAttributes() const {
  return MRDictionary::dictionaryWithPairs(
      {{S("inputScale").get(), effects::scalarEntry(kJXAttributeTypeDistance, 10, NAN, 0, 0.5, 200).get()}});
}

MRObject* JXShadedMaterial::outputImage() {
  // A NaN or infinite input hands back the height image itself, unshaded.
  if (filter_support::hasNonFiniteNumber(this)) return filter_support::autoreleased(inputImage);
  Ref<JXSampler> s = JXSampler::samplerWithImage(inputImage.get());
  Ref<JXSampler> t = JXSampler::samplerWithImage(inputShadingImage.get());
  const DXRect e = t ? t->extent() : DXRectNull;
  Ref<JXVector> size = JXVector::vectorWithX(e.size.width, e.size.height);
  // The sign is dropped, so −10 shades like 10; a nil scale reads as 0 and takes the flat path
  // below.
  const float k = std::fabs(filter_support::floatOf(inputScale.get()));
  Ref<JXFilterShape> d = s ? s->definition() : Ref<JXFilterShape>();
  // The flat kernel declares no h parameter, so its list is one argument shorter. Taking this path
  // near 0 also keeps 1 / k finite: the other path sees at most about 1000.
  if (k < 0.001f)
    return filter_support::autoreleased(apply(JXFilterKernelFromSource(kShadedFlat, &flatSlot),
                                              {s.get(), t.get(), size.get(), effects::definitionKey(),
                                               static_cast<MRObject*>(d.get()), nullptr},
                                              MR_SELECTOR("regionOf:destRect:userInfo:")));
  // A scale of 10 gives h = 0.1; a larger scale makes the upright part smaller and so tilts the
  // normals more.
  Ref<MRNumber> reciprocal = effects::floatNumber(1.0f / k);
  return filter_support::autoreleased(apply(JXFilterKernelFromSource(kShaded, &shadedSlot),
                                            {s.get(), t.get(), reciprocal.get(), size.get(), effects::definitionKey(),
                                             static_cast<MRObject*>(d.get()), nullptr},
                                            MR_SELECTOR("regionOf:destRect:userInfo:")));
}

DXRect JXShadedMaterial::regionOf(int32_t samplerIndex, DXRect r, MRObject*) {
  // A negative inset grows the rectangle: 20 by 20 at (10, 10) becomes 22 by 22 at (9, 9).
  if (samplerIndex == 0) return material_kernels::finiteOrNull(DXRectInset(r, -1, -1));
  // The map is addressed by slope, not by position, so one destination pixel can need a texel from
  // anywhere in it.
  if (samplerIndex == 1) return inputShadingImage ? inputShadingImage->extent() : DXRectNull;
  return r;
}

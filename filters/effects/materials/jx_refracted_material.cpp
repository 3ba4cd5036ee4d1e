/*
 * Renders a material in up to two passes that share one height field. The first, optional, bends a
 * second image by the field's slope and mixes it over the input; the second shades the outcome of
 * the first, or the plain input, with the shading map. Each pass names a region method by
 * selector, and that method tells by sampler index how much of each image is needed for a
 * destination rectangle. The sampler order in the argument lists and the indices in the region
 * methods therefore have to change together.
 */
#include "filters/effects/materials/jx_refracted_material.h"

#include <atomic>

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

using filter_support::floatOf;
using filter_support::S;

// The member's name is also the ivar's name, so renaming a member here renames the key it is
// registered under.
#define HV_REFRACTED_NUMBER(NAME) MRAddIvar<&JXRefractedMaterial::NAME>(cls, #NAME, "@\"MRNumber\"")
MR_DEFINE_CLASS(JXRefractedMaterial, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXRefractedMaterial::inputImage>(cls, "inputImage", "@\"JXImage\"");
  MRAddIvar<&JXRefractedMaterial::inputHeightField>(cls, "inputHeightField", "@\"JXImage\"");
  MRAddIvar<&JXRefractedMaterial::inputShadingMap>(cls, "inputShadingMap", "@\"JXImage\"");
  MRAddIvar<&JXRefractedMaterial::inputRefractedImage>(cls, "inputRefractedImage", "@\"JXImage\"");
  HV_REFRACTED_NUMBER(inputShadingHeightFactor);
  HV_REFRACTED_NUMBER(inputRefractionHeightFactor);
  HV_REFRACTED_NUMBER(inputIndexOfRefraction);
  HV_REFRACTED_NUMBER(inputShadingOpacity);
  HV_REFRACTED_NUMBER(inputRefractionOpacity);
  HV_REFRACTED_NUMBER(inputShadingMapHasAlpha);
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXRefractedMaterial::outputImage>());
  // The selector strings here must match those handed to apply in outputImage, which name the
  // region method of each pass.
  cls->addMethod(MR_SELECTOR("refrROI:forRect:"), MRImplementation<&JXRefractedMaterial::refrROI>());
  cls->addMethod(MR_SELECTOR("emapROI:forRect:"), MRImplementation<&JXRefractedMaterial::emapROI>());
})
#undef HV_REFRACTED_NUMBER

namespace {

// The height field's slope (one pixel to either side) bends the view: the
// refracted image is read at p − slope·(refraction height scale)·(index −
// 1)·(1 / shading height scale, the slope's own scale), the bend held to 50
// pixels either way, and mixed over the image by the opacity; held to 0 … 1.
const char kRefractionColor[] =
    "kernel vec4 refractioncolor(sampler refracted, sampler height, sampler image, float hs, float hr, float ior,\n"
    "                            float opacity) {\n"
    "  vec2 p = destCoord();\n"
    "  float hx = sample(height, samplerTransform(height, p + vec2(1.0, 0.0))).r\n"
    "           - sample(height, samplerTransform(height, p - vec2(1.0, 0.0))).r;\n"
    "  float hy = sample(height, samplerTransform(height, p + vec2(0.0, 1.0))).r\n"
    "           - sample(height, samplerTransform(height, p - vec2(0.0, 1.0))).r;\n"
    "  float k = hr * (ior - 1.0) / max(hs, 1e-6) * 0.5;\n"
    "  k = k < 1e18 ? (k > -1e18 ? k : -1e18) : 1e18;\n" HV_KERNEL_SAFE_POINT("vec2(hx, hy) * k", "bend", "50.0")
    "  vec4 seen = sample(refracted, samplerTransform(refracted, p - bend));\n"
    "  vec4 c = sample(image, samplerCoord(image));\n"
    "  float o = opacity < 1e18 ? (opacity > -1e18 ? opacity : -1e18) : 1e18;\n"
    "  vec4 r = c + (seen - c) * o;\n" HV_KERNEL_UNIT_CLAMP("r", "res")
    "  return res;\n"
    "}\n";

std::atomic<JXKernel*> refractionSlot{nullptr};

}  // namespace

// The two height factors are exponents, not scales: outputImage raises ten to them, so -1.6 gives
// a scale of about 0.025.
Ref<MRDictionary> JXRefractedMaterial::customAttributes() const {
  using effects::scalarEntry;
  return MRDictionary::dictionaryWithPairs({
      {S("inputShadingHeightFactor").get(), scalarEntry(kJXAttributeTypeScalar, -1.6, -1.6, -5, -5, 3).get()},
      {S("inputRefractionHeightFactor").get(), scalarEntry(kJXAttributeTypeScalar, -1.6, -1.6, -5, -5, 3).get()},
      {S("inputIndexOfRefraction").get(), scalarEntry(kJXAttributeTypeDistance, 5, 0, 0, 0, 5).get()},
      {S("inputShadingOpacity").get(), scalarEntry(kJXAttributeTypeScalar, 1, 1, 0, 0, 1).get()},
      {S("inputShadingMapHasAlpha").get(), scalarEntry(kJXAttributeTypeBoolean, 1, 1, 0, 0, 1).get()},
      {S("inputRefractionOpacity").get(), scalarEntry(kJXAttributeTypeDistance, 1, 0, 0, 0, 1).get()},
  });
}

MRObject* JXRefractedMaterial::outputImage() {
  if (filter_support::hasNonFiniteNumber(this)) return filter_support::autoreleased(inputImage);
  Ref<JXSampler> hs = JXSampler::samplerWithImage(inputHeightField.get());
  // Both passes take this same scale: the refraction divides by it, the shading receives it as an
  // argument.
  Ref<MRNumber> shadingScale = effects::powerOfTen(inputShadingHeightFactor.get());
  Ref<JXSampler> base;
  // An opacity of 0 or below would leave nothing to mix in, so the pass is skipped and no
  // refracted image is needed.
  if (floatOf(inputRefractionOpacity.get()) > 0 && inputRefractedImage) {
    Ref<JXSampler> si = JXSampler::samplerWithImage(inputImage.get());
    Ref<JXSampler> sr = JXSampler::samplerWithImage(inputRefractedImage.get());
    Ref<MRNumber> refractionScale = effects::powerOfTen(inputRefractionHeightFactor.get());
    // The refracted result is defined where inputImage is, so the shading pass covers the input's
    // domain whether or not this pass ran.
    Ref<JXFilterShape> d = si ? si->definition() : Ref<JXFilterShape>();
    // Samplers are numbered in argument order: refracted image 0, height field 1, input 2, as
    // refrROI expects. With equal height factors and an index of 5 the kernel's factor is (5 - 1)
    // * 0.5 = 2, so a height difference of 0.5 between the two neighbours moves the read by 1
    // pixel. An index of 1 gives no bend at all.
    Ref<JXImage> refracted =
        apply(JXFilterKernelFromSource(kRefractionColor, &refractionSlot),
              {sr.get(), hs.get(), si.get(), shadingScale.get(), refractionScale.get(), inputIndexOfRefraction.get(),
               inputRefractionOpacity.get(), effects::definitionKey(), static_cast<MRObject*>(d.get()), nullptr},
              MR_SELECTOR("refrROI:forRect:"));
    base = JXSampler::samplerWithImage(refracted.get());
  } else {
    base = JXSampler::samplerWithImage(inputImage.get());
  }
  Ref<JXSampler> e = JXSampler::samplerWithImage(inputShadingMap.get());
  // Without a sampler for the map the null rectangle stands in, so the size below can still be
  // built.
  const DXRect extent = e ? e->extent() : DXRectNull;
  Ref<JXVector> size = JXVector::vectorWithX(extent.size.width, extent.size.height);
  // An absent number counts as false and selects the kernel for a map without alpha.
  const bool alpha = inputShadingMapHasAlpha && inputShadingMapHasAlpha->boolValue();
  JXKernel* shading = alpha ? material_kernels::roundAlphaLayerKernel() : material_kernels::roundLayerKernel();
  Ref<JXFilterShape> d = base ? base->definition() : Ref<JXFilterShape>();
  // The order is base 0, height field 1, shading map 2; emapROI passes these indices on to the
  // shared region function.
  return filter_support::autoreleased(apply(shading,
                                            {base.get(), hs.get(), e.get(), shadingScale.get(), size.get(),
                                             inputShadingOpacity.get(), effects::definitionKey(),
                                             static_cast<MRObject*>(d.get()), nullptr},
                                            MR_SELECTOR("emapROI:forRect:")));
}

// Must cover every pixel the refraction kernel may read; a smaller region would leave reads near
// the edge of a rendered piece without their source pixels.
DXRect JXRefractedMaterial::refrROI(int32_t samplerIndex, DXRect r) {
  // A negative inset grows the rectangle: 100 by 100 at the origin becomes 102 by 102 at (-1, -1),
  // enough for the slope's neighbours on either side.
  if (samplerIndex == 1) return material_kernels::finiteOrNull(DXRectInset(r, -1, -1));
  // The reach has to equal the limit of 50.0 written in the kernel text; raising one without the
  // other breaks the region. A 100 by 100 destination asks for 200 by 200.
  if (samplerIndex == 0) return material_kernels::finiteOrNull(DXRectInset(r, -kRefractionReach, -kRefractionReach));
  // The input image is read only at the pixel being written, so the destination itself is enough.
  return r;
}

DXRect JXRefractedMaterial::emapROI(int32_t samplerIndex, DXRect r) {
  // The map's extent is looked up from the member at the time of the call, with the null rectangle
  // when no map is set.
  return material_kernels::shadingRegion(samplerIndex, r, inputShadingMap ? inputShadingMap->extent() : DXRectNull);
}

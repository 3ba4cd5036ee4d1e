/*
 * Adds a repeating texture to an image as signed noise, in one kernel pass. outputImage checks the
 * inputs, then reduces scale, centre and opacity to the factors of a linear mapping, so that the
 * kernel only multiplies, adds and takes a fraction. textureROI is named by selector in the apply
 * call and tells which part of each sampler a destination rectangle needs.
 */
#include "filters/effects/colour_light/jx_video_noise_filter.h"

#include <atomic>

#include "filters/effects/effects_support.h"
#include "filters/filter_support.h"
#include "filters/kernel_slot.h"
#include "filters/kernel_unit_clamp.h"
#include "helvin/JXFilterKeys.h"
#include "image/api/jx_kernel.h"
#include "platform/runtime/ivar.h"
#include "platform/runtime/message.h"

using filter_support::floatOf;
using filter_support::S;

MR_DEFINE_CLASS(JXVideoNoiseFilter, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXVideoNoiseFilter::inputImage>(cls, "inputImage", "@\"JXImage\"");
  MRAddIvar<&JXVideoNoiseFilter::inputTexture>(cls, "inputTexture", "@\"JXImage\"");
  MRAddIvar<&JXVideoNoiseFilter::inputCenter>(cls, "inputCenter", "@\"JXVector\"");
  MRAddIvar<&JXVideoNoiseFilter::inputOpacity>(cls, "inputOpacity", "@\"MRNumber\"");
  MRAddIvar<&JXVideoNoiseFilter::inputScale>(cls, "inputScale", "@\"MRNumber\"");
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXVideoNoiseFilter::outputImage>());
  // The selector text must match the one passed to apply in outputImage, where it names the region
  // callback.
  cls->addMethod(MR_SELECTOR("textureROI:forRect:"), MRImplementation<&JXVideoNoiseFilter::textureROI>());
})

namespace {

// The texture coordinate u = p·scale + offset, repeated (its fraction),
// spans the texture from its first texel's centre to its last's (size =
// the extent less one); the texture's colour times opacity.x plus
// opacity.y (−x/2, so mid-grey adds nothing) is added to the image within
// its alpha, held to 0 … 1.
const char kNoise[] =
    "kernel vec4 noise(sampler src, sampler texture, vec2 scale, vec2 offset, vec2 size, vec2 opacity) {\n"
    "  vec4 c = sample(src, samplerCoord(src));\n"
    "  vec2 u = destCoord() * scale + offset;\n"
    "  u = u - floor(u);\n" HV_KERNEL_SAFE_POINT("u * size", "t", "1e6")
    "  vec4 n = sample(texture, samplerTransform(texture, samplerOrigin(texture) + vec2(0.5) + t));\n"
    "  vec2 o = clamp(opacity, vec2(-1e18), vec2(1e18));\n"
    "  vec4 r = vec4(c.rgb + (n.rgb * o.x + o.y) * c.a, c.a);\n" HV_KERNEL_UNIT_CLAMP("r", "res")
    "  return vec4(min(res.rgb, vec3(res.a)), res.a);\n"
    "}\n";

std::atomic<JXKernel*> noiseSlot{nullptr};

}  // namespace

Ref<MRDictionary> JXVideoNoiseFilter::customAttributes() const {
  using effects::scalarEntry;
  return MRDictionary::dictionaryWithPairs({
      {S("inputOpacity").get(), scalarEntry(kJXAttributeTypeScalar, 1, NAN, 0, 0, 4).get()},
      {S("inputScale").get(), scalarEntry(kJXAttributeTypeScalar, 1, NAN, 0.5, 0.5, 20).get()},
  });
}

MRObject* JXVideoNoiseFilter::outputImage() {
  if (filter_support::hasNonFiniteNumber(this)) return filter_support::autoreleased(inputImage);
  const float O = floatOf(inputOpacity.get()), scale = floatOf(inputScale.get());
  // The texture coordinates divide by the scale.
  if (!(scale > 0)) return effects::noResultFor(this, "inputScale");
  // Only reached with a positive scale, so the reciprocal never divides by zero or mirrors the
  // texture.
  const float k = 1.0f / scale;
  // The repeated coordinate usually falls between texels, hence a linear sampler.
  Ref<JXSampler> t = effects::linearSampler(inputTexture.get());
  const DXRect e = t ? t->extent() : DXRectNull;
  // The repeat needs a texture of finite size with two texels each way.
  if (t && !effects::finiteAtLeast2x2(e)) return effects::noResultFor(this, "inputTexture");
  Ref<JXSampler> s = JXSampler::samplerWithImage(inputImage.get());
  // The extent less one is the distance between the first and last texel centres, and thus the
  // length of one repeat. The size check above keeps it at 1 or more for a texture that is
  // present, as it divides below.
  const float wm = static_cast<float>(e.size.width - 1), hm = static_cast<float>(e.size.height - 1);
  const float cx = static_cast<float>(effects::component(inputCenter.get(), 0));
  const float cy = static_cast<float>(effects::component(inputCenter.get(), 1));
  // For a texture 101 wide, scale 2 and centre x = 50, the factor is 0.5 / 100 = 0.005 and the
  // offset -0.25. Destination x = 50 then gives u = 0, the first texel's centre; x = 150 gives
  // 0.5, the middle; x = 250 gives 1, whose fraction starts the next repeat.
  Ref<JXVector> texScale = JXVector::vectorWithX(k / wm, k / hm);
  Ref<JXVector> texOffset = JXVector::vectorWithX((-cx) * k / wm, (-cy) * k / hm);
  Ref<JXVector> size = JXVector::vectorWithX(wm, hm);
  // With opacity 1 the pair is (1, -0.5): a texture value of 0.8 adds 0.3, and 0.2 takes 0.3 away.
  Ref<JXVector> opacity = JXVector::vectorWithX(O, static_cast<double>(O) * -0.5);
  Ref<JXFilterShape> d = s ? s->definition() : Ref<JXFilterShape>();
  // The texture is the second sampler in this list, which is the index 1 that textureROI tests
  // for. The domain is the image's alone, so the noise does not spread past it.
  return filter_support::autoreleased(apply(JXFilterKernelFromSource(kNoise, &noiseSlot),
                                            {s.get(), t.get(), texScale.get(), texOffset.get(), size.get(),
                                             opacity.get(), effects::definitionKey(), static_cast<MRObject*>(d.get()),
                                             nullptr},
                                            MR_SELECTOR("textureROI:forRect:")));
}

DXRect JXVideoNoiseFilter::textureROI(int32_t samplerIndex, DXRect r) {
  // The fraction can send even a small rectangle to texels anywhere in the texture, so all of it
  // is asked for. The image is read only at the destination pixel and needs no margin.
  if (samplerIndex == 1) return inputTexture ? inputTexture->extent() : DXRectNull;
  return r;
}

/*
 * Scatters an image by giving each destination pixel the value of a source pixel at most one step
 * away on each axis, picked by a noise texture. outputImage turns the inputs into two nearest-mode
 * samplers and four kernel arguments, and apply joins them with the kernel and a grown domain.
 * diffuseROI answers for the same two samplers by index, so its numbering follows the argument
 * order in outputImage. The one-pixel reach is written into the kernel, the domain and diffuseROI,
 * and the three have to agree.
 */
#include "filters/processing/sample_area/jx_diffusion.h"

#include <atomic>

#include "filters/filter_support.h"
#include "filters/kernel_slot.h"
#include "filters/processing/sample_area/pass_support.h"
#include "helvin/JXFilterKeys.h"
#include "helvin/JXSampler.h"
#include "platform/runtime/ivar.h"
#include "platform/runtime/message.h"

using filter_support::S;

MR_DEFINE_CLASS(JXDiffusion, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXDiffusion::inputImage>(cls, "inputImage", "@\"JXImage\"");
  MRAddIvar<&JXDiffusion::inputCenter>(cls, "inputCenter", "@\"JXVector\"");
  MRAddIvar<&JXDiffusion::inputPass>(cls, "inputPass", "@\"MRNumber\"");
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXDiffusion::outputImage>());
  cls->addMethod(MR_SELECTOR("diffuseROI:destRect:userInfo:"), MRImplementation<&JXDiffusion::diffuseROI>());
})

namespace {

// The noise texel at fract(d * scale + origin) * size, that is at the
// destination's offset from the centre, wrapped into the noise image; its
// red and green, shifted by the pass value times its blue and alpha and
// wrapped into [0, 1), pick the offset -1, 0 or 1 on each axis.
const char kDiffuse[] =
    "kernel vec4 diffuse(sampler src, sampler noise, vec2 scale, vec2 size, vec2 origin, float pass) {\n"
    "  vec2 d = destCoord();\n"
    "  vec2 t = floor(fract(d * scale + origin) * size) + vec2(0.5);\n"
    "  vec4 n = sample(noise, samplerTransform(noise, samplerOrigin(noise) + t));\n"
    "  vec2 q = fract(n.rg + pass * n.ba);\n"
    "  vec2 o = min(floor(q * 3.0), vec2(2.0)) - vec2(1.0);\n"
    "  return sample(src, samplerTransform(src, d + o));\n"
    "}\n";

std::atomic<JXKernel*> diffuseSlot{nullptr};

}  // namespace

// The pass has a minimum but no maximum, and outputImage does not clamp it, because the kernel's
// fract wraps larger values. With a noise red of 0.5 and blue of 0.4, pass 0 gives q = 0.5 and an
// x offset of 0, while pass 1 gives q = 0.9 and an x offset of 1.
Ref<MRDictionary> JXDiffusion::customAttributes() const {
  return MRDictionary::dictionaryWithPairs(
      {{S("inputPass").get(), filter_support::numberAttributes(kJXAttributeTypeScalar, {{kJXAttributeDefault, 0},
                                                                                        {kJXAttributeMin, 0},
                                                                                        {kJXAttributeSliderMin, 0},
                                                                                        {kJXAttributeSliderMax, 1}})
                                  .get()}});
}

// No identity shortcut: a pass of 0 still runs the kernel. A nil centre
// reads as (0, 0), a nil pass as 0.
MRObject* JXDiffusion::outputImage() {
  if (filter_support::hasNonFiniteNumber(this)) return filter_support::autoreleased(inputImage);
  if (!inputImage) return nullptr;
  const double cx = inputCenter ? inputCenter->X() : 0, cy = inputCenter ? inputCenter->Y() : 0;
  // The kernel's offsets are whole pixels, so nearest mode copies one source pixel unblended. The
  // noise needs it too, since a blend of neighbouring texels would shift the choice of offset.
  Ref<JXSampler> source = sample_area::samplerWithMode(inputImage.get(), kJXSamplerFilterNearest);
  Ref<JXSampler> noise = sample_area::samplerWithMode(JXImage::noiseImage(), kJXSamplerFilterNearest);
  if (!source || !noise) return nullptr;
  const DXRect extent = noise->definition()->extent();
  const float w = static_cast<float>(extent.size.width - 1), h = static_cast<float>(extent.size.height - 1);
  Ref<JXVector> scale = JXVector::vectorWithX(1.0f / w, 1.0f / w);
  Ref<JXVector> size = JXVector::vectorWithX(w, h);
  Ref<JXVector> origin = JXVector::vectorWithX(static_cast<float>(-cx) / w, static_cast<float>(-cy) / h);
  Ref<MRNumber> pass = inputPass ? inputPass : MRNumber::numberWithFloat(0);
  // A negative inset grows the shape. A pixel just outside the source can pick an offset that
  // lands inside it, so without this margin the pixels scattered over the edge would be cut off.
  Ref<JXFilterShape> domain = source->definition()->insetByX(-1, -1);
  Ref<JXImage> out = apply(JXFilterKernelFromSource(kDiffuse, &diffuseSlot),
                           {source.get(), noise.get(), scale.get(), size.get(), origin.get(), pass.get(),
                            S(kJXApplyOptionDefinition).get(), domain.get(), nullptr},
                           MR_SELECTOR("diffuseROI:destRect:userInfo:"));
  return filter_support::autoreleased(out);
}

// A 10 x 10 destination at (0, 0) asks for 12 x 12 source pixels from (-1, -1).
DXRect JXDiffusion::diffuseROI(int32_t samplerIndex, DXRect destRect, MRObject*) {
  if (samplerIndex == 1) return JXImage::noiseImage()->extent();
  return DXRectInset(destRect, -1, -1);
}

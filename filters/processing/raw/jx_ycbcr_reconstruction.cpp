/*
 * Combines three separate planes into one RGB image with a single kernel pass. outputImage checks
 * the planes, packs the offset and the size ratios into one vector, and builds a plain sampler for
 * luma and interpolating ones for chroma. The kernel uses the vector to turn each output position
 * into a chroma position. Nothing is kept between calls except the kernel slot, which all
 * instances share.
 */
#include "filters/processing/raw/jx_ycbcr_reconstruction.h"

#include <atomic>

#include "filters/filter_support.h"
#include "filters/kernel_slot.h"
#include "helvin/JXFilterKeys.h"
#include "helvin/JXSampler.h"
#include "image/api/jx_filter_shape.h"
#include "image/api/jx_kernel.h"
#include "image/api/jx_sampler.h"
#include "platform/runtime/ivar.h"
#include "platform/runtime/message.h"

using filter_support::S;

// The colour space is registered as a bare "@", an object of any class, while the other inputs
// name theirs.
MR_DEFINE_CLASS(JXYCbCrSubsampledReconstruction, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXYCbCrSubsampledReconstruction::inputImage>(cls, "inputImage", "@\"JXImage\"");
  MRAddIvar<&JXYCbCrSubsampledReconstruction::inputCbImage>(cls, "inputCbImage", "@\"JXImage\"");
  MRAddIvar<&JXYCbCrSubsampledReconstruction::inputCrImage>(cls, "inputCrImage", "@\"JXImage\"");
  MRAddIvar<&JXYCbCrSubsampledReconstruction::inputOffset>(cls, "inputOffset", "@\"JXVector\"");
  MRAddIvar<&JXYCbCrSubsampledReconstruction::inputColorSpace>(cls, "inputColorSpace", "@");
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXYCbCrSubsampledReconstruction::outputImage>());
})

namespace {

// map = (offset x, offset y, chroma/luma scale x, scale y).
const char kReconstruct[] =
    "kernel vec4 ycbcrReconstruct(sampler luma, sampler cb, sampler cr, vec4 map) {\n"
    "  vec2 c = (destCoord() - map.xy) * map.zw;\n"
    "  float y = sample(luma, samplerCoord(luma)).r;\n"
    "  float u = sample(cb, samplerTransform(cb, c)).r - 128.0 / 255.0;\n"
    "  float v = sample(cr, samplerTransform(cr, c)).r - 128.0 / 255.0;\n"
    "  vec3 rgb = vec3(y + 1.402 * v, y - 0.344136 * u - 0.714136 * v, y + 1.772 * u);\n"
    "  return vec4(clamp(rgb, 0.0, 1.0), 1.0);\n"
    "}\n";

std::atomic<JXKernel*> reconstructSlot{nullptr};

}  // namespace

MRObject* JXYCbCrSubsampledReconstruction::outputImage() {
  // There is no fallback to the luma image: a missing plane or a non-finite number gives no
  // output.
  if (filter_support::hasNonFiniteNumber(this) || !inputImage || !inputCbImage || !inputCrImage) return nullptr;
  const DXRect luma = inputImage->extent(), cbRect = inputCbImage->extent(), crRect = inputCrImage->extent();
  // The luma size is a divisor below and so must be above 0. The two chroma planes must match in
  // size because one map serves both.
  if (luma.size.width <= 0 || luma.size.height <= 0 || cbRect.size.width != crRect.size.width ||
      cbRect.size.height != crRect.size.height)
    return nullptr;
  const double ox = inputOffset ? inputOffset->X() : 0.0, oy = inputOffset ? inputOffset->Y() : 0.0;
  // A luma width of 4000 with a chroma width of 2000 gives a scale of 0.5, so output x = 100.5
  // with an offset of 0.5 reads chroma at x = 50. Only the sizes enter the ratio, not the origins
  // of the extents.
  Ref<JXVector> map = JXVector::vectorWithX(ox, oy, cbRect.size.width / luma.size.width,
                                            cbRect.size.height / luma.size.height);
  Ref<JXSampler> y = JXSampler::samplerWithImage(inputImage.get());
  // The mapped position can fall past the chroma edge, for instance through the offset. Clamping
  // repeats the edge sample there; a 0 read instead would become -128/255 after centring and shift
  // red by about -0.70.
  auto chroma = [](JXImage* image) {
    return JXSampler::samplerWithImage_keysAndValues(
        image, {{S(kJXSamplerWrapMode).get(), S(kJXSamplerWrapClamp).get()},
                {S(kJXSamplerFilterMode).get(), S(kJXSamplerFilterLinear).get()}});
  };
  Ref<JXSampler> cb = chroma(inputCbImage.get()), cr = chroma(inputCrImage.get());
  Ref<JXFilterShape> d = y ? y->definition() : nullptr;
  // The samplers and the map follow the kernel's parameter order; swapping cb and cr would
  // exchange the red and blue corrections. The options come after them as key and value pairs.
  Ref<JXImage> out = apply(JXFilterKernelFromSource(kReconstruct, &reconstructSlot),
                           {y.get(), cb.get(), cr.get(), map.get(), S(kJXApplyOptionDefinition).get(),
                            static_cast<MRObject*>(d.get()), S(kJXApplyOptionColorSpace).get(),
                            inputColorSpace.get(), nullptr});
  return filter_support::autoreleased(out);
}

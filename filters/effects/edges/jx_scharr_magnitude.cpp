/*
 * Applies one gradient kernel to the input and returns the result with the input sampler's own
 * definition, so the output is not grown although the kernel reads one pixel around each point.
 * regionOf supplies that margin when apply asks for it by selector.
 */
#include "filters/effects/edges/jx_scharr_magnitude.h"

#include <atomic>

#include "filters/effects/edges/edge_support.h"
#include "filters/effects/effects_support.h"
#include "filters/filter_support.h"
#include "filters/kernel_slot.h"
#include "filters/kernel_unit_clamp.h"
#include "image/api/jx_kernel.h"
#include "platform/runtime/ivar.h"
#include "platform/runtime/message.h"

MR_DEFINE_CLASS(JXScharrMagnitude, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXScharrMagnitude::inputImage>(cls, "inputImage", "@\"JXImage\"");
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXScharrMagnitude::outputImage>());
  cls->addMethod(MR_SELECTOR("regionOf:destRect:userInfo:"), MRImplementation<&JXScharrMagnitude::regionOf>());
})

namespace {

// The weights of one side add up to 16, so a straight step of 0.05 in a component gives 0.8 and a
// step of 0.1 already reaches the upper limit of 1.
const char kScharr[] =
    "kernel vec4 JXScharrMagnitude(sampler src) {\n" HV_EDGE_NEIGHBOURS HV_EDGE_GRADIENT("3.0", "10.0")
    "  vec4 e = vec4(sqrt(gx.rgb * gx.rgb + gy.rgb * gy.rgb), 1.0);\n" HV_KERNEL_UNIT_CLAMP("e", "res")
    "  return res;\n"
    "}\n";

std::atomic<JXKernel*> scharrSlot{nullptr};

}  // namespace

MRObject* JXScharrMagnitude::outputImage() {
  Ref<JXSampler> s = JXSampler::samplerWithImage(inputImage.get());
  Ref<JXFilterShape> domain = s ? s->definition() : Ref<JXFilterShape>();
  return filter_support::autoreleased(
      apply(JXFilterKernelFromSource(kScharr, &scharrSlot),
            {s.get(), effects::definitionKey(), static_cast<MRObject*>(domain.get()), nullptr},
            MR_SELECTOR("regionOf:destRect:userInfo:")));
}

// A 10 × 10 destination asks for 12 × 12 of the source, enough for the 3 × 3 neighbourhood of its
// border pixels.
DXRect JXScharrMagnitude::regionOf(int32_t, DXRect r, MRObject*) { return effects::grownRect(r, 1); }

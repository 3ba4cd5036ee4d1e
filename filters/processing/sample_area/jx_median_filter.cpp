/*
 * Replaces each pixel by the median of its 3 x 3 neighbourhood, using one kernel and no adjustable
 * inputs. Minimum and maximum work per component, so red, green, blue and alpha of a result can
 * come from different source pixels. The window's reach of one pixel appears in the kernel, the
 * output domain and regionOf, which have to change together.
 */
#include "filters/processing/sample_area/jx_median_filter.h"

#include <atomic>

#include "filters/filter_support.h"
#include "filters/kernel_slot.h"
#include "helvin/JXFilterKeys.h"
#include "image/api/jx_sampler.h"
#include "platform/runtime/ivar.h"
#include "platform/runtime/message.h"

using filter_support::S;

MR_DEFINE_CLASS(JXMedianFilter, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXMedianFilter::inputImage>(cls, "inputImage", "@\"JXImage\"");
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXMedianFilter::outputImage>());
  cls->addMethod(MR_SELECTOR("regionOf:destRect:userInfo:"), MRImplementation<&JXMedianFilter::regionOf>());
})

namespace {

// The nine samples sorted just far enough by a network of 19 exchanges
// (each a per-component minimum and maximum) that p4 holds the median.
const char kMedian3x3[] =
    "kernel vec4 median3x3(sampler src) {\n"
    "  vec2 d = destCoord();\n"
    "  vec4 p0 = sample(src, samplerTransform(src, d + vec2(-1.0, -1.0)));\n"
    "  vec4 p1 = sample(src, samplerTransform(src, d + vec2(0.0, -1.0)));\n"
    "  vec4 p2 = sample(src, samplerTransform(src, d + vec2(1.0, -1.0)));\n"
    "  vec4 p3 = sample(src, samplerTransform(src, d + vec2(-1.0, 0.0)));\n"
    "  vec4 p4 = sample(src, samplerTransform(src, d));\n"
    "  vec4 p5 = sample(src, samplerTransform(src, d + vec2(1.0, 0.0)));\n"
    "  vec4 p6 = sample(src, samplerTransform(src, d + vec2(-1.0, 1.0)));\n"
    "  vec4 p7 = sample(src, samplerTransform(src, d + vec2(0.0, 1.0)));\n"
    "  vec4 p8 = sample(src, samplerTransform(src, d + vec2(1.0, 1.0)));\n"
    "  vec4 t;\n"
#define HV_EXCHANGE(A, B) "  t = min(" #A ", " #B "); " #B " = max(" #A ", " #B "); " #A " = t;\n"
    HV_EXCHANGE(p1, p2) HV_EXCHANGE(p4, p5) HV_EXCHANGE(p7, p8) HV_EXCHANGE(p0, p1) HV_EXCHANGE(p3, p4)
    HV_EXCHANGE(p6, p7) HV_EXCHANGE(p1, p2) HV_EXCHANGE(p4, p5) HV_EXCHANGE(p7, p8) HV_EXCHANGE(p0, p3)
    HV_EXCHANGE(p5, p8) HV_EXCHANGE(p4, p7) HV_EXCHANGE(p3, p6) HV_EXCHANGE(p1, p4) HV_EXCHANGE(p2, p5)
    HV_EXCHANGE(p4, p7) HV_EXCHANGE(p4, p2) HV_EXCHANGE(p6, p4) HV_EXCHANGE(p4, p2)
#undef HV_EXCHANGE
    "  return p4;\n"
    "}\n";

// The order of the exchanges matters: each leaves the smaller value in its first argument and the
// larger in its second. The last three take the median of p2, p4 and p6. From 7, 9 and 3, the
// first makes p4 = 7 and p2 = 9, the second keeps the larger of 3 and 7 in p4, and the third keeps
// the smaller of 7 and 9, leaving 7.
std::atomic<JXKernel*> medianSlot{nullptr};

}  // namespace

MRObject* JXMedianFilter::outputImage() {
  if (!inputImage) return nullptr;
  Ref<JXSampler> source = JXSampler::samplerWithImage(inputImage.get());
  // Grown by one pixel on each side, because a pixel just outside a straight edge still has three
  // of its nine samples inside the image.
  Ref<JXFilterShape> domain = inputImage->definition()->insetByX(-1, -1);
  Ref<JXImage> out = apply(JXFilterKernelFromSource(kMedian3x3, &medianSlot),
                           {source.get(), S(kJXApplyOptionDefinition).get(), domain.get(), nullptr});
  return filter_support::autoreleased(out);
}

// A 10 x 10 destination needs 12 x 12 source pixels. The sampler index is ignored, as the kernel
// has just one sampler.
DXRect JXMedianFilter::regionOf(int32_t, DXRect destRect, MRObject*) { return DXRectInset(destRect, -1, -1); }

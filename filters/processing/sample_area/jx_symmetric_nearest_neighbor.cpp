/*
 * Smooths an image while keeping its edges, by averaging for each pixel only those neighbours that
 * resemble it. outputImage converts the source to Lab once, runs the neighbour kernel k times,
 * each pass on the result of the one before, and converts back at the end. The intermediate images
 * are float and only the last is in the source's format. The kernel reads one pixel out on each
 * side, so the domain set in the loop and the region from SNNROI must both stay in step with its
 * offsets.
 */
#include "filters/processing/sample_area/jx_symmetric_nearest_neighbor.h"

#include <atomic>
#include <cmath>

#include "filters/filter_support.h"
#include "filters/kernel_slot.h"
#include "filters/processing/sample_area/lab_kernels.h"
#include "filters/processing/sample_area/pass_support.h"
#include "filters/saturating_int.h"
#include "helvin/JXFilterKeys.h"
#include "helvin/JXSampler.h"
#include "platform/libsystem/log.h"
#include "platform/runtime/ivar.h"
#include "platform/runtime/message.h"

using filter_support::S;

MR_DEFINE_CLASS(JXSymmetricNearestNeighbor, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXSymmetricNearestNeighbor::inputImage>(cls, "inputImage", "@\"JXImage\"");
  MRAddIvar<&JXSymmetricNearestNeighbor::inputIterations>(cls, "inputIterations", "@\"MRNumber\"");
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXSymmetricNearestNeighbor::outputImage>());
  // The loop in outputImage names the callback by this selector, so the two spellings must agree.
  cls->addMethod(MR_SELECTOR("SNNROI:destRect:userInfo:"), MRImplementation<&JXSymmetricNearestNeighbor::SNNROI>());
})

namespace {

std::atomic<bool> iterationsLogged{false};

// The Lab image (L, a, b, alpha): each pair's nearer member to the centre
// c by squared Lab distance, the four averaged; the centre's alpha kept.
#define HV_PAIR(A, B)                                                           \
  "  p = sample(lab, samplerTransform(lab, d + vec2" A "));\n"                 \
  "  q = sample(lab, samplerTransform(lab, d + vec2" B "));\n"                 \
  "  e = p.rgb - c.rgb;\n  f = q.rgb - c.rgb;\n"                                \
  "  s += dot(f, f) < dot(e, e) ? q.rgb : p.rgb;\n"

// The pairs lie opposite each other across the centre, so at an edge the member on the centre's
// side tends to win. For a centre L of 50 and a pair of 40 and 55 with equal a and b, the squared
// distances are 100 and 25 and 55 is taken. On a tie the first member stays, as the test is
// strict. The centre itself is not part of the average.
const char kSNN[] =
    "kernel vec4 SNN(sampler lab) {\n"
    "  vec2 d = destCoord();\n"
    "  vec4 c = sample(lab, samplerTransform(lab, d));\n"
    "  vec4 p;\n  vec4 q;\n  vec3 e;\n  vec3 f;\n  vec3 s = vec3(0.0);\n"
    HV_PAIR("(-1.0, -1.0)", "(1.0, 1.0)") HV_PAIR("(0.0, -1.0)", "(0.0, 1.0)")
    HV_PAIR("(1.0, -1.0)", "(-1.0, 1.0)") HV_PAIR("(-1.0, 0.0)", "(1.0, 0.0)")
    "  return vec4(0.25 * s, c.a);\n"
    "}\n";
#undef HV_PAIR

std::atomic<JXKernel*> snnSlot{nullptr};

}  // namespace

Ref<MRDictionary> JXSymmetricNearestNeighbor::customAttributes() const {
  // The slider's 0 to 10 only describes the input; outputImage rounds the number and caps it at
  // kIterationLimit.
  return MRDictionary::dictionaryWithPairs(
      {{S("inputIterations").get(), filter_support::numberAttributes(kJXAttributeTypeScalar, {{kJXAttributeDefault, 1},
                                                                                              {kJXAttributeMin, 0},
                                                                                              {kJXAttributeSliderMin, 0},
                                                                                              {kJXAttributeSliderMax, 10}})
                                        .get()}});
}

// Identity: k = floor(iterations + 0.5) of 0 (nil reads as 0). A negative
// k runs no pass: the image goes to Lab and back.
MRObject* JXSymmetricNearestNeighbor::outputImage() {
  if (filter_support::hasNonFiniteNumber(this)) return filter_support::autoreleased(inputImage);
  // 0.4 gives 0, 1.5 gives 2 and -0.6 gives -1. Adding in double matters just below a half:
  // 0.49999997 + 0.5 would round up to 1 in single precision and run a pass.
  int32_t k = filter_support::saturatingInt32(
      std::floor(static_cast<double>(filter_support::floatOf(inputIterations.get())) + 0.5));
  if (k == 0 || !inputImage) return filter_support::autoreleased(inputImage);
  if (k > kIterationLimit) {
    // The exchange returns the earlier value, so only the first call in the process logs, while
    // the clamp below applies each time. The message needs k before it is cut.
    if (!iterationsLogged.exchange(true))
      x_log("JXSymmetricNearestNeighbor: %d iterations beyond the limit %d, clamped\n", k, kIterationLimit);
    k = kIterationLimit;
  }
  Ref<JXSampler> source = sample_area::samplerWithMode(inputImage.get(), kJXSamplerFilterNearest);
  // Float storage holds the negative a and b values Lab can have and keeps rounding from piling up
  // over the passes.
  Ref<JXImage> lab = sample_area::applyPass(this, sample_area::rgbToLabKernel(), {source.get()},
                                            source->definition().get(), nullptr, MRSelector(),
                                            sample_area::Sums::kFloat);
  JXKernel* snn = JXFilterKernelFromSource(kSNN, &snnSlot);
  for (int32_t i = 0; i < k && lab; i++) {
    Ref<JXSampler> s = sample_area::samplerWithMode(lab.get(), kJXSamplerFilterNearest);
    // A pixel just outside the image still has neighbours inside it, so each pass grows the domain
    // by one pixel a side: 10 x 10 becomes 14 x 14 after two passes.
    Ref<JXFilterShape> domain = s->definition()->insetByX(-1, -1);
    lab = sample_area::applyPass(this, snn, {s.get()}, domain.get(), nullptr, MR_SELECTOR("SNNROI:destRect:userInfo:"),
                                 sample_area::Sums::kFloat);
  }
  Ref<JXSampler> result = sample_area::samplerWithMode(lab.get(), kJXSamplerFilterNearest);
  if (!result) return nullptr;
  // The last pass takes both the smoothed Lab image and the original source, so its domain covers
  // the two.
  Ref<JXFilterShape> domain = result->definition()->unionWith(source->definition().get());
  Ref<JXImage> out = sample_area::applyPass(this, sample_area::labToRgbKernel(), {result.get(), source.get()},
                                            domain.get(), nullptr, MRSelector(), sample_area::Sums::kSourceFormat);
  return filter_support::autoreleased(out);
}

DXRect JXSymmetricNearestNeighbor::SNNROI(int32_t, DXRect destRect, MRObject*) {
  // The neighbours lie at most one pixel away, so a destination of 10 x 10 at (0, 0) needs 12 x 12
  // at (-1, -1). The kernel has a single sampler, so the index is ignored.
  return DXRectInset(destRect, -1, -1);
}

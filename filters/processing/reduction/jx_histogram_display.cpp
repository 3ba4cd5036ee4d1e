/*
 * Draws a one-row histogram strip as a bar picture by running one kernel over the area between (0,
 * 0) and the strip's right edge and the requested height. outputImage sets that area and passes
 * the strip and the height; the kernel compares each pixel's y with the scaled bin value of its
 * column. regionOf states which part of the strip a destination rectangle needs.
 */
#include "filters/processing/reduction/jx_histogram_display.h"

#include <algorithm>
#include <atomic>

#include "filters/filter_support.h"
#include "filters/kernel_slot.h"
#include "filters/saturating_int.h"
#include "helvin/JXFilterKeys.h"
#include "image/api/jx_filter_shape.h"
#include "image/api/jx_sampler.h"
#include "platform/runtime/ivar.h"
#include "platform/runtime/message.h"

using filter_support::S;

MR_DEFINE_CLASS(JXHistogramDisplay, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXHistogramDisplay::inputImage>(cls, "inputImage", "@\"JXImage\"");
  MRAddIvar<&JXHistogramDisplay::inputHeight>(cls, "inputHeight", "@\"MRNumber\"");
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXHistogramDisplay::outputImage>());
  cls->addMethod(MR_SELECTOR("regionOf:destRect:userInfo:"), MRImplementation<&JXHistogramDisplay::regionOf>());
})

namespace {

// A channel is lit at the pixel centre y when y < value x height.
const char kDisplay[] =
    "kernel vec4 JXHistogramDisplay(sampler src, float height) {\n"
    "  vec2 d = destCoord();\n"
    "  vec4 v = sample(src, samplerTransform(src, vec2(d.x, 0.5)));\n"
    "  return vec4(step(vec3(d.y), v.rgb * height), 1.0);\n"
    "}\n";
std::atomic<JXKernel*> displaySlot{nullptr};

}  // namespace

MRObject* JXHistogramDisplay::outputImage() {
  if (filter_support::hasNonFiniteNumber(this)) return filter_support::autoreleased(inputImage);
  if (!inputImage) return nullptr;
  const int32_t right = filter_support::saturatingInt32(DXRectGetMaxX(inputImage->extent()));
  const int32_t height = std::max(0, filter_support::saturatingInt32(inputHeight ? inputHeight->doubleValue() : 0));
  Ref<JXSampler> s = JXSampler::samplerWithImage(inputImage.get());
  Ref<MRNumber> h = inputHeight ? inputHeight : MRNumber::numberWithInt(0);
  // The domain uses the truncated height while the kernel gets the number as given: 100.5 yields
  // 100 rows but scales the values by 100.5. With height 100 a value of 0.25 fills the 25 rows
  // centred at 0.5 to 24.5.
  Ref<JXFilterShape> domain = JXFilterShape::shapeWithRect(DXRectMake(0, 0, std::max(0, right), height));
  Ref<JXImage> out = apply(JXFilterKernelFromSource(kDisplay, &displaySlot),
                           {s.get(), h.get(), S(kJXApplyOptionDefinition).get(), static_cast<MRObject*>(domain.get()),
                            nullptr});
  return filter_support::autoreleased(out);
}

// The kernel samples the strip at y = 0.5 for every output row, so the destination's vertical
// position and height play no part.
DXRect JXHistogramDisplay::regionOf(int32_t, DXRect r, MRObject*) {
  return DXRectMake(r.origin.x, 0, r.size.width, 1);
}

/*
 * Computes Sobel edge strength per colour component for two filter classes that share one kernel
 * and one set of attributes. Each outputImage calls edgesOf with its own domain growth, the single
 * point in which the two results differ. edgesOf names regionOf by selector, so that the pixels
 * around the destination are available to the 3 × 3 read.
 */
#include "filters/effects/edges/jx_edges.h"

#include <atomic>

#include "filters/effects/edges/edge_support.h"
#include "filters/effects/effects_support.h"
#include "filters/filter_support.h"
#include "filters/kernel_slot.h"
#include "filters/kernel_unit_clamp.h"
#include "helvin/JXFilterKeys.h"
#include "image/api/jx_kernel.h"
#include "platform/runtime/ivar.h"
#include "platform/runtime/message.h"

// Both classes must register regionOf under this selector, because edgesOf passes the same one
// whichever filter calls it.
#define HV_EDGES_DEFINE(NAME)                                                                  \
  MR_DEFINE_CLASS(NAME, JXFilter, [](MRClass* cls) {                                           \
    MRAddIvar<&NAME::inputImage>(cls, "inputImage", "@\"JXImage\"");                           \
    MRAddIvar<&NAME::inputIntensity>(cls, "inputIntensity", "@\"MRNumber\"");                  \
    cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&NAME::outputImage>());        \
    cls->addMethod(MR_SELECTOR("regionOf:destRect:userInfo:"), MRImplementation<&NAME::regionOf>()); \
  })
HV_EDGES_DEFINE(JXEdges)
HV_EDGES_DEFINE(JXSobelEdges)
#undef HV_EDGES_DEFINE

namespace {

// Per premultiplied colour component the edge strength |gx| + |gy| of
// the Sobel differences times the intensity, held to 0 … 1, over opaque
// black.
const char kEdges[] =
    "kernel vec4 edges(sampler src, float intensity) {\n" HV_EDGE_NEIGHBOURS HV_EDGE_GRADIENT("1.0", "2.0")
    "  vec4 e = vec4((abs(gx.rgb) + abs(gy.rgb)) * intensity, 1.0);\n" HV_KERNEL_UNIT_CLAMP("e", "res")
    "  return res;\n"
    "}\n";

// One slot serves both classes, as they run the same kernel text.
std::atomic<JXKernel*> edgesSlot{nullptr};

Ref<MRDictionary> intensityAttributes() {
  return MRDictionary::dictionaryWithPairs(
      {{filter_support::S("inputIntensity").get(),
        effects::scalarEntry(kJXAttributeTypeScalar, 1, 0, 0, 0, 10).get()}});
}

// One pass of edges over the image, the domain grown by `grow`.
MRObject* edgesOf(JXFilter* filter, JXImage* image, MRNumber* intensity, int32_t grow) {
  Ref<JXSampler> s = JXSampler::samplerWithImage(image);
  // With growth 1 the pixel just outside a border gets a value too. Beside a straight left border
  // of opaque white, with nothing outside, its right column is 1 and its left 0, so gx = 1 + 2 + 1
  // = 4 and gy = 0. Intensity 0.1 shows that as 0.4, and intensity 1 is held to 1.
  Ref<JXFilterShape> domain = effects::grownDomain(s.get(), grow);
  // Applied through the calling filter, whose class supplies the region method named by the
  // selector.
  return filter_support::autoreleased(filter->apply(
      JXFilterKernelFromSource(kEdges, &edgesSlot),
      {s.get(), intensity, effects::definitionKey(), static_cast<MRObject*>(domain.get()), nullptr},
      MR_SELECTOR("regionOf:destRect:userInfo:")));
}

}  // namespace

Ref<MRDictionary> JXEdges::customAttributes() const { return intensityAttributes(); }
Ref<MRDictionary> JXSobelEdges::customAttributes() const { return intensityAttributes(); }

MRObject* JXEdges::outputImage() {
  if (filter_support::hasNonFiniteNumber(this)) return filter_support::autoreleased(inputImage);
  // No growth: the result stops at the image's own domain, though its border pixels still read
  // neighbours beyond it.
  return edgesOf(this, inputImage.get(), inputIntensity.get(), 0);
}

MRObject* JXSobelEdges::outputImage() {
  if (filter_support::hasNonFiniteNumber(this)) return filter_support::autoreleased(inputImage);
  return edgesOf(this, inputImage.get(), inputIntensity.get(), 1);
}

// The margin of one pixel matches the offsets -1 … 1 of the neighbourhood read and has to grow
// with them. It does not depend on the domain growth, so both classes use the same value. The
// sampler index is ignored because the kernel has a single sampler.
DXRect JXEdges::regionOf(int32_t, DXRect r, MRObject*) { return effects::grownRect(r, 1); }
DXRect JXSobelEdges::regionOf(int32_t, DXRect r, MRObject*) { return effects::grownRect(r, 1); }

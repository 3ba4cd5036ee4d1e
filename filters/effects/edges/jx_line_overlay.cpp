/*
 * Registers the filter with the runtime, describes its inputs and builds the output as a chain of
 * three applied kernels, where each later kernel samples the image the one before it returned. The
 * first two read around a pixel, so outputImage gives apply the selector of a method that widens
 * the requested rectangle; the last reads at its own position and names none. Every pass gets an
 * explicit definition, which fixes the shape of its result. The two kernels written here go with
 * file-wide atomic slots that instances share.
 */
#include "filters/effects/edges/jx_line_overlay.h"

#include <atomic>

#include "filters/effects/edges/edge_support.h"
#include "filters/effects/effects_support.h"
#include "filters/filter_support.h"
#include "filters/kernel_slot.h"
#include "filters/kernel_unit_clamp.h"
#include "filters/noise_reduction_kernel.h"
#include "helvin/JXFilterAttributes.h"
#include "helvin/JXFilterKeys.h"
#include "helvin/JXSampler.h"
#include "image/api/jx_kernel.h"
#include "image/api/jx_vector.h"
#include "platform/runtime/ivar.h"
#include "platform/runtime/message.h"

using filter_support::floatOf;
using filter_support::S;

// The two ROI selectors must stay the same as the strings outputImage hands to apply, because that
// call names the methods by selector and not by pointer.
MR_DEFINE_CLASS(JXLineOverlay, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXLineOverlay::inputImage>(cls, "inputImage", "@\"JXImage\"");
  MRAddIvar<&JXLineOverlay::inputNRNoiseLevel>(cls, "inputNRNoiseLevel", "@\"MRNumber\"");
  MRAddIvar<&JXLineOverlay::inputNRSharpness>(cls, "inputNRSharpness", "@\"MRNumber\"");
  MRAddIvar<&JXLineOverlay::inputEdgeIntensity>(cls, "inputEdgeIntensity", "@\"MRNumber\"");
  MRAddIvar<&JXLineOverlay::inputThreshold>(cls, "inputThreshold", "@\"MRNumber\"");
  MRAddIvar<&JXLineOverlay::inputContrast>(cls, "inputContrast", "@\"MRNumber\"");
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXLineOverlay::outputImage>());
  cls->addMethod(MR_SELECTOR("noiseReduceROI:destRect:"), MRImplementation<&JXLineOverlay::noiseReduceROI>());
  cls->addMethod(MR_SELECTOR("sobelEdgesROI:destRect:"), MRImplementation<&JXLineOverlay::sobelEdgesROI>());
})

namespace {

// The length of the Sobel gradient of the luminance (of the premultiplied
// colour) times the intensity, as an opaque grey held to 0 … 1.
const char kSobelEdges[] =
    "kernel vec4 sobelEdges(sampler src, float intensity) {\n" HV_EDGE_NEIGHBOURS HV_EDGE_GRADIENT("1.0", "2.0")
    "  vec3 w = vec3(0.2126, 0.7152, 0.0722);\n"
    "  float x = dot(gx.rgb, w), y = dot(gy.rgb, w);\n"
    "  vec4 e = vec4(vec3(sqrt(x * x + y * y) * intensity), 1.0);\n" HV_KERNEL_UNIT_CLAMP("e", "res")
    "  return res;\n"
    "}\n";
// Black of coverage (edge − threshold)·contrast, held to 0 … 1: lines
// where the edges are strong, transparent elsewhere.
const char kColorControls[] =
    "kernel vec4 colorControls(sampler src, float threshold, float contrast) {\n"
    "  vec4 c = sample(src, samplerCoord(src));\n"
    "  float k = contrast < 1e18 ? (contrast > -1e18 ? contrast : -1e18) : 1e18;\n"
    "  vec4 a = vec4(0.0, 0.0, 0.0, (c.r - threshold) * k);\n" HV_KERNEL_UNIT_CLAMP("a", "res")
    "  return res;\n"
    "}\n";

// Each slot belongs to one source string and is passed along with it. The slots are atomic because
// they are shared by filter instances, which may run on different threads.
std::atomic<JXKernel*> sobelSlot{nullptr}, controlsSlot{nullptr};

}  // namespace

// The numbers after the type are default, identity, minimum and the slider's two ends:
// inputContrast starts at 50, changes nothing at 1 and goes no lower than 0.25, with a slider from
// 0.25 to 200.
Ref<MRDictionary> JXLineOverlay::customAttributes() const {
  using effects::scalarEntry;
  Ref<MRDictionary> image = MRDictionary::dictionaryWithPairs({{S(kJXAttributeClass).get(), S("JXImage").get()}});
  // Each row also names its class.
  auto withClass = [](Ref<MRDictionary> entry) {
    // The cast is unchecked, so it relies on scalarEntry returning a dictionary that is mutable
    // underneath. The entry is changed in place, which is harmless because each row makes its own.
    static_cast<MRMutableDictionary*>(entry.get())->setObject(S("MRNumber").get(), S(kJXAttributeClass).get());
    return entry;
  };
  return MRDictionary::dictionaryWithPairs({
      {S("inputNRNoiseLevel").get(), withClass(scalarEntry(kJXAttributeTypeScalar, 0.07, 0, 0, 0, 0.1)).get()},
      {S("inputNRSharpness").get(), withClass(scalarEntry(kJXAttributeTypeScalar, 0.71, 0, 0, 0, 2)).get()},
      {S("inputEdgeIntensity").get(), withClass(scalarEntry(kJXAttributeTypeScalar, 1, 0, 0, 0, 200)).get()},
      {S("inputThreshold").get(), withClass(scalarEntry(kJXAttributeTypeScalar, 0.1, 0, 0, 0, 1)).get()},
      {S("inputContrast").get(), withClass(scalarEntry(kJXAttributeTypeScalar, 50, 1, 0.25, 0.25, 200)).get()},
      {S("inputImage").get(), image.get()},
  });
}

MRObject* JXLineOverlay::outputImage() {
  // This comes before any arithmetic, so a NaN or infinite input yields the source image and never
  // reaches the noise parameters or the kernels.
  if (filter_support::hasNonFiniteNumber(this)) return filter_support::autoreleased(inputImage);
  // Sharpness goes first and noise level second, the reverse of the order in which the inputs are
  // declared.
  Ref<JXVector> v = JXNoiseReductionParameters(floatOf(inputNRSharpness.get()), floatOf(inputNRNoiseLevel.get()));
  Ref<JXVector> w2 = JXVector::vectorWithX(1.2912, 1.2921);
  Ref<JXVector> w3 = JXVector::vectorWithX(0.10908890912532807, 0.11493492751121522, 0.10390470414161683);
  // Clamping makes reads past the border repeat the edge pixels, so the noise reduction does not
  // mix transparency into the rim and create a false edge for the next pass.
  Ref<JXSampler> s = JXSampler::samplerWithImage_keysAndValues(
      inputImage.get(), {{S(kJXSamplerWrapMode).get(), S(kJXSamplerWrapClamp).get()},
                         {S(kJXSamplerFilterMode).get(), S(kJXSamplerFilterLinear).get()}});
  // The reduced image keeps the input's own shape although its kernel reads two pixels further.
  // Without an input the definition is null.
  Ref<JXFilterShape> d = inputImage ? inputImage->definition() : Ref<JXFilterShape>();
  // The list holds the kernel's arguments in its parameter order, then the option key with its
  // value, then a closing nullptr.
  Ref<JXImage> reduced = apply(JXNoiseReductionKernel(),
                               {s.get(), w2.get(), w3.get(), v.get(), effects::definitionKey(),
                                static_cast<MRObject*>(d.get()), nullptr},
                               MR_SELECTOR("noiseReduceROI:destRect:"));
  Ref<JXSampler> e = effects::nearestSampler(reduced.get());
  // A pixel just outside the shape still has neighbours inside it and so can have a gradient; a
  // 100 × 80 definition becomes 102 × 82.
  Ref<JXFilterShape> de = effects::grownDomain(e.get(), 1);
  Ref<JXImage> edges = apply(JXFilterKernelFromSource(kSobelEdges, &sobelSlot),
                             {e.get(), inputEdgeIntensity.get(), effects::definitionKey(),
                              static_cast<MRObject*>(de.get()), nullptr},
                             MR_SELECTOR("sobelEdgesROI:destRect:"));
  Ref<JXSampler> t = JXSampler::samplerWithImage(edges.get());
  Ref<JXFilterShape> dt = t ? t->definition() : Ref<JXFilterShape>();
  // With threshold 0.1 and contrast 50, an edge of 0.1 gives coverage 0, 0.11 gives 0.5 and 0.12
  // or more gives 1. Reading the red component is enough because the edge image is grey.
  return filter_support::autoreleased(apply(JXFilterKernelFromSource(kColorControls, &controlsSlot),
                                            {t.get(), inputThreshold.get(), inputContrast.get(),
                                             effects::definitionKey(), static_cast<MRObject*>(dt.get()), nullptr}));
}

// The two margins add up along the chain: 10 × 10 pixels of edges need 12 × 12 of the reduced
// image, which need 16 × 16 of the input.
DXRect JXLineOverlay::noiseReduceROI(int32_t, DXRect r) { return effects::grownRect(r, 2); }
DXRect JXLineOverlay::sobelEdgesROI(int32_t, DXRect r) { return effects::grownRect(r, 1); }

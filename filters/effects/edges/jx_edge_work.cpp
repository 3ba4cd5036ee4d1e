/*
 * Draws dark lines where an image is darker than its surroundings, using one difference pass and
 * three contrast passes. outputImage runs them in sequence, each working on the result before it.
 * The first pass writes grey premultiplied by alpha, which is why the contrast kernel can read the
 * red component alone. One radius drives both the blurs and the strength of the contrast.
 */
#include "filters/effects/edges/jx_edge_work.h"

#include <atomic>

#include "filters/effects/effects_support.h"
#include "filters/filter_support.h"
#include "filters/kernel_slot.h"
#include "filters/kernel_unit_clamp.h"
#include "helvin/JXFilterKeys.h"
#include "image/api/jx_kernel.h"
#include "platform/runtime/ivar.h"
#include "platform/runtime/message.h"

MR_DEFINE_CLASS(JXEdgeWork, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXEdgeWork::inputImage>(cls, "inputImage", "@\"JXImage\"");
  MRAddIvar<&JXEdgeWork::inputRadius>(cls, "inputRadius", "@\"MRNumber\"");
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXEdgeWork::outputImage>());
})

namespace {

// Grey 0.5 + 4·(luminance of the image − luminance of its blur), of the
// unpremultiplied colours, over the image's alpha: dark where the image
// is darker than its surroundings.
const char kEdgeWork[] =
    "kernel vec4 edgeWork(sampler src, sampler blur) {\n"
    "  vec4 c = sample(src, samplerCoord(src));\n"
    "  vec4 b = sample(blur, samplerCoord(blur));\n"
    "  vec3 w = vec3(0.2126, 0.7152, 0.0722);\n"
    "  float d = dot(c.rgb, w) / max(c.a, 0.000001) - dot(b.rgb, w) / max(b.a, 0.000001);\n"
    "  vec4 g = vec4(vec3(0.5 + 4.0 * d), 1.0);\n" HV_KERNEL_UNIT_CLAMP("g", "res")
    "  return res * c.a;\n"
    "}\n";
// The grey of the blurred input pushed away from 0.5 by the contrast k,
// over its alpha.
const char kEdgeWorkContrast[] =
    "kernel vec4 edgeWorkContrast(sampler src, float k) {\n"
    "  vec4 c = sample(src, samplerCoord(src));\n"
    "  float g = c.r / max(c.a, 0.000001);\n"
    "  vec4 v = vec4(vec3((g - 0.5) * k + 0.5), 1.0);\n" HV_KERNEL_UNIT_CLAMP("v", "res")
    "  return res * c.a;\n"
    "}\n";

// Two kernel texts, so two slots; the three contrast passes share theirs.
std::atomic<JXKernel*> edgeWorkSlot{nullptr}, contrastSlot{nullptr};

}  // namespace

Ref<MRDictionary> JXEdgeWork::customAttributes() const {
  return MRDictionary::dictionaryWithPairs(
      {{filter_support::S("inputRadius").get(),
        effects::scalarEntry(kJXAttributeTypeDistance, 3, NAN, 0, 0, 20).get()}});
}

MRObject* JXEdgeWork::outputImage() {
  if (filter_support::hasNonFiniteNumber(this)) return filter_support::autoreleased(inputImage);
  const float R = filter_support::floatOf(inputRadius.get());
  Ref<JXSampler> s = JXSampler::samplerWithImage(inputImage.get());
  Ref<JXSampler> b = effects::blurSampler(inputImage.get(), inputRadius.get());
  Ref<JXFilterShape> domain = s ? s->definition() : Ref<JXFilterShape>();
  // An even area has no difference from its blur and comes out as 0.5 grey. An opaque pixel of
  // luminance 0.4 whose blur is 0.5 gives 0.5 - 0.4 = 0.1.
  Ref<JXImage> P = apply(JXFilterKernelFromSource(kEdgeWork, &edgeWorkSlot),
                         {s.get(), b.get(), effects::definitionKey(), static_cast<MRObject*>(domain.get()), nullptr});
  const double r = R;
  // The contrast grows faster than the radius: radius 3 gives (0.474 + 4.842) * 3 * 0.7, about
  // 11.16. Radius 0 gives 0, which turns every contrast pass into flat 0.5 grey.
  Ref<MRNumber> k = effects::floatNumber(static_cast<float>((0.158 * r + 4.842) * r * 0.7));
  // Grey 0.5 is the fixed point, and each pass drives other values further from it. At k = 11.16 a
  // blurred 0.45 falls below 0 and is held at black, while 0.49 becomes about 0.39 and is left for
  // the next pass.
  for (int pass = 0; pass < 3; pass++) {
    Ref<JXSampler> c = effects::blurSampler(P.get(), inputRadius.get());
    // The domain is taken from the freshly blurred sampler in each pass, not from the original
    // image.
    Ref<JXFilterShape> d = c ? c->definition() : Ref<JXFilterShape>();
    P = apply(JXFilterKernelFromSource(kEdgeWorkContrast, &contrastSlot),
              {c.get(), k.get(), effects::definitionKey(), static_cast<MRObject*>(d.get()), nullptr});
  }
  return filter_support::autoreleased(P);
}

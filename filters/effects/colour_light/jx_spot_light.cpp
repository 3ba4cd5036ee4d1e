#include "filters/effects/colour_light/jx_spot_light.h"

#include <atomic>
#include <cmath>

#include "filters/effects/effects_support.h"
#include "filters/filter_support.h"
#include "filters/kernel_slot.h"
#include "filters/kernel_unit_clamp.h"
#include "helvin/JXFilterAttributes.h"
#include "helvin/JXFilterKeys.h"
#include "image/api/jx_kernel.h"
#include "platform/runtime/ivar.h"
#include "platform/runtime/message.h"

using effects::component;
using filter_support::floatOf;
using filter_support::S;

MR_DEFINE_CLASS(JXSpotLight, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXSpotLight::inputImage>(cls, "inputImage", "@\"JXImage\"");
  MRAddIvar<&JXSpotLight::inputLightPosition>(cls, "inputLightPosition", "@\"JXVector\"");
  MRAddIvar<&JXSpotLight::inputLightPointsAt>(cls, "inputLightPointsAt", "@\"JXVector\"");
  MRAddIvar<&JXSpotLight::inputBrightness>(cls, "inputBrightness", "@\"MRNumber\"");
  MRAddIvar<&JXSpotLight::inputConcentration>(cls, "inputConcentration", "@\"MRNumber\"");
  MRAddIvar<&JXSpotLight::inputColor>(cls, "inputColor", "@\"JXColor\"");
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXSpotLight::outputImage>());
})

namespace {

// At the point P = (p, 0): the light's direction from P, l = normalize(
// position − P); the cone's falloff cos^e with cos = l·d (d the unit
// direction from the aim toward the light, e the concentration's
// reciprocal, held to ±1e18, so an infinite one is a hair-thin cone); the
// flat surface's Lambert term l.z. The image's colour times the light's
// colour times both, held to 0 … 1 within the image's alpha; no light
// where the cone or the surface faces away.
const char kSpotLight[] =
    "kernel vec4 spotLight(sampler src, vec3 position, vec3 d, vec4 colour, float concentration) {\n"
    "  vec4 c = sample(src, samplerCoord(src));\n"
    "  vec3 v = position - vec3(destCoord(), 0.0);\n"
    "  float q = dot(v, v);\n"
    "  vec3 l = q > 1e-30 ? v * inversesqrt(q) : vec3(0.0, 0.0, 1.0);\n"
    "  float cosine = min(dot(l, d), 1.0);\n"
    "  float e = concentration < 1e18 ? (concentration > -1e18 ? concentration : -1e18) : 1e18;\n"
    "  float cone = cosine > 0.0 ? exp2(max(log2(cosine) * e, -200.0)) : 0.0;\n"
    "  cone = cone < 1e18 ? cone : 1e18;\n"
    "  vec4 r = vec4(c.rgb * colour.rgb * (cone * max(l.z, 0.0)), c.a);\n" HV_KERNEL_UNIT_CLAMP("r", "res")
    "  return vec4(min(res.rgb, vec3(res.a)), res.a);\n"
    "}\n";

std::atomic<JXKernel*> spotLightSlot{nullptr};

Ref<MRDictionary> position3(double x, double y, double z) {
  Ref<JXVector> v = JXVector::vectorWithX(x, y, z);
  return MRDictionary::dictionaryWithPairs({{S(kJXAttributeType).get(), S(kJXAttributeTypePosition3).get()},
                                            {S(kJXAttributeDefault).get(), v.get()}});
}

}  // namespace

Ref<MRDictionary> JXSpotLight::customAttributes() const {
  using effects::scalarEntry;
  return MRDictionary::dictionaryWithPairs({
      {S("inputLightPosition").get(), position3(400, 600, 150).get()},
      {S("inputLightPointsAt").get(), position3(200, 200, 0).get()},
      {S("inputBrightness").get(), scalarEntry(kJXAttributeTypeDistance, 3, 1, 0, 0, 10).get()},
      {S("inputConcentration").get(), scalarEntry(kJXAttributeTypeScalar, 0.1, 20, 0.001, 0.001, 1.5).get()},
      {S("inputColor").get(), effects::colorEntry(kJXAttributeTypeOpaqueColor, 1, 1, 1).get()},
  });
}

MRObject* JXSpotLight::outputImage() {
  if (filter_support::hasNonFiniteNumber(this)) return filter_support::autoreleased(inputImage);
  Ref<JXSampler> s = JXSampler::samplerWithImage(inputImage.get());
  const float B = floatOf(inputBrightness.get()), C = floatOf(inputConcentration.get());
  float d[3];
  for (size_t i = 0; i < 3; i++)
    d[i] = static_cast<float>(component(inputLightPosition.get(), i) - component(inputLightPointsAt.get(), i));
  const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  if (length != 0)
    for (float& c : d) c = c / length;
  Ref<JXVector> direction = JXVector::vectorWithX(d[0], d[1], d[2]);
  // A zero concentration hands an infinite exponent; the kernel holds it.
  Ref<JXVector> concentration = JXVector::vectorWithX(1.0f / C);
  const double red = inputColor ? inputColor->red() : 0, green = inputColor ? inputColor->green() : 0,
               blue = inputColor ? inputColor->blue() : 0;
  Ref<JXVector> colour = JXVector::vectorWithX(red * B, green * B, blue * B, 1);
  Ref<JXFilterShape> domain = s ? s->definition() : Ref<JXFilterShape>();
  return filter_support::autoreleased(apply(JXFilterKernelFromSource(kSpotLight, &spotLightSlot),
                                            {s.get(), inputLightPosition.get(), direction.get(), colour.get(),
                                             concentration.get(), effects::definitionKey(),
                                             static_cast<MRObject*>(domain.get()), nullptr}));
}

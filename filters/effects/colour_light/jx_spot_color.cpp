/*
 * Recolours an image in one kernel pass that pulls three colour ranges toward their replacement
 * colours. outputImage turns each contrast into an edge sharpness and hands it to the kernel with
 * the image's sampler, the colours and the closenesses. The kernel text repeats one macro step per
 * range, so the registration macro, the kernel's parameters and the argument list all have to
 * agree on three numbered ranges. customAttributes stands apart from rendering and supplies the
 * default ranges under the same numbered names.
 */
#include "filters/effects/colour_light/jx_spot_color.h"

#include <atomic>

#include "filters/effects/effects_support.h"
#include "filters/filter_support.h"
#include "filters/kernel_slot.h"
#include "filters/kernel_unit_clamp.h"
#include "helvin/JXFilterAttributes.h"
#include "helvin/JXFilterKeys.h"
#include "image/api/jx_kernel.h"
#include "platform/runtime/ivar.h"
#include "platform/runtime/message.h"

using filter_support::S;

// The range number is pasted into both the member and its registered name, so the two cannot drift
// apart. customAttributes builds the same names at run time from a counter.
#define HV_SPOT_RANGE(I)                                                                                    \
  MRAddIvar<&JXSpotColor::inputCenterColor##I>(cls, "inputCenterColor" #I, "@\"JXColor\"");                 \
  MRAddIvar<&JXSpotColor::inputReplacementColor##I>(cls, "inputReplacementColor" #I, "@\"JXColor\"");       \
  MRAddIvar<&JXSpotColor::inputCloseness##I>(cls, "inputCloseness" #I, "@\"MRNumber\"");                    \
  MRAddIvar<&JXSpotColor::inputContrast##I>(cls, "inputContrast" #I, "@\"MRNumber\"");
MR_DEFINE_CLASS(JXSpotColor, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXSpotColor::inputImage>(cls, "inputImage", "@\"JXImage\"");
  HV_SPOT_RANGE(1)
  HV_SPOT_RANGE(2)
  HV_SPOT_RANGE(3)
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXSpotColor::outputImage>());
})
#undef HV_SPOT_RANGE

namespace {

// Each range weighs the unpremultiplied colour by w = (closeness − d)·
// sharpness, held to 0 … 1, d its distance from the centre colour: the
// colours within the closeness move to the replacement, the sharpness
// setting how soft the range's edge is. The ranges are taken in order,
// each measured on the original colour. The result keeps the alpha.
#define HV_SPOT_STEP(I)                                                               \
  "  float k" I " = sharp" I " < 1e18 ? sharp" I " : 1e18;\n"                         \
  "  float w" I " = clamp((close" I " - distance(x, centre" I ".rgb)) * k" I ", 0.0, 1.0);\n" \
  "  y = mix(y, repl" I ".rgb, w" I ");\n"
// The floor under the alpha keeps a fully transparent pixel from dividing by zero, and multiplying
// by c.a afterwards brings it back to nothing. The cap of 1e18 on the sharpness keeps a distance
// equal to the closeness at 0 instead of 0 times infinity. With closeness 0.22 and sharpness 50
// the edge is 0.02 wide: distance 0.20 gives weight 1, 0.21 gives 0.5 and 0.22 gives 0.
const char kSpotColor[] =
    "kernel vec4 spotColor(sampler src, __color centre1, __color repl1, float close1, float sharp1,\n"
    "                      __color centre2, __color repl2, float close2, float sharp2,\n"
    "                      __color centre3, __color repl3, float close3, float sharp3) {\n"
    "  vec4 c = sample(src, samplerCoord(src));\n"
    "  vec3 x = c.rgb / max(c.a, 0.000001);\n"
    "  vec3 y = x;\n" HV_SPOT_STEP("1") HV_SPOT_STEP("2") HV_SPOT_STEP("3")
    "  vec4 r = vec4(y * c.a, c.a);\n" HV_KERNEL_UNIT_CLAMP("r", "res")
    "  return vec4(min(res.rgb, vec3(res.a)), res.a);\n"
    "}\n";
#undef HV_SPOT_STEP

// Shared by all instances of the filter; it belongs to kSpotColor alone, as both are passed
// together when the kernel is fetched.
std::atomic<JXKernel*> spotColorSlot{nullptr};

// 1 / (1.000001 − contrast), in double, as a float number.
Ref<MRNumber> sharpness(const MRNumber* contrast) {
  // The extra millionth keeps a contrast of exactly 1 finite, at about 1e6. A contrast of 0.98
  // gives about 50 and a contrast of 0 about 1. The subtraction is done in double because float
  // steps near 1 are coarse beside a millionth.
  return effects::floatNumber(
      static_cast<float>(1.0 / (1.000001 - static_cast<double>(filter_support::floatOf(contrast)))));
}

// Writes into the entry it is given and returns that same object. The cast is unchecked, so the
// entry must really be a mutable dictionary.
Ref<MRDictionary> withClass(Ref<MRDictionary> entry) {
  static_cast<MRMutableDictionary*>(entry.get())->setObject(S("MRNumber").get(), S(kJXAttributeClass).get());
  return entry;
}

}  // namespace

Ref<MRDictionary> JXSpotColor::customAttributes() const {
  using effects::colorEntry;
  using effects::scalarEntry;
  Ref<MRMutableDictionary> out = MRMutableDictionary::dictionary();
  const struct {
    double centre[3], replacement[3], closeness, contrast;
  } ranges[] = {{{0.0784, 0.0627, 0.0706}, {0.4392, 0.1922, 0.1961}, 0.22, 0.98},
                {{0.5255, 0.3059, 0.3451}, {0.9137, 0.5608, 0.5059}, 0.15, 0.98},
                {{0.9216, 0.4549, 0.3333}, {0.9098, 0.7529, 0.6078}, 0.5, 0.99}};
  // The table counts from 0 and the input names from 1: i = 0 fills inputCenterColor1.
  for (int i = 0; i < 3; i++) {
    const std::string n = std::to_string(i + 1);
    const auto& r = ranges[i];
    out->setObject(colorEntry(nullptr, r.centre[0], r.centre[1], r.centre[2]).get(),
                   S(("inputCenterColor" + n).c_str()).get());
    out->setObject(colorEntry(nullptr, r.replacement[0], r.replacement[1], r.replacement[2]).get(),
                   S(("inputReplacementColor" + n).c_str()).get());
    out->setObject(withClass(scalarEntry(kJXAttributeTypeScalar, r.closeness, NAN, 0, 0, 0.5)).get(),
                   S(("inputCloseness" + n).c_str()).get());
    out->setObject(withClass(scalarEntry(kJXAttributeTypeScalar, r.contrast, NAN, 0, 0, 1)).get(),
                   S(("inputContrast" + n).c_str()).get());
  }
  Ref<MRDictionary> image = MRDictionary::dictionaryWithPairs({{S(kJXAttributeClass).get(), S("JXImage").get()}});
  out->setObject(image.get(), S("inputImage").get());
  out->setObject(S("Spot Color").get(), S(kJXAttributeFilterDisplayName).get());
  return out;
}

MRObject* JXSpotColor::outputImage() {
  // A number that is not finite would spread through the distances and weights, so the image is
  // returned unchanged.
  if (filter_support::hasNonFiniteNumber(this)) return filter_support::autoreleased(inputImage);
  Ref<JXSampler> s = effects::nearestSampler(inputImage.get());
  Ref<MRNumber> c1 = sharpness(inputContrast1.get()), c2 = sharpness(inputContrast2.get()),
                c3 = sharpness(inputContrast3.get());
  // The result covers just the image's own domain, since each output pixel depends only on the
  // source pixel at its place.
  Ref<JXFilterShape> d = s ? s->definition() : Ref<JXFilterShape>();
  // The values stand in the order of the kernel's parameters, with the computed sharpness where
  // the contrast would be; swapping two numbers would still run but change the look. The
  // definition key and its shape follow the kernel's arguments.
  return filter_support::autoreleased(
      apply(JXFilterKernelFromSource(kSpotColor, &spotColorSlot),
            {s.get(), inputCenterColor1.get(), inputReplacementColor1.get(), inputCloseness1.get(), c1.get(),
             inputCenterColor2.get(), inputReplacementColor2.get(), inputCloseness2.get(), c2.get(),
             inputCenterColor3.get(), inputReplacementColor3.get(), inputCloseness3.get(), c3.get(),
             effects::definitionKey(), static_cast<MRObject*>(d.get()), nullptr}));
}

/*
 * Draws stripes in two colours, parallel lines and line grids as generated images, and remaps the
 * colours of an input image along a parabola. Each class registers its inputs under their member
 * names, describes them in customAttributes, and in outputImage turns them into arguments for a
 * kernel source held here as a string. What is constant over the image, such as reciprocals, the
 * direction and the polynomial coefficients, is worked out once on the CPU, so the kernels do only
 * the per-pixel part. Argument order in an apply call must match the parameter order in the kernel
 * string, as the C++ compiler can't check one against the other.
 */
#include "uibundle/filters/stripe_generators.h"

#include <atomic>
#include <cmath>
#include <numbers>

#include "filters/kernel_slot.h"
#include "filters/kernel_unit_clamp.h"
#include "helvin/JXFilterKeys.h"
#include "image/api/jx_kernel.h"
#include "image/api/jx_sampler.h"
#include "platform/runtime/ivar.h"
#include "platform/runtime/message.h"
#include "uibundle/filters/generator_support.h"

using namespace generator_support;

// The ivar name is made from the member's own name, so the two can't drift apart. The attribute
// dictionaries further down repeat the names as plain literals, so renaming an input means
// changing both places.
#define HV_IVAR(CLASS, NAME, TYPE) MRAddIvar<&CLASS::NAME>(cls, #NAME, TYPE)
#define HV_NUM(CLASS, NAME) HV_IVAR(CLASS, NAME, "@\"MRNumber\"")
#define HV_OUTPUT(CLASS) cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&CLASS::outputImage>())

MR_DEFINE_CLASS(JXUIStripesGenerator, JXFilter, [](MRClass* cls) {
  HV_IVAR(JXUIStripesGenerator, inputCenter, "@\"JXVector\"");
  HV_IVAR(JXUIStripesGenerator, inputColor1, "@\"JXColor\"");
  HV_IVAR(JXUIStripesGenerator, inputColor2, "@\"JXColor\"");
  HV_NUM(JXUIStripesGenerator, inputWidth);
  HV_NUM(JXUIStripesGenerator, inputAngle);
  HV_NUM(JXUIStripesGenerator, inputSoftness);
  HV_NUM(JXUIStripesGenerator, inputPhase);
  HV_NUM(JXUIStripesGenerator, inputLinear);
  HV_OUTPUT(JXUIStripesGenerator);
})
MR_DEFINE_CLASS(JXStripGenerator, JXFilter, [](MRClass* cls) {
  HV_IVAR(JXStripGenerator, inputCenter, "@\"JXVector\"");
  HV_IVAR(JXStripGenerator, inputColor, "@\"JXColor\"");
  HV_NUM(JXStripGenerator, inputWidth);
  HV_NUM(JXStripGenerator, inputThickness);
  HV_NUM(JXStripGenerator, inputPhase);
  HV_OUTPUT(JXStripGenerator);
})
MR_DEFINE_CLASS(JXRectsGenerator, JXFilter, [](MRClass* cls) {
  HV_IVAR(JXRectsGenerator, inputCenter, "@\"JXVector\"");
  HV_IVAR(JXRectsGenerator, inputColor, "@\"JXColor\"");
  HV_NUM(JXRectsGenerator, inputWidth);
  HV_NUM(JXRectsGenerator, inputThickness);
  HV_NUM(JXRectsGenerator, inputXPhase);
  HV_NUM(JXRectsGenerator, inputYPhase);
  HV_OUTPUT(JXRectsGenerator);
})
MR_DEFINE_CLASS(JXTransferImage, JXFilter, [](MRClass* cls) {
  HV_IVAR(JXTransferImage, inputImage, "@\"JXImage\"");
  HV_NUM(JXTransferImage, inputK1);
  HV_NUM(JXTransferImage, inputK2);
  HV_OUTPUT(JXTransferImage);
})
#undef HV_IVAR
#undef HV_NUM
#undef HV_OUTPUT

namespace {

// u = (p − centre)·dir.xy + phase counts stripes; h is the position within
// a stripe (hard profile: 0 at its middle, 1 at its edges; linear profile:
// rising from 0 to 1 across it). The mix between the colours is h·edge.x +
// edge.y held to 0 … 1, a step at h = 0.5 where the edge scale is not
// finite (softness 0). The colours (premultiplied, as colour arguments
// arrive) are mixed.
#define HV_STRIPES_KERNEL(NAME, PROFILE)                                                    \
  "kernel vec4 " NAME "(vec2 center, vec3 dir, vec2 edge, vec4 color1, vec4 color2) {\n"     \
  "  float u = dot(destCoord() - center, dir.xy) + dir.z;\n"                                 \
  "  float h = " PROFILE ";\n"                                                               \
  "  float s = clamp(h * edge.x + edge.y, 0.0, 1.0);\n"                                      \
  "  float m = abs(edge.x) < 1e30 ? s : (h < 0.5 ? 0.0 : 1.0);\n"                            \
  "  vec4 r = color1 + (color2 - color1) * m;\n"                                                         \
  HV_KERNEL_UNIT_CLAMP("r", "rc")                                                            \
  "  return rc;\n"                                                                           \
  "}\n"
// This profile meets itself at whole u, where h is 1 from both sides, so a stripe of color1 lies
// around fract(u) = 0.5 with color2 on either side of it.
const char kStripes[] = HV_STRIPES_KERNEL("uistripes", "abs(2.0 * fract(u) - 1.0)");
// Here h drops from 1 back to 0 at each whole u, so the change from color2 to color1 stays abrupt
// there at a small softness too; only the change inside the period is softened.
const char kStripesLinear[] = HV_STRIPES_KERNEL("uistripeslinear", "fract(u)");
#undef HV_STRIPES_KERNEL

// The coverage of the line nearest x along one axis: d is the distance
// from the middle of the gap between two lines, in units; the line (of
// width thickness·w, centred on each multiple of w from the centre shifted
// by the phase) covers d + edgeOffset, held to 0 … 1 (NaN as 0).
#define HV_LINE_COVERAGE(OUT, X, PHASE)                                                    \
  "  float d" OUT " = abs(fract(" X " * invW + " PHASE ") * w - 0.5 * w);\n"                 \
  "  float e" OUT " = d" OUT " + edgeOffset;\n"                                             \
  "  float " OUT " = e" OUT " > 0.0 ? (e" OUT " < 1.0 ? e" OUT " : 1.0) : 0.0;\n"

// The colour is premultiplied, so scaling all four components by the coverage keeps it
// premultiplied. A width of 0 makes invW infinite; a NaN that comes of it fails the test e > 0 and
// counts as no coverage, which is why the macro compares in that order.
const char kStrips[] =
    "kernel vec4 strips(vec2 center, vec4 color, float phase, float invW, float w, float edgeOffset) {\n"
    "  vec2 p = destCoord() - center;\n"
    HV_LINE_COVERAGE("cx", "p.x", "phase")
    "  vec4 r = color * cx;\n"
    HV_KERNEL_UNIT_CLAMP("r", "rc")
    "  return rc;\n"
    "}\n";

// The greater of the two coverages is taken, not their sum, so a translucent colour is no denser
// where two lines cross than along a single line.
const char kRects[] =
    "kernel vec4 rects(vec2 center, vec4 color, vec2 phase, float invW, float w, float edgeOffset) {\n"
    "  vec2 p = destCoord() - center;\n"
    HV_LINE_COVERAGE("cx", "p.x", "phase.x")
    HV_LINE_COVERAGE("cy", "p.y", "phase.y")
    "  float c = cx > cy ? cx : cy;\n"
    "  vec4 r = color * c;\n"
    HV_KERNEL_UNIT_CLAMP("r", "rc")
    "  return rc;\n"
    "}\n";
#undef HV_LINE_COVERAGE

// The polynomial is evaluated in Horner form on straight colour, since a curve that isn't linear
// would give other results on premultiplied values. The result is clamped once as straight colour,
// then multiplied by the source alpha again, which itself is left unchanged by the curve.
const char kTransfer[] =
    "kernel vec4 transferImage(sampler image, float c2, float c1, float c0) {\n"
    "  vec4 s = sample(image, samplerCoord(image));\n"
    "  vec4 u = unpremultiply(s);\n"
    "  vec3 q = (u.rgb * c2 + c1) * u.rgb + c0;\n"
    "  vec4 v = vec4(q, u.a);\n"
    HV_KERNEL_UNIT_CLAMP("v", "vc")
    "  vec4 r = vec4(vc.rgb * s.a, s.a);\n"
    HV_KERNEL_UNIT_CLAMP("r", "rc")
    "  return rc;\n"
    "}\n";

// One slot belongs to each kernel source, and the two are passed together. The two stripe kernels
// have separate slots because inputLinear can choose either of them from one call to the next.
std::atomic<JXKernel*> g_stripes{nullptr}, g_stripes_linear{nullptr}, g_strips{nullptr}, g_rects{nullptr},
    g_transfer{nullptr};

// 1/w, w and the edge offset (1 − (1 − t)·w)·0.5.
struct LineNumbers {
  // Both line kernels take these three as consecutive arguments in this order, after the phase.
  Ref<MRNumber> invW, w, edge;
};
LineNumbers lineNumbers(const MRNumber* width, const MRNumber* thickness) {
  const float w = floatOf(width), t = floatOf(thickness);
  // Places the half-covered point at thickness·w/2 from the line's middle, with a ramp one unit
  // wide. For w = 80 and t = 0.25 the edge is (1 − 60)·0.5 = −29.5: at the line's middle d = 40
  // gives 10.5, held to 1; at d = 30, ten units away, coverage is 0.5; at d = 29.5 and below it is
  // 0. The line is thus 20 wide.
  const double edge = (1 - (1 - static_cast<double>(t)) * w) * 0.5;
  return {floatNumber(1 / w), floatNumber(w), floatNumber(static_cast<float>(edge))};
}

// Starts from a copy of the type entry and sets the default first, then the further values in
// order, so a key repeated in more replaces the earlier value.
Ref<MRDictionary> scalar(const char* type, double deflt, std::initializer_list<std::pair<const char*, double>> more) {
  std::vector<std::pair<const char*, double>> values = {{kJXAttributeDefault, deflt}};
  values.insert(values.end(), more.begin(), more.end());
  Ref<MRMutableDictionary> out = MRMutableDictionary::dictionaryWithDictionary(numberEntry(type, {}).get());
  for (const auto& [key, value] : values) out->setObject(MRNumber::numberWithDouble(value).get(), MRSTR(key).get());
  return out;
}

// Shared by the strip and the grid, which differ only in their phase keys: grid selects
// inputXPhase and inputYPhase in place of inputPhase.
Ref<MRDictionary> lineAttributes(const char* name, bool grid) {
  // The phase counts whole periods and the kernels take its fract, so 0 and 1 give the same
  // picture and the range 0 … 1 covers every shift.
  auto unit = [] {
    return scalar(kJXAttributeTypeScalar, 0,
                  {{kJXAttributeMin, 0}, {kJXAttributeMax, 1}, {kJXAttributeSliderMin, 0}, {kJXAttributeSliderMax, 1},
                   {kJXAttributeIdentity, 1}});
  };
  Ref<MRDictionary> base = filterAttributes(
      name, {},
      {{"inputCenter", vectorEntry(kJXAttributeTypePosition, {300, 300})},
       {"inputColor", untypedColourEntry(1, 1, 1, 1)},
       {"inputWidth", scalar(kJXAttributeTypeDistance, 80,
                             {{kJXAttributeMin, 0}, {kJXAttributeSliderMin, 0}, {kJXAttributeSliderMax, 800},
                              {kJXAttributeIdentity, 80}})},
       {"inputThickness", scalar(kJXAttributeTypeScalar, 1,
                                 {{kJXAttributeMin, 0}, {kJXAttributeMax, 1}, {kJXAttributeSliderMin, 0},
                                  {kJXAttributeSliderMax, 1}, {kJXAttributeIdentity, 1}})}});
  Ref<MRMutableDictionary> out = MRMutableDictionary::dictionaryWithDictionary(base.get());
  if (grid) {
    out->setObject(unit().get(), MRSTR("inputXPhase").get());
    out->setObject(unit().get(), MRSTR("inputYPhase").get());
  } else {
    out->setObject(unit().get(), MRSTR("inputPhase").get());
  }
  return out;
}

}  // namespace

// inputWidth is the full period of both colours, not the width of one stripe. With angle 0, width
// 10, phase 0 and softness 0, u is x/10 from the centre: x = 5 gives h = 0 and color1, x = 0 gives
// h = 1 and color2, and color1 runs from 2.5 to 7.5. The angle is in radians.
MRObject* JXUIStripesGenerator::outputImage() {
  if (!inputCenter || !inputColor1 || !inputColor2) return nullptr;
  const float a = floatOf(inputAngle.get()), w = floatOf(inputWidth.get()), s = floatOf(inputSoftness.get()),
              p = floatOf(inputPhase.get());
  Ref<JXVector> direction = JXVector::vectorWithX(std::cos(static_cast<double>(a)) / w,
                                                  std::sin(static_cast<double>(a)) / w, p);
  // A softness of 0 makes these +infinity and −infinity, and h·edge.x + edge.y is then NaN. The
  // kernel therefore tests edge.x against 1e30 and takes the plain step instead of the ramp.
  Ref<JXVector> edge = JXVector::vectorWithX(2 / static_cast<double>(s), 0.5 - 0.5 / static_cast<double>(s));
  JXKernel* kernel = boolOf(inputLinear.get()) ? JXFilterKernelFromSource(kStripesLinear, &g_stripes_linear)
                                               : JXFilterKernelFromSource(kStripes, &g_stripes);
  if (kernel == nullptr) return nullptr;
  return autoreleased(apply(kernel, {inputCenter.get(), direction.get(), edge.get(), inputColor1.get(),
                                     inputColor2.get(), nullptr}));
}

MRObject* JXStripGenerator::outputImage() {
  // inputPhase is handed to the kernel as the object it is, so it must be present; the grid reads
  // its two phases through floatOf into a new vector and doesn't test them.
  if (!inputCenter || !inputColor || !inputPhase) return nullptr;
  JXKernel* kernel = JXFilterKernelFromSource(kStrips, &g_strips);
  if (kernel == nullptr) return nullptr;
  LineNumbers n = lineNumbers(inputWidth.get(), inputThickness.get());
  // The arguments are raw pointers into n, so n has to outlive the apply call.
  return autoreleased(apply(kernel, {inputCenter.get(), inputColor.get(), inputPhase.get(), n.invW.get(), n.w.get(),
                                     n.edge.get(), nullptr}));
}

MRObject* JXRectsGenerator::outputImage() {
  if (!inputCenter || !inputColor) return nullptr;
  JXKernel* kernel = JXFilterKernelFromSource(kRects, &g_rects);
  if (kernel == nullptr) return nullptr;
  LineNumbers n = lineNumbers(inputWidth.get(), inputThickness.get());
  Ref<JXVector> phases = JXVector::vectorWithX(floatOf(inputXPhase.get()), floatOf(inputYPhase.get()));
  return autoreleased(apply(kernel, {inputCenter.get(), inputColor.get(), phases.get(), n.invW.get(), n.w.get(),
                                     n.edge.get(), nullptr}));
}

MRObject* JXTransferImage::outputImage() {
  if (!inputImage) return nullptr;
  JXKernel* kernel = JXFilterKernelFromSource(kTransfer, &g_transfer);
  if (kernel == nullptr) return nullptr;
  // The curve is 0 at 0, peaks at k2 where the component equals k1 (for positive k2), and is back
  // at 0 at 2·k1. With k1 = 0.5 and k2 = 1, c2 is −4 and c1 is 4: 0.25 becomes 0.75, 0.5 becomes
  // 1, and 1 becomes 0, so components above k1 darken again. A negative k2 turns the parabola
  // over.
  const float k1 = floatOf(inputK1.get()), k2 = floatOf(inputK2.get());
  Ref<MRNumber> c2 = floatNumber(-k2 / (k1 * k1));
  Ref<MRNumber> c1 = floatNumber(static_cast<float>(2 * static_cast<double>(k2) / k1));
  // The constant term is 0, so black stays black.
  Ref<MRNumber> c0 = floatNumber(0);
  return autoreleased(apply(kernel, {inputImage.get(), c2.get(), c1.get(), c0.get(), nullptr}));
}

// At the default angle of pi the direction points along −x. The hard profile is even in u, so with
// phase 0 this looks like angle 0, but with inputLinear set the colours run the other way. The
// declared minimum width of 1 keeps the range clear of 0, by which outputImage divides.
Ref<MRDictionary> JXUIStripesGenerator::customAttributes() const {
  constexpr double pi = std::numbers::pi;
  return filterAttributes(
      "JXUIStripesGenerator", {},
      {{"inputCenter", vectorEntry(kJXAttributeTypePosition, {0, 0})},
       {"inputColor1", untypedColourEntry(0, 0, 0, 1)},
       {"inputColor2", untypedColourEntry(1, 1, 1, 1)},
       {"inputWidth", scalar(kJXAttributeTypeDistance, 10,
                             {{kJXAttributeMin, 1}, {kJXAttributeSliderMin, 1}, {kJXAttributeSliderMax, 100},
                              {kJXAttributeIdentity, 10}})},
       {"inputAngle", scalar(kJXAttributeTypeScalar, pi,
                             {{kJXAttributeMin, 0}, {kJXAttributeMax, 2 * pi}, {kJXAttributeSliderMin, 0},
                              {kJXAttributeSliderMax, 2 * pi}, {kJXAttributeIdentity, 0}})},
       {"inputSoftness", scalar(kJXAttributeTypeScalar, 0,
                                {{kJXAttributeMin, 0}, {kJXAttributeSliderMin, 0}, {kJXAttributeSliderMax, 1},
                                 {kJXAttributeIdentity, 0}})},
       {"inputPhase", scalar(kJXAttributeTypeScalar, 0,
                             {{kJXAttributeMin, 0}, {kJXAttributeMax, 1}, {kJXAttributeSliderMin, 0},
                              {kJXAttributeSliderMax, 1}, {kJXAttributeIdentity, 1}})},
       {"inputLinear", scalar(kJXAttributeTypeBoolean, 0,
                              {{kJXAttributeMin, 0}, {kJXAttributeSliderMin, 0}, {kJXAttributeSliderMax, 1},
                               {kJXAttributeIdentity, 1}})}});
}

Ref<MRDictionary> JXStripGenerator::customAttributes() const { return lineAttributes("JXStripGenerator", false); }
Ref<MRDictionary> JXRectsGenerator::customAttributes() const { return lineAttributes("JXRectsGenerator", true); }

// The declared minimum of inputK1 is above 0 because outputImage divides by k1 and by its square.
// With both defaults at 1 the curve is 2u − u², which lifts 0.5 to 0.75, so the default settings
// do change the image.
Ref<MRDictionary> JXTransferImage::customAttributes() const {
  return filterAttributes("JXTransferImage", {},
                          {{"inputK1", scalar(kJXAttributeTypeScalar, 1,
                                              {{kJXAttributeMin, 0.01}, {kJXAttributeSliderMin, 0.01},
                                               {kJXAttributeSliderMax, 20}, {kJXAttributeIdentity, 1}})},
                           {"inputK2", scalar(kJXAttributeTypeScalar, 1,
                                              {{kJXAttributeMin, -20}, {kJXAttributeSliderMin, -20},
                                               {kJXAttributeSliderMax, 20}, {kJXAttributeIdentity, 1}})}});
}

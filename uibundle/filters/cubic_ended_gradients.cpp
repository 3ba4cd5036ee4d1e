/*
 * Draws gradients between two coloured points whose progress is bent by cubics, separately for
 * red, green, blue and alpha. Each outputImage does the algebra once, before any pixel is drawn:
 * it turns slopes (and, in the second filter, breaks and a straight line) into polynomial
 * coefficients, packed so that one vector holds the same coefficient for the four channels. The
 * kernel then finds t along the axis, evaluates the polynomials, shapes the result by the gamma
 * and blends the colours. The two sides are tied by argument order, since the list is matched to
 * the kernel's parameters by position.
 */
#include "uibundle/filters/cubic_ended_gradients.h"

#include <array>
#include <atomic>
#include <string>
#include <vector>

#include "filters/kernel_slot.h"
#include "filters/kernel_unit_clamp.h"
#include "helvin/JXFilterKeys.h"
#include "image/api/jx_kernel.h"
#include "platform/razador/array.h"
#include "platform/runtime/ivar.h"
#include "platform/runtime/message.h"
#include "uibundle/filters/generator_support.h"

using namespace generator_support;

// The member's name becomes the string, so renaming a member renames its key, and the key lists in
// customAttributes must follow. The macro uses cls from the lambda around it.
#define HV_IVAR(CLASS, NAME, TYPE) MRAddIvar<&CLASS::NAME>(cls, #NAME, TYPE)
#define HV_ENDS(CLASS)                                 \
  HV_IVAR(CLASS, inputPoint0, "@\"JXVector\"");        \
  HV_IVAR(CLASS, inputPoint1, "@\"JXVector\"");        \
  HV_IVAR(CLASS, inputColor0, "@\"JXColor\"");         \
  HV_IVAR(CLASS, inputColor1, "@\"JXColor\"")
#define HV_NUM(CLASS, NAME) HV_IVAR(CLASS, NAME, "@\"MRNumber\"")
// Pastes the channel into six member names: HV_CHANNEL(Red) registers inputRedSlope0 and so on to
// inputRedLinearBias. A name that matches no member does not compile.
#define HV_CHANNEL(C)                                                   \
  HV_NUM(JXLinearGradientWithCubicEndsGenerator, input##C##Slope0);      \
  HV_NUM(JXLinearGradientWithCubicEndsGenerator, input##C##Slope1);      \
  HV_NUM(JXLinearGradientWithCubicEndsGenerator, input##C##Break0);      \
  HV_NUM(JXLinearGradientWithCubicEndsGenerator, input##C##Break1);      \
  HV_NUM(JXLinearGradientWithCubicEndsGenerator, input##C##LinearSlope); \
  HV_NUM(JXLinearGradientWithCubicEndsGenerator, input##C##LinearBias)

MR_DEFINE_CLASS(JXCubicGradientGenerator, JXFilter, [](MRClass* cls) {
  HV_ENDS(JXCubicGradientGenerator);
  HV_NUM(JXCubicGradientGenerator, inputRedSlope0);
  HV_NUM(JXCubicGradientGenerator, inputRedSlope1);
  HV_NUM(JXCubicGradientGenerator, inputGreenSlope0);
  HV_NUM(JXCubicGradientGenerator, inputGreenSlope1);
  HV_NUM(JXCubicGradientGenerator, inputBlueSlope0);
  HV_NUM(JXCubicGradientGenerator, inputBlueSlope1);
  HV_NUM(JXCubicGradientGenerator, inputAlphaSlope0);
  HV_NUM(JXCubicGradientGenerator, inputAlphaSlope1);
  HV_NUM(JXCubicGradientGenerator, inputGamma);
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXCubicGradientGenerator::outputImage>());
})
MR_DEFINE_CLASS(JXLinearGradientWithCubicEndsGenerator, JXFilter, [](MRClass* cls) {
  HV_ENDS(JXLinearGradientWithCubicEndsGenerator);
  HV_CHANNEL(Red);
  HV_CHANNEL(Green);
  HV_CHANNEL(Blue);
  HV_CHANNEL(Alpha);
  HV_NUM(JXLinearGradientWithCubicEndsGenerator, inputGamma);
  cls->addMethod(MR_SELECTOR("outputImage"),
                 MRImplementation<&JXLinearGradientWithCubicEndsGenerator::outputImage>());
})
#undef HV_IVAR
#undef HV_ENDS
#undef HV_NUM
#undef HV_CHANNEL

namespace {

// t along the axis from point0 (0) to point1 (1), held to 0 … 1 (0 where
// the axis has no length or t is not a number).
#define HV_AXIS_T                                                                    \
  "  vec2 axis = point1 - point0;\n"                                                 \
  "  float len2 = dot(axis, axis);\n"                                                \
  "  float t = len2 > 0.0 ? dot(destCoord() - point0, axis) / len2 : 0.0;\n"         \
  "  t = t > 0.0 ? (t < 1.0 ? t : 1.0) : 0.0;\n"

// The factor h per channel, held to 0 … 1 (NaN as 0), raised to the gamma
// (a gamma that is not a positive number shapes nothing); each channel of
// the unpremultiplied colours (a colour argument arrives premultiplied)
// blends by its own factor, and the result is premultiplied.
#define HV_SHAPE_AND_BLEND                                                            \
  HV_KERNEL_UNIT_CLAMP("h", "hc")                                                     \
  "  float g = gamma > 0.0 ? (gamma < 1e30 ? gamma : 1.0) : 1.0;\n"                    \
  "  vec4 tiny = vec4(1e-30);\n"                                                      \
  "  vec4 shaped = compare(tiny - hc, exp2(g * log2(compare(tiny - hc, hc, tiny))), vec4(0.0));\n" \
  "  vec4 u0 = unpremultiply(color0);\n"                                               \
  "  vec4 u1 = unpremultiply(color1);\n"                                               \
  "  vec4 v = u0 + (u1 - u0) * shaped;\n"                                 \
  HV_KERNEL_UNIT_CLAMP("v", "vc")                                                     \
  "  vec4 r = vec4(vc.rgb * vc.a, vc.a);\n"                                           \
  HV_KERNEL_UNIT_CLAMP("r", "rc")                                                     \
  "  return rc;\n"

// A to D hold one channel per component, so h works out four cubics at once. Slopes can push h
// outside 0 … 1, where it is held: slopes −2 and 0 give −0.134 at t = 0.1, drawn as 0. After that
// a gamma of 2 turns h = 0.5 into 0.25, a quarter of the way from the first colour to the second.
const char kCubicGradient[] =
    "kernel vec4 cubicGradient(vec2 point0, vec2 point1, vec4 color0, vec4 color1, vec4 A, vec4 B, vec4 C,"
    " vec4 D, float gamma) {\n"
    HV_AXIS_T
    "  vec4 h = ((A * t + B) * t + C) * t + D;\n"
    HV_SHAPE_AND_BLEND
    "}\n";

// Below Break0 the start piece, above Break1 the end piece, the line
// between: a piece is chosen only where t lies strictly within it, so a
// Break0 of 0 or a Break1 of 1 (whose piece has infinite coefficients)
// never reaches a pixel.
const char kLinearWithCubicEnds[] =
    "kernel vec4 linearWithCubicEndsGradient(vec2 point0, vec2 point1, vec4 color0, vec4 color1, vec4 break0,"
    " vec4 break1, vec4 A0, vec4 B0, vec4 C0, vec4 D0, vec4 A1, vec4 B1, vec4 C1, vec4 D1, vec4 slope,"
    " vec4 bias, float gamma) {\n"
    HV_AXIS_T
    "  vec4 tt = vec4(t);\n"
    "  vec4 start = ((A0 * t + B0) * t + C0) * t + D0;\n"
    "  vec4 end = ((A1 * t + B1) * t + C1) * t + D1;\n"
    "  vec4 line = slope * t + bias;\n"
    "  vec4 h = compare(tt - break0, start, compare(break1 - tt, end, line));\n"
    HV_SHAPE_AND_BLEND
    "}\n";
#undef HV_AXIS_T
#undef HV_SHAPE_AND_BLEND

std::atomic<JXKernel*> g_cubic{nullptr}, g_ends{nullptr};

// The gamma object the kernel gets: the input, or 1 when it is unset.
Ref<MRNumber> gammaOf(const Ref<MRNumber>& gamma) { return gamma ? gamma : MRNumber::numberWithFloat(1); }

// The list is built from raw pointers, so the caller's Refs must stay alive through the call. Its
// size is passed along, so it needs no closing nullptr. The options are null: no definition shape
// is given for the gradient.
MRObject* applyList(JXFilter* filter, JXKernel* kernel, const std::vector<MRObject*>& args) {
  if (kernel == nullptr) return nullptr;
  Ref<MRArray> list = MRArray::arrayWithObjects(args.data(), args.size());
  return autoreleased(filter->apply_arguments_options(kernel, list.get(), nullptr));
}

// Both filters share the points and colours; the number keys are added to a mutable copy, each
// with the same entry, breaks and biases included. For the cubic filter, slopes at the identity 1
// give a straight ramp, while the default 0 gives an eased one. inputGamma is in neither filter's
// key list; gammaOf supplies 1 when it is unset.
Ref<MRDictionary> endsAttributes(const char* name, std::initializer_list<const char*> numbers) {
  // With the default points (0, 0) and (300, 300), the place (150, 150) has t = 90000/180000 =
  // 0.5.
  Ref<MRDictionary> base =
      filterAttributes(name, {},
                       {{"inputPoint0", vectorEntry(kJXAttributeTypePosition, {0, 0})},
                        {"inputPoint1", vectorEntry(kJXAttributeTypePosition, {300, 300})},
                        {"inputColor0", untypedColourEntry(0, 0, 0, 1)},
                        {"inputColor1", untypedColourEntry(1, 1, 1, 1)}});
  Ref<MRMutableDictionary> out = MRMutableDictionary::dictionaryWithDictionary(base.get());
  for (const char* key : numbers)
    out->setObject(numberEntry(kJXAttributeTypeScalar, {{kJXAttributeDefault, 0},
                                                        {kJXAttributeMin, -2},
                                                        {kJXAttributeSliderMin, -2},
                                                        {kJXAttributeSliderMax, 2},
                                                        {kJXAttributeIdentity, 1}})
                       .get(),
                   MRSTR(key).get());
  return out;
}

}  // namespace

MRObject* JXCubicGradientGenerator::outputImage() {
  // Points and colours go into the kernel's list as they are, so they must be set. The slopes are
  // read through floatOf and not tested here.
  if (!inputPoint0 || !inputPoint1 || !inputColor0 || !inputColor1) return nullptr;
  // The rows follow the component order of a colour, because row ch ends up in component ch of the
  // vectors.
  const std::array<std::array<MRNumber*, 2>, 4> slopes = {{{inputRedSlope0.get(), inputRedSlope1.get()},
                                                           {inputGreenSlope0.get(), inputGreenSlope1.get()},
                                                           {inputBlueSlope0.get(), inputBlueSlope1.get()},
                                                           {inputAlphaSlope0.get(), inputAlphaSlope1.get()}}};
  std::array<double, 4> A{}, B{}, C{};
  for (size_t ch = 0; ch < 4; ch++) {
    const float s0 = floatOf(slopes[ch][0]), s1 = floatOf(slopes[ch][1]);
    const float sum = s0 + s1;
    // The cubic with h(0) = 0, h(1) = 1, slope s0 at t = 0 and slope s1 at t = 1. Slopes 0 and 0
    // give A = −2, B = 3, C = 0, so h(0.25) = 0.15625 and h(0.5) = 0.5; slopes 1 and 1 give A = B
    // = 0 and C = 1, the plain linear gradient.
    A[ch] = static_cast<double>(sum) - 2;
    B[ch] = 3 - 2 * static_cast<double>(s0) - s1;
    C[ch] = s0;
  }
  // The constant term d is 0 in all channels, because h starts from 0.
  Ref<JXVector> a = JXVector::vectorWithX(A[0], A[1], A[2], A[3]), b = JXVector::vectorWithX(B[0], B[1], B[2], B[3]),
                c = JXVector::vectorWithX(C[0], C[1], C[2], C[3]), d = JXVector::vectorWithX(0, 0, 0, 0);
  Ref<MRNumber> gamma = gammaOf(inputGamma);
  return applyList(this, JXFilterKernelFromSource(kCubicGradient, &g_cubic),
                   {inputPoint0.get(), inputPoint1.get(), inputColor0.get(), inputColor1.get(), a.get(), b.get(),
                    c.get(), d.get(), gamma.get()});
}

MRObject* JXLinearGradientWithCubicEndsGenerator::outputImage() {
  if (!inputPoint0 || !inputPoint1 || !inputColor0 || !inputColor1) return nullptr;
  // Pointers borrowed from the input Refs: s0 and s1 are the slopes at the two ends, m and c the
  // middle line m·t + c, b0 and b1 the places where the cubics meet that line.
  struct Channel {
    MRNumber *s0, *s1, *m, *c, *b0, *b1;
  };
  // The initialisers follow Channel's member order, with the line before the breaks. The members
  // have one type, so a swapped pair would still compile.
  const std::array<Channel, 4> channels = {{
      {inputRedSlope0.get(), inputRedSlope1.get(), inputRedLinearSlope.get(), inputRedLinearBias.get(),
       inputRedBreak0.get(), inputRedBreak1.get()},
      {inputGreenSlope0.get(), inputGreenSlope1.get(), inputGreenLinearSlope.get(), inputGreenLinearBias.get(),
       inputGreenBreak0.get(), inputGreenBreak1.get()},
      {inputBlueSlope0.get(), inputBlueSlope1.get(), inputBlueLinearSlope.get(), inputBlueLinearBias.get(),
       inputBlueBreak0.get(), inputBlueBreak1.get()},
      {inputAlphaSlope0.get(), inputAlphaSlope1.get(), inputAlphaLinearSlope.get(), inputAlphaLinearBias.get(),
       inputAlphaBreak0.get(), inputAlphaBreak1.get()},
  }};
  // coefficient[k][channel]: A0, B0, C0, D0, A1, B1, C1, D1; then the
  // breaks, slopes and biases read again.
  std::array<std::array<float, 4>, 12> v{};
  for (size_t ch = 0; ch < 4; ch++) {
    const Channel& in = channels[ch];
    // Worked in double precision, because the divisors shrink quickly: a b0 of 0.01 is cubed to
    // 0.000001. Just the finished coefficients are narrowed.
    const double s0 = floatOf(in.s0), s1 = floatOf(in.s1), m = floatOf(in.m), c = floatOf(in.c);
    const double b0 = floatOf(in.b0), b1 = floatOf(in.b1);
    // The start piece leaves 0 with slope s0 and meets the line at b0 in both value and slope. For
    // s0 = 0, m = 1.25, c = −0.125 and b0 = 0.2, A0 = 0 and B0 = 0.125/0.04 = 3.125; at t = 0.2
    // that gives 0.125, the same as 1.25·0.2 − 0.125, with slope 1.25.
    const double A0 = -(b0 * (m - s0) + 2 * c) / (b0 * b0 * b0);
    const double B0 = (2 * b0 * (m - s0) + 3 * c) / (b0 * b0);
    // The end piece is solved in u = t − 1, so that its value 1 and slope s1 sit at u = 0. q is u
    // at the break, R is the line's value there less 1 + s1·q, and M is the difference in slope.
    // With s1 = 0, b1 = 0.8 and the same line, q = −0.2, R = −0.125 and M = 1.25.
    const double q = b1 - 1, R = m * b1 + c - 1 - s1 * q, M = m - s1;
    const double alpha = (M * q - 2 * R) / (q * q * q), beta = (3 * R - M * q) / (q * q);
    // The last four expand alpha·u³ + beta·u² + s1·u + 1 into powers of t, since the kernel
    // evaluates both pieces with the same t. The example goes on with alpha = 0 and beta = −3.125,
    // giving 0, −3.125, 6.25 and −2.125: 0.875 at t = 0.8, as on the line, and 1 at t = 1.
    const double coefficients[8] = {A0, B0, s0, 0, alpha, beta - 3 * alpha, 3 * alpha - 2 * beta + s1,
                                    beta - alpha - s1 + 1};
    // A break at the very end has divided by zero, and the infinite or NaN coefficients are stored
    // as they come. The kernel must go on picking pieces with compare: a weighted sum would let
    // them through, as 0 times infinity is NaN.
    for (size_t k = 0; k < 8; k++) v[k][ch] = static_cast<float>(coefficients[k]);
    v[8][ch] = floatOf(in.b0);
    v[9][ch] = floatOf(in.b1);
    v[10][ch] = floatOf(in.m);
    v[11][ch] = floatOf(in.c);
  }
  std::array<Ref<JXVector>, 12> vectors;
  // Each row becomes one vector with a channel in each component, the form in which the kernel
  // takes it.
  for (size_t k = 0; k < 12; k++) vectors[k] = JXVector::vectorWithX(v[k][0], v[k][1], v[k][2], v[k][3]);
  Ref<MRNumber> gamma = gammaOf(inputGamma);
  // The order is the kernel's, not the table's: the breaks (rows 8 and 9) come before the
  // coefficients (0 to 7), then slope and bias (10 and 11). With all the channel numbers at 0, the
  // end piece covers everything past t = 0 and comes out as −2t³ + 3t².
  return applyList(this, JXFilterKernelFromSource(kLinearWithCubicEnds, &g_ends),
                   {inputPoint0.get(), inputPoint1.get(), inputColor0.get(), inputColor1.get(), vectors[8].get(),
                    vectors[9].get(), vectors[0].get(), vectors[1].get(), vectors[2].get(), vectors[3].get(),
                    vectors[4].get(), vectors[5].get(), vectors[6].get(), vectors[7].get(), vectors[10].get(),
                    vectors[11].get(), gamma.get()});
}

Ref<MRDictionary> JXCubicGradientGenerator::customAttributes() const {
  return endsAttributes("JXCubicGradientGenerator",
                        {"inputRedSlope0", "inputRedSlope1", "inputGreenSlope0", "inputGreenSlope1", "inputBlueSlope0",
                         "inputBlueSlope1", "inputAlphaSlope0", "inputAlphaSlope1"});
}

// Six keys for each channel. They must match the registered member names letter for letter, or an
// entry describes an input that does not exist.
Ref<MRDictionary> JXLinearGradientWithCubicEndsGenerator::customAttributes() const {
  return endsAttributes(
      "JXLinearGradientWithCubicEndsGenerator",
      {"inputRedSlope0",         "inputRedSlope1",        "inputRedBreak0",         "inputRedBreak1",
       "inputRedLinearSlope",    "inputRedLinearBias",    "inputGreenSlope0",       "inputGreenSlope1",
       "inputGreenBreak0",       "inputGreenBreak1",      "inputGreenLinearSlope",  "inputGreenLinearBias",
       "inputBlueSlope0",        "inputBlueSlope1",       "inputBlueBreak0",        "inputBlueBreak1",
       "inputBlueLinearSlope",   "inputBlueLinearBias",   "inputAlphaSlope0",       "inputAlphaSlope1",
       "inputAlphaBreak0",       "inputAlphaBreak1",      "inputAlphaLinearSlope",  "inputAlphaLinearBias"});
}

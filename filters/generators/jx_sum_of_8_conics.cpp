/*
 * Draws up to eight soft conic arcs, each set by a centre, a focus and shape parameters, in a
 * curve colour over a base colour. outputImage() runs convertPointsToCoefficients() once per
 * curve, rescales the result and regroups it from one row per curve into four-lane vectors, so
 * that a kernel evaluates four curves at once. The full kernel takes two such groups and adds
 * attenuation and noise; with inputNV34 on, a shorter one draws just the first group. Kernel
 * arguments are positional, so coefficient order, packing and kernel signatures must change
 * together.
 */
#include "filters/generators/jx_sum_of_8_conics.h"

#include <atomic>
#include <cmath>
#include <string>

#include "filters/effects/effects_support.h"
#include "filters/filter_support.h"
#include "filters/kernel_slot.h"
#include "helvin/JXFilterKeys.h"
#include "image/api/jx_kernel.h"
#include "image/api/jx_sampler.h"
#include "platform/razador/array.h"
#include "platform/runtime/ivar.h"
#include "platform/runtime/message.h"

using effects::component;
using filter_support::floatOf;
using filter_support::S;

// Pastes kind and number into both the member and its name: (Center, 1) gives T::inputCenter1 and
// "inputCenter1". It needs the alias T and a variable cls in scope, and being an expression it can
// be chained with commas.
#define HV_POINT_IVAR(KIND, N) MRAddIvar<&T::input##KIND##N>(cls, "input" #KIND #N, "@\"JXVector\"")
MR_DEFINE_CLASS(JXSumOf8Conics, JXFilter, [](MRClass* cls) {
  using T = JXSumOf8Conics;
  MRAddIvar<&T::inputScreenScaling>(cls, "inputScreenScaling", "@\"JXVector\"");
  MRAddIvar<&T::inputScreenOffset>(cls, "inputScreenOffset", "@\"JXVector\"");
  MRAddIvar<&T::inputBaseColor>(cls, "inputBaseColor", "@\"JXColor\"");
  MRAddIvar<&T::inputCurveColor>(cls, "inputCurveColor", "@\"JXColor\"");
  MRAddIvar<&T::inputNoiseAmount>(cls, "inputNoiseAmount", "@\"MRNumber\"");
  MRAddIvar<&T::inputNV34>(cls, "inputNV34", "@\"MRNumber\"");
  HV_POINT_IVAR(Center, 1), HV_POINT_IVAR(Center, 2), HV_POINT_IVAR(Center, 3), HV_POINT_IVAR(Center, 4);
  HV_POINT_IVAR(Center, 5), HV_POINT_IVAR(Center, 6), HV_POINT_IVAR(Center, 7), HV_POINT_IVAR(Center, 8);
  HV_POINT_IVAR(Focus, 1), HV_POINT_IVAR(Focus, 2), HV_POINT_IVAR(Focus, 3), HV_POINT_IVAR(Focus, 4);
  HV_POINT_IVAR(Focus, 5), HV_POINT_IVAR(Focus, 6), HV_POINT_IVAR(Focus, 7), HV_POINT_IVAR(Focus, 8);
  // From here on inputs come in pairs of four-component vectors: suffix 1 holds curves 1 to 4 and
  // suffix 2 curves 5 to 8, one component per curve.
  MRAddIvar<&T::inputFalloff1>(cls, "inputFalloff1", "@\"JXVector\"");
  MRAddIvar<&T::inputFalloff2>(cls, "inputFalloff2", "@\"JXVector\"");
  MRAddIvar<&T::inputEccentricity1>(cls, "inputEccentricity1", "@\"JXVector\"");
  MRAddIvar<&T::inputEccentricity2>(cls, "inputEccentricity2", "@\"JXVector\"");
  MRAddIvar<&T::inputLinear1>(cls, "inputLinear1", "@\"JXVector\"");
  MRAddIvar<&T::inputLinear2>(cls, "inputLinear2", "@\"JXVector\"");
  MRAddIvar<&T::inputOpacity1>(cls, "inputOpacity1", "@\"JXVector\"");
  MRAddIvar<&T::inputOpacity2>(cls, "inputOpacity2", "@\"JXVector\"");
  MRAddIvar<&T::inputLength1>(cls, "inputLength1", "@\"JXVector\"");
  MRAddIvar<&T::inputLength2>(cls, "inputLength2", "@\"JXVector\"");
  MRAddIvar<&T::inputAntialias1>(cls, "inputAntialias1", "@\"JXVector\"");
  MRAddIvar<&T::inputAntialias2>(cls, "inputAntialias2", "@\"JXVector\"");
  MRAddIvar<&T::inputAttenuation1>(cls, "inputAttenuation1", "@\"JXVector\"");
  MRAddIvar<&T::inputAttenuation2>(cls, "inputAttenuation2", "@\"JXVector\"");
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&T::outputImage>());
})
#undef HV_POINT_IVAR

namespace {

// Per curve, in four lanes: the conic value Q = A·x² + B·xy + C·y² + D·x +
// E·y + F (scaled so that the edge sharpness es sets the curve's width) and
// the cross line V/e; a curve covers clamp(1 - |Q|·es) times
// exp(-(V/e)²) times its opacity. A sum without a value (from infinite
// coefficients) reads as no curve.
#define HV_CONIC_LANES(A, B, C, D, E, F, H, I, J, OP, ES, OUT)                      \
  "  vec4 " OUT " = clamp(1.0 - abs(" A " * (x * x) + " B " * (x * y) + " C " * (y * y) + " D " * x + " E \
  " * y + " F ") * " ES ", 0.0, 1.0);\n"                                               \
  "  vec4 hv_l" OUT " = " H " * x + " I " * y + " J ";\n"                               \
  "  " OUT " = " OUT " * exp(-min(hv_l" OUT " * hv_l" OUT ", 80.0)) * " OP ";\n"

// Weights are clamped before pow() because opacity can push them outside 0 ... 1 and pow() has no
// defined result for a negative base. The eight weights are then added and clamped, so overlapping
// curves saturate at the curve colour. Noise shifts the colour by (n - 0.5) · amount: at amount
// 0.01 a sample of 1 adds 0.005.
const char kConics[] =
    "kernel vec4 add8conics(sampler noise, vec2 scaling, vec2 offset, vec2 noiseSize, __color base, __color curve,"
    " float amount, vec4 a1, vec4 a2, vec4 b1, vec4 b2, vec4 c1, vec4 c2, vec4 d1, vec4 d2, vec4 e1, vec4 e2,"
    " vec4 f1, vec4 f2, vec4 h1, vec4 h2, vec4 i1, vec4 i2, vec4 j1, vec4 j2, vec4 op1, vec4 op2, vec4 es1,"
    " vec4 es2, vec4 at1, vec4 at2) {\n"
    "  vec2 p = destCoord() * scaling + offset;\n"
    "  float x = p.x, y = p.y;\n"
    HV_CONIC_LANES("a1", "b1", "c1", "d1", "e1", "f1", "h1", "i1", "j1", "op1", "es1", "w1")
    HV_CONIC_LANES("a2", "b2", "c2", "d2", "e2", "f2", "h2", "i2", "j2", "op2", "es2", "w2")
    "  w1 = pow(clamp(w1, 0.0, 1.0), at1);\n"
    "  w2 = pow(clamp(w2, 0.0, 1.0), at2);\n"
    "  float t = dot(w1, vec4(1.0, 1.0, 1.0, 1.0)) + dot(w2, vec4(1.0, 1.0, 1.0, 1.0));\n"
    "  t = (t == t) ? clamp(t, 0.0, 1.0) : 0.0;\n"
    "  vec4 n = sample(noise, samplerCoord(noise));\n"
    "  vec4 color = mix(base, curve, t);\n"
    "  return vec4(clamp(color.rgb + (n.rgb - 0.5) * amount, 0.0, 1.0) * color.a, color.a);\n"
    "}\n";
// Same lane formula for a single group, without sampler, noise or attenuation; opacity still
// applies through the shared macro.
const char kConicsNV34[] =
    "kernel vec4 add8conicsNV34(vec2 scaling, vec2 offset, __color base, __color curve, vec4 a1, vec4 b1, vec4 c1,"
    " vec4 d1, vec4 e1, vec4 f1, vec4 h1, vec4 i1, vec4 j1, vec4 op1, vec4 es1) {\n"
    "  vec2 p = destCoord() * scaling + offset;\n"
    "  float x = p.x, y = p.y;\n"
    HV_CONIC_LANES("a1", "b1", "c1", "d1", "e1", "f1", "h1", "i1", "j1", "op1", "es1", "w1")
    "  float t = dot(w1, vec4(1.0, 1.0, 1.0, 1.0));\n"
    "  t = (t == t) ? clamp(t, 0.0, 1.0) : 0.0;\n"
    "  return mix(base, curve, t);\n"
    "}\n";
#undef HV_CONIC_LANES

// Each source has its own slot, as the two kernels differ in signature and can both be in use,
// depending on inputNV34.
std::atomic<JXKernel*> conicsSlot{nullptr}, conicsNV34Slot{nullptr};

Ref<MRDictionary> vectorAttribute(const char* type, Ref<JXVector> value) {
  return MRDictionary::dictionaryWithPairs(
      {{S(kJXAttributeType).get(), S(type).get()}, {S(kJXAttributeDefault).get(), value.get()}});
}

// Gives the same default to the four curves of a group.
Ref<JXVector> four(double v) { return JXVector::vectorWithX(v, v, v, v); }

}  // namespace

// Takes centre (a, b), focus (c, d), falloff e, eccentricity f and linear g. In axes with u
// running from centre to focus and v across it, the curve is (1 - f²)·u² + v² - 2k·u = 0, expanded
// here into x and y. It passes through the centre point; f = 0 gives a circle of radius k, f = 1 a
// parabola and larger f a hyperbola. Example: centre (0, 0), focus (0.5, 0), f = 0, g = 0 give k =
// 10, A = C = 1, D = -20 and B = E = F = 0.
void convertPointsToCoefficients(float* A, float* B, float* C, float* D, float* E, float* F, float* k, float* H,
                                 float* I, float* J, float a, float b, float c, float d, float e, float f, float g) {
  // dy is taken as centre minus focus, the reverse of dx. The sign is made up for below, where sn
  // enters u with a minus, so flipping only one of them would mirror the axis.
  float dx = c - a, dy = b - d;
  // Coinciding points have no direction and would make L zero, which is a divisor below; this
  // nudge picks the x axis and L = 0.01.
  if (dy == 0 && dx == 0) dx = 0.01f;
  const float L = std::sqrt(dx * dx + dy * dy);
  // Any non-zero linear value, whatever its size, selects the fixed k. Otherwise k grows with the
  // square of the distance, 4·L² / 0.1: L = 0.5 gives 10, and the nudged L = 0.01 gives 0.004.
  if (g != 0 || std::isnan(g)) {
    *k = 50;
  } else {
    const float twoL = 2 * L;
    *k = static_cast<float>(static_cast<double>(twoL * twoL) / 0.1);
  }
  const float theta = static_cast<float>(std::atan2(static_cast<double>(dy), static_cast<double>(dx)));
  const float cs = std::cos(theta), sn = std::sin(theta);
  // Shifts that put the origin of u and v at the centre point: u = x·cs - y·sn + p and v = x·sn +
  // y·cs + q.
  const float p = -(a * cs - b * sn), q = -(a * sn + b * cs);
  // The sign of m decides the kind of conic: positive for an ellipse, 0 for a parabola, negative
  // for a hyperbola.
  const float m = 1 - f * f;
  *A = m * cs * cs + sn * sn;
  *B = 2 * (cs * sn - sn * m * cs);
  *C = m * sn * sn + cs * cs;
  *D = 2 * (sn * q - *k * cs + p * m * cs);
  *E = 2 * (cs * q + *k * sn - p * m * sn);
  const float q2 = q * q, mp2 = m * p * p;
  *F = static_cast<float>(static_cast<double>(q2) - 2.0 * static_cast<double>(*k) * p + static_cast<double>(mp2));
  // The cross line H·x + I·y + J equals v / e, the distance from the centre-focus axis in units of
  // the falloff. The kernel's Gaussian therefore fades the arc on both sides of the axis, down to
  // exp(-1) at a distance of e. A falloff of 0 makes these terms infinite or NaN.
  const float ny = dy / L, nx = dx / L;
  *H = ny / e;
  *I = nx / e;
  *J = (-ny * a - b * nx) / e;
}

Ref<MRDictionary> JXSumOf8Conics::customAttributes() const {
  Ref<JXColor> colour = JXColor::colorWithRed(0.6, 0.45, 0.3);
  // Starts from an empty dictionary and is filled by put(), since many of the keys are built in
  // loops.
  Ref<MRMutableDictionary> d = MRMutableDictionary::dictionaryWithDictionary(MRDictionary::dictionaryWithPairs({}).get());
  auto put = [&](const std::string& key, Ref<MRDictionary> value) { d->setObject(value.get(), S(key.c_str()).get()); };
  auto origin = [] { return JXVector::vectorWithX(0, 0); };
  // With the default scaling of (0, 0) the kernel maps every pixel to the offset itself, so the
  // curves only spread over the image once a scaling is set.
  put("inputScreenScaling", vectorAttribute(kJXAttributeTypePosition, origin()));
  put("inputScreenOffset", vectorAttribute(kJXAttributeTypePosition, origin()));
  for (const char* key : {"inputBaseColor", "inputCurveColor"})
    put(key, MRDictionary::dictionaryWithPairs({{S(kJXAttributeType).get(), S(kJXAttributeTypeOpaqueColor).get()},
                                                {S(kJXAttributeDefault).get(), colour.get()}}));
  put("inputNoiseAmount", filter_support::numberAttributes(kJXAttributeTypeScalar, {{kJXAttributeDefault, 0.01},
                                                                                    {kJXAttributeMin, 0},
                                                                                    {kJXAttributeSliderMin, 0},
                                                                                    {kJXAttributeSliderMax, 1}}));
  put("inputNV34", filter_support::numberAttributes(kJXAttributeTypeBoolean, {{kJXAttributeDefault, 0},
                                                                              {kJXAttributeMin, 0},
                                                                              {kJXAttributeSliderMin, 0},
                                                                              {kJXAttributeSliderMax, 1}}));
  // Curve inputs are numbered from 1, while outputImage() indexes them from 0.
  for (int i = 1; i <= 8; i++) {
    put("inputCenter" + std::to_string(i), vectorAttribute(kJXAttributeTypePosition, origin()));
    put("inputFocus" + std::to_string(i), vectorAttribute(kJXAttributeTypePosition, origin()));
  }
  const struct {
    const char* key;
    const char* type;
    double value;
  } groups[] = {{"inputOpacity", kJXAttributeTypeScalar, 1},      {"inputFalloff", kJXAttributeTypeDistance, 0.1},
                {"inputEccentricity", kJXAttributeTypeDistance, 0.1}, {"inputLinear", kJXAttributeTypeDistance, 0},
                {"inputLength", kJXAttributeTypeDistance, 0.1},   {"inputAntialias", kJXAttributeTypeDistance, 0.002},
                {"inputAttenuation", kJXAttributeTypeDistance, 0.5}};
  // Seven names with two suffixes give fourteen entries; the strings must match the registered
  // ivar names.
  for (const auto& g : groups)
    for (const char* n : {"1", "2"}) put(std::string(g.key) + n, vectorAttribute(g.type, four(g.value)));
  Ref<MRArray> categories = MRArray::arrayWithObjects(
      {S(kJXCategoryStylize).get(), S(kJXCategoryVideo).get(), S(kJXCategoryStillImage).get()});
  d->setObject(categories.get(), S(kJXAttributeFilterCategories).get());
  return Ref<MRDictionary>(d.get());
}

MRObject* JXSumOf8Conics::outputImage() {
  if (filter_support::hasNonFiniteNumber(this)) return nullptr;
  // Plain arrays over the numbered ivars let the loop address curves by index. The pointers are
  // borrowed from the ivars for the length of this call.
  const JXVector* centres[8] = {inputCenter1.get(), inputCenter2.get(), inputCenter3.get(), inputCenter4.get(),
                                inputCenter5.get(), inputCenter6.get(), inputCenter7.get(), inputCenter8.get()};
  const JXVector* foci[8] = {inputFocus1.get(), inputFocus2.get(), inputFocus3.get(), inputFocus4.get(),
                             inputFocus5.get(), inputFocus6.get(), inputFocus7.get(), inputFocus8.get()};
  const JXVector* falloff[2] = {inputFalloff1.get(), inputFalloff2.get()};
  const JXVector* eccentricity[2] = {inputEccentricity1.get(), inputEccentricity2.get()};
  const JXVector* linear[2] = {inputLinear1.get(), inputLinear2.get()};
  const JXVector* length[2] = {inputLength1.get(), inputLength2.get()};
  const JXVector* antialias[2] = {inputAntialias1.get(), inputAntialias2.get()};
  const JXVector* attenuation[2] = {inputAttenuation1.get(), inputAttenuation2.get()};
  // coefficient[j][curve]: A, B, C, D, E, F, H, I, J, edge sharpness, attenuation exponent.
  double coefficient[11][8];
  for (int i = 0; i < 8; i++) {
    // Curve index 5 gives g = 1 and lane = 1: the second component of the vector with suffix 2.
    const int g = i / 4, lane = i % 4;
    auto at = [&](const JXVector* const* v) { return static_cast<float>(component(v[g], lane)); };
    float A, B, C, D, E, F, k, H, I, J;
    convertPointsToCoefficients(&A, &B, &C, &D, &E, &F, &k, &H, &I, &J, static_cast<float>(component(centres[i], 0)),
                                static_cast<float>(component(centres[i], 1)), static_cast<float>(component(foci[i], 0)),
                                static_cast<float>(component(foci[i], 1)), at(falloff), at(eccentricity), at(linear));
    // Normalises the conic by k and the length. With k = 10 and length 0.1, l is 1.
    const float l = static_cast<float>(1.0 / (static_cast<double>(k) * at(length)));
    float s = static_cast<float>(1.0 / (static_cast<double>(k) * at(antialias)));
    A *= l, B *= l, C *= l, D *= l, E *= l, F *= l;
    // Must follow the scaling by l, which it undoes: in the kernel l · (s / l) leaves |Q| / (k ·
    // antialias). For k = 10 and antialias 0.002 the cover ends at |Q| = 0.02, and as Q is about
    // -20u near the centre point, that is 0.001 to either side of the curve.
    s /= l;
    // Solves 0.5^exponent = attenuation, so the attenuation is what a weight of 0.5 turns into:
    // 0.5 gives exponent 1 and no change, 0.25 gives 2. The NV34 kernel doesn't use it.
    const float exponent = static_cast<float>(std::log(static_cast<double>(at(attenuation))) / std::log(0.5));
    // This order fixes the first index of coefficient and packed, and so the positions in both
    // argument lists below.
    const float values[11] = {A, B, C, D, E, F, H, I, J, s, exponent};
    for (int j = 0; j < 11; j++) coefficient[j][i] = values[j];
  }
  // Group 0 takes curves 1 to 4 and group 1 curves 5 to 8, which lie side by side in a coefficient
  // row.
  auto pack = [&](int j, int group) {
    const double* c = coefficient[j] + 4 * group;
    return JXVector::vectorWithX(c[0], c[1], c[2], c[3]);
  };
  Ref<JXVector> packed[11][2];
  for (int j = 0; j < 11; j++) packed[j][0] = pack(j, 0), packed[j][1] = pack(j, 1);
  // A missing inputNV34 counts as off. The short kernel gets only group 0, so curves 5 to 8 are
  // left out along with noise and attenuation. Opacity sits between J and the edge sharpness, as
  // the kernel's signature has it.
  if (inputNV34 && inputNV34->boolValue()) {
    Ref<JXImage> out = apply(
        JXFilterKernelFromSource(kConicsNV34, &conicsNV34Slot),
        {inputScreenScaling.get(), inputScreenOffset.get(), inputBaseColor.get(), inputCurveColor.get(),
         packed[0][0].get(), packed[1][0].get(), packed[2][0].get(), packed[3][0].get(), packed[4][0].get(),
         packed[5][0].get(), packed[6][0].get(), packed[7][0].get(), packed[8][0].get(), inputOpacity1.get(),
         packed[9][0].get(), nullptr});
    return filter_support::autoreleased(out);
  }
  Ref<JXSampler> noise = JXSampler::samplerWithImage(JXImage::noiseImage());
  // Without a sampler the null rectangle stands in, so the extent is never read through a null
  // pointer.
  const DXRect e = noise ? noise->extent() : DXRectNull;
  Ref<JXVector> size = JXVector::vectorWithX(e.size.width, e.size.height);
  // A missing amount becomes 0, which cancels the noise term and keeps a null out of the middle of
  // the null-terminated argument list.
  Ref<MRNumber> amount = inputNoiseAmount ? inputNoiseAmount : MRNumber::numberWithFloat(0);
  // Coefficients go in as pairs, group 0 before group 1, where the kernel names them a1, a2, b1,
  // b2 and so on. The two opacity vectors come straight from the inputs and stand between J and
  // the edge sharpness; the attenuation exponents come last.
  Ref<JXImage> out = apply(
      JXFilterKernelFromSource(kConics, &conicsSlot),
      {noise.get(), inputScreenScaling.get(), inputScreenOffset.get(), size.get(), inputBaseColor.get(),
       inputCurveColor.get(), amount.get(), packed[0][0].get(), packed[0][1].get(), packed[1][0].get(),
       packed[1][1].get(), packed[2][0].get(), packed[2][1].get(), packed[3][0].get(), packed[3][1].get(),
       packed[4][0].get(), packed[4][1].get(), packed[5][0].get(), packed[5][1].get(), packed[6][0].get(),
       packed[6][1].get(), packed[7][0].get(), packed[7][1].get(), packed[8][0].get(), packed[8][1].get(),
       inputOpacity1.get(), inputOpacity2.get(), packed[9][0].get(), packed[9][1].get(), packed[10][0].get(),
       packed[10][1].get(), nullptr});
  return filter_support::autoreleased(out);
}

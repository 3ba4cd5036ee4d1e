/*
 * Draws axial gradients of two to five colour stops through one shared path. Each outputImage
 * packs its inputs into a Stops and calls cubicGradient, which undoes the premultiplication of the
 * colours, derives a slope per stop and channel, and has computeCubicCoefficients turn each pair
 * of neighbouring stops into four polynomials. The coefficients go as vectors to a kernel whose
 * source is generated for the number of stops. The argument list built in cubicGradient and the
 * parameter list written by kernelSource have to keep the same order.
 */
#include "uibundle/filters/cubic_gradients.h"

#include <array>
#include <atomic>
#include <cmath>
#include <string>
#include <vector>

#include "filters/kernel_slot.h"
#include "filters/kernel_unit_clamp.h"
#include "helvin/JXFilterKeys.h"
#include "image/api/jx_kernel.h"
#include "platform/razador/array.h"
#include "platform/runtime/ivar.h"
#include "platform/runtime/message.h"
#include "uibundle/filters/bundle_report.h"
#include "uibundle/filters/generator_support.h"

using namespace generator_support;

// The macros expand inside the class lambdas and use their cls. The name string is made from the
// member itself, but the type string has to agree with the member's Ref by hand.
#define HV_IVAR(CLASS, NAME, TYPE) MRAddIvar<&CLASS::NAME>(cls, #NAME, TYPE)
#define HV_HEAD(CLASS)                                   \
  HV_IVAR(CLASS, inputPoint0, "@\"JXVector\"");          \
  HV_IVAR(CLASS, inputPoint1, "@\"JXVector\"");          \
  HV_IVAR(CLASS, inputSmoothness, "@\"MRNumber\"")
#define HV_COLOUR(CLASS, K) HV_IVAR(CLASS, inputColor##K, "@\"JXColor\"")
#define HV_LOCATION(CLASS, K) HV_IVAR(CLASS, inputLocation##K, "@\"MRNumber\"")
#define HV_SPREAD(CLASS, K) HV_IVAR(CLASS, inputSpread##K, "@\"MRNumber\"")
// outputImage is a plain member in the header, not an override, so it is added under its selector;
// customAttributes is a C++ override and is not listed.
#define HV_OUTPUT(CLASS) cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&CLASS::outputImage>())

MR_DEFINE_CLASS(JXCubicGradientGenerator2, JXFilter, [](MRClass* cls) {
  // An input declared in the header but left out of its class's list still compiles, so the two
  // have to be kept in step by hand.
  HV_HEAD(JXCubicGradientGenerator2);
  HV_COLOUR(JXCubicGradientGenerator2, 0);
  HV_COLOUR(JXCubicGradientGenerator2, 1);
  HV_LOCATION(JXCubicGradientGenerator2, 0);
  HV_LOCATION(JXCubicGradientGenerator2, 1);
  HV_SPREAD(JXCubicGradientGenerator2, 0);
  HV_SPREAD(JXCubicGradientGenerator2, 1);
  HV_OUTPUT(JXCubicGradientGenerator2);
})
MR_DEFINE_CLASS(JXCubicGradientGenerator3, JXFilter, [](MRClass* cls) {
  HV_HEAD(JXCubicGradientGenerator3);
  HV_COLOUR(JXCubicGradientGenerator3, 0);
  HV_COLOUR(JXCubicGradientGenerator3, 1);
  HV_COLOUR(JXCubicGradientGenerator3, 2);
  HV_LOCATION(JXCubicGradientGenerator3, 0);
  HV_LOCATION(JXCubicGradientGenerator3, 1);
  HV_LOCATION(JXCubicGradientGenerator3, 2);
  HV_SPREAD(JXCubicGradientGenerator3, 0);
  HV_SPREAD(JXCubicGradientGenerator3, 1);
  HV_SPREAD(JXCubicGradientGenerator3, 2);
  HV_OUTPUT(JXCubicGradientGenerator3);
})
MR_DEFINE_CLASS(JXCubicGradientGenerator4, JXFilter, [](MRClass* cls) {
  HV_HEAD(JXCubicGradientGenerator4);
  HV_COLOUR(JXCubicGradientGenerator4, 0);
  HV_COLOUR(JXCubicGradientGenerator4, 1);
  HV_COLOUR(JXCubicGradientGenerator4, 2);
  HV_COLOUR(JXCubicGradientGenerator4, 3);
  HV_LOCATION(JXCubicGradientGenerator4, 0);
  HV_LOCATION(JXCubicGradientGenerator4, 1);
  HV_LOCATION(JXCubicGradientGenerator4, 2);
  HV_LOCATION(JXCubicGradientGenerator4, 3);
  HV_SPREAD(JXCubicGradientGenerator4, 0);
  HV_SPREAD(JXCubicGradientGenerator4, 1);
  HV_SPREAD(JXCubicGradientGenerator4, 2);
  HV_SPREAD(JXCubicGradientGenerator4, 3);
  HV_OUTPUT(JXCubicGradientGenerator4);
})
MR_DEFINE_CLASS(JXCubicGradientGenerator5, JXFilter, [](MRClass* cls) {
  HV_HEAD(JXCubicGradientGenerator5);
  HV_COLOUR(JXCubicGradientGenerator5, 0);
  HV_COLOUR(JXCubicGradientGenerator5, 1);
  HV_COLOUR(JXCubicGradientGenerator5, 2);
  HV_COLOUR(JXCubicGradientGenerator5, 3);
  HV_COLOUR(JXCubicGradientGenerator5, 4);
  HV_LOCATION(JXCubicGradientGenerator5, 0);
  HV_LOCATION(JXCubicGradientGenerator5, 1);
  HV_LOCATION(JXCubicGradientGenerator5, 2);
  HV_LOCATION(JXCubicGradientGenerator5, 3);
  HV_LOCATION(JXCubicGradientGenerator5, 4);
  HV_SPREAD(JXCubicGradientGenerator5, 0);
  HV_SPREAD(JXCubicGradientGenerator5, 1);
  HV_SPREAD(JXCubicGradientGenerator5, 2);
  HV_SPREAD(JXCubicGradientGenerator5, 3);
  HV_SPREAD(JXCubicGradientGenerator5, 4);
  HV_OUTPUT(JXCubicGradientGenerator5);
})
#undef HV_IVAR
#undef HV_HEAD
#undef HV_COLOUR
#undef HV_LOCATION
#undef HV_SPREAD
#undef HV_OUTPUT

void computeCubicCoefficients(CubicSegment* s, float smoothness) {
  // Works in u = (x - x0) / dx = x · inv + off, which runs from 0 to 1 over the segment; there the
  // cubic is A·u³ + B·u² + p0·u + y0.
  const double f = smoothness;
  const double dx = s->x1 - s->x0;
  const double inv = 1 / dx;
  const double off = -s->x0 / dx;
  // The wanted slopes are per unit of x; times dx they are per unit of u.
  const double p0 = dx * s->slope0, p1 = dx * s->slope1;
  const double dy = s->y1 - s->y0;
  // Ends (0, 0) and (1, 1) with both slopes 0.5 give A = -1 and B = 1.5, so the cubic is -u³ +
  // 1.5u² + 0.5u: about 0.203 at 0.25, and 1 at 1.
  const double A = p0 + p1 - 2 * dy;
  const double B = 3 * dy - 2 * p0 - p1;
  // The straight line through the ends is k · x + e.
  const double k = dy / dx;
  const double e = s->y0 - s->x0 * k;
  // Putting x · inv + off for u and collecting powers of x gives the cubic's own coefficients. The
  // blend is f · (cubic - line) + line; the line has no x³ or x² term, so a and b are merely
  // scaled by f.
  s->a = f * A * inv * inv * inv;
  s->b = f * (3 * A * inv * inv * off + B * inv * inv);
  s->c = f * (3 * A * inv * off * off + 2 * B * inv * off + p0 * inv - k) + k;
  s->d = f * (A * off * off * off + B * off * off + p0 * off + s->y0 - e) + e;
  // Only the unblended cubic has the wanted slopes. With f = 0.5 the example above starts at slope
  // 0.5 · 0.5 + 0.5 · 1 = 0.75 instead of 0.5, so the slope checks below would report a correct
  // result.
  if (smoothness != 1.0f) return;
  auto value = [&](double x, double want) {
    const double got = cubicValue(*s, x);
    // A NaN compares false here, so it is not reported.
    if (std::fabs(got - want) > 0.001)
      bundle_report::report("cubic %.3f %.3f %.3f %.3f at %.3f should be %.3f but it is actually %.3f\n", s->a, s->b,
                            s->c, s->d, x, want, got);
  };
  auto slope = [&](double x, double want) {
    const double got = cubicDerivativeValue(*s, x);
    if (std::fabs(got - want) > 0.001)
      bundle_report::report("cubic %.3f %.3f %.3f %.3f at %.3f should have derivative %.3f but it is actually %.3f\n",
                            s->a, s->b, s->c, s->d, x, want, got);
  };
  value(s->x0, s->y0);
  value(s->x1, s->y1);
  slope(s->x0, s->slope0);
  slope(s->x1, s->slope1);
}

// x is a location on the axis, not a position within the segment, and nothing holds it between x0
// and x1. The kernel evaluates the same polynomial in nested form.
double cubicValue(const CubicSegment& s, double x) { return s.a * x * x * x + s.b * x * x + s.c * x + s.d; }

double cubicDerivativeValue(const CubicSegment& s, double x) { return 3 * s.a * x * x + 2 * s.b * x + s.c; }

namespace {

// Sizes the arrays per stop and the kernel tables. A larger value also needs another entry in
// sources and in the three key tables of cubicAttributes.
constexpr int kMaxStops = 5;

// The kernel of n stops: t along the axis from point0 (0) to point1 (1),
// held to the first and last location, so that beyond them the end
// segments give their end values: the first and last colour as set (which
// the bundle premultiplied itself); the segment is the last non-empty one
// whose start location t has reached (an empty or reversed segment is never
// chosen: its coefficients may be infinite). The cubics give
// unpremultiplied channels, held to 0 … 1 and premultiplied. Where no
// segment is non-empty, the first colour up to the locations and the last
// beyond them, as the kernel receives them.
std::string kernelSource(int n) {
  const std::string name = "cubicGradient" + std::to_string(n);
  // The parameters written from here on are matched by position with args in cubicGradient:
  // points, end colours, all locations, then a, b, c, d of each segment in turn.
  std::string s = "kernel vec4 " + name + "(vec2 point0, vec2 point1, vec4 first, vec4 last";
  for (int k = 0; k < n; k++) s += ", float l" + std::to_string(k);
  for (int j = 0; j + 1 < n; j++) {
    const std::string J = std::to_string(j);
    s += ", vec4 a" + J + ", vec4 b" + J + ", vec4 c" + J + ", vec4 d" + J;
  }
  s += ") {\n";
  s += "  vec2 axis = point1 - point0;\n";
  s += "  float len2 = dot(axis, axis);\n";
  // Projects the pixel on the axis. From (0, 0) to (300, 300), the pixel (150, 150) gives 90000 /
  // 180000 = 0.5. Points that coincide would divide by zero, so t is 0 everywhere then.
  s += "  float t = len2 > 0.0 ? dot(destCoord() - point0, axis) / len2 : 0.0;\n";
  s += "  float tc = clamp(t, l0, l" + std::to_string(n - 1) + ");\n";
  s += "  vec4 tt = vec4(tc);\n";
  s += "  vec4 a = a0;\n  vec4 b = b0;\n  vec4 c = c0;\n  vec4 d = d0;\n";
  // found carries its answer in the sign: below 0 once a non-empty segment is chosen. Segment 0 is
  // the starting choice, so found starts below 0 exactly when l0 < l1.
  s += "  vec4 found = vec4(l0 - l1);\n";
  // Segment j replaces the choice where t >= l_j, only when l_{j+1} > l_j:
  // compare(x, y, z) is y where x < 0, else z.
  for (int j = 1; j + 1 < n; j++) {
    const std::string J = std::to_string(j), K = std::to_string(j + 1);
    // With locations 0, 0.5, 1 and t = 0.7, reached1 is 0.2 and segment 1 replaces segment 0; at t
    // = 0.3 it is -0.2 and segment 0 stays. With 0, 0.5, 0.5, 1 the middle segment gets -1 and is
    // passed over. Going upwards through j makes the last match win.
    s += "  vec4 reached" + J + " = compare(vec4(l" + J + " - l" + K + "), tt - vec4(l" + J + "), vec4(-1.0));\n";
    for (const char* v : {"a", "b", "c", "d"})
      s += std::string("  ") + v + " = compare(reached" + J + ", " + v + ", " + v + J + ");\n";
    // Has to use the same reached value as the coefficients, so that found tells whether they
    // belong to a non-empty segment.
    s += "  found = compare(reached" + J + ", found, vec4(-1.0));\n";
  }
  // Uses the held tc, not t: a cubic runs off quickly outside its segment.
  s += "  vec4 v = ((a * tc + b) * tc + c) * tc + d;\n";
  // NaN here meets the final hold, whatever clamp makes of it.
  s += "  vec4 vc = clamp(v, 0.0, 1.0);\n";
  // Colour and alpha are held to 0 … 1 before this product, so no colour channel exceeds its
  // alpha.
  s += "  vec4 p = vec4(vc.rgb * vc.a, vc.a);\n";
  // The inner compare matters only if found stayed at 0 or above, and it tests the unheld t, since
  // tc is never below l0 when the locations ascend.
  s += "  vec4 r = compare(found, p, compare(vec4(t - l0), first, last));\n";
  s += HV_KERNEL_UNIT_CLAMP("r", "rc");
  s += "  return rc;\n}\n";
  return s;
}

JXKernel* kernelFor(int n) {
  // Both tables are indexed by n, which callers keep within 2 to 5. They are static, so a slot
  // keeps its kernel between calls and the source text outlives the call it is passed to.
  static std::array<std::atomic<JXKernel*>, kMaxStops + 1> slots{};
  static const std::array<std::string, kMaxStops + 1> sources = {"", "", kernelSource(2), kernelSource(3),
                                                                 kernelSource(4), kernelSource(5)};
  return JXFilterKernelFromSource(sources[static_cast<size_t>(n)].c_str(), &slots[static_cast<size_t>(n)]);
}

// The inputs of any of the four generators in one form. The pointers are borrowed from the
// filter's Refs, and entries from n upwards are null.
struct Stops {
  int n;
  JXVector* point0;
  JXVector* point1;
  MRNumber* smoothness;
  std::array<JXColor*, kMaxStops> colours;
  std::array<MRNumber*, kMaxStops> locations;
  std::array<MRNumber*, kMaxStops> spreads;
};

MRObject* cubicGradient(JXFilter* filter, const Stops& in) {
  const int n = in.n;
  // The kernel takes the points, both end colours and every location as
  // they are: without one of them there is no gradient.
  if (in.point0 == nullptr || in.point1 == nullptr || in.colours[0] == nullptr || in.colours[n - 1] == nullptr)
    return nullptr;
  // Inner colours and spreads are not checked, because they enter the coefficients only and are
  // never passed to the kernel as objects.
  for (int k = 0; k < n; k++)
    if (in.locations[k] == nullptr) return nullptr;
  const float f = floatOf(in.smoothness);
  // v[channel][stop], unpremultiplied; x and s per stop.
  std::array<std::array<float, kMaxStops>, 4> v{};
  std::array<float, kMaxStops> x{}, spread{};
  for (int k = 0; k < n; k++) {
    // A missing inner colour counts as transparent black.
    const JXColor* c = in.colours[k];
    float rgba[4] = {c ? static_cast<float>(c->red()) : 0.0f, c ? static_cast<float>(c->green()) : 0.0f,
                     c ? static_cast<float>(c->blue()) : 0.0f, c ? static_cast<float>(c->alpha()) : 0.0f};
    // Divides the alpha out, so that (0.25, 0, 0, 0.5) becomes (0.5, 0, 0, 0.5) and colour and
    // alpha can follow separate cubics. At alpha 0 there is nothing to divide by and the channels
    // stay as they are.
    if (rgba[3] > 0) {
      const float inverse = 1 / rgba[3];
      for (int ch = 0; ch < 3; ch++) rgba[ch] *= inverse;
    }
    for (int ch = 0; ch < 4; ch++) v[ch][k] = rgba[ch];
    x[k] = floatOf(in.locations[k]);
    spread[k] = floatOf(in.spreads[k]);
  }
  const int last = n - 1;
  std::array<std::array<double, kMaxStops>, 4> m{};
  for (int ch = 0; ch < 4; ch++) {
    const auto& y = v[ch];
    // An end stop has one neighbour and takes half the slope of the line to it, which eases the
    // curve in and out.
    m[ch][0] = 0.5f * (y[1] - y[0]) / ((x[1] - x[0]) * spread[0]);
    m[ch][last] = 0.5f * (y[last] - y[last - 1]) / ((x[last] - x[last - 1]) * spread[last]);
    // An inner stop takes the slope between its two neighbours, shared by the segments on both
    // sides, so at smoothness 1 they join without a kink. Values 0, 0.5, 1 at 0, 0.5, 1 give slope
    // 1 in the middle; a spread of 2 halves it to 0.5. With two stops this loop does not run.
    for (int k = 1; k < last; k++) m[ch][k] = (y[k + 1] - y[k - 1]) / ((x[k + 1] - x[k - 1]) * spread[k]);
  }
  std::vector<Ref<JXVector>> vectors;
  for (int j = 0; j < last; j++) {
    std::array<CubicSegment, 4> seg{};
    for (int ch = 0; ch < 4; ch++) {
      seg[ch] = CubicSegment{x[j], v[ch][j], m[ch][j], x[j + 1], v[ch][j + 1], m[ch][j + 1], 0, 0, 0, 0};
      computeCubicCoefficients(&seg[ch], f);
    }
    // One vector per power, with the channels as components, lets the kernel evaluate all four
    // cubics in a single expression.
    vectors.push_back(JXVector::vectorWithX(seg[0].a, seg[1].a, seg[2].a, seg[3].a));
    vectors.push_back(JXVector::vectorWithX(seg[0].b, seg[1].b, seg[2].b, seg[3].b));
    vectors.push_back(JXVector::vectorWithX(seg[0].c, seg[1].c, seg[2].c, seg[3].c));
    vectors.push_back(JXVector::vectorWithX(seg[0].d, seg[1].d, seg[2].d, seg[3].d));
  }
  JXKernel* kernel = kernelFor(n);
  if (kernel == nullptr) return nullptr;
  // The end colours go in as set, still premultiplied; the kernel returns them directly when it
  // finds no segment.
  std::vector<MRObject*> args = {in.point0, in.point1, in.colours[0], in.colours[last]};
  for (int k = 0; k < n; k++) args.push_back(in.locations[k]);
  // args holds raw pointers; vectors keeps these objects alive until the array has been made.
  for (const Ref<JXVector>& vec : vectors) args.push_back(vec.get());
  Ref<MRArray> list = MRArray::arrayWithObjects(args.data(), args.size());
  return autoreleased(filter->apply_arguments_options(kernel, list.get(), nullptr));
}

Ref<MRDictionary> cubicAttributes(const char* name, int n, const std::array<std::array<double, 3>, kMaxStops>& colours) {
  // Gives a slider maximum of 1 but no kJXAttributeMax entry.
  auto scalar = [](double deflt) {
    return numberEntry(kJXAttributeTypeScalar, {{kJXAttributeDefault, deflt},
                                                {kJXAttributeMin, 0},
                                                {kJXAttributeSliderMin, 0},
                                                {kJXAttributeSliderMax, 1},
                                                {kJXAttributeIdentity, 1}});
  };
  // The keys have to be spelt like the members registered above.
  static const char* const kColour[] = {"inputColor0", "inputColor1", "inputColor2", "inputColor3", "inputColor4"};
  static const char* const kLocation[] = {"inputLocation0", "inputLocation1", "inputLocation2", "inputLocation3",
                                          "inputLocation4"};
  static const char* const kSpread[] = {"inputSpread0", "inputSpread1", "inputSpread2", "inputSpread3",
                                        "inputSpread4"};
  Ref<MRDictionary> base = filterAttributes(name, {},
                                            {{"inputPoint0", vectorEntry(kJXAttributeTypePosition, {0, 0})},
                                             {"inputPoint1", vectorEntry(kJXAttributeTypePosition, {300, 300})},
                                             {"inputSmoothness", scalar(1)}});
  // The points and smoothness are common to all four classes; the entries per stop depend on n and
  // are added to a mutable copy.
  Ref<MRMutableDictionary> out = MRMutableDictionary::dictionaryWithDictionary(base.get());
  for (int k = 0; k < n; k++) {
    const auto& c = colours[static_cast<size_t>(k)];
    out->setObject(untypedColourEntry(c[0], c[1], c[2], 1).get(), MRSTR(kColour[k]).get());
    out->setObject(scalar(k == 0 ? 0 : 1).get(), MRSTR(kLocation[k]).get());
    out->setObject(scalar(1).get(), MRSTR(kSpread[k]).get());
  }
  return out;
}

}  // namespace

MRObject* JXCubicGradientGenerator2::outputImage() {
  // The braces fill Stops by position, and the leading number has to equal the count of colours,
  // locations and spreads listed.
  return cubicGradient(this, {2, inputPoint0.get(), inputPoint1.get(), inputSmoothness.get(),
                              {inputColor0.get(), inputColor1.get()},
                              {inputLocation0.get(), inputLocation1.get()},
                              {inputSpread0.get(), inputSpread1.get()}});
}
MRObject* JXCubicGradientGenerator3::outputImage() {
  return cubicGradient(this, {3, inputPoint0.get(), inputPoint1.get(), inputSmoothness.get(),
                              {inputColor0.get(), inputColor1.get(), inputColor2.get()},
                              {inputLocation0.get(), inputLocation1.get(), inputLocation2.get()},
                              {inputSpread0.get(), inputSpread1.get(), inputSpread2.get()}});
}
MRObject* JXCubicGradientGenerator4::outputImage() {
  return cubicGradient(this, {4, inputPoint0.get(), inputPoint1.get(), inputSmoothness.get(),
                              {inputColor0.get(), inputColor1.get(), inputColor2.get(), inputColor3.get()},
                              {inputLocation0.get(), inputLocation1.get(), inputLocation2.get(), inputLocation3.get()},
                              {inputSpread0.get(), inputSpread1.get(), inputSpread2.get(), inputSpread3.get()}});
}
MRObject* JXCubicGradientGenerator5::outputImage() {
  return cubicGradient(
      this, {5, inputPoint0.get(), inputPoint1.get(), inputSmoothness.get(),
             {inputColor0.get(), inputColor1.get(), inputColor2.get(), inputColor3.get(), inputColor4.get()},
             {inputLocation0.get(), inputLocation1.get(), inputLocation2.get(), inputLocation3.get(),
              inputLocation4.get()},
             {inputSpread0.get(), inputSpread1.get(), inputSpread2.get(), inputSpread3.get(), inputSpread4.get()}});
}

Ref<MRDictionary> JXCubicGradientGenerator2::customAttributes() const {
  // The table needs n rows of red, green and blue: a row left out is zero-filled and would make
  // that stop black by default.
  return cubicAttributes("JXCubicGradientGenerator2", 2, {{{0, 0, 0}, {1, 1, 1}}});
}
Ref<MRDictionary> JXCubicGradientGenerator3::customAttributes() const {
  return cubicAttributes("JXCubicGradientGenerator3", 3, {{{0, 0, 0}, {0.5, 0.5, 0.5}, {1, 1, 1}}});
}
Ref<MRDictionary> JXCubicGradientGenerator4::customAttributes() const {
  return cubicAttributes("JXCubicGradientGenerator4", 4, {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1, 1}}});
}
Ref<MRDictionary> JXCubicGradientGenerator5::customAttributes() const {
  return cubicAttributes("JXCubicGradientGenerator5", 5, {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 1}, {1, 1, 1}}});
}

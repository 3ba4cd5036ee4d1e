#include "filters/effects/jx_swirl_distortions.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "filters/effects/effects_support.h"
#include "filters/effects/kernel_trig.h"
#include "filters/filter_support.h"
#include "filters/kernel_slot.h"
#include "filters/trace_rect.h"
#include "helvin/JXFilterKeys.h"
#include "image/api/jx_filter_shape.h"
#include "image/api/jx_kernel.h"
#include "image/api/jx_sampler.h"
#include "platform/razador/array.h"
#include "platform/runtime/ivar.h"
#include "platform/runtime/message.h"

using effects::component;
using effects::floatNumber;
using filter_support::floatOf;
using filter_support::S;

#define HV_SWIRL_IVARS(NAME)                                          \
  MRAddIvar<&NAME::inputImage>(cls, "inputImage", "@\"JXImage\"");    \
  MRAddIvar<&NAME::inputCenter>(cls, "inputCenter", "@\"JXVector\""); \
  MRAddIvar<&NAME::inputRadius>(cls, "inputRadius", "@\"MRNumber\""); \
  MRAddIvar<&NAME::inputAngle>(cls, "inputAngle", "@\"MRNumber\"");   \
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&NAME::outputImage>())

MR_DEFINE_CLASS(JXTwirlDistortion, JXFilter, [](MRClass* cls) {
  HV_SWIRL_IVARS(JXTwirlDistortion);
  cls->addMethod(MR_SELECTOR("regionOf:destRect:userInfo:"), MRImplementation<&JXTwirlDistortion::regionOf>());
})
MR_DEFINE_CLASS(JXVortexDistortion, JXFilter, [](MRClass* cls) {
  HV_SWIRL_IVARS(JXVortexDistortion);
  cls->addMethod(MR_SELECTOR("regionOf:destRect:userInfo:"), MRImplementation<&JXVortexDistortion::regionOf>());
})
MR_DEFINE_CLASS(JXCircularWrap, JXFilter, [](MRClass* cls) {
  HV_SWIRL_IVARS(JXCircularWrap);
  cls->addMethod(MR_SELECTOR("wrapROI:forRect:"), MRImplementation<&JXCircularWrap::wrapROI>());
})
#undef HV_SWIRL_IVARS

namespace {

// The twirl: a destination point d at distance l from the centre c, with
// t = l / r, reads the source at c + R(θ) (d - c), R(θ) = ((cos, sin),
// (-sin, cos)), θ = a·s²(3 - 2s), s = 1 - min(t, 1): the full angle at the
// centre, none from the rim outward. ra = (1/r, a).
const char kTwirl[] =
    "kernel vec4 twirl(sampler src, vec2 c, vec2 ra) {\n"
    "  vec2 d = destCoord() - c;\n"
    "  float s = 1.0 - min(length(d) * ra.x, 1.0);\n"
    HV_KERNEL_COS_SIN("s * s * (3.0 - 2.0 * s) * ra.y", "co", "si")
    "  vec2 p = c + vec2(co * d.x + si * d.y, co * d.y - si * d.x);\n"
    "  return sample(src, samplerTransform(src, p));\n"
    "}\n";
// The vortex: the same rotation with θ = (1 - t)²·a / l inside the disc and
// none outside; the centre itself (l = 0) reads itself, so the quotient is
// taken over a distance of at least 1e-6 (any angle turns a zero offset
// into the centre).
const char kVortex[] =
    "kernel vec4 vortexDistortion(sampler src, vec2 c, vec2 ra) {\n"
    "  vec2 d = destCoord() - c;\n"
    "  float l = length(d);\n"
    "  float u = max(1.0 - l * ra.x, 0.0);\n"
    HV_KERNEL_COS_SIN("u * u * (ra.y / max(l, 0.000001))", "co", "si")
    "  vec2 p = c + vec2(co * d.x + si * d.y, co * d.y - si * d.x);\n"
    "  return sample(src, samplerTransform(src, p));\n"
    "}\n";
// The circular wrap: a destination point at distance ρ and angle φ from
// the centre (φ brought into the turn that starts at lo) reads the input's
// column (φ - lo)·k + off and row ρ + r0, counted from the input's origin.
const char kCircularWrap[] =
    "kernel vec4 circularWrap(sampler src, vec2 c, float r0, float k, float off, float lo) {\n"
    "  vec2 d = destCoord() - c;\n"
    "  float phi = lo + mod(atan(d.y, d.x) - lo, 6.283185307179586);\n"
    "  vec2 p = vec2((phi - lo) * k + off, length(d) + r0);\n"
    "  return sample(src, samplerTransform(src, samplerOrigin(src) + p));\n"
    "}\n";

std::atomic<JXKernel*> twirlSlot{nullptr}, vortexSlot{nullptr}, circularWrapSlot{nullptr};

// The source point: the offset from the centre turned by θ, each bracket
// rounded to a float before the centre is added.
DXPoint rotated(double cx, double cy, double dx, double dy, float theta) {
  const float c = std::cos(theta), n = std::sin(theta);
  return DXPoint{cx + static_cast<float>(c * dx + n * dy), cy + static_cast<float>(c * dy - n * dx)};
}

float distanceOf(double dx, double dy) { return std::sqrt(static_cast<float>(dx * dx + dy * dy)); }

struct Swirl {
  double cx = 0, cy = 0;
  float r = 0, a = 0;
};

bool swirlOf(MRObject* userInfo, Swirl* out) {
  auto* info = dynamic_cast<MRArray*>(userInfo);
  if (info == nullptr || info->count() < 3) return false;
  auto* centre = dynamic_cast<JXVector*>(info->objectAtIndex(0));
  auto* radius = dynamic_cast<MRNumber*>(info->objectAtIndex(1));
  auto* angle = dynamic_cast<MRNumber*>(info->objectAtIndex(2));
  if (centre == nullptr || radius == nullptr || angle == nullptr) return false;
  *out = Swirl{component(centre, 0), component(centre, 1), radius->floatValue(), angle->floatValue()};
  return true;
}

DXRect discOf(double cx, double cy, float r) { return DXRectMake(cx - r, cy - r, 2.0 * r, 2.0 * r); }

// Tracing walks the rectangle's edge a pixel at a time; beyond this many
// steps (or for an unbounded rectangle) the rectangle's union with the disc
// is the answer, which also bounds every source point (both maps keep
// points inside the disc within it, and move no other point).
constexpr double kLongestTrace = 1 << 20;

DXRect swirlRegion(DXRect d, MRObject* userInfo, float threshold, JXTraceFunction trace) {
  Swirl s;
  if (!swirlOf(userInfo, &s)) return d;
  if (s.r < 0) {
    // A negative radius turns every point; each keeps its distance from
    // the centre, so the box of the circle through D's farthest corner
    // holds every source point.
    if (DXRectIsInfinite(d)) return d;
    double far = 0;
    for (double x : {DXRectGetMinX(d), DXRectGetMaxX(d)})
      for (double y : {DXRectGetMinY(d), DXRectGetMaxY(d)}) far = std::max(far, std::hypot(x - s.cx, y - s.cy));
    return DXRectUnion(d, DXRectMake(s.cx - far, s.cy - far, 2 * far, 2 * far));
  }
  const DXRect c = discOf(s.cx, s.cy, s.r);
  if (!DXRectIntersectsRect(d, c) || DXRectContainsRect(d, c)) return d;
  if (s.r < threshold || DXRectIsInfinite(d) || d.size.width + d.size.height > kLongestTrace) return DXRectUnion(d, c);
  return traceRect(d, trace, s.cx, s.cy, s.r, s.a);
}

// The user info of both region methods: (centre, radius, angle), a nil
// number given as 0.
Ref<MRArray> swirlUserInfo(JXVector* centre, MRNumber* radius, MRNumber* angle) {
  Ref<MRNumber> r = radius ? Ref<MRNumber>(radius) : floatNumber(0);
  Ref<MRNumber> a = angle ? Ref<MRNumber>(angle) : floatNumber(0);
  return MRArray::arrayWithObjects({centre, r.get(), a.get()});
}

Ref<MRDictionary> swirlAttributes(double radiusDefault, double radiusIdentity, bool radiusIdentityGiven,
                                  double radiusSliderMax, const double* angle) {
  Ref<MRDictionary> radius =
      radiusIdentityGiven
          ? filter_support::numberAttributes(kJXAttributeTypeDistance, {{kJXAttributeDefault, radiusDefault},
                                                                        {kJXAttributeIdentity, radiusIdentity},
                                                                        {kJXAttributeMin, 0},
                                                                        {kJXAttributeSliderMin, 0},
                                                                        {kJXAttributeSliderMax, radiusSliderMax}})
          : filter_support::numberAttributes(kJXAttributeTypeDistance, {{kJXAttributeDefault, radiusDefault},
                                                                        {kJXAttributeMin, 0},
                                                                        {kJXAttributeSliderMin, 0},
                                                                        {kJXAttributeSliderMax, radiusSliderMax}});
  if (angle == nullptr) return MRDictionary::dictionaryWithPairs({{S("inputRadius").get(), radius.get()}});
  Ref<MRDictionary> a = filter_support::numberAttributes(kJXAttributeTypeAngle, {{kJXAttributeDefault, angle[0]},
                                                                                 {kJXAttributeIdentity, 0},
                                                                                 {kJXAttributeSliderMin, angle[1]},
                                                                                 {kJXAttributeSliderMax, angle[2]}});
  return MRDictionary::dictionaryWithPairs({{S("inputRadius").get(), radius.get()}, {S("inputAngle").get(), a.get()}});
}

}  // namespace

DXPoint JXTwirlSourcePoint(double x, double y, double cx, double cy, float inverseRadius, float angle) {
  const double dx = x - cx, dy = y - cy;
  const float t = distanceOf(dx, dy) * inverseRadius;
  if (!(std::min(t, 1.0f) < 1.0f)) return DXPoint{x, y};
  const double s = 1.0f - t;
  const float theta = static_cast<float>(s * s * (3 - 2 * s)) * angle;
  return rotated(cx, cy, dx, dy, theta);
}

DXPoint JXVortexSourcePoint(double x, double y, double cx, double cy, float inverseRadius, float angle) {
  const double dx = x - cx, dy = y - cy;
  const float d = distanceOf(dx, dy);
  if (d == 0) return DXPoint{cx, cy};
  const float t = d * inverseRadius;
  if (!(t < 1.0f)) return DXPoint{x, y};
  const double u = 1.0f - t;
  const float theta = static_cast<float>(u * u * (angle / d));
  return rotated(cx, cy, dx, dy, theta);
}

void twirlTracePoint(double x, double y, double cx, double cy, float inverseRadius, float angle, DXRect* bound) {
  const DXPoint p = JXTwirlSourcePoint(x, y, cx, cy, inverseRadius, angle);
  JXTraceGrow(bound, p.x, p.y);
}

void vortexTracePoint(double x, double y, double cx, double cy, float inverseRadius, float angle, DXRect* bound) {
  const DXPoint p = JXVortexSourcePoint(x, y, cx, cy, inverseRadius, angle);
  JXTraceGrow(bound, p.x, p.y);
}

Ref<MRDictionary> JXTwirlDistortion::customAttributes() const {
  const double angle[3] = {3.141592653589793, -12.566370614359172, 12.566370614359172};
  return swirlAttributes(300, 300, true, 500, angle);
}

Ref<MRDictionary> JXVortexDistortion::customAttributes() const {
  const double angle[3] = {56.548667764616276, -94.24777960769379, 94.24777960769379};
  return swirlAttributes(300, 300, true, 800, angle);
}

Ref<MRDictionary> JXCircularWrap::customAttributes() const { return swirlAttributes(150, 0, false, 600, nullptr); }

MRObject* JXTwirlDistortion::outputImage() {
  if (filter_support::hasNonFiniteNumber(this)) return filter_support::autoreleased(inputImage);
  const float r = floatOf(inputRadius.get()), a = floatOf(inputAngle.get());
  // Radius 0: the disc is empty, nothing moves.
  if (r == 0) return effects::unchangedFor(this, "inputRadius", inputImage);
  const double cx = component(inputCenter.get(), 0), cy = component(inputCenter.get(), 1);
  Ref<JXSampler> sampler = JXSampler::samplerWithImage(inputImage.get());
  DXRect extent = sampler ? sampler->definition()->extent() : DXRectNull;
  const DXRect disc = discOf(cx, cy, r);
  if (DXRectIntersectsRect(disc, extent)) extent = DXRectUnion(extent, disc);
  Ref<JXFilterShape> domain = JXFilterShape::shapeWithRect(extent);
  Ref<JXVector> ra = JXVector::vectorWithX(1.0f / r, a);
  Ref<MRArray> info = swirlUserInfo(inputCenter.get(), inputRadius.get(), inputAngle.get());
  Ref<JXImage> out = apply(JXFilterKernelFromSource(kTwirl, &twirlSlot),
                           {sampler.get(), inputCenter.get(), ra.get(), S(kJXApplyOptionDefinition).get(),
                            static_cast<MRObject*>(domain.get()), S(kJXApplyOptionUserInfo).get(),
                            static_cast<MRObject*>(info.get()), nullptr},
                           MR_SELECTOR("regionOf:destRect:userInfo:"));
  return filter_support::autoreleased(out);
}

DXRect JXTwirlDistortion::regionOf(int32_t, DXRect destRect, MRObject* userInfo) {
  return swirlRegion(destRect, userInfo, 500, twirlTracePoint);
}

MRObject* JXVortexDistortion::outputImage() {
  if (filter_support::hasNonFiniteNumber(this)) return filter_support::autoreleased(inputImage);
  const float r = floatOf(inputRadius.get()), a = floatOf(inputAngle.get());
  if (r == 0) return effects::unchangedFor(this, "inputRadius", inputImage);
  const double cx = component(inputCenter.get(), 0), cy = component(inputCenter.get(), 1);
  Ref<JXSampler> sampler = JXSampler::samplerWithImage(inputImage.get());
  Ref<JXFilterShape> domain = sampler ? sampler->definition()->unionWithRect(discOf(cx, cy, r)) : nullptr;
  Ref<JXVector> ra = JXVector::vectorWithX(1.0f / r, a);
  Ref<MRArray> info = swirlUserInfo(inputCenter.get(), inputRadius.get(), inputAngle.get());
  Ref<JXImage> out = apply(JXFilterKernelFromSource(kVortex, &vortexSlot),
                           {sampler.get(), inputCenter.get(), ra.get(), S(kJXApplyOptionDefinition).get(),
                            static_cast<MRObject*>(domain.get()), S(kJXApplyOptionUserInfo).get(),
                            static_cast<MRObject*>(info.get()), nullptr},
                           MR_SELECTOR("regionOf:destRect:userInfo:"));
  return filter_support::autoreleased(out);
}

DXRect JXVortexDistortion::regionOf(int32_t, DXRect destRect, MRObject* userInfo) {
  return swirlRegion(destRect, userInfo, 300, vortexTracePoint);
}

MRObject* JXCircularWrap::outputImage() {
  if (filter_support::hasNonFiniteNumber(this)) return filter_support::autoreleased(inputImage);
  Ref<JXSampler> sampler = JXSampler::samplerWithImage(inputImage.get());
  if (!sampler) return nullptr;
  const DXRect e = sampler->extent();
  if (DXRectIsInfinite(e) || e.size.width > 20000 || e.size.height > 20000) return nullptr;
  const float w = static_cast<float>(e.size.width), h = static_cast<float>(e.size.height);
  const float a = floatOf(inputAngle.get());
  float R = floatOf(inputRadius.get());
  if (R < 0.01f) R = 0.01f;
  const float R2 = h + R - 1;
  const float B = a - (w - 1) / R;
  const float lo = std::min(a, B), hi = std::max(a, B);
  // Pixels per radian. A one-pixel-wide input (or an angle so large that
  // the arc vanishes in single precision) spans no angle: 0/0, given the
  // value every other width has.
  const float span = (B - lo) - (a - lo);
  const float K = span != 0 ? (w - 1) / span : -R;
  const float cxf = static_cast<float>(component(inputCenter.get(), 0));
  const float cyf = static_cast<float>(component(inputCenter.get(), 1));
  float minX = 0, minY = 0, maxX = 0, maxY = 0;
  bool first = true;
  auto take = [&](float x, float y) {
    if (first || x < minX) minX = x;
    if (first || x > maxX) maxX = x;
    if (first || y < minY) minY = y;
    if (first || y > maxY) maxY = y;
    first = false;
  };
  for (float angle : {lo, hi})
    for (float radius : {R, R2}) take(cxf + radius * std::cos(angle), cyf + radius * std::sin(angle));
  const float far = std::max(R, R2);
  const double quarter = 3.141592653589793 / 2;
  const double i0 = std::ceil(lo / quarter), i1 = std::ceil(hi / quarter);
  // Four quadrants take in every extreme point; more turns add nothing.
  for (double i = i0; i < i1 && i < i0 + 4; i += 1) {
    const int q = static_cast<int>(((std::fmod(i, 4.0)) + 4.0)) % 4;
    const float ex[4][2] = {{cxf + far, cyf}, {cxf, cyf + far}, {cxf - far, cyf}, {cxf, cyf - far}};
    take(ex[q][0], ex[q][1]);
  }
  Ref<JXFilterShape> domain = JXFilterShape::shapeWithRect(DXRectMake(minX, minY, maxX - minX, maxY - minY));
  Ref<MRNumber> n0 = floatNumber(0.5f - R), n1 = floatNumber(K), n2 = floatNumber(0.5f - (a - lo) * K),
                n3 = floatNumber(lo);
  Ref<JXImage> out = apply(JXFilterKernelFromSource(kCircularWrap, &circularWrapSlot),
                           {sampler.get(), inputCenter.get(), n0.get(), n1.get(), n2.get(), n3.get(),
                            S(kJXApplyOptionDefinition).get(), static_cast<MRObject*>(domain.get()), nullptr},
                           MR_SELECTOR("wrapROI:forRect:"));
  return filter_support::autoreleased(out);
}

DXRect JXCircularWrap::wrapROI(int32_t, DXRect) { return DXRectInfinite; }

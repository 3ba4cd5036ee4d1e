/*
 * Five distortion filters that draw each destination pixel by sampling the source at a displaced
 * point. For each filter, outputImage packs the inputs into vectors and hands apply a kernel,
 * those vectors, a user info object and the selector of a region method. The region method turns a
 * destination rectangle into the source rectangle to read, working from the user info alone and
 * not from the filter's inputs. Four of them do so by running points of the rectangle's edge
 * through a C++ twin of the kernel's formula, so a change to a kernel must be repeated in its
 * twin, and a change to the user info layout in its reader.
 */
#include "filters/effects/jx_radial_distortions.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "filters/effects/effects_support.h"
#include "filters/filter_support.h"
#include "filters/kernel_slot.h"
#include "filters/saturating_int.h"
#include "helvin/JXFilterKeys.h"
#include "image/api/jx_filter_shape.h"
#include "image/api/jx_kernel.h"
#include "image/api/jx_sampler.h"
#include "platform/razador/array.h"
#include "platform/runtime/ivar.h"
#include "platform/runtime/message.h"

using effects::component;
using filter_support::floatOf;
using filter_support::numberAttributes;
using filter_support::S;

// The macro expands to statements that use the name cls, so it works only inside a lambda whose
// parameter has that name. The last statement lacks its semicolon, which the caller supplies.
#define HV_RADIAL_IVARS(NAME)                                         \
  MRAddIvar<&NAME::inputImage>(cls, "inputImage", "@\"JXImage\"");    \
  MRAddIvar<&NAME::inputCenter>(cls, "inputCenter", "@\"JXVector\""); \
  MRAddIvar<&NAME::inputRadius>(cls, "inputRadius", "@\"MRNumber\"")
#define HV_OUTPUT(NAME) cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&NAME::outputImage>())

MR_DEFINE_CLASS(JXBumpDistortion, JXFilter, [](MRClass* cls) {
  HV_RADIAL_IVARS(JXBumpDistortion);
  MRAddIvar<&JXBumpDistortion::inputScale>(cls, "inputScale", "@\"MRNumber\"");
  HV_OUTPUT(JXBumpDistortion);
  // The selector text must stay the same as the one outputImage gives to apply, since that string
  // is the only link between the kernel and this method.
  cls->addMethod(MR_SELECTOR("regionOf:destRect:userInfo:"), MRImplementation<&JXBumpDistortion::regionOf>());
})
MR_DEFINE_CLASS(JXBumpDistortionLinear, JXFilter, [](MRClass* cls) {
  HV_RADIAL_IVARS(JXBumpDistortionLinear);
  MRAddIvar<&JXBumpDistortionLinear::inputAngle>(cls, "inputAngle", "@\"MRNumber\"");
  MRAddIvar<&JXBumpDistortionLinear::inputScale>(cls, "inputScale", "@\"MRNumber\"");
  HV_OUTPUT(JXBumpDistortionLinear);
  // This filter's region method goes by another selector than the bump's. The name here and the
  // one at the end of outputImage have to change together.
  cls->addMethod(MR_SELECTOR("imageROI:forRect:userInfo:"), MRImplementation<&JXBumpDistortionLinear::imageROI>());
})
MR_DEFINE_CLASS(JXPinchDistortion, JXFilter, [](MRClass* cls) {
  HV_RADIAL_IVARS(JXPinchDistortion);
  MRAddIvar<&JXPinchDistortion::inputScale>(cls, "inputScale", "@\"MRNumber\"");
  HV_OUTPUT(JXPinchDistortion);
  cls->addMethod(MR_SELECTOR("regionOf:destRect:userInfo:"), MRImplementation<&JXPinchDistortion::regionOf>());
})
MR_DEFINE_CLASS(JXHoleDistortion, JXFilter, [](MRClass* cls) {
  HV_RADIAL_IVARS(JXHoleDistortion);
  HV_OUTPUT(JXHoleDistortion);
  cls->addMethod(MR_SELECTOR("holeROI:forRect:userInfo:"), MRImplementation<&JXHoleDistortion::holeROI>());
})
MR_DEFINE_CLASS(JXCircleSplashDistortion, JXFilter, [](MRClass* cls) {
  HV_RADIAL_IVARS(JXCircleSplashDistortion);
  HV_OUTPUT(JXCircleSplashDistortion);
  cls->addMethod(MR_SELECTOR("regionOf:destRect:userInfo:"), MRImplementation<&JXCircleSplashDistortion::regionOf>());
})
#undef HV_RADIAL_IVARS
#undef HV_OUTPUT

namespace {

// smooth(u) = u²(3 - 2u) throughout.

// The bump: inside the disc a point d from the centre c reads
// c + (d - c)·f, f = smooth(u)·k + 1, u = 1 - |d - c|/r clamped to [0, 1];
// v = (1/r, k, cx, cy) with k = -scale.
const char kBump[] =
    "kernel vec4 bump(sampler src, vec2 c, vec4 v) {\n"
    "  vec2 d = destCoord() - c;\n"
    "  float u = clamp(1.0 - length(d) * v.x, 0.0, 1.0);\n"
    "  float f = u * u * (3.0 - 2.0 * u) * v.y + 1.0;\n"
    "  return sample(src, samplerTransform(src, c + d * f));\n"
    "}\n";
// The linear bump: t = e·(x, y, 1) is the signed distance from the band's
// line over its half width; within the band (w = 1 - |t| > 0) the point
// reads p + smooth(w)·t·(s - 1)·n, n the line's normal times the half width.
const char kLinearBump[] =
    "kernel vec4 linearBump(sampler src, vec3 e, float s1, vec2 n) {\n"
    "  vec2 p = destCoord();\n"
    "  float t = dot(e, vec3(p, 1.0));\n"
    "  float w = max(1.0 - abs(t), 0.0);\n"
    "  float m = w * w * (3.0 - 2.0 * w) * (t * s1);\n"
    "  return sample(src, samplerTransform(src, p + m * n));\n"
    "}\n";
// The pinch: with q = |d - c|/r the point reads
// ((d - c)/√q + c)·s + d·(1 - s): itself on the circle, farther from the
// centre inside, nearer outside. rs = (1/r, s); the centre reads itself.
const char kPinch[] =
    "kernel vec4 pinchDistortion(sampler src, vec2 c, vec2 rs) {\n"
    "  vec2 p = destCoord();\n"
    "  vec2 d = p - c;\n"
    "  float k = inversesqrt(max(length(d) * rs.x, 1e-30));\n"
    "  return sample(src, samplerTransform(src, (d * k + c) * rs.y + p * (1.0 - rs.y)));\n"
    "}\n";
// The hole: a point at distance l from the centre reads the point at
// distance l - r²/l along the same ray, or the centre where that is not
// positive (every point within r). rr = (1/r, r).
const char kHole[] =
    "kernel vec4 holeDistortion(sampler src, vec2 c, vec2 rr) {\n"
    "  vec2 d = destCoord() - c;\n"
    "  float i = 1.0 / max(length(d), 1e-30);\n"
    "  float m = max(length(d) - i * rr.y * rr.y, 0.0);\n"
    "  return sample(src, samplerTransform(src, c + d * (i * m)));\n"
    "}\n";
// The circle splash: inside the disc the point reads itself; outside, the
// point of the rim on the same ray from the centre. rr = (1/r, r).
const char kCircleSplash[] =
    "kernel vec4 circleSplash(sampler src, vec2 c, vec2 rr) {\n"
    "  vec2 d = destCoord() - c;\n"
    "  float f = min(rr.y / max(length(d), 1e-30), 1.0);\n"
    "  return sample(src, samplerTransform(src, c + d * f));\n"
    "}\n";

// One slot per kernel source, shared by all instances of a filter. Each is passed to
// JXFilterKernelFromSource together with its own source string, so a new kernel needs a slot of
// its own.
std::atomic<JXKernel*> bumpSlot{nullptr}, linearBumpSlot{nullptr}, pinchSlot{nullptr}, holeSlot{nullptr},
    circleSplashSlot{nullptr};

// Runs from 0 at u = 0 to 1 at u = 1 with zero slope at both ends, so a distortion fades in
// without a crease at its border; smooth(0.25) = 0.0625 · 2.5 = 0.15625. The bump kernels write
// the same polynomial inline and must agree with it.
double smooth(double u) { return u * u * (3 - 2 * u); }

// The bounding box, in floats, of points taken one by one.
struct FloatBox {
  float minX = 0, minY = 0, maxX = 0, maxY = 0;
  // False until the first point arrives, which then replaces all four zeros. Without the flag the
  // box would always reach to the origin: the single point (200, 300) would give a box from (0,
  // 0).
  bool any = false;
  void take(double x, double y) {
    // Narrowed to single precision before comparing, so the bounds are floats whichever precision
    // the map returned.
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    if (!any || fx < minX) minX = fx;
    if (!any || fx > maxX) maxX = fx;
    if (!any || fy < minY) minY = fy;
    if (!any || fy > maxY) maxY = fy;
    any = true;
  }
  DXRect rect() const {
    // The sizes are subtracted in double precision, which spares them a second rounding to float.
    // With no point taken the result is the zero rectangle; the region methods take at least the
    // four corners first.
    return DXRectMake(minX, minY, static_cast<double>(maxX) - minX, static_cast<double>(maxY) - minY);
  }
};

// The edge points of a destination rectangle that the radial maps are
// evaluated at: the four corners and, where the centre's lines cross the
// rectangle, the points on its sides.
struct EdgePoints {
  // Filled by position with the rectangle's origin and size and then the centre. All six are
  // doubles, so a swapped pair would compile without complaint.
  double x, y, w, h, cx, cy;
  // Strict comparisons: when the centre's line runs along a side, the points it would add are
  // corners already. The extra points matter because a side comes closest to the centre there. For
  // a hole of radius 150 at (0, 0) and a rectangle from (-100, 200) to (100, 300), the corner
  // (100, 200) reads y = 200 · 0.55 = 110, but the side's middle (0, 200) reads y = 87.5, which
  // the corners alone would miss.
  bool crossesX() const { return x < cx && cx < x + w; }
  bool crossesY() const { return y < cy && cy < y + h; }
};

// Takes entries whose values are dictionaries only; a filter that needs another kind of value has
// to fill its dictionary itself, as the linear bump does for its categories.
Ref<MRDictionary> attributesOf(std::initializer_list<std::pair<const char*, Ref<MRDictionary>>> entries) {
  Ref<MRMutableDictionary> out = MRMutableDictionary::dictionary();
  for (const auto& [key, value] : entries) out->setObject(value.get(), S(key).get());
  return out;
}

// The arguments are five plain doubles told apart by order alone: default, identity, minimum,
// slider minimum, slider maximum. The last bounds the slider and not the value, as no maximum
// attribute is set.
Ref<MRDictionary> distance(double def, double identity, double min, double sliderMin, double sliderMax) {
  return numberAttributes(kJXAttributeTypeDistance, {{kJXAttributeDefault, def},
                                                     {kJXAttributeIdentity, identity},
                                                     {kJXAttributeMin, min},
                                                     {kJXAttributeSliderMin, sliderMin},
                                                     {kJXAttributeSliderMax, sliderMax}});
}

// Same argument order as distance, under the scalar type.
Ref<MRDictionary> scalar(double def, double identity, double min, double sliderMin, double sliderMax) {
  return numberAttributes(kJXAttributeTypeScalar, {{kJXAttributeDefault, def},
                                                   {kJXAttributeIdentity, identity},
                                                   {kJXAttributeMin, min},
                                                   {kJXAttributeSliderMin, sliderMin},
                                                   {kJXAttributeSliderMax, sliderMax}});
}

// The square around the disc, not the disc itself, so tests against it also accept rectangles that
// touch only a corner of the square.
DXRect discOf(double cx, double cy, float r) { return DXRectMake(cx - r, cy - r, 2.0 * r, 2.0 * r); }

// Puts a number object of 0 in place of an unset input, so that the user info arrays have an entry
// at each index the region methods read.
Ref<MRNumber> numberOr0(MRNumber* n) { return n ? Ref<MRNumber>(n) : MRNumber::numberWithFloat(0); }

}  // namespace

// ---- The maps.

DXPoint bumpDistortionMappingFunction(float x, float y, float cx, float cy, float r, float k) {
  // Twin of the bump kernel, with k already negated by the caller. For r = 300 and k = -0.5, a
  // point 150 from the centre has u = 0.5, smooth(u) = 0.5 and f = 0.75, so it reads the source
  // 112.5 from the centre: the picture is enlarged there.
  const float dx = x - cx, dy = y - cy;
  const float d = std::sqrt(dx * dx + dy * dy);
  // Written as a negation so that a distance that is not a number also leaves the point alone. It
  // also keeps a radius of 0 away from the division below.
  if (!(d < r)) return DXPoint{x, y};
  const float u = std::clamp(1.0f - d / r, 0.0f, 1.0f);
  const float f = static_cast<float>(smooth(u) * k + 1);
  return DXPoint{dx * f + cx, dy * f + cy};
}

DXPoint linearBumpDistortionMappingFunction(float x, float y, float s, float ex, float ey, float ez, float nx,
                                            float ny) {
  // Twin of the linear bump kernel, except that it takes the scale s itself and subtracts 1 below,
  // while the kernel receives s - 1 ready made. With s = 0.5, t = 0.5 and n = (0, 300): w = 0.5, g
  // = 0.5, m = 0.5 · 0.5 · (-0.5) = -0.125, so the point reads 37.5 pixels lower in y.
  const float t = ex * x + ey * y + ez;
  const float w = 1.0f - std::fabs(t);
  if (!(w > 0)) return DXPoint{x, y};
  const float g = static_cast<float>(smooth(w));
  const float m = g * (t * (s - 1));
  return DXPoint{x + m * nx, y + m * ny};
}

void compute_source_point(float* sx, float* sy, float cx, float cy, float r, float s, float x, float y) {
  // Twin of the pinch kernel; both output pointers are written unconditionally and must be valid.
  // With r = 300 and s = 0.5, a point 75 from the centre has q = 0.25 and k = 2, so it reads at
  // 150 · 0.5 + 75 · 0.5 = 112.5; one at 1200 has k = 0.5 and reads at 900.
  const float dx = x - cx, dy = y - cy;
  const float q = static_cast<float>(std::sqrt(static_cast<double>(dx * dx + dy * dy)) / r);
  // At the centre q is 0 and the factor would be infinite, and infinity times a zero offset is not
  // a number. Any finite k gives the centre itself, as the kernel's lower bound of 1e-30 does.
  const float k = q == 0 ? 1.0f : static_cast<float>(1 / std::sqrt(static_cast<double>(q)));
  *sx = static_cast<float>((dx * k + cx) * s) + x * (1 - s);
  *sy = static_cast<float>((dy * k + cy) * s) + y * (1 - s);
}

DXPoint holeTransform(double x, double y, double cx, double cy, float r) {
  const double dx = x - cx, dy = y - cy;
  const float d = static_cast<float>(std::sqrt(dx * dx + dy * dy));
  // At the centre i is 0, so the offsets vanish and the centre reads itself.
  const float i = d == 0 ? 0.0f : 1.0f / d;
  // The radius enters only squared, so its sign has no effect. For r = 150 a point at distance 200
  // reads at 200 - 22500 / 200 = 87.5.
  float m = d - i * (r * r);
  if (!(m > 0)) m = 0;
  return DXPoint{cx + dx * i * m, cy + dy * i * m};
}

// ---- The bump.

Ref<MRDictionary> JXBumpDistortion::customAttributes() const {
  // The scale's identity is 0 because the kernel's factor f is then 1 everywhere, whatever the
  // radius.
  return attributesOf({{"inputRadius", distance(300, 300, 0, 0, 600)}, {"inputScale", scalar(0.5, 0, -1, -1, 1)}});
}

MRObject* JXBumpDistortion::outputImage() {
  // This test comes before any arithmetic, so no infinite or undefined number reaches the vectors,
  // the domain or the user info.
  if (filter_support::hasNonFiniteNumber(this)) return filter_support::autoreleased(inputImage);
  const float r = floatOf(inputRadius.get()), s = floatOf(inputScale.get());
  // Radius 0: an empty disc moves nothing.
  if (r == 0) return effects::unchangedFor(this, "inputRadius", inputImage);
  const double cx = component(inputCenter.get(), 0), cy = component(inputCenter.get(), 1);
  Ref<JXSampler> sampler = JXSampler::samplerWithImage(inputImage.get());
  // The disc is added because a positive scale enlarges: a destination point outside the image but
  // inside the disc can read a point inside the image. Beyond the disc nothing moves, so no more
  // than the disc is needed.
  Ref<JXFilterShape> domain = sampler ? sampler->definition()->unionWithRect(discOf(cx, cy, r)) : nullptr;
  // One vector serves as both kernel argument and user info, so regionOf works from the very
  // numbers the kernel gets. The scale is negated so that a positive one shortens the reading
  // distance.
  Ref<JXVector> v = JXVector::vectorWithX(1.0f / r, -s, cx, cy);
  Ref<JXImage> out = apply(
      JXFilterKernelFromSource(kBump, &bumpSlot),
      {sampler.get(), inputCenter.get(), v.get(), S(kJXApplyOptionDefinition).get(),
       static_cast<MRObject*>(domain.get()), S(kJXApplyOptionUserInfo).get(), static_cast<MRObject*>(v.get()), nullptr},
      MR_SELECTOR("regionOf:destRect:userInfo:"));
  return filter_support::autoreleased(out);
}

DXRect JXBumpDistortion::regionOf(int32_t, DXRect d, MRObject* userInfo) {
  auto* v = dynamic_cast<JXVector*>(userInfo);
  // User info of another type or with fewer than four components falls back to the unmoved
  // rectangle.
  if (v == nullptr || v->count() < 4) return d;
  // The vector carries the reciprocal of the radius, so it is inverted back here; k comes out
  // already negated.
  const float r = static_cast<float>(1 / v->X()), k = static_cast<float>(v->Y());
  const float cx = static_cast<float>(v->Z()), cy = static_cast<float>(v->W());
  // A rectangle clear of the disc's square reads itself. The vector's components are narrowed to
  // float first, matching the types the mapping function takes.
  if (!DXRectIntersectsRect(d, discOf(cx, cy, r))) return d;
  const EdgePoints e{d.origin.x, d.origin.y, d.size.width, d.size.height, cx, cy};
  FloatBox box;
  auto map = [&](double x, double y) {
    const DXPoint p = bumpDistortionMappingFunction(static_cast<float>(x), static_cast<float>(y), cx, cy, r, k);
    box.take(p.x, p.y);
  };
  map(e.x, e.y);
  if (e.crossesY()) map(e.x, cy);
  map(e.x, e.y + e.h);
  if (e.crossesX()) map(cx, e.y + e.h);
  map(e.x + e.w, e.y + e.h);
  if (e.crossesY()) map(e.x + e.w, cy);
  map(e.x + e.w, e.y);
  if (e.crossesX()) map(cx, e.y);
  return box.rect();
}

// ---- The linear bump.

Ref<MRDictionary> JXBumpDistortionLinear::customAttributes() const {
  Ref<MRDictionary> angle = numberAttributes(kJXAttributeTypeAngle, {{kJXAttributeDefault, 0},
                                                                     {kJXAttributeIdentity, 0},
                                                                     {kJXAttributeSliderMin, 0},
                                                                     {kJXAttributeSliderMax, 6.283185307179586}});
  Ref<MRArray> categories = MRArray::arrayWithObjects(
      {S("JXCategoryDistortionEffect").get(), S("JXCategoryVideo").get(), S("JXCategoryStillImage").get()});
  // The entries are set one by one because the categories are an array, which attributesOf cannot
  // take.
  Ref<MRMutableDictionary> out = MRMutableDictionary::dictionary();
  out->setObject(effects::positionAttribute(300, 300).get(), S("inputCenter").get());
  out->setObject(distance(300, 300, 0, 0, 600).get(), S("inputRadius").get());
  out->setObject(angle.get(), S("inputAngle").get());
  // The identity is 1 here, unlike the disc bump's 0, since the displacement is multiplied by s -
  // 1.
  out->setObject(scalar(0.5, 1, -1, 0, 2).get(), S("inputScale").get());
  out->setObject(categories.get(), S(kJXAttributeFilterCategories).get());
  return out;
}

MRObject* JXBumpDistortionLinear::outputImage() {
  if (filter_support::hasNonFiniteNumber(this)) return filter_support::autoreleased(inputImage);
  const float r = floatOf(inputRadius.get()), a = floatOf(inputAngle.get()), s = floatOf(inputScale.get());
  // A band of no width moves nothing.
  if (r == 0) return filter_support::autoreleased(inputImage);
  const double cxd = component(inputCenter.get(), 0), cyd = component(inputCenter.get(), 1);
  // A second point on the band's line, 10 pixels from the centre along the angle. The direction
  // and length below are measured back from the two rounded points, so the line equation fits the
  // points as stored.
  const float px = static_cast<float>(cxd + 10 * std::cos(a)), py = static_cast<float>(cyd + 10 * std::sin(a));
  const float cx = static_cast<float>(cxd), cy = static_cast<float>(cyd);
  const double dx = static_cast<double>(px) - cx, dy = static_cast<double>(py) - cy;
  const double L = std::sqrt(dx * dx + dy * dy);
  // A centre so far out that 10 pixels vanish in single precision gives
  // the line no direction.
  if (L == 0) return effects::noResultFor(this, "inputCenter");
  // Dividing by L makes the line equation a distance in pixels, and dividing by r makes that
  // distance 1 at the band's border.
  const double lr = L * r;
  // For centre (300, 300), angle 0 and radius 300 the second point is (310, 300), so dx = 10, dy =
  // 0, lr = 3000 and E = (0, 1/300, -1). Then t = y/300 - 1, which is 0 on the line y = 300, 1 at
  // y = 600 and -1 at y = 0.
  Ref<JXVector> E =
      JXVector::vectorWithX(static_cast<float>(-dy / lr), static_cast<float>(dx / lr),
                            static_cast<float>((static_cast<double>(cx) * py - static_cast<double>(px) * cy) / lr));
  Ref<JXVector> S1 = JXVector::vectorWithX(s - 1.0f);
  // Points the same way as the gradient of t, so with a scale above 1 each side of the band reads
  // farther from the line, and with a scale below 1 nearer to it.
  Ref<JXVector> N = JXVector::vectorWithX(-r * std::sin(a), r * std::cos(a));
  Ref<JXSampler> sampler = JXSampler::samplerWithImage(inputImage.get());
  Ref<JXFilterShape> domain = sampler ? sampler->definition() : nullptr;
  Ref<MRNumber> radius = numberOr0(inputRadius.get()), angle = numberOr0(inputAngle.get()),
                scale = numberOr0(inputScale.get());
  // imageROI finds its values by position: the scale at 3, E at 4 and N at 5. Inserting or
  // reordering entries here means changing those indices.
  Ref<MRArray> info =
      MRArray::arrayWithObjects({inputCenter.get(), radius.get(), angle.get(), scale.get(), E.get(), N.get()});
  Ref<JXImage> out = apply(JXFilterKernelFromSource(kLinearBump, &linearBumpSlot),
                           {sampler.get(), E.get(), S1.get(), N.get(), S(kJXApplyOptionDefinition).get(),
                            static_cast<MRObject*>(domain.get()), S(kJXApplyOptionUserInfo).get(),
                            static_cast<MRObject*>(info.get()), nullptr},
                           MR_SELECTOR("imageROI:forRect:userInfo:"));
  return filter_support::autoreleased(out);
}

// Every corner is mapped (not only the first), the nine inner points of
// each edge the band meets, and the bound grows by a pixel for the moves
// between those points, so that no tile misses a pixel it reads.
DXRect JXBumpDistortionLinear::imageROI(int32_t, DXRect d, MRObject* userInfo) {
  auto* info = dynamic_cast<MRArray*>(userInfo);
  if (info == nullptr || info->count() < 6) return d;
  auto* scale = dynamic_cast<MRNumber*>(info->objectAtIndex(3));
  auto* E = dynamic_cast<JXVector*>(info->objectAtIndex(4));
  auto* N = dynamic_cast<JXVector*>(info->objectAtIndex(5));
  if (scale == nullptr || E == nullptr || N == nullptr || DXRectIsInfinite(d)) return d;
  const float s = scale->floatValue(), ex = static_cast<float>(E->X()), ey = static_cast<float>(E->Y()),
              ez = static_cast<float>(E->Z()), nx = static_cast<float>(N->X()), ny = static_cast<float>(N->Y());
  const double x = d.origin.x, y = d.origin.y, w = d.size.width, h = d.size.height;
  const double cornerX[4] = {x, x + w, x, x + w}, cornerY[4] = {y, y, y + h, y + h};  // 00, 10, 01, 11
  float t[4];
  // t is linear in x and y, so its extremes over the rectangle lie at the corners. If all four are
  // at or past the same border, no point of the rectangle is in the band and it reads itself.
  for (int i = 0; i < 4; i++)
    t[i] = static_cast<float>(ex * static_cast<float>(cornerX[i]) + ey * static_cast<float>(cornerY[i]) + ez);
  if (std::all_of(t, t + 4, [](float v) { return v <= -1; }) || std::all_of(t, t + 4, [](float v) { return v >= 1; }))
    return d;
  // Clamped only for the edge test below, where it makes every corner outside the band exactly 1
  // or -1. The map recomputes t from the point.
  for (float& v : t) v = std::clamp(v, -1.0f, 1.0f);
  FloatBox box;
  auto map = [&](double px, double py) {
    const DXPoint p =
        linearBumpDistortionMappingFunction(static_cast<float>(px), static_cast<float>(py), s, ex, ey, ez, nx, ny);
    box.take(p.x, p.y);
  };
  for (int i = 0; i < 4; i++) map(cornerX[i], cornerY[i]);
  // Left (00-01), top (11-01), right (11-10), bottom (10-00).
  const int edges[4][2] = {{0, 2}, {3, 2}, {3, 1}, {1, 0}};
  for (const auto& edge : edges) {
    // The product is 1 only when both ends lie outside the band on the same side; such an edge
    // does not move and its corners are already in the box. Ends on opposite sides give -1, and
    // that edge crosses the band and is sampled.
    if (t[edge[0]] * t[edge[1]] == 1) continue;
    const double ax = cornerX[edge[0]], ay = cornerY[edge[0]], bx = cornerX[edge[1]], by = cornerY[edge[1]];
    float f = 0.1f;
    // Edges suffice: the displacement depends on t alone, so an inner point moves exactly like the
    // two edge points on its line of equal t, and lands between them.
    for (int k = 0; k < 9; k++, f += 0.1f) map(ax + (bx - ax) * f, ay + (by - ay) * f);
  }
  return DXRectInset(box.rect(), -1, -1);
}

// ---- The pinch.

Ref<MRDictionary> JXPinchDistortion::customAttributes() const {
  return attributesOf({{"inputRadius", distance(300, 0, 0, 0, 1000)}, {"inputScale", scalar(0.5, 0, 0, 0, 1)}});
}

MRObject* JXPinchDistortion::outputImage() {
  if (filter_support::hasNonFiniteNumber(this)) return filter_support::autoreleased(inputImage);
  // Clamped here so that the same non-negative values go into the kernel's vector, the domain and
  // the user info.
  const float s = std::max(floatOf(inputScale.get()), 0.0f);
  float r = std::max(floatOf(inputRadius.get()), 0.0f);
  // Scale 0 (or negative) leaves the image as it is.
  if (s < 0.001f) return filter_support::autoreleased(inputImage);
  const double cx = component(inputCenter.get(), 0), cy = component(inputCenter.get(), 1);
  if (r < 0.001f) {
    // As the radius shrinks to 0 the pinch term vanishes and a point reads c + (p - c)·(1 - s),
    // which is a plain enlargement by 1 / (1 - s) about the centre. Scale 0.5 gives f = 2: with
    // the centre at (100, 100), the image point (150, 100) lands at 150 · 2 - 100 = 200.
    const float f = 1.0f / (1.0f - s);
    // Scale 1 divides by zero: the kernel at radius 0.001 is the same limit.
    if (std::isfinite(f)) {
      if (!inputImage) return nullptr;
      const DXAffineTransform m{f, 0, 0, f, cx * (1 - f), cy * (1 - f)};
      return filter_support::autoreleased(inputImage->imageByApplyingTransform(m));
    }
    r = 0.001f;
  }
  Ref<JXSampler> sampler = JXSampler::samplerWithImage(inputImage.get());
  // Negative, so the inset below enlarges the domain, and floor rounds the growth up to whole
  // pixels: a radius of 100.5 gives -101, and the smallest radius that gets here still gives -1.
  const int32_t grow = filter_support::saturatingInt32(std::floor(-static_cast<double>(r)));
  Ref<JXFilterShape> domain = sampler ? sampler->definition()->insetByX(grow, grow) : nullptr;
  Ref<JXVector> rs = JXVector::vectorWithX(1.0 / r, s);
  // A different layout from the kernel's rs: centre, radius, scale, with the radius itself and not
  // its reciprocal. It is built after r may have been raised to 0.001, so the region and the
  // kernel agree.
  Ref<JXVector> info = JXVector::vectorWithX(cx, cy, r, s);
  Ref<JXImage> out = apply(JXFilterKernelFromSource(kPinch, &pinchSlot),
                           {sampler.get(), inputCenter.get(), rs.get(), S(kJXApplyOptionDefinition).get(),
                            static_cast<MRObject*>(domain.get()), S(kJXApplyOptionUserInfo).get(),
                            static_cast<MRObject*>(info.get()), nullptr},
                           MR_SELECTOR("regionOf:destRect:userInfo:"));
  return filter_support::autoreleased(out);
}

DXRect JXPinchDistortion::regionOf(int32_t, DXRect d, MRObject* userInfo) {
  auto* v = dynamic_cast<JXVector*>(userInfo);
  // An infinite rectangle has no usable corners to map and is passed through.
  if (v == nullptr || v->count() < 4 || DXRectIsInfinite(d)) return d;
  const float cx = static_cast<float>(v->X()), cy = static_cast<float>(v->Y()), r = static_cast<float>(v->Z()),
              s = static_cast<float>(v->W());
  const EdgePoints e{d.origin.x, d.origin.y, d.size.width, d.size.height, cx, cy};
  FloatBox box;
  auto map = [&](double x, double y) {
    float sx = 0, sy = 0;
    compute_source_point(&sx, &sy, cx, cy, r, s, static_cast<float>(x), static_cast<float>(y));
    box.take(sx, sy);
  };
  map(e.x, e.y);
  map(e.x + e.w, e.y);
  map(e.x, e.y + e.h);
  map(e.x + e.w, e.y + e.h);
  // Adds the points straight above and below the centre, then those level with it, where a side is
  // nearest to the centre and its mapped image can bulge past the mapped corners.
  if (e.crossesX()) {
    map(cx, e.y);
    map(cx, e.y + e.h);
  }
  if (e.crossesY()) {
    map(e.x, cy);
    map(e.x + e.w, cy);
  }
  return box.rect();
}

// ---- The hole.

Ref<MRDictionary> JXHoleDistortion::customAttributes() const {
  return attributesOf({{"inputRadius", distance(150, 0.1, 0.01, 0.01, 1000)}});
}

MRObject* JXHoleDistortion::outputImage() {
  if (filter_support::hasNonFiniteNumber(this)) return filter_support::autoreleased(inputImage);
  const float r = floatOf(inputRadius.get());
  // A hole of radius 0 pushes nothing.
  if (r == 0) return effects::unchangedFor(this, "inputRadius", inputImage);
  Ref<JXSampler> sampler = JXSampler::samplerWithImage(inputImage.get());
  // The map depends on r² only, so a negative radius opens the same hole:
  // the domain grows by the radius's magnitude.
  const int32_t grow = filter_support::saturatingInt32(std::trunc(std::fabs(static_cast<double>(r))));
  // Solving l - r²/l = a for the destination distance gives l = (a + √(a² + 4r²)) / 2, which is at
  // most a + r. So a source point is pushed outwards by no more than the radius: the centre goes
  // out to the rim, and with r = 150 a point at 200 moves to about 280.
  Ref<JXFilterShape> domain = sampler ? sampler->definition()->insetByX(-grow, -grow) : nullptr;
  Ref<JXVector> rr = JXVector::vectorWithX(1.0 / r, r);
  Ref<MRNumber> radius = numberOr0(inputRadius.get());
  // Centre first, radius second; holeROI reads them by these positions.
  Ref<MRArray> info = MRArray::arrayWithObjects({inputCenter.get(), radius.get()});
  Ref<JXImage> out = apply(JXFilterKernelFromSource(kHole, &holeSlot),
                           {sampler.get(), inputCenter.get(), rr.get(), S(kJXApplyOptionDefinition).get(),
                            static_cast<MRObject*>(domain.get()), S(kJXApplyOptionUserInfo).get(),
                            static_cast<MRObject*>(info.get()), nullptr},
                           MR_SELECTOR("holeROI:forRect:userInfo:"));
  return filter_support::autoreleased(out);
}

DXRect JXHoleDistortion::holeROI(int32_t, DXRect d, MRObject* userInfo) {
  auto* info = dynamic_cast<MRArray*>(userInfo);
  if (info == nullptr || info->count() < 2 || DXRectIsInfinite(d)) return d;
  auto* centre = dynamic_cast<JXVector*>(info->objectAtIndex(0));
  auto* radius = dynamic_cast<MRNumber*>(info->objectAtIndex(1));
  if (centre == nullptr || radius == nullptr) return d;
  // The centre stays in double precision, as holeTransform takes it, while the radius and the
  // distance are floats.
  const double cx = component(centre, 0), cy = component(centre, 1);
  const float r = radius->floatValue();
  const EdgePoints e{d.origin.x, d.origin.y, d.size.width, d.size.height, cx, cy};
  FloatBox box;
  auto map = [&](double x, double y) {
    const DXPoint p = holeTransform(x, y, cx, cy, r);
    box.take(p.x, p.y);
  };
  map(e.x, e.y + e.h);
  map(e.x + e.w, e.y + e.h);
  map(e.x, e.y);
  map(e.x + e.w, e.y);
  if (e.crossesX()) {
    map(cx, e.y + e.h);
    map(cx, e.y);
  }
  if (e.crossesY()) {
    map(e.x + e.w, cy);
    map(e.x, cy);
  }
  return box.rect();
}

// ---- The circle splash.

Ref<MRDictionary> JXCircleSplashDistortion::customAttributes() const {
  return attributesOf({{"inputRadius", distance(150, 0.1, 0, 0, 1000)}});
}

// The radius test has to come before the reciprocal taken for rr. The path is otherwise the
// hole's, but no definition is passed to apply: the rim's colours run outwards along their rays
// without end, so there is no outer bound to compute from the source.
MRObject* JXCircleSplashDistortion::outputImage() {
  if (filter_support::hasNonFiniteNumber(this)) return filter_support::autoreleased(inputImage);
  const float r = floatOf(inputRadius.get());
  // Radius 0 has no disc to spread.
  if (r == 0) return effects::noResultFor(this, "inputRadius");
  Ref<JXSampler> sampler = JXSampler::samplerWithImage(inputImage.get());
  Ref<JXVector> rr = JXVector::vectorWithX(1.0f / r, r);
  Ref<MRNumber> radius = numberOr0(inputRadius.get());
  // Same layout as the hole's user info, read back by position in regionOf.
  Ref<MRArray> info = MRArray::arrayWithObjects({inputCenter.get(), radius.get()});
  Ref<JXImage> out = apply(JXFilterKernelFromSource(kCircleSplash, &circleSplashSlot),
                           {sampler.get(), inputCenter.get(), rr.get(), S(kJXApplyOptionUserInfo).get(),
                            static_cast<MRObject*>(info.get()), nullptr},
                           MR_SELECTOR("regionOf:destRect:userInfo:"));
  return filter_support::autoreleased(out);
}

DXRect JXCircleSplashDistortion::regionOf(int32_t, DXRect d, MRObject* userInfo) {
  auto* info = dynamic_cast<MRArray*>(userInfo);
  if (info == nullptr || info->count() < 2) return d;
  auto* centre = dynamic_cast<JXVector*>(info->objectAtIndex(0));
  auto* radius = dynamic_cast<MRNumber*>(info->objectAtIndex(1));
  if (centre == nullptr || radius == nullptr) return d;
  // The destination rectangle plays no part once the user info is valid: a point inside the disc
  // reads itself and one outside reads the rim, so the disc's square holds everything that can be
  // read. That also makes a test for an infinite rectangle needless here.
  return discOf(component(centre, 0), component(centre, 1), radius->floatValue());
}

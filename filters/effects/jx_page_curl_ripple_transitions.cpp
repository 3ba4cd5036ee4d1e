#include "filters/effects/jx_page_curl_ripple_transitions.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

#include "filters/effects/effects_support.h"
#include "filters/effects/transition_support.h"
#include "filters/filter_support.h"
#include "filters/kernel_slot.h"
#include "filters/processing/jx_crop.h"
#include "filters/saturating_int.h"
#include "helvin/JXFilterAttributes.h"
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
using filter_support::numberAttributes;
using filter_support::S;

MR_DEFINE_CLASS(JXPageCurlTransition, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXPageCurlTransition::inputImage>(cls, "inputImage", "@\"JXImage\"");
  MRAddIvar<&JXPageCurlTransition::inputTargetImage>(cls, "inputTargetImage", "@\"JXImage\"");
  MRAddIvar<&JXPageCurlTransition::inputBacksideImage>(cls, "inputBacksideImage", "@\"JXImage\"");
  MRAddIvar<&JXPageCurlTransition::inputShadingImage>(cls, "inputShadingImage", "@\"JXImage\"");
  MRAddIvar<&JXPageCurlTransition::inputExtent>(cls, "inputExtent", "@\"JXVector\"");
  MRAddIvar<&JXPageCurlTransition::inputTime>(cls, "inputTime", "@\"MRNumber\"");
  MRAddIvar<&JXPageCurlTransition::inputAngle>(cls, "inputAngle", "@\"MRNumber\"");
  MRAddIvar<&JXPageCurlTransition::inputRadius>(cls, "inputRadius", "@\"MRNumber\"");
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXPageCurlTransition::outputImage>());
  cls->addMethod(MR_SELECTOR("regionOf:destRect:userInfo:"), MRImplementation<&JXPageCurlTransition::regionOf>());
})
MR_DEFINE_CLASS(JXRippleTransition, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXRippleTransition::inputImage>(cls, "inputImage", "@\"JXImage\"");
  MRAddIvar<&JXRippleTransition::inputTargetImage>(cls, "inputTargetImage", "@\"JXImage\"");
  MRAddIvar<&JXRippleTransition::inputShadingImage>(cls, "inputShadingImage", "@\"JXImage\"");
  MRAddIvar<&JXRippleTransition::inputCenter>(cls, "inputCenter", "@\"JXVector\"");
  MRAddIvar<&JXRippleTransition::inputExtent>(cls, "inputExtent", "@\"JXVector\"");
  MRAddIvar<&JXRippleTransition::inputTime>(cls, "inputTime", "@\"MRNumber\"");
  MRAddIvar<&JXRippleTransition::inputWidth>(cls, "inputWidth", "@\"MRNumber\"");
  MRAddIvar<&JXRippleTransition::inputScale>(cls, "inputScale", "@\"MRNumber\"");
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXRippleTransition::outputImage>());
  cls->addMethod(MR_SELECTOR("regionOf:destRect:userInfo:"), MRImplementation<&JXRippleTransition::regionOf>());
})

namespace {

// The page curl. e = (dot(p, step) + line.x)·radius is the distance beyond
// the curl line (towards `backward`). Where e < 0 the page lies flat: the
// source at p, and over it the part of the page that went past half a turn,
// back side up: the back side at the mirror T(p) (columns m1, m2,
// translation mt). Where 0 ≤ e ≤ radius the page runs round a cylinder: its
// lower quarter shows the source at arc length radius·asin(e/radius) from
// the line, its upper quarter the back side at radius·(π - asin(e/radius)),
// both shaded by the shading image read across its middle row by e/radius.
// Beyond the cylinder the page has gone: transparent. A distance that is not
// a number (a radius of 0) counts as beyond; reading points are held near
// their images.
const char kPageCurl[] =
    "kernel vec4 pageCurlTransition(sampler src, sampler back, sampler shading, vec2 stepv, vec2 fold,"
    " vec2 line, vec2 backward, vec2 fold2, vec2 foldPoint, vec2 m1, vec2 m2, vec2 mt, float radius,"
    " vec2 halfSize) {\n"
    "  vec2 p = destCoord();\n"
    "  float e = clamp((dot(p, stepv) + line.x) * radius, -1000000000.0, 1000000000.0);\n"
    "  float r = max(radius, 0.000001);\n"
    "  float w = clamp(e / r, 0.0, 1.0);\n"
    "  float onFlat = 1.0 - step(0.0, e);\n"
    "  float a1 = asin(w);\n"
    "  vec2 low = p + backward * (r * a1 - max(e, 0.0));\n"
    "  vec2 up = mix(p + backward * (r * (3.141592653589793 - a1) - e), m1 * p.x + m2 * p.y + mt, onFlat);\n"
    "  vec4 es = samplerExtent(src), eb = samplerExtent(back);\n"
    "  low = clamp(low, es.xy - vec2(1.0), es.xy + es.zw + vec2(1.0));\n"
    "  up = clamp(up, eb.xy - vec2(1.0), eb.xy + eb.zw + vec2(1.0));\n"
    "  vec4 bottom = sample(src, samplerTransform(src, low));\n"
    "  vec4 top = sample(back, samplerTransform(back, up));\n"
    "  vec4 eh = samplerExtent(shading);\n"
    "  vec2 at = clamp(samplerOrigin(shading) + halfSize * vec2(2.0 * w, 1.0), eh.xy, eh.xy + eh.zw);\n"
    "  vec4 sh = sample(shading, samplerTransform(shading, at));\n"
    "  float lit = mix(0.5 + sh.r, 1.0, onFlat);\n"
    "  vec4 page = top + bottom * (1.0 - top.a);\n"
    "  page = vec4(min(page.rgb * lit, vec3(page.a)), page.a);\n"
    "  return page * (1.0 - step(radius, e) * (1.0 - onFlat));\n"
    "}\n";

// The top composited over the bottom, premultiplied.
const char kSOver[] =
    "kernel vec4 sOver(sampler top, sampler bottom) {\n"
    "  vec4 t = sample(top, samplerCoord(top));\n"
    "  return t + sample(bottom, samplerCoord(bottom)) * (1.0 - t.a);\n"
    "}\n";

// The ripple. x = (|p - c| - ring.x)·ring.y places the point against the
// ring, which lies over 0 < x < 4 just outside the ring's radius: the
// target shows inside it, the source outside it, and across the ring the
// two mix, both read at p moved outwards by scale·g(x) with
// g(x) = x(4 - x)(2 - x)·ring.z / 4 (never more than 0.26 in size), under
// the shading image's highlight read across its middle row by x / 4. An x
// that is not a number (a width of 0) counts as outside.
const char kRipple[] =
    "kernel vec4 rippleTransition(sampler src, sampler trgt, sampler shading, vec2 c, vec4 ring, vec2 size) {\n"
    "  vec2 p = destCoord();\n"
    "  vec2 d = p - c;\n"
    "  float l = length(d);\n"
    "  float x = clamp((l - ring.x) * ring.y, -1.0, 5.0);\n"
    "  float xr = clamp(x, 0.0, 4.0);\n"
    "  float g = xr * (4.0 - xr) * (2.0 - xr) * ring.z * 0.25;\n"
    "  vec2 q = p + d / max(l, 0.0001) * (clamp(ring.w, -1000000.0, 1000000.0) * g);\n"
    "  vec4 s = sample(src, samplerTransform(src, q));\n"
    "  vec4 t = sample(trgt, samplerTransform(trgt, q));\n"
    "  vec4 under = mix(t, s, clamp(x * 0.25, 0.0, 1.0));\n"
    "  vec4 eh = samplerExtent(shading);\n"
    "  vec2 at = clamp(samplerOrigin(shading) + size * vec2(xr * 0.25, 0.5), eh.xy, eh.xy + eh.zw);\n"
    "  vec4 h = sample(shading, samplerTransform(shading, at));\n"
    "  float ringLight = step(0.0, x) * (1.0 - step(4.0, x)) * 0.5;\n"
    "  return vec4(min(under.rgb + h.rgb * (under.a * ringLight), vec3(under.a)), under.a);\n"
    "}\n";

std::atomic<JXKernel*> pageCurlSlot{nullptr}, sOverSlot{nullptr}, rippleSlot{nullptr};

MRObject* asObject(const Ref<JXFilterShape>& s) { return static_cast<MRObject*>(s.get()); }

Ref<MRDictionary> attrs(std::initializer_list<std::pair<const char*, Ref<MRDictionary>>> entries) {
  Ref<MRMutableDictionary> out = MRMutableDictionary::dictionary();
  for (const auto& [key, value] : entries) out->setObject(value.get(), S(key).get());
  return out;
}

// The extent's four numbers, made from floats.
Ref<MRArray> extentNumbers(const DXRect& r) {
  return MRArray::arrayWithObjects({floatNumber(static_cast<float>(r.origin.x)).get(),
                                    floatNumber(static_cast<float>(r.origin.y)).get(),
                                    floatNumber(static_cast<float>(r.size.width)).get(),
                                    floatNumber(static_cast<float>(r.size.height)).get()});
}

DXRect rectOfNumbers(const MRArray* a, size_t first) {
  double v[4] = {0, 0, 0, 0};
  for (size_t i = 0; i < 4; i++) {
    auto* n = a && first + i < a->count() ? dynamic_cast<MRNumber*>(a->objectAtIndex(first + i)) : nullptr;
    v[i] = n ? n->floatValue() : 0.0;
  }
  return DXRectMake(v[0], v[1], v[2], v[3]);
}

// The bounding box of the rectangle carried by the transform.
DXRect carriedBox(const DXRect& r, const DXAffineTransform& m) {
  double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  for (double X : {r.origin.x, r.origin.x + r.size.width})
    for (double Y : {r.origin.y, r.origin.y + r.size.height}) {
      const DXPoint p = DXPointApplyAffineTransform(DXPoint{X, Y}, m);
      x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    }
  return DXRectMake(x0, y0, x1 - x0, y1 - y0);
}

// A box the engine's 32-bit pixel coordinates hold.
bool fitsEngineCoordinates(const DXRect& r) {
  const double limit = static_cast<double>(std::numeric_limits<int32_t>::max()) / 2;
  return std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && std::isfinite(r.size.width) &&
         std::isfinite(r.size.height) && std::fabs(r.origin.x) < limit && std::fabs(r.origin.y) < limit &&
         std::fabs(r.origin.x + r.size.width) < limit && std::fabs(r.origin.y + r.size.height) < limit;
}

}  // namespace

Ref<MRDictionary> JXPageCurlTransition::customAttributes() const {
  return attrs({
      {"inputExtent", transitions::rectangleAttribute(0, 0, 300, 300)},
      {"inputRadius", numberAttributes(kJXAttributeTypeDistance, {{kJXAttributeDefault, 100},
                                                                  {kJXAttributeMin, 0.01},
                                                                  {kJXAttributeSliderMin, 0.01},
                                                                  {kJXAttributeSliderMax, 200}})},
  });
}

MRObject* JXPageCurlTransition::outputImage() {
  if (filter_support::hasNonFiniteNumber(this)) return filter_support::autoreleased(inputImage);
  Ref<JXSampler> src = JXSampler::samplerWithImage(inputImage.get());
  const DXRect E = inputImage ? inputImage->extent() : DXRectNull;
  // The back side, cut to the page (the crop's class is made known first,
  // so the name finds it in any program).
  JXCrop::classRecord();
  Ref<JXFilter> crop = JXFilter::filterWithName(S("JXCrop").get());
  Ref<JXSampler> back;
  if (crop) {
    crop->setValue_forKey(inputBacksideImage.get(), S("inputImage").get());
    crop->setValue_forKey(JXVector::vectorWithX(E.origin.x, E.origin.y, E.size.width, E.size.height).get(),
                          S("inputRectangle").get());
    back = JXSampler::samplerWithImage(dynamic_cast<JXImage*>(crop->valueForKey(S("outputImage").get()).get()));
  }
  Ref<JXSampler> trgt = JXSampler::samplerWithImage(inputTargetImage.get());
  Ref<JXSampler> shading = JXSampler::samplerWithImage(inputShadingImage.get());
  const DXRect shadingExtent = shading ? shading->extent() : DXRectNull;
  Ref<JXVector> half = JXVector::vectorWithX(0.5 * shadingExtent.size.width, 0.5 * shadingExtent.size.height);
  const float a = floatOf(inputAngle.get()), t = floatOf(inputTime.get()), R = floatOf(inputRadius.get());
  const transitions::Edges ed = transitions::edgesOf(inputExtent.get());
  const float ca = std::cos(a), sa = std::sin(a);
  const float c2 = static_cast<float>(std::cos(2.0 * a)), s2 = static_cast<float>(std::sin(2.0 * a));
  // The curl line dx·X + dy·Y + u = 0 runs from the rectangle's corner of
  // greatest dx·X + dy·Y at time 0 to one curl step past the opposite one.
  const float dx = -ca / R, dy = -sa / R;
  float mn = dx * ed.x0 + dy * ed.y0, mx = mn;
  for (float X : {ed.x0, ed.x1})
    for (float Y : {ed.y0, ed.y1}) mn = std::min(mn, dx * X + dy * Y), mx = std::max(mx, dx * X + dy * Y);
  const float u = static_cast<float>(static_cast<double>((mn - mx) - 1.0f) * (1.0 - t) + 1.0 - mn);
  // The fold point: of the line's crossings with two opposite edges, the
  // one with the smaller v = -sa·X + ca·Y.
  const float far = 999999995904.0f;
  float bx = 0, by = 0, best = far;
  const bool acrossX = std::fabs(ca) > std::fabs(sa);
  for (int k = 0; k < 2; k++) {
    float X, Y;
    if (acrossX) {
      Y = k == 0 ? ed.y0 : ed.y1;
      X = -(u + Y * dy) / dx;
    } else {
      X = k == 0 ? ed.x0 : ed.x1;
      Y = -(u + X * dx) / dy;
    }
    const float v = -sa * X + ca * Y;
    if (k == 0 ? v < far : best > v) bx = X, by = Y, best = v;
  }
  // The back side's mirror, (π/2)·R from the curl line.
  const float xf = static_cast<float>(bx - 1.5707963267948966 * static_cast<double>(R) / static_cast<double>(ca));
  const float tx = c2 * xf + by * s2 + xf, ty = xf * s2 - by * c2 + by;
  const DXAffineTransform T = {-c2, -s2, -s2, c2, tx, ty};
  Ref<JXFilterShape> domain = src ? src->definition() : nullptr;
  if (domain && back) {
    // The mirror of a fold line near infinity (cos a near 0) carries the
    // back side past the engine's coordinates: that part is left out.
    Ref<JXFilterShape> backDomain = back->definition();
    const DXRect carried = backDomain ? carriedBox(backDomain->extent(), T) : DXRectNull;
    if (backDomain && (DXRectIsInfinite(backDomain->extent()) || fitsEngineCoordinates(carried)))
      domain = domain->unionWith(backDomain->transformBy(T, false).get());
  }
  const int32_t grow = filter_support::saturatingInt32(R);
  if (domain) domain = domain->insetByX(-grow, -grow);
  Ref<MRArray> info = extentNumbers(shadingExtent);
  Ref<JXVector> stepv = JXVector::vectorWithX(dx, dy), foldDirection = JXVector::vectorWithX(-sa, ca);
  Ref<JXVector> line = JXVector::vectorWithX(u, -best), backward = JXVector::vectorWithX(-ca, -sa);
  Ref<JXVector> foldPoint = JXVector::vectorWithX(bx, by), m1 = JXVector::vectorWithX(-c2, -s2);
  Ref<JXVector> m2 = JXVector::vectorWithX(-s2, c2), mt = JXVector::vectorWithX(tx, ty);
  Ref<MRNumber> radius = inputRadius ? Ref<MRNumber>(inputRadius) : floatNumber(0);
  const MRSelector region = MR_SELECTOR("regionOf:destRect:userInfo:");
  Ref<JXImage> page = apply(JXFilterKernelFromSource(kPageCurl, &pageCurlSlot),
                            {src.get(), back.get(), shading.get(), stepv.get(), foldDirection.get(), line.get(),
                             backward.get(), foldDirection.get(), foldPoint.get(), m1.get(), m2.get(), mt.get(),
                             radius.get(), half.get(), S(kJXApplyOptionDefinition).get(), asObject(domain),
                             S(kJXApplyOptionUserInfo).get(), static_cast<MRObject*>(info.get()), nullptr},
                            region);
  Ref<JXSampler> curled = JXSampler::samplerWithImage(page.get());
  Ref<JXFilterShape> whole = domain;
  if (whole && trgt) {
    Ref<JXFilterShape> targetDomain = trgt->definition();
    if (targetDomain) whole = whole->unionWith(targetDomain.get());
  }
  Ref<JXImage> out = apply(JXFilterKernelFromSource(kSOver, &sOverSlot),
                           {curled.get(), trgt.get(), S(kJXApplyOptionDefinition).get(), asObject(whole), nullptr},
                           region);
  return filter_support::autoreleased(out);
}

DXRect JXPageCurlTransition::regionOf(int32_t samplerIndex, DXRect d, MRObject* userInfo) {
  if (samplerIndex != 2) return d;
  return rectOfNumbers(dynamic_cast<MRArray*>(userInfo), 0);
}

Ref<MRDictionary> JXRippleTransition::customAttributes() const {
  return attrs({
      {"inputTime", transitions::timeAttribute()},
      {"inputExtent", transitions::rectangleAttribute(0, 0, 300, 300)},
      {"inputWidth", numberAttributes(kJXAttributeTypeDistance, {{kJXAttributeDefault, 100},
                                                                 {kJXAttributeMin, 1},
                                                                 {kJXAttributeSliderMin, 10},
                                                                 {kJXAttributeSliderMax, 300}})},
      {"inputScale", numberAttributes(kJXAttributeTypeScalar, {{kJXAttributeDefault, 50},
                                                               {kJXAttributeIdentity, 0},
                                                               {kJXAttributeMin, -50},
                                                               {kJXAttributeSliderMin, -50},
                                                               {kJXAttributeSliderMax, 50}})},
  });
}

MRObject* JXRippleTransition::outputImage() {
  if (filter_support::hasNonFiniteNumber(this)) return filter_support::autoreleased(inputImage);
  const float w = floatOf(inputWidth.get()) * 0.25f, s = floatOf(inputScale.get()), t = floatOf(inputTime.get());
  Ref<JXSampler> src = JXSampler::samplerWithImage(inputImage.get());
  Ref<JXSampler> trgt = JXSampler::samplerWithImage(inputTargetImage.get());
  Ref<JXSampler> shading = JXSampler::samplerWithImage(inputShadingImage.get());
  const float M = transitions::reachOf(transitions::edgesOf(inputExtent.get()),
                                       static_cast<float>(component(inputCenter.get(), 0)),
                                       static_cast<float>(component(inputCenter.get(), 1)));
  const DXRect shadingExtent = shading ? shading->extent() : DXRectNull;
  Ref<JXVector> size = JXVector::vectorWithX(shadingExtent.size.width, shadingExtent.size.height);
  Ref<JXFilterShape> domain = transitions::unionDomain(src.get(), trgt.get(), inputExtent.get());
  Ref<MRNumber> scale = inputScale ? Ref<MRNumber>(inputScale) : floatNumber(0);
  Ref<MRMutableArray> info = MRMutableArray::array();
  info->addObject(scale.get());
  Ref<MRArray> numbers = extentNumbers(shadingExtent);
  for (MRObject* n : *numbers) info->addObject(n);
  // The ring's radius runs from -9w at time 0 to the farthest corner at 1.
  const float ringRadius = static_cast<float>(t * (static_cast<double>(M) + 9.0 * w) - 9.0 * w);
  Ref<JXVector> ring = JXVector::vectorWithX(ringRadius, 1.0f / w, 1.0f / 3.0f, s);
  Ref<JXImage> out = apply(JXFilterKernelFromSource(kRipple, &rippleSlot),
                           {src.get(), trgt.get(), shading.get(), inputCenter.get(), ring.get(), size.get(),
                            S(kJXApplyOptionDefinition).get(), asObject(domain), S(kJXApplyOptionUserInfo).get(),
                            static_cast<MRObject*>(info.get()), nullptr},
                           MR_SELECTOR("regionOf:destRect:userInfo:"));
  return filter_support::autoreleased(out);
}

DXRect JXRippleTransition::regionOf(int32_t samplerIndex, DXRect d, MRObject* userInfo) {
  auto* info = dynamic_cast<MRArray*>(userInfo);
  if (samplerIndex == 2) return rectOfNumbers(info, 1);
  auto* scale = info && info->count() > 0 ? dynamic_cast<MRNumber*>(info->objectAtIndex(0)) : nullptr;
  const double grow = scale ? std::fabs(static_cast<double>(scale->floatValue())) : 0.0;
  return std::isfinite(grow) ? DXRectInset(d, -grow, -grow) : DXRectInfinite;
}

/*
 * Folds the plane about a centre into one wedge by a chain of mirrorings and samples the source
 * there. The doubled count M sets the wedge at 2π/M, and a kernel is written as text for each M,
 * compiled and cached under a lock. outputImage works out how far the result reaches, then passes
 * M, centre and angle along as user info. The region methods read these back to find which part of
 * the source a destination rectangle needs, either by folding its outline through the same mirrors
 * or, for larger M, by bounding the wedge. The folds in the kernel text and in kaleidoscopeROI
 * must stay in step.
 */
#include "filters/effects/jx_kaleidoscope.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>

#include "filters/effects/effects_support.h"
#include "filters/filter_support.h"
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
using filter_support::S;

MR_DEFINE_CLASS(JXKaleidoscope, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXKaleidoscope::inputImage>(cls, "inputImage", "@\"JXImage\"");
  MRAddIvar<&JXKaleidoscope::inputCount>(cls, "inputCount", "@\"MRNumber\"");
  MRAddIvar<&JXKaleidoscope::inputCenter>(cls, "inputCenter", "@\"JXVector\"");
  MRAddIvar<&JXKaleidoscope::inputAngle>(cls, "inputAngle", "@\"MRNumber\"");
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXKaleidoscope::outputImage>());
  cls->addMethod(MR_SELECTOR("kaleidoscopeROI:forRect:userInfo:"),
                 MRImplementation<&JXKaleidoscope::kaleidoscopeROI>());
  cls->addMethod(MR_SELECTOR("commonKaleidoscopeROI:forRect:userInfo:"),
                 MRImplementation<&JXKaleidoscope::commonKaleidoscopeROI>());
})

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kPi = 3.141592653589793;
// Also bounds the length of the kernel text, because each fold at least halves what is left of the
// count.
constexpr int kLargestCount = 1 << 20;
constexpr size_t kCacheSize = 256;

// One reflection section: points beyond the line through the origin at
// angle theta (t0.x - t0.y·cot θ < 0) mirrored back across it.
void appendFold(std::string* text, float theta) {
  // c2 and s2 are the cosine and sine of 2θ, which make the reflection (x, y) to (c2·x + s2·y,
  // s2·x - c2·y). At 45 degrees they are 0 and 1, so the mirror swaps x and y: (1, 3) has x - y <
  // 0 and becomes (3, 1).
  const float c = std::cos(theta), s = std::sin(theta);
  const float c2 = c * c - s * s;
  const float s2 = static_cast<float>(2.0 * c * s);
  char line[128];
  std::snprintf(line, sizeof line, "    // %.1f-fold\n", static_cast<double>(theta) * 180 / kPi);
  *text += line;
  std::snprintf(line, sizeof line, "    t1.x = dot(t0, vec2(%f, %f));\n", static_cast<double>(c2), static_cast<double>(s2));
  *text += line;
  std::snprintf(line, sizeof line, "    t1.y = dot(t0, vec2(%f, %f));\n", static_cast<double>(s2), static_cast<double>(-c2));
  *text += line;
  // t0 is replaced only now, since both lines for t1 read its old value.
  std::snprintf(line, sizeof line, "    t0 = (t0.x - t0.y * %f < 0.0) ? t1 : t0;\n", static_cast<double>(c / s));
  *text += line;
}

// The angle of the odd folds: ⟨(2π / M) × n⟩.
float oddAngle(int m, int n) { return static_cast<float>((kTwoPi / m) * static_cast<float>(n)); }

std::mutex& cacheLock() {
  static std::mutex lock;
  return lock;
}
// The map is allocated once and never destroyed, so no kernel is released at exit. Callers must
// hold cacheLock() while they use the reference.
std::map<int, Ref<JXKernel>>& cache() {
  static auto* kernels = new std::map<int, Ref<JXKernel>>();
  return *kernels;
}

Ref<JXKernel> compile(const std::string& text) {
  Ref<MRMutableArray> kernels = JXKernel::kernelsWithString(MRString::stringWithUTF8String(text.c_str()).get());
  if (!kernels || kernels->count() == 0) return Ref<JXKernel>();
  return Ref<JXKernel>(static_cast<JXKernel*>(kernels->objectAtIndex(0)));
}

struct Info {
  int m = 2;
  float cx = 0, cy = 0, a = 0;
};

// Reads the array in the order outputImage fills it: M, centre, angle. Only a wrong container, a
// short array or a missing M fails, and the callers then ask for an infinite region.
bool infoOf(MRObject* userInfo, Info* out) {
  auto* info = dynamic_cast<MRArray*>(userInfo);
  if (info == nullptr || info->count() < 3) return false;
  auto* m = dynamic_cast<MRNumber*>(info->objectAtIndex(0));
  auto* c = dynamic_cast<JXVector*>(info->objectAtIndex(1));
  auto* a = dynamic_cast<MRNumber*>(info->objectAtIndex(2));
  if (m == nullptr) return false;
  // M stays at 2 or more because the fold loops halve M/4 or M/2, and a value of 0 there would
  // never leave the loop for even n.
  out->m = std::clamp(m->intValue(), 2, 2 * kLargestCount);
  out->cx = static_cast<float>(component(c, 0));
  out->cy = static_cast<float>(component(c, 1));
  out->a = floatOf(a);
  return true;
}

bool near(JXKaleidoscopePoint p, JXKaleidoscopePoint q) {
  return std::fabs(p.x - q.x) < 0.001f && std::fabs(p.y - q.y) < 0.001f;
}

// Points within 0.001 of the one visited before them go, and the first
// when it lies that close to the last.
void dropNearDuplicates(std::vector<JXKaleidoscopePoint>* list) {
  std::vector<JXKaleidoscopePoint> kept;
  // The comparison is with the preceding point of the full list, not with the last one kept, so a
  // run of points each close to the next shrinks to its first.
  for (size_t i = 0; i < list->size(); i++)
    if (i == 0 || !near((*list)[i], (*list)[i - 1])) kept.push_back((*list)[i]);
  if (kept.size() > 1 && near(kept.front(), list->back())) kept.erase(kept.begin());
  *list = std::move(kept);
}

}  // namespace

// M is the number of wedges in a full turn, two for each count. A count of 6.9 is cut to 6 and
// gives 12; null, 0 and negative counts give 2.
int JXKaleidoscopeDoubledCount(const MRNumber* count) {
  // The fold loops need M >= 2: a count of 0 would never leave them, a
  // negative one would fold wrongly. Beyond 2^20 mirrors the wedge is
  // below a millionth of a turn.
  const int n = count ? filter_support::saturatingInt32(std::trunc(count->doubleValue())) : 0;
  return 2 * std::clamp(n, 1, kLargestCount);
}

// Writes the folds for one M. For M = 12 the two abs calls leave 0 to 90 degrees and n = 3; the
// fold at 30 degrees then maps 30 to 90 onto -30 to 30, and the closing y-fold leaves the wedge
// from 0 to 30.
std::string JXKaleidoscopeKernelText(int m) {
  std::string text =
      "kernel vec4 kaleidoscope(sampler src, vec2 center, vec2 rota, vec2 rotb, vec2 rotc, vec2 rotd)\n"
      "{\n"
      "    vec2 t, t0, t1;\n"
      "\n"
      "    t = destCoord() - center;\n"
      "    t0.x = dot(t, rota);\n"
      "    t0.y = dot(t, rotb);\n";
  int n;
  // Where M divides by 4, mirroring in both axes leaves a quarter turn holding n = M/4 wedges.
  // Otherwise only the half plane is symmetric, with n = M/2 wedges, and n is odd for the even M
  // that outputImage passes.
  if ((m & 3) == 0) {
    text += "    // x-fold, y-fold\n    t0 = abs(t0);\n";
    n = m / 4;
  } else {
    text += "    // y-fold\n    t0.y = abs(t0.y);\n";
    n = m / 2;
  }
  float theta = 0.7853982f;
  // Each step halves the remaining sector: 45 degrees cuts the quarter turn, 22.5 the eighth, and
  // so on until n is odd.
  while (n % 2 == 0) {
    appendFold(&text, theta);
    n /= 2;
    theta *= 0.5f;
  }
  bool odd = false;
  // An odd number of wedges cannot be halved evenly, so the mirror stands on the wedge border just
  // below the middle and the longer part folds past the axis. For M = 10, n = 5 gives folds at 72
  // and 36 degrees, which leave -36 to 36.
  while (n > 1) {
    if (n & 1) odd = true;
    n >>= 1;
    appendFold(&text, oddAngle(m, n));
  }
  // Brings back the part that an odd step folded below the axis.
  if (odd) text += "    // y-fold\n    t0.y = abs(t0.y);\n";
  text +=
      "    t1.x = dot(t0, rotc);\n"
      "    t1.y = dot(t0, rotd);\n"
      "    return sample(src, samplerTransform(src, t1 + center));\n"
      "}\n";
  return text;
}

Ref<JXKernel> JXKaleidoscopeKernel(int m) {
  // One lock over look-up, building and insertion: two threads asking for
  // the same count get one kernel. The lock guard releases it on every
  // exit, an exception while compiling included, and leaves no entry.
  std::lock_guard<std::mutex> hold(cacheLock());
  auto& kernels = cache();
  auto found = kernels.find(m);
  if (found != kernels.end()) return found->second;
  // A failed build gives null, which is returned but not stored, so the next call for this count
  // compiles again.
  Ref<JXKernel> kernel = compile(JXKaleidoscopeKernelText(m));
  // Past the cache's size a count is built for each use and not kept.
  if (kernel && kernels.size() < kCacheSize) kernels.emplace(m, kernel);
  return kernel;
}

size_t JXKaleidoscopeCachedCount() {
  // Takes the lock itself, and the mutex is not recursive, so this must not be called while the
  // lock is held.
  std::lock_guard<std::mutex> hold(cacheLock());
  return cache().size();
}

// Keeps the part of the segment on the side the normal points to. The ends come in by value, so
// the outputs may be the very variables they were read from. On a result of 0 the outputs are left
// untouched; a segment lying on the border counts as outside.
int ClipSegmentToHalfplane(float* ox0, float* oy0, float* ox1, float* oy1, float x0, float y0, float x1, float y1,
                           float cx, float cy, float nx, float ny) {
  const float d0 = (x0 - cx) * nx + (y0 - cy) * ny, d1 = (x1 - cx) * nx + (y1 - cy) * ny;
  if (d0 <= 0 && d1 <= 0) return 0;
  if (d0 > 0 && d1 <= 0) {
    // The distances have opposite signs or one is 0, so the divisor is positive. With d0 = 3 and
    // d1 = -1, k is 0.75 and the end moves to three quarters of the way.
    const float k = d0 / (d0 - d1);
    x1 = x0 + (x1 - x0) * k;
    y1 = y0 + (y1 - y0) * k;
  } else if (d0 <= 0 && d1 > 0) {
    const float k = d1 / (d1 - d0);
    x0 = x1 + (x0 - x1) * k;
    y0 = y1 + (y0 - y1) * k;
  }
  *ox0 = x0, *oy0 = y0, *ox1 = x1, *oy1 = y1;
  return 1;
}

// Does to outlines what one kernel fold does to points: whatever lies on the negative side of the
// line through the centre is mirrored over, and a polygon across the line is split first. With up
// the side counterclockwise from theta is kept, otherwise the clockwise one.
void JXKaleidoscopeFoldPolys(JXKaleidoscopePolygons* polys, float cx, float cy, float theta, bool up) {
  float phi = static_cast<float>(static_cast<double>(theta) + kPi / 2);
  if (!up) phi = static_cast<float>(static_cast<double>(phi) - kPi);
  const float nx = std::cos(phi), ny = std::sin(phi);
  auto distance = [&](JXKaleidoscopePoint p) { return (p.x - cx) * nx + (p.y - cy) * ny; };
  const float c = std::cos(theta), s = std::sin(theta);
  const float c2 = c * c - s * s, s2 = static_cast<float>(2.0 * c * s);
  // The reflection is about a line through (cx, cy) and not the origin; tx and ty are the centre
  // minus its reflected image, so the centre maps to itself.
  const float tx = static_cast<float>((1.0 - c2) * cx - 2.0 * c * s * cy);
  const float ty = static_cast<float>((1.0 + c2) * cy - 2.0 * c * s * cx);
  auto mirror = [&](JXKaleidoscopePoint p) { return JXKaleidoscopePoint{c2 * p.x + s2 * p.y + tx, s2 * p.x - c2 * p.y + ty}; };
  for (size_t i = 0; i < polys->size(); i++) {
    std::vector<JXKaleidoscopePoint>& poly = (*polys)[i];
    if (poly.empty()) continue;
    bool crosses = false, allNegative = true;
    for (size_t j = 0; j < poly.size(); j++) {
      // The index wraps, so the edge from the last point to the first is tested too. A point on
      // the line counts as positive.
      const bool neg = distance(poly[j]) < 0, prevNeg = distance(poly[(j + poly.size() - 1) % poly.size()]) < 0;
      crosses = crosses || neg != prevNeg;
      allNegative = allNegative && neg;
    }
    if (!crosses) {
      if (allNegative)
        for (auto& p : poly) p = mirror(p);
      continue;
    }
    std::vector<JXKaleidoscopePoint> positive, negative;
    for (size_t j = 0; j <= poly.size(); j++) {
      const JXKaleidoscopePoint p = poly[j % poly.size()];
      if (j > 0) {
        const JXKaleidoscopePoint prev = poly[j - 1];
        const float dp = distance(prev), d = distance(p);
        if ((dp < 0) != (d < 0)) {
          // Exactly one of the two distances is negative, so the divisor cannot be 0. For dp = -1
          // and d = 3 the cut lies a quarter of the way along, and it goes to both halves to close
          // each of them.
          const float k = -dp / (d - dp);
          const JXKaleidoscopePoint x{prev.x + (p.x - prev.x) * k, prev.y + (p.y - prev.y) * k};
          positive.push_back(x);
          negative.push_back(x);
        }
      }
      if (j == poly.size()) break;  // the closing edge: the first point is not taken again
      (distance(p) < 0 ? negative : positive).push_back(p);
    }
    // A corner on or very near the line makes a cut point that coincides with it. Once these are
    // gone, a half with fewer than three points has no area and is dropped.
    dropNearDuplicates(&positive);
    dropNearDuplicates(&negative);
    if (negative.size() > 2)
      for (auto& p : negative) p = mirror(p);
    const bool keepPositive = positive.size() > 2, keepNegative = negative.size() > 2;
    if (keepPositive && keepNegative) {
      poly = std::move(positive);
      polys->insert(polys->begin() + static_cast<std::ptrdiff_t>(i) + 1, std::move(negative));
      i++;  // the inserted half is not visited again in this fold
    } else if (keepPositive) {
      poly = std::move(positive);
    } else if (keepNegative) {
      poly = std::move(negative);
    } else {
      polys->erase(polys->begin() + static_cast<std::ptrdiff_t>(i));
      // At i = 0 the unsigned index wraps around, and the loop's increment brings it back to 0,
      // where the next polygon now stands.
      i--;
    }
  }
}

Ref<MRDictionary> JXKaleidoscope::customAttributes() const {
  Ref<MRDictionary> count = filter_support::numberAttributes(kJXAttributeTypeScalar, {{kJXAttributeDefault, 6},
                                                                                      {kJXAttributeSliderMax, 64},
                                                                                      {kJXAttributeSliderMin, 1},
                                                                                      {kJXAttributeMin, 1}});
  return MRDictionary::dictionaryWithPairs({{S("inputCount").get(), count.get()}});
}

MRObject* JXKaleidoscope::outputImage() {
  if (filter_support::hasNonFiniteNumber(this)) return filter_support::autoreleased(inputImage);
  const float a = floatOf(inputAngle.get()), c = std::cos(a), s = std::sin(a);
  const int m = JXKaleidoscopeDoubledCount(inputCount.get());
  const float cx = static_cast<float>(component(inputCenter.get(), 0));
  const float cy = static_cast<float>(component(inputCenter.get(), 1));
  Ref<JXSampler> sampler = JXSampler::samplerWithImage(inputImage.get());
  const DXRect e = sampler ? sampler->definition()->extent() : DXRectNull;
  Ref<JXFilterShape> domain;
  if (DXRectEqualToRect(e, DXRectInfinite)) {
    domain = JXFilterShape::shapeWithRect(DXRectInfinite);
  } else {
    // The radius of the input's border inside the wedge.
    const float b = a + static_cast<float>(kTwoPi / static_cast<float>(m));
    const float nbx = std::sin(b), nby = -std::cos(b), nax = -s, nay = c;
    const float x0 = static_cast<float>(e.origin.x), y0 = static_cast<float>(e.origin.y);
    const float x1 = static_cast<float>(e.origin.x + e.size.width), y1 = static_cast<float>(e.origin.y + e.size.height);
    const float edges[4][4] = {{x0, y1, x1, y1}, {x1, y1, x1, y0}, {x1, y0, x0, y0}, {x0, y0, x0, y1}};
    float r = 0;
    for (const auto& edge : edges) {
      float p0, q0, p1, q1;
      if (!ClipSegmentToHalfplane(&p0, &q0, &p1, &q1, edge[0], edge[1], edge[2], edge[3], cx, cy, nax, nay)) continue;
      if (!ClipSegmentToHalfplane(&p0, &q0, &p1, &q1, p0, q0, p1, q1, cx, cy, nbx, nby)) continue;
      r = std::max({r, std::hypot(p0 - cx, q0 - cy), std::hypot(p1 - cx, q1 - cy)});
    }
    domain = JXFilterShape::shapeWithRect(DXRectMake(cx - r, cy - r, 2.0 * r, 2.0 * r));
  }
  Ref<JXKernel> kernel = JXKaleidoscopeKernel(m);
  // rota and rotb turn a point by minus the angle, so that the wedge starts on the x axis as the
  // folds expect; rotc and rotd turn the folded point back.
  Ref<JXVector> rota = JXVector::vectorWithX(c, s), rotb = JXVector::vectorWithX(-s, c);
  Ref<JXVector> rotc = JXVector::vectorWithX(c, -s), rotd = JXVector::vectorWithX(s, c);
  Ref<MRNumber> mNumber = MRNumber::numberWithInt(m);
  Ref<MRNumber> angle = inputAngle ? inputAngle : MRNumber::numberWithFloat(0);
  // infoOf relies on this order, and the first entry is the doubled count.
  Ref<MRArray> info = MRArray::arrayWithObjects({mNumber.get(), inputCenter.get(), angle.get()});
  Ref<JXImage> out = apply(kernel.get(),
                           {sampler.get(), inputCenter.get(), rota.get(), rotb.get(), rotc.get(), rotd.get(),
                            S(kJXApplyOptionDefinition).get(), static_cast<MRObject*>(domain.get()),
                            S(kJXApplyOptionUserInfo).get(), static_cast<MRObject*>(info.get()), nullptr},
                           MR_SELECTOR("kaleidoscopeROI:forRect:userInfo:"));
  return filter_support::autoreleased(out);
}

DXRect JXKaleidoscope::kaleidoscopeROI(int32_t index, DXRect d, MRObject* userInfo) {
  Info info;
  if (!infoOf(userInfo, &info)) return DXRectInfinite;
  // Up to M = 8 there are at most three folds, so the rectangle splits into at most eight
  // polygons. Beyond that the bound of the whole wedge is used.
  if (info.m > 8) return commonKaleidoscopeROI(index, d, userInfo);
  if (DXRectIsInfinite(d)) return DXRectInfinite;
  const float x = static_cast<float>(d.origin.x), y = static_cast<float>(d.origin.y);
  const float w = static_cast<float>(d.size.width), h = static_cast<float>(d.size.height);
  JXKaleidoscopePolygons polys{{{x, y + h}, {x + w, y + h}, {x + w, y}, {x, y}}};
  const float a = info.a;
  // The kernel folds in turned coordinates about the origin. Here the angle is added to each
  // mirror line and the centre is passed instead, so the polygons stay in image coordinates. The
  // order of folds must follow JXKaleidoscopeKernelText.
  JXKaleidoscopeFoldPolys(&polys, info.cx, info.cy, a, true);
  int n;
  if ((info.m & 3) == 0) {
    JXKaleidoscopeFoldPolys(&polys, info.cx, info.cy, static_cast<float>(static_cast<double>(a) + kPi / 2), false);
    n = info.m / 4;
  } else {
    n = info.m / 2;
  }
  float theta = 0.7853982f;
  while (n % 2 == 0) {
    JXKaleidoscopeFoldPolys(&polys, info.cx, info.cy, theta + a, false);
    n /= 2;
    theta *= 0.5f;
  }
  bool odd = false;
  while (n > 1) {
    if (n & 1) odd = true;
    n >>= 1;
    JXKaleidoscopeFoldPolys(&polys, info.cx, info.cy, a + oddAngle(info.m, n), false);
  }
  if (odd) JXKaleidoscopeFoldPolys(&polys, info.cx, info.cy, a, true);
  bool first = true;
  float minX = 0, minY = 0, maxX = 0, maxY = 0;
  for (const auto& poly : polys)
    for (const auto& p : poly) {
      if (first || p.x < minX) minX = p.x;
      if (first || p.x > maxX) maxX = p.x;
      if (first || p.y < minY) minY = p.y;
      if (first || p.y > maxY) maxY = p.y;
      first = false;
    }
  // Grows the bounds by 1 on each side: 10 to 30 becomes an origin of 9 and a size of 22, which
  // ends at 31.
  return DXRectMake(minX - 1, minY - 1, maxX - minX + 2, maxY - minY + 2);
}

// Mirroring keeps a point's distance from the centre, so whatever the rectangle holds lands in the
// wedge no farther out than its farthest corner. The result bounds that sector and may ask for
// more than is read.
DXRect JXKaleidoscope::commonKaleidoscopeROI(int32_t, DXRect d, MRObject* userInfo) {
  Info info;
  if (!infoOf(userInfo, &info) || DXRectIsInfinite(d)) return DXRectInfinite;
  const float a = info.a, b = a + static_cast<float>(kTwoPi / static_cast<float>(info.m));
  float r = 0;
  for (double X : {DXRectGetMinX(d), DXRectGetMaxX(d)})
    for (double Y : {DXRectGetMinY(d), DXRectGetMaxY(d)})
      r = std::max(r, static_cast<float>(std::hypot(X - info.cx, Y - info.cy)));
  float minX = info.cx, maxX = info.cx, minY = info.cy, maxY = info.cy;
  auto take = [&](float px, float py) {
    minX = std::min(minX, px), maxX = std::max(maxX, px);
    minY = std::min(minY, py), maxY = std::max(maxY, py);
  };
  take(info.cx + r * std::cos(a), info.cy + r * std::sin(a));
  take(info.cx + r * std::cos(b), info.cy + r * std::sin(b));
  const double quarter = kPi / 2;
  // k0 is the first quarter turn after a and k1 the last one up to b; the arc touches its bounding
  // circle's side at each of them. For a = 1.4 and M = 12, b is 1.92 and both are 1, so only the
  // top is taken.
  const double k0 = std::floor(a / quarter) + 1, k1 = std::floor(b / quarter);
  // Four quarter turns reach every side; more add nothing.
  for (double k = k0; k <= k1 && k < k0 + 4; k += 1) {
    // The mask also sorts negative quarter turns correctly, as -1 & 3 is 3, the bottom.
    switch (static_cast<int64_t>(k) & 3) {
      case 0: maxX = std::max(maxX, info.cx + r); break;
      case 1: maxY = std::max(maxY, info.cy + r); break;
      case 2: minX = std::min(minX, info.cx - r); break;
      default: minY = std::min(minY, info.cy - r); break;
    }
  }
  return DXRectMake(minX - 1, minY - 1, maxX - minX + 2, maxY - minY + 2);
}

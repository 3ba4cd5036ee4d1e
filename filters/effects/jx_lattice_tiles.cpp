#include "filters/effects/jx_lattice_tiles.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <initializer_list>

#include "filters/effects/effects_support.h"
#include "filters/filter_support.h"
#include "filters/kernel_slot.h"
#include "helvin/JXFilterKeys.h"
#include "image/api/jx_kernel.h"
#include "image/api/jx_sampler.h"
#include "platform/runtime/ivar.h"
#include "platform/runtime/message.h"

using effects::component;
using filter_support::floatOf;
using filter_support::S;

#define HV_LATTICE_METHODS(NAME)                                                                    \
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&NAME::outputImage>());              \
  cls->addMethod(MR_SELECTOR("regionOf:destRect:userInfo:"), MRImplementation<&NAME::regionOf>())
#define HV_LATTICE_ACUTE(NAME)                                                             \
  MR_DEFINE_CLASS(NAME, JXFilter, [](MRClass* cls) {                                       \
    MRAddIvar<&NAME::inputImage>(cls, "inputImage", "@\"JXImage\"");                       \
    MRAddIvar<&NAME::inputCenter>(cls, "inputCenter", "@\"JXVector\"");                    \
    MRAddIvar<&NAME::inputAngle>(cls, "inputAngle", "@\"MRNumber\"");                      \
    MRAddIvar<&NAME::inputAcuteAngle>(cls, "inputAcuteAngle", "@\"MRNumber\"");            \
    MRAddIvar<&NAME::inputWidth>(cls, "inputWidth", "@\"MRNumber\"");                      \
    HV_LATTICE_METHODS(NAME);                                                              \
  })
#define HV_LATTICE(NAME)                                                \
  MR_DEFINE_CLASS(NAME, JXFilter, [](MRClass* cls) {                    \
    MRAddIvar<&NAME::inputImage>(cls, "inputImage", "@\"JXImage\"");    \
    MRAddIvar<&NAME::inputCenter>(cls, "inputCenter", "@\"JXVector\""); \
    MRAddIvar<&NAME::inputAngle>(cls, "inputAngle", "@\"MRNumber\"");   \
    MRAddIvar<&NAME::inputWidth>(cls, "inputWidth", "@\"MRNumber\"");   \
    HV_LATTICE_METHODS(NAME);                                           \
  })

HV_LATTICE_ACUTE(JXParallelogramTile)
HV_LATTICE_ACUTE(JXFourfoldReflectedTile)
HV_LATTICE_ACUTE(JXFourfoldTranslatedTile)
HV_LATTICE(JXGlideReflectedTile)
HV_LATTICE(JXFourfoldRotatedTile)
HV_LATTICE(JXEightfoldReflectedTile)
HV_LATTICE(JXTriangleTile)
HV_LATTICE(JXSixfoldReflectedTile)
HV_LATTICE(JXTwelvefoldReflectedTile)
HV_LATTICE(JXSixfoldRotatedTile)
#undef HV_LATTICE
#undef HV_LATTICE_ACUTE
#undef HV_LATTICE_METHODS

namespace {

// Every lattice kernel takes the destination point d (relative to the
// centre c) to s = (i0·d, i1·d), the lattice coordinates scaled by k·det,
// folds s into the reference cell as t and reads the source at
// c + (mx·t, my·t), the lattice vectors u and v being the columns of
// (mx, my).
#define HV_LATTICE_HEAD(NAME)                                                           \
  "kernel vec4 " NAME "(sampler src, vec2 c, vec2 i0, vec2 i1, vec2 mx, vec2 my) {\n" \
  "  vec2 d = destCoord() - c;\n"                                                     \
  "  vec2 s = vec2(dot(i0, d), dot(i1, d));\n"
#define HV_LATTICE_TAIL                                \
  "  vec2 q = c + vec2(dot(mx, t), dot(my, t));\n"     \
  "  return sample(src, samplerTransform(src, q));\n" \
  "}\n"

// The triangle grid of the lattice coordinates ab (cells split along
// their short diagonal): the barycentric weights r of the point in its
// triangle, ordered from the vertex of label l = (i + 2j) mod 3 of its
// cell's corner (i, j), lower triangles (i, j), (i+1, j), (i, j+1), upper
// ones (i+1, j+1), (i+1, j), (i, j+1). Neighbouring triangles share the
// labels of their common edge, so the weights by label, w, reflect every
// triangle onto the one of labels 0, 1, 2.
#define HV_TRIANGLE_LABELS(AB)                                                             \
  "  vec2 n = floor(" AB ");\n"                                                            \
  "  vec2 f = " AB " - n;\n"                                                               \
  "  float up = step(1.0, f.x + f.y);\n"                                                   \
  "  vec3 r = mix(vec3(1.0 - f.x - f.y, f.x, f.y), vec3(f.x + f.y - 1.0, 1.0 - f.y, 1.0 - f.x), up);\n" \
  "  float m = n.x + 2.0 * n.y;\n"                                                         \
  "  float l = m - 3.0 * floor(m / 3.0);\n"                                                \
  "  float e1 = step(0.5, l) - step(1.5, l);\n"                                            \
  "  float e2 = step(1.5, l);\n"                                                           \
  "  vec3 w = r * (1.0 - e1 - e2) + vec3(r.z, r.x, r.y) * e1 + vec3(r.y, r.z, r.x) * e2;\n"

// Mirrored cells (k = 0.5 / det): each coordinate runs 0 → 1 → 0 over two
// cells.
const char kParallelogram[] = HV_LATTICE_HEAD("parallelogramTile")
    "  vec2 t = 1.0 - abs(1.0 - 2.0 * (s - floor(s)));\n" HV_LATTICE_TAIL;
// Translated cells.
const char kParallelogram2[] = HV_LATTICE_HEAD("parallelogramTile2")
    "  vec2 t = s - floor(s);\n" HV_LATTICE_TAIL;
// Every second row of cells is the first mirrored across v and moved by v.
const char kGlide[] = HV_LATTICE_HEAD("parallelogramGlideTile")
    "  float m = s.y - 2.0 * floor(s.y * 0.5);\n"
    "  float x = s.x - floor(s.x);\n"
    "  float g = step(1.0, m);\n"
    "  vec2 t = vec2(mix(x, 1.0 - x, g), m - g);\n" HV_LATTICE_TAIL;
// Four cells about their common corner, each turned a quarter further.
const char kRotation1[] = HV_LATTICE_HEAD("rotationTile1")
    "  vec2 n = floor(s);\n"
    "  vec2 f = s - n;\n"
    "  vec2 par = n - 2.0 * floor(n * 0.5);\n"
    "  vec2 r0 = mix(f, vec2(f.y, 1.0 - f.x), par.x);\n"
    "  vec2 r1 = mix(vec2(1.0 - f.y, f.x), 1.0 - f, par.x);\n"
    "  vec2 t = mix(r0, r1, par.y);\n" HV_LATTICE_TAIL;
// The square about each lattice point mirrored across its axes and
// diagonals onto the eighth 0 <= y <= x <= 1/2.
const char kEightfold[] = HV_LATTICE_HEAD("eightfoldTile")
    "  vec2 a = abs(s - floor(s + 0.5));\n"
    "  vec2 t = vec2(max(a.x, a.y), min(a.x, a.y));\n" HV_LATTICE_TAIL;
// The equilateral triangle of the centroids of the cell's two halves and
// the corner v, mirrored across its sides: its grid coordinates
// (a, b) = (2X + Y, Y - X), X and Y the lattice coordinates less 1/3.
const char kTriangle[] = HV_LATTICE_HEAD("triangleTile")
    "  vec2 xy = s - 0.3333333333333333;\n"
    "  vec2 ab = vec2(2.0 * xy.x + xy.y, xy.y - xy.x);\n"
    HV_TRIANGLE_LABELS("ab")
    "  vec2 t = w.x * vec2(0.3333333333333333, 0.3333333333333333) + w.y * vec2(0.6666666666666666, 0.6666666666666666)"
    " + vec2(0.0, w.z);\n" HV_LATTICE_TAIL;
// The triangles c, c + u, c + v mirrored onto each other, then folded
// across their medians onto the sixth nearest c and c + v: the weights
// sorted, the largest for c, the middle one for c + v.
const char kTriangle2[] = HV_LATTICE_HEAD("triangleTile2")
    HV_TRIANGLE_LABELS("s")
    "  float hi = max(max(w.x, w.y), w.z);\n"
    "  float lo = min(min(w.x, w.y), w.z);\n"
    "  vec2 t = vec2(lo, w.x + w.y + w.z - hi - lo);\n" HV_LATTICE_TAIL;
// Sixfold turns about the lattice points: the weights of the point's
// triangle in counter-clockwise order, turned to start at the nearest
// corner, which goes to c, the next two to c + u and c + v.
const char kRotation2[] = HV_LATTICE_HEAD("rotationTile2")
    "  vec2 n = floor(s);\n"
    "  vec2 f = s - n;\n"
    "  float up = step(1.0, f.x + f.y);\n"
    "  vec3 r = mix(vec3(1.0 - f.x - f.y, f.x, f.y), vec3(1.0 - f.y, f.x + f.y - 1.0, 1.0 - f.x), up);\n"
    "  float e1 = step(r.x, r.y) * step(r.z, r.y);\n"
    "  float e2 = (1.0 - e1) * step(r.x, r.z) * step(r.y, r.z);\n"
    "  vec3 o = r * (1.0 - e1 - e2) + vec3(r.y, r.z, r.x) * e1 + vec3(r.z, r.x, r.y) * e2;\n"
    "  vec2 t = vec2(o.y, o.z);\n" HV_LATTICE_TAIL;

#undef HV_TRIANGLE_LABELS
#undef HV_LATTICE_TAIL
#undef HV_LATTICE_HEAD

std::atomic<JXKernel*> parallelogramSlot{nullptr}, parallelogram2Slot{nullptr}, glideSlot{nullptr},
    rotation1Slot{nullptr}, eightfoldSlot{nullptr}, triangleSlot{nullptr}, triangle2Slot{nullptr},
    rotation2Slot{nullptr};

enum class Vectors { acute, square, hexagonal_double, hexagonal_float };
enum class Box { cell, glide, eighth, triangle, twelfth, kite };

struct Member {
  const char* source;
  std::atomic<JXKernel*>* slot;
  Vectors vectors;
  double k;  // k·det
  Box box;
  bool outset;
};

constexpr double kPi = 3.141592653589793;

struct V2 {
  float x, y;
};

V2 scaled(float w, double angle) {
  return V2{static_cast<float>(w * std::cos(angle)), static_cast<float>(w * std::sin(angle))};
}

// The reference box of the member for the centre c, the angle a, the
// width w and the lattice vectors u, v.
DXRect referenceBox(Box box, V2 c, float a, float w, V2 u, V2 v) {
  const V2 dirA{std::cos(a), std::sin(a)};
  auto along = [&](double length, V2 dir) {
    return V2{c.x + static_cast<float>(length * dir.x), c.y + static_cast<float>(length * dir.y)};
  };
  auto plus = [](V2 p, V2 q) { return V2{p.x + q.x, p.y + q.y}; };
  V2 pts[4] = {c, c, c, c};
  size_t n = 0;
  auto add = [&](V2 p) { pts[n++] = p; };
  switch (box) {
    case Box::cell:
      add(c), add(plus(c, u)), add(plus(c, v)), add(plus(plus(c, u), v));
      break;
    case Box::glide: {
      const V2 v2{v.x + v.x, v.y + v.y};
      add(c), add(plus(c, u)), add(plus(c, v2)), add(plus(plus(c, u), v2));
      break;
    }
    case Box::eighth: {
      const double d = static_cast<double>(a) + kPi / 4;
      add(c), add(along(w / 2.0, dirA)), add(along(w / std::sqrt(2.0), V2{float(std::cos(d)), float(std::sin(d))}));
      break;
    }
    case Box::triangle:
      add(along(w / std::sqrt(3.0), dirA)), add(along(2.0 * w / std::sqrt(3.0), dirA)), add(plus(c, v));
      break;
    case Box::twelfth: {
      const double d = static_cast<double>(a) + kPi / 6;
      add(c), add(along(w / 2.0, V2{float(std::cos(d)), float(std::sin(d))})), add(along(w / std::sqrt(3.0), dirA));
      break;
    }
    case Box::kite: {
      const double d0 = static_cast<double>(a) - kPi / 6, d1 = static_cast<double>(a) + kPi / 6;
      add(c), add(along(w / 2.0, V2{float(std::cos(d0)), float(std::sin(d0))}));
      add(along(w / 2.0, V2{float(std::cos(d1)), float(std::sin(d1))})), add(along(w / std::sqrt(3.0), dirA));
      break;
    }
  }
  float minX = pts[0].x, maxX = pts[0].x, minY = pts[0].y, maxY = pts[0].y;
  for (size_t i = 1; i < n; i++) {
    minX = std::min(minX, pts[i].x), maxX = std::max(maxX, pts[i].x);
    minY = std::min(minY, pts[i].y), maxY = std::max(maxY, pts[i].y);
  }
  return DXRectMake(minX, minY, maxX - minX, maxY - minY);
}

MRObject* latticeOutput(JXFilter* filter, const Member& m, JXImage* image, JXVector* centre, const MRNumber* angle,
                        const MRNumber* acute, const MRNumber* width) {
  if (filter_support::hasNonFiniteNumber(filter)) return filter_support::autoreleased(Ref<JXImage>(image));
  const float a = floatOf(angle), w = floatOf(width), b = floatOf(acute);
  V2 u{}, v{};
  switch (m.vectors) {
    case Vectors::acute:
      u = scaled(w, a), v = scaled(w, static_cast<float>(a + b));
      break;
    case Vectors::square:
      u = scaled(w, a), v = V2{static_cast<float>(-w * std::sin(static_cast<double>(a))),
                               static_cast<float>(w * std::cos(static_cast<double>(a)))};
      break;
    case Vectors::hexagonal_double:
      u = scaled(w, a - kPi / 6), v = scaled(w, a + kPi / 6);
      break;
    case Vectors::hexagonal_float:
      u = scaled(w, a - static_cast<float>(kPi / 6)), v = scaled(w, a + static_cast<float>(kPi / 6));
      break;
  }
  const float det = u.x * v.y - u.y * v.x;
  const float k = static_cast<float>(m.k) / det;
  // A lattice of no area (a width or an acute angle of 0) folds the plane
  // onto a line: there is no tiling.
  if (det == 0 || !std::isfinite(k)) return effects::noResultFor(filter, "the lattice");
  const V2 c{static_cast<float>(component(centre, 0)), static_cast<float>(component(centre, 1))};
  const DXRect box = referenceBox(m.box, c, a, w, u, v);
  Ref<JXVector> info = JXVector::vectorWithX(box.origin.x, box.origin.y, box.size.width, box.size.height);
  Ref<JXVector> i0 = JXVector::vectorWithX(v.y * k, -v.x * k), i1 = JXVector::vectorWithX(-u.y * k, u.x * k);
  Ref<JXVector> mx = JXVector::vectorWithX(u.x, v.x), my = JXVector::vectorWithX(u.y, v.y);
  Ref<JXSampler> sampler = JXSampler::samplerWithImage(image);
  Ref<JXImage> out = filter->apply(JXFilterKernelFromSource(m.source, m.slot),
                                   {sampler.get(), centre, i0.get(), i1.get(), mx.get(), my.get(),
                                    S(kJXApplyOptionUserInfo).get(), static_cast<MRObject*>(info.get()), nullptr},
                                   MR_SELECTOR("regionOf:destRect:userInfo:"));
  return filter_support::autoreleased(out);
}

DXRect latticeRegion(const Member& m, DXRect destRect, MRObject* userInfo) {
  auto* box = dynamic_cast<JXVector*>(userInfo);
  if (box == nullptr || box->count() < 4) return destRect;
  const DXRect r = DXRectMake(box->valueAtIndex(0), box->valueAtIndex(1), box->valueAtIndex(2), box->valueAtIndex(3));
  return m.outset ? DXRectMake(r.origin.x - 1, r.origin.y - 1, r.size.width + 2, r.size.height + 2) : r;
}

Ref<MRDictionary> widthAttributes(bool acute) {
  using filter_support::numberAttributes;
  Ref<MRDictionary> width = numberAttributes(kJXAttributeTypeDistance, {{kJXAttributeDefault, 100},
                                                                        {kJXAttributeIdentity, 100},
                                                                        {kJXAttributeMin, 0},
                                                                        {kJXAttributeSliderMin, 1},
                                                                        {kJXAttributeSliderMax, 200}});
  if (!acute) return MRDictionary::dictionaryWithPairs({{S("inputWidth").get(), width.get()}});
  Ref<MRDictionary> angle = numberAttributes(kJXAttributeTypeAngle, {{kJXAttributeDefault, kPi / 2},
                                                                     {kJXAttributeIdentity, kPi / 2},
                                                                     {kJXAttributeSliderMin, -kPi},
                                                                     {kJXAttributeSliderMax, kPi}});
  return MRDictionary::dictionaryWithPairs(
      {{S("inputWidth").get(), width.get()}, {S("inputAcuteAngle").get(), angle.get()}});
}

const Member kParallelogramMember{kParallelogram, &parallelogramSlot, Vectors::acute, 0.5, Box::cell, false};
const Member kTranslatedMember{kParallelogram2, &parallelogram2Slot, Vectors::acute, 1, Box::cell, false};
const Member kGlideMember{kGlide, &glideSlot, Vectors::square, 1, Box::glide, false};
const Member kRotation1Member{kRotation1, &rotation1Slot, Vectors::square, 1, Box::cell, false};
const Member kEightfoldMember{kEightfold, &eightfoldSlot, Vectors::square, 1, Box::eighth, true};
const Member kTriangleMember{kTriangle, &triangleSlot, Vectors::hexagonal_double, 1, Box::triangle, true};
const Member kTwelvefoldMember{kTriangle2, &triangle2Slot, Vectors::hexagonal_float, 1, Box::twelfth, true};
const Member kRotation2Member{kRotation2, &rotation2Slot, Vectors::hexagonal_float, 1, Box::kite, true};

}  // namespace

#define HV_LATTICE_BODY(NAME, MEMBER, ACUTE, ACUTE_INPUT)                                             \
  Ref<MRDictionary> NAME::customAttributes() const { return widthAttributes(ACUTE); }                 \
  MRObject* NAME::outputImage() {                                                                     \
    return latticeOutput(this, MEMBER, inputImage.get(), inputCenter.get(), inputAngle.get(), ACUTE_INPUT, \
                         inputWidth.get());                                                           \
  }                                                                                                   \
  DXRect NAME::regionOf(int32_t, DXRect destRect, MRObject* userInfo) {                               \
    return latticeRegion(MEMBER, destRect, userInfo);                                                 \
  }

HV_LATTICE_BODY(JXParallelogramTile, kParallelogramMember, true, inputAcuteAngle.get())
HV_LATTICE_BODY(JXFourfoldReflectedTile, kParallelogramMember, true, inputAcuteAngle.get())
HV_LATTICE_BODY(JXFourfoldTranslatedTile, kTranslatedMember, true, inputAcuteAngle.get())
HV_LATTICE_BODY(JXGlideReflectedTile, kGlideMember, false, nullptr)
HV_LATTICE_BODY(JXFourfoldRotatedTile, kRotation1Member, false, nullptr)
HV_LATTICE_BODY(JXEightfoldReflectedTile, kEightfoldMember, false, nullptr)
HV_LATTICE_BODY(JXTriangleTile, kTriangleMember, false, nullptr)
HV_LATTICE_BODY(JXSixfoldReflectedTile, kTriangleMember, false, nullptr)
HV_LATTICE_BODY(JXTwelvefoldReflectedTile, kTwelvefoldMember, false, nullptr)
HV_LATTICE_BODY(JXSixfoldRotatedTile, kRotation2Member, false, nullptr)
#undef HV_LATTICE_BODY

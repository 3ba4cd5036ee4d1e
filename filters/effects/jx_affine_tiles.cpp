/*
 * Implements four filters that fill the plane from one image by mapping each destination point
 * back to a source point. The outputImage methods check their inputs, work out the inverse mapping
 * once on the CPU and pass it to a kernel as vectors, so the kernel has little to do per pixel.
 * The three tiling filters also pass an object as user info, from which their ROI method learns
 * which part of the source a destination needs. The order of the vectors in that object, and the
 * formulas in the kernel and the ROI method, must be kept in step.
 */
#include "filters/effects/jx_affine_tiles.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "filters/compute_3x3_matrix.h"
#include "filters/effects/effects_support.h"
#include "filters/filter_support.h"
#include "filters/kernel_slot.h"
#include "helvin/JXFilterKeys.h"
#include "helvin/JXSampler.h"
#include "image/api/array_utils.h"
#include "image/api/jx_filter_shape.h"
#include "image/api/jx_kernel.h"
#include "image/api/jx_sampler.h"
#include "platform/razador/affine_transform.h"
#include "platform/razador/array.h"
#include "platform/runtime/ivar.h"
#include "platform/runtime/message.h"

using effects::component;
using effects::floatNumber;
using filter_support::floatOf;
using filter_support::S;

// In these registrations the ROI selectors must match the strings given to apply further down.
// JXAffineClamp registers none, since it passes none.
MR_DEFINE_CLASS(JXAffineClamp, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXAffineClamp::inputImage>(cls, "inputImage", "@\"JXImage\"");
  MRAddIvar<&JXAffineClamp::inputTransform>(cls, "inputTransform", "@\"MRAffineTransform\"");
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXAffineClamp::outputImage>());
})
MR_DEFINE_CLASS(JXAffineTile, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXAffineTile::inputImage>(cls, "inputImage", "@\"JXImage\"");
  MRAddIvar<&JXAffineTile::inputTransform>(cls, "inputTransform", "@\"MRAffineTransform\"");
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXAffineTile::outputImage>());
  cls->addMethod(MR_SELECTOR("affineROI:forRect:userInfo:"), MRImplementation<&JXAffineTile::affineROI>());
})
MR_DEFINE_CLASS(JXOpTile, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXOpTile::inputImage>(cls, "inputImage", "@\"JXImage\"");
  MRAddIvar<&JXOpTile::inputCenter>(cls, "inputCenter", "@\"JXVector\"");
  MRAddIvar<&JXOpTile::inputScale>(cls, "inputScale", "@\"MRNumber\"");
  MRAddIvar<&JXOpTile::inputAngle>(cls, "inputAngle", "@\"MRNumber\"");
  MRAddIvar<&JXOpTile::inputWidth>(cls, "inputWidth", "@\"MRNumber\"");
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXOpTile::outputImage>());
  cls->addMethod(MR_SELECTOR("regionOf:destRect:userInfo:"), MRImplementation<&JXOpTile::regionOf>());
})
MR_DEFINE_CLASS(JXPerspectiveTile, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXPerspectiveTile::inputImage>(cls, "inputImage", "@\"JXImage\"");
  MRAddIvar<&JXPerspectiveTile::inputTopLeft>(cls, "inputTopLeft", "@\"JXVector\"");
  MRAddIvar<&JXPerspectiveTile::inputTopRight>(cls, "inputTopRight", "@\"JXVector\"");
  MRAddIvar<&JXPerspectiveTile::inputBottomRight>(cls, "inputBottomRight", "@\"JXVector\"");
  MRAddIvar<&JXPerspectiveTile::inputBottomLeft>(cls, "inputBottomLeft", "@\"JXVector\"");
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXPerspectiveTile::outputImage>());
  cls->addMethod(MR_SELECTOR("regionOf:destRect:userInfo:"), MRImplementation<&JXPerspectiveTile::regionOf>());
})

namespace {

// The transformed input read through a clamping sampler whose matrix is
// the transform: edge pixels repeat over the plane.
const char kNoOp[] =
    "kernel vec4 no_op(sampler src) {\n"
    "  return sample(src, samplerCoord(src));\n"
    "}\n";
// The destination point taken back through the inverse transform
// (rows ac = (a', c'), bd = (b', d'), translation t), brought into the
// source extent (origin o, size s.xy + 1, reciprocals s.zw) by whole
// tiles, and kept half a pixel inside it for the bilinear read.
const char kAffineTile[] =
    "kernel vec4 affineTile(sampler src, vec2 t, vec2 o, vec2 ac, vec2 bd, vec4 s) {\n"
    "  vec2 p = destCoord();\n"
    "  vec2 q = vec2(dot(ac, p), dot(bd, p)) + t - o;\n"
    "  vec2 n = s.xy + 1.0;\n"
    "  vec2 l = q - n * floor(q * s.zw);\n"
    "  l = clamp(l, vec2(0.5, 0.5), s.xy + 0.5);\n"
    "  return sample(src, samplerTransform(src, o + l));\n"
    "}\n";
// The destination split into W × W cells anchored at the centre c
// (p = (1/W, W)); a cell with corner g (relative to c) shows the square of
// the source whose corner is M·g + c.
const char kOpTile[] =
    "kernel vec4 opTile(sampler src, vec2 c, vec2 p, vec4 m) {\n"
    "  vec2 d = destCoord() - c;\n"
    "  vec2 g = floor(d * p.x) * p.y;\n"
    "  vec2 q = vec2(m.x * g.x + m.y * g.y, m.z * g.x + m.w * g.y) + c + (d - g);\n"
    "  return sample(src, samplerTransform(src, q));\n"
    "}\n";
// The destination taken to tile coordinates by the projective map
// (s = V1·P / V3·P and t = V2·P / V3·P, P = (x, y, 1), in source pixels),
// brought into one tile of size S.xy and read at O plus that point.
const char kPerspectiveTile[] =
    "kernel vec4 perspectiveTile(sampler src, vec3 v1, vec3 v2, vec3 v3, vec2 o, vec4 s) {\n"
    "  vec3 p = vec3(destCoord(), 1.0);\n"
    "  vec2 u = vec2(dot(v1, p), dot(v2, p)) * (1.0 / dot(v3, p));\n"
    "  vec2 l = u - s.xy * floor(u * s.zw);\n"
    "  l = clamp(l, vec2(0.5, 0.5), s.xy - 0.5);\n"
    "  return sample(src, samplerTransform(src, o + l));\n"
    "}\n";

// The collapsed transform: the source pixel at the point t everywhere
// (the engine's sampler matrix places the image, so a matrix without area
// has no inverse to read through).
const char kClampPoint[] =
    "kernel vec4 clampPoint(sampler src, vec2 t) {\n"
    "  return sample(src, samplerTransform(src, t));\n"
    "}\n";

// Kept apart from noOpSlot because JXAffineClamp picks one of two kernels depending on its
// transform.
std::atomic<JXKernel*> clampPointSlot{nullptr};
std::atomic<JXKernel*> noOpSlot{nullptr}, affineTileSlot{nullptr}, opTileSlot{nullptr}, perspectiveTileSlot{nullptr};

// The default and the identity are two separate objects because scaleBy changes its object in
// place; sharing one would turn the identity into a 0.4 scale as well.
Ref<MRDictionary> transformAttributes() {
  Ref<MRAffineTransform> scaled = MRAffineTransform::transform();
  scaled->scaleBy(0.4);
  Ref<MRAffineTransform> identity = MRAffineTransform::transform();
  Ref<MRDictionary> transform = MRDictionary::dictionaryWithPairs({
      {S(kJXAttributeDefault).get(), scaled.get()},
      {S(kJXAttributeIdentity).get(), identity.get()},
  });
  return MRDictionary::dictionaryWithPairs({{S("inputTransform").get(), transform.get()}});
}

// A source extent the tiles can repeat: finite and not empty.
bool tileable(DXRect e) {
  // The tiling filters divide by the width and height to get the reciprocals their kernels use, so
  // a zero or non-finite size must be stopped before that.
  return !DXRectIsNull(e) && !DXRectIsInfinite(e) && std::isfinite(e.size.width) && std::isfinite(e.size.height) &&
         e.size.width > 0 && e.size.height > 0;
}

// A missing array, a short one and an element of another class all come back as null, so the ROI
// methods need just one null test per vector.
JXVector* vectorAt(MRArray* a, size_t i) {
  return a && i < a->count() ? dynamic_cast<JXVector*>(a->objectAtIndex(i)) : nullptr;
}

}  // namespace

// An MRAffineTransform is copied field by field, with m11, m12, m21 and m22 becoming a, b, c and
// d. Any other value, nil included, is left to JX_affineTransform.
DXAffineTransform JXTileTransformOf(const MRObject* value) {
  if (auto* affine = dynamic_cast<const MRAffineTransform*>(value)) {
    const MRAffineTransformStruct m = affine->transformStruct();
    return DXAffineTransformMake(m.m11, m.m12, m.m21, m.m22, m.tX, m.tY);
  }
  return JX_affineTransform(value);
}

Ref<MRDictionary> JXAffineClamp::customAttributes() const { return transformAttributes(); }
Ref<MRDictionary> JXAffineTile::customAttributes() const { return transformAttributes(); }

// Takes one of two paths by the transform's determinant, which is the factor by which it scales
// areas. A uniform scale of 0.05 has 0.0025 and is drawn normally; 0.03 has 0.0009 and counts as
// collapsed. The absolute value makes mirrored transforms follow the same rule.
MRObject* JXAffineClamp::outputImage() {
  if (filter_support::hasNonFiniteNumber(this)) return filter_support::autoreleased(inputImage);
  DXAffineTransform t = JXTileTransformOf(inputTransform.get());
  // A transform that all but collapses the image collapses it wholly: every
  // point then reads the source pixel at the translation.
  if (std::fabs(t.a * t.d - t.b * t.c) < 0.0016) {
    Ref<JXSampler> sampler = JXSampler::samplerWithImage_keysAndValues(
        inputImage.get(), {{S(kJXSamplerWrapMode).get(), S(kJXSamplerWrapClamp).get()}});
    // The point is constant over the plane, so the result is one flat colour; clamping gives an
    // edge pixel when the translation lies outside the image.
    Ref<JXVector> at = JXVector::vectorWithX(t.tx, t.ty);
    return filter_support::autoreleased(
        apply(JXFilterKernelFromSource(kClampPoint, &clampPointSlot), {sampler.get(), at.get(), nullptr}));
  }
  Ref<MRArray> matrix = JX_arrayWithAffineTransform(t);
  // The matrix goes into the sampler, so the kernel just samples at its own coordinate and the
  // transform does not have to be inverted here.
  Ref<JXSampler> sampler = JXSampler::samplerWithImage_keysAndValues(
      inputImage.get(),
      {{S(kJXSamplerWrapMode).get(), S(kJXSamplerWrapClamp).get()}, {S(kJXSamplerAffineMatrix).get(), matrix.get()}});
  Ref<JXImage> out = apply(JXFilterKernelFromSource(kNoOp, &noOpSlot), {sampler.get(), nullptr});
  return filter_support::autoreleased(out);
}

// Each check protects a later step: the extent is tested before its reciprocals are taken, and the
// determinant before the transform is inverted.
MRObject* JXAffineTile::outputImage() {
  if (filter_support::hasNonFiniteNumber(this)) return filter_support::autoreleased(inputImage);
  Ref<JXSampler> sampler = JXSampler::samplerWithImage_keysAndValues(
      inputImage.get(), {{S(kJXSamplerWrapMode).get(), S(kJXSamplerWrapClamp).get()}});
  if (!sampler) return nullptr;  // the kernel's nil-argument exception is the caller's due
  const DXRect e = sampler->extent();
  if (!tileable(e)) return effects::noResultFor(this, "inputImage");
  const DXAffineTransform t = JXTileTransformOf(inputTransform.get());
  const double det = t.a * t.d - t.b * t.c;
  // The second test catches determinants that are not zero but too small to invert: for 1e−310 the
  // reciprocal overflows to infinity. A NaN determinant fails it too.
  if (det == 0 || !std::isfinite(1.0 / det)) return effects::noResultFor(this, "inputTransform");
  // The kernel starts from a destination point and needs its source point, hence the inverse.
  const DXAffineTransform i = DXAffineTransformInvert(t);
  const double w = e.size.width, h = e.size.height;
  Ref<JXVector> tr = JXVector::vectorWithX(i.tx, i.ty), o = JXVector::vectorWithX(e.origin.x, e.origin.y);
  // The coefficients are grouped by output coordinate, so that the kernel gets x from dot(ac, p)
  // and y from dot(bd, p).
  Ref<JXVector> ac = JXVector::vectorWithX(i.a, i.c), bd = JXVector::vectorWithX(i.b, i.d);
  // For a width of 100 the kernel gets 99 and 0.01. A point at 250 from the origin lands at 250 −
  // 100 · 2 = 50, and one at −30 at −30 + 100 = 70, because floor rounds down for negative values
  // as well. The clamp then keeps it within 0.5 to 99.5.
  Ref<JXVector> s = JXVector::vectorWithX(w - 1, h - 1, 1 / w, 1 / h);
  // The sampler is passed twice, once as the kernel's source and once as user info, where
  // affineROI reads its extent.
  Ref<JXImage> out = apply(JXFilterKernelFromSource(kAffineTile, &affineTileSlot),
                           {sampler.get(), tr.get(), o.get(), ac.get(), bd.get(), s.get(),
                            S(kJXApplyOptionUserInfo).get(), static_cast<MRObject*>(sampler.get()), nullptr},
                           MR_SELECTOR("affineROI:forRect:userInfo:"));
  return filter_support::autoreleased(out);
}

// Asks for the whole source whatever the destination, since even a small destination can straddle
// a tile border and need opposite sides of the image.
DXRect JXAffineTile::affineROI(int32_t, DXRect destRect, MRObject* userInfo) {
  auto* sampler = dynamic_cast<JXSampler*>(userInfo);
  return sampler ? sampler->extent() : destRect;
}

// These rows cover the scale and the width; the centre and the angle get no entry here.
Ref<MRDictionary> JXOpTile::customAttributes() const {
  using filter_support::numberAttributes;
  Ref<MRDictionary> scale = numberAttributes(kJXAttributeTypeScalar, {{kJXAttributeDefault, 2.8},
                                                                      {kJXAttributeIdentity, 1},
                                                                      {kJXAttributeMin, 0},
                                                                      {kJXAttributeSliderMin, 0.1},
                                                                      {kJXAttributeSliderMax, 10}});
  Ref<MRDictionary> width = numberAttributes(kJXAttributeTypeDistance, {{kJXAttributeDefault, 65},
                                                                        {kJXAttributeIdentity, 65},
                                                                        {kJXAttributeMin, 0},
                                                                        {kJXAttributeSliderMin, 1},
                                                                        {kJXAttributeSliderMax, 1000}});
  return MRDictionary::dictionaryWithPairs({{S("inputScale").get(), scale.get()}, {S("inputWidth").get(), width.get()}});
}

// The picture is cut into square cells that are copied without being scaled or turned themselves;
// scale and angle affect just where in the source each cell starts.
MRObject* JXOpTile::outputImage() {
  if (filter_support::hasNonFiniteNumber(this)) return filter_support::autoreleased(inputImage);
  const float scale = floatOf(inputScale.get()), a = floatOf(inputAngle.get()), w = floatOf(inputWidth.get());
  // Scale and width are both divided by below, so a zero in either ends here with a log line that
  // names the input.
  if (scale == 0) return effects::noResultFor(this, "inputScale");
  if (w == 0) return effects::noResultFor(this, "inputWidth");
  const float k = 1.0f / scale;
  // This is a rotation combined with 1/scale, stored row by row. At scale 2, angle 0 and width 65,
  // a point 100 right of the centre lies in the cell starting at 65; that cell reads from 32.5, so
  // the point shows the source at 32.5 + 35 = 67.5 from the centre.
  Ref<JXVector> m = JXVector::vectorWithX(std::cos(a) * k, std::sin(a) * k, -std::sin(a) * k, std::cos(a) * k);
  // Both the width and its reciprocal are passed, so that the kernel finds a cell's corner with
  // multiplications alone.
  Ref<JXVector> p = JXVector::vectorWithX(1.0 / static_cast<double>(w), w);
  Ref<JXVector> centre = inputCenter ? inputCenter : JXVector::vectorWithX(0, 0);
  // regionOf reads these by position: centre, cell size, matrix.
  Ref<MRArray> info = MRArray::arrayWithObjects({centre.get(), p.get(), m.get()});
  Ref<JXSampler> sampler = JXSampler::samplerWithImage(inputImage.get());
  Ref<JXImage> out = apply(JXFilterKernelFromSource(kOpTile, &opTileSlot),
                           {sampler.get(), inputCenter.get(), p.get(), m.get(), S(kJXApplyOptionUserInfo).get(),
                            static_cast<MRObject*>(info.get()), nullptr},
                           MR_SELECTOR("regionOf:destRect:userInfo:"));
  return filter_support::autoreleased(out);
}

// Finds the source rectangle by repeating the kernel's cell arithmetic for the outermost cells the
// destination touches. Missing user info or an infinite destination gives the infinite rectangle,
// which asks for everything.
DXRect JXOpTile::regionOf(int32_t, DXRect d, MRObject* userInfo) {
  auto* info = dynamic_cast<MRArray*>(userInfo);
  JXVector *c = vectorAt(info, 0), *p = vectorAt(info, 1), *m = vectorAt(info, 2);
  if (c == nullptr || p == nullptr || m == nullptr || DXRectIsInfinite(d)) return DXRectInfinite;
  const float cx = static_cast<float>(component(c, 0)), cy = static_cast<float>(component(c, 1));
  const float inv = static_cast<float>(component(p, 0)), w = static_cast<float>(component(p, 1));
  const float m0 = static_cast<float>(component(m, 0)), m1 = static_cast<float>(component(m, 1));
  const float m2 = static_cast<float>(component(m, 2)), m3 = static_cast<float>(component(m, 3));
  // Rounding down to the cell corner must match the kernel, because a pixel's source position
  // depends on its whole cell and not just on its own place.
  const double gx0 = std::floor((d.origin.x - cx) * inv) * w, gy0 = std::floor((d.origin.y - cy) * inv) * w;
  const double gx1 = std::floor((d.origin.x + d.size.width - cx) * inv) * w;
  const double gy1 = std::floor((d.origin.y + d.size.height - cy) * inv) * w;
  double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
  // The four extreme cells are enough: the matrix is linear, so the corners of the cells between
  // them land inside the box of these four.
  const double q[4][2] = {{gx1, gy0}, {gx1, gy1}, {gx0, gy1}, {gx0, gy0}};
  for (const auto& g : q) {
    const double x = m0 * g[0] + m1 * g[1] + cx, y = m2 * g[0] + m3 * g[1] + cy;
    minX = std::min(minX, x);
    minY = std::min(minY, y);
    // The width is added because a cell reads a full square from its corner. With the centre at 0,
    // width 10 and scale 2, a destination from 5 to 25 touches cells 0 to 20; their corners map to
    // 0 and 10, so the source range is 0 to 20.
    maxX = std::max(maxX, x + w);
    maxY = std::max(maxY, y + w);
  }
  // One test of the sum covers the four bounds, since an infinity or NaN in any of them leaves the
  // sum non-finite.
  if (!std::isfinite(minX + minY + maxX + maxY)) return DXRectInfinite;
  return DXRectMake(minX, minY, maxX - minX, maxY - minY);
}

Ref<MRDictionary> JXPerspectiveTile::customAttributes() const {
  using filter_support::positionAttribute;
  // The y axis points up: the top corners have the larger y values.
  return MRDictionary::dictionaryWithPairs({
      {S("inputTopLeft").get(), positionAttribute(118, 484).get()},
      {S("inputTopRight").get(), positionAttribute(646, 507).get()},
      {S("inputBottomRight").get(), positionAttribute(548, 140).get()},
      {S("inputBottomLeft").get(), positionAttribute(155, 153).get()},
  });
}

// Computes the projective map from the four corners to a unit square, scales it to the size of the
// source and hands its rows to the kernel.
MRObject* JXPerspectiveTile::outputImage() {
  if (filter_support::hasNonFiniteNumber(this)) return filter_support::autoreleased(inputImage);
  Ref<JXSampler> sampler = JXSampler::samplerWithImage(inputImage.get());
  if (!sampler) return nullptr;
  const DXRect e = sampler->extent();
  if (!tileable(e)) return effects::noResultFor(this, "inputImage");
  float m[9];
  // The corners go in around the outline, starting at the bottom left and passing the bottom right
  // and top right; swapping two of them would cross the quadrilateral's sides.
  JXCompute3x3Matrix(m, component(inputBottomLeft.get(), 0), component(inputBottomLeft.get(), 1),
                     component(inputBottomRight.get(), 0), component(inputBottomRight.get(), 1),
                     component(inputTopRight.get(), 0), component(inputTopRight.get(), 1),
                     component(inputTopLeft.get(), 0), component(inputTopLeft.get(), 1));
  // Corners on one line (or coinciding) map the plane to no square: the
  // matrix is singular or not finite.
  const double det = static_cast<double>(m[0]) * (static_cast<double>(m[4]) * m[8] - static_cast<double>(m[5]) * m[7]) -
                     static_cast<double>(m[3]) * (static_cast<double>(m[1]) * m[8] - static_cast<double>(m[2]) * m[7]) +
                     static_cast<double>(m[6]) * (static_cast<double>(m[1]) * m[5] - static_cast<double>(m[2]) * m[4]);
  bool finite = std::isfinite(det);
  // The entries are checked as well as the determinant because they are passed on to the kernel
  // themselves.
  for (float v : m) finite = finite && std::isfinite(v);
  if (!finite || det == 0) return effects::noResultFor(this, "the corners");
  const double w = e.size.width, h = e.size.height;
  // The matrix is stored by columns, so a row takes every third entry. Multiplying the first row
  // by the width and the second by the height turns unit-square coordinates into source pixels;
  // the third row is the common divisor and stays unscaled.
  Ref<JXVector> v1 = JXVector::vectorWithX(w * m[0], w * m[3], w * m[6]);
  Ref<JXVector> v2 = JXVector::vectorWithX(h * m[1], h * m[4], h * m[7]);
  Ref<JXVector> v3 = JXVector::vectorWithX(m[2], m[5], m[8]);
  Ref<JXVector> o = JXVector::vectorWithX(e.origin.x, e.origin.y);
  // Unlike the vector in JXAffineTile this holds the full size and not the size less one, and its
  // kernel clamps to s.xy − 0.5 accordingly.
  Ref<JXVector> s = JXVector::vectorWithX(w, h, 1 / w, 1 / h);
  // The sampler's extent is not available to regionOf, so origin and size travel in the array with
  // the three rows. Their order is the one regionOf reads them in.
  Ref<MRArray> info = MRArray::arrayWithObjects({v1.get(), v2.get(), v3.get(), o.get(), s.get()});
  Ref<JXImage> out = apply(JXFilterKernelFromSource(kPerspectiveTile, &perspectiveTileSlot),
                           {sampler.get(), v1.get(), v2.get(), v3.get(), o.get(), s.get(),
                            S(kJXApplyOptionUserInfo).get(), static_cast<MRObject*>(info.get()), nullptr},
                           MR_SELECTOR("regionOf:destRect:userInfo:"));
  return filter_support::autoreleased(out);
}

// Maps the destination's corners through the kernel's projective formula, takes their bounding box
// and folds it into one tile along each axis.
DXRect JXPerspectiveTile::regionOf(int32_t, DXRect d, MRObject* userInfo) {
  auto* info = dynamic_cast<MRArray*>(userInfo);
  JXVector *v1 = vectorAt(info, 0), *v2 = vectorAt(info, 1), *v3 = vectorAt(info, 2), *o = vectorAt(info, 3),
           *s = vectorAt(info, 4);
  if (v1 == nullptr || v2 == nullptr || v3 == nullptr || o == nullptr || s == nullptr) return DXRectInfinite;
  const double ox = component(o, 0), oy = component(o, 1);
  auto f = [](const JXVector* v, size_t i) { return static_cast<float>(component(v, i)); };
  const float tw = f(s, 0), th = f(s, 1), rw = f(s, 2), rh = f(s, 3);
  // Even an infinite destination needs no more than one tile, because the kernel brings each point
  // back into the source extent.
  if (DXRectIsInfinite(d)) return DXRectMake(ox, oy, tw, th);
  float minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
  for (double X : {DXRectGetMinX(d), DXRectGetMaxX(d)})
    for (double Y : {DXRectGetMinY(d), DXRectGetMaxY(d)}) {
      // The divisor is shared by x and y, as in the kernel; a change to the formula there has to
      // be repeated here.
      const float q = static_cast<float>(f(v3, 0) * X + f(v3, 1) * Y + f(v3, 2));
      const float x = static_cast<float>(f(v1, 0) * X + f(v1, 1) * Y + f(v1, 2)) / q;
      const float y = static_cast<float>(f(v2, 0) * X + f(v2, 1) * Y + f(v2, 2)) / q;
      minX = std::min(minX, x);
      maxX = std::max(maxX, x);
      minY = std::min(minY, y);
      maxY = std::max(maxY, y);
    }
  // Per axis: the part of one tile the mapped corners cover, or the whole
  // tile where they straddle a tile border.
  auto axis = [](float lo, float hi, float size, float inverse, double* offset, double* extent) {
    // Positions are measured in tiles from here on: t0 is where the range starts and t how long it
    // is.
    const float t0 = lo * inverse, t = (hi - lo) * inverse;
    // For a size of 100, a range of 130 to 180 gives t0 = 1.3 and t = 0.5; both ends lie in tile
    // 1, so the offset is 30 and the extent 50. A range of 130 to 230 ends in tile 2 and takes the
    // whole tile. An infinite bound, as from a zero divisor, takes it too.
    if (std::isfinite(t0) && std::isfinite(t) && std::floor(t0) == std::floor(t0 + t)) {
      *offset = (t0 - std::floor(t0)) * size;
      *extent = size * t;
    } else {
      *offset = 0;
      *extent = size;
    }
  };
  double x0, xs, y0, ys;
  // The axes are independent: a range that crosses a border in x takes the full width but can
  // still keep a short extent in y.
  axis(minX, maxX, tw, rw, &x0, &xs);
  axis(minY, maxY, th, rh, &y0, &ys);
  // The offsets are relative to the tile, so the source origin is added last, as the kernel does
  // when it samples at o + l.
  return DXRectMake(ox + x0, oy + y0, xs, ys);
}

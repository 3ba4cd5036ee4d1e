/*
 * Warps an image into a quadrilateral with one kernel pass. outputImage turns the four corners
 * into a projective matrix and four edge lines, hands them to the kernel as vectors and limits the
 * result to the corners' bounding box. The matrix vectors also travel along as user info, from
 * which perspectiveROI works out how much of the source a destination rectangle needs. The kernel
 * and perspectiveROI must therefore use the same formula for the source point.
 */
#include "filters/processing/jx_quad_transform.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "filters/compute_3x3_matrix.h"
#include "filters/filter_support.h"
#include "filters/kernel_slot.h"
#include "helvin/JXFilterKeys.h"
#include "helvin/JXSampler.h"
#include "image/api/jx_filter_shape.h"
#include "image/api/jx_kernel.h"
#include "image/api/jx_sampler.h"
#include "platform/razador/array.h"
#include "platform/runtime/ivar.h"
#include "platform/runtime/message.h"

using filter_support::S;

MR_DEFINE_CLASS(JXPerspectiveTransform, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXPerspectiveTransform::inputImage>(cls, "inputImage", "@\"JXImage\"");
  MRAddIvar<&JXPerspectiveTransform::inputTopLeft>(cls, "inputTopLeft", "@\"JXVector\"");
  MRAddIvar<&JXPerspectiveTransform::inputTopRight>(cls, "inputTopRight", "@\"JXVector\"");
  MRAddIvar<&JXPerspectiveTransform::inputBottomRight>(cls, "inputBottomRight", "@\"JXVector\"");
  MRAddIvar<&JXPerspectiveTransform::inputBottomLeft>(cls, "inputBottomLeft", "@\"JXVector\"");
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXPerspectiveTransform::outputImage>());
  // The selector must match the one outputImage gives to apply, since that is how the application
  // names its region callback.
  cls->addMethod(MR_SELECTOR("perspectiveROI:forRect:userInfo:"),
                 MRImplementation<&JXPerspectiveTransform::perspectiveROI>());
})

namespace {

// A destination point d samples the source at o + (v1·d, v2·d) / (v3·d),
// with d = (X, Y, 1); each edge vector gives the point's distance inside
// that edge plus 0.5, so the product of the four, each clamped to 0…1, is
// the pixel's coverage by the quadrilateral.
const char kPerspective[] =
    "kernel vec4 perspective(sampler src, vec3 v1, vec3 v2, vec3 v3, vec3 e1, vec3 e2, vec3 e3, vec3 e4,"
    " vec2 o) {\n"
    "  vec3 d = vec3(destCoord(), 1.0);\n"
    "  float q = dot(v3, d);\n"
    "  vec2 p = o + vec2(dot(v1, d), dot(v2, d)) / q;\n"
    "  float c = clamp(dot(e1, d), 0.0, 1.0) * clamp(dot(e2, d), 0.0, 1.0)"
    " * clamp(dot(e3, d), 0.0, 1.0) * clamp(dot(e4, d), 0.0, 1.0);\n"
    "  return sample(src, samplerTransform(src, p)) * c;\n"
    "}\n";

std::atomic<JXKernel*> perspectiveSlot{nullptr};

struct Corner {
  double x = 0, y = 0;
};

// A missing corner counts as (0, 0), so the geometry below needs no null checks.
Corner cornerOf(const JXVector* v) { return v ? Corner{v->X(), v->Y()} : Corner{}; }

Ref<JXVector> edge(Corner from, Corner to) {
  float a = 0, b = 0, c = 0;
  edgefunctioncoefficients(&a, &b, &c, static_cast<float>(from.x), static_cast<float>(from.y),
                           static_cast<float>(to.x), static_cast<float>(to.y));
  return JXVector::vectorWithX(a, b, c);
}


}  // namespace

void edgefunctioncoefficients(float* a, float* b, float* c, float x0, float y0, float x1, float y1) {
  const float dx = x1 - x0, dy = y1 - y0;
  // From (0, 3) to (10, 3): dx = 10, dy = 0 and length 10 give a = 0, b = 1, c = -30 / 10 + 0.5 =
  // -2.5. A point at Y = 3 yields 0.5, half coverage, and one at Y = 4 yields 1.5, clamped to
  // full. The two points must differ, since the length is the divisor.
  const double length = std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy);
  *a = static_cast<float>(-dy / length);
  *b = static_cast<float>(dx / length);
  *c = static_cast<float>(static_cast<double>(x0 * y1 - y0 * x1) / length + 0.5);
}

Ref<MRDictionary> JXPerspectiveTransform::customAttributes() const {
  return MRDictionary::dictionaryWithPairs({
      {S("inputTopLeft").get(), filter_support::positionAttribute(118, 484).get()},
      {S("inputTopRight").get(), filter_support::positionAttribute(646, 507).get()},
      {S("inputBottomRight").get(), filter_support::positionAttribute(548, 140).get()},
      {S("inputBottomLeft").get(), filter_support::positionAttribute(155, 153).get()},
  });
}

MRObject* JXPerspectiveTransform::outputImage() {
  if (filter_support::hasNonFiniteNumber(this)) return filter_support::autoreleased(inputImage);
  Ref<JXSampler> sampler = JXSampler::samplerWithImage_keysAndValues(
      inputImage.get(), {{S(kJXSamplerFilterMode).get(), S(kJXSamplerFilterLinear).get()}});
  const DXRect extent = inputImage ? inputImage->extent() : DXRectMake(0, 0, 0, 0);
  const Corner tl = cornerOf(inputTopLeft.get()), tr = cornerOf(inputTopRight.get());
  const Corner br = cornerOf(inputBottomRight.get()), bl = cornerOf(inputBottomLeft.get());
  float m[9];
  JXCompute3x3Matrix(m, bl.x, bl.y, br.x, br.y, tr.x, tr.y, tl.x, tl.y);
  const double w = extent.size.width, h = extent.size.height;
  // The matrix acts on the row vector (X, Y, 1), so each kernel vector is a column of m, entries
  // 0, 3 and 6 for the first. The results are fractions of the image, which w and h stretch to
  // image units; the origin is added after the division by q and so stays a separate vector.
  Ref<JXVector> v1 = JXVector::vectorWithX(w * m[0], w * m[3], w * m[6]);
  Ref<JXVector> v2 = JXVector::vectorWithX(h * m[1], h * m[4], h * m[7]);
  Ref<JXVector> v3 = JXVector::vectorWithX(m[2], m[5], m[8]);
  Ref<JXVector> origin = JXVector::vectorWithX(extent.origin.x, extent.origin.y);
  // The corners are walked counter-clockwise with Y up, which puts the inside on the left of each
  // edge, where the edge function is positive. Swapping the ends of one edge would make its factor
  // 0 inside.
  Ref<JXVector> e1 = edge(bl, br), e2 = edge(br, tr), e3 = edge(tr, tl), e4 = edge(tl, bl);
  // The corners from customAttributes give X 118 to 646 and Y 140 to 507, a domain at (118, 140)
  // of size 528 by 367. Points of the box well outside the quadrilateral get coverage 0 from the
  // kernel.
  const double minX = std::min({tl.x, tr.x, br.x, bl.x}), maxX = std::max({tl.x, tr.x, br.x, bl.x});
  const double minY = std::min({tl.y, tr.y, br.y, bl.y}), maxY = std::max({tl.y, tr.y, br.y, bl.y});
  Ref<JXFilterShape> domain = JXFilterShape::shapeWithRect(DXRectMake(minX, minY, maxX - minX, maxY - minY));
  // perspectiveROI reads these four by position, so their order must be kept in step with it. The
  // edges are left out because they affect coverage, not the source position.
  Ref<MRArray> userInfo = MRArray::arrayWithObjects({v1.get(), v2.get(), v3.get(), origin.get()});
  Ref<JXImage> out = apply(JXFilterKernelFromSource(kPerspective, &perspectiveSlot),
                           {sampler.get(), v1.get(), v2.get(), v3.get(), e1.get(), e2.get(), e3.get(), e4.get(),
                            origin.get(), S(kJXApplyOptionDefinition).get(), static_cast<MRObject*>(domain.get()),
                            S(kJXApplyOptionUserInfo).get(), static_cast<MRObject*>(userInfo.get()), nullptr},
                           MR_SELECTOR("perspectiveROI:forRect:userInfo:"));
  return filter_support::autoreleased(out);
}

DXRect JXPerspectiveTransform::perspectiveROI(int32_t, DXRect r, MRObject* userInfo) {
  auto* info = dynamic_cast<MRArray*>(userInfo);
  if (info == nullptr || info->count() < 4) return r;
  const JXVector* vs[4];
  for (size_t i = 0; i < 4; i++) {
    vs[i] = dynamic_cast<const JXVector*>(info->objectAtIndex(i));
    if (vs[i] == nullptr) return r;
  }
  const float v1[3] = {float(vs[0]->X()), float(vs[0]->Y()), float(vs[0]->Z())};
  const float v2[3] = {float(vs[1]->X()), float(vs[1]->Y()), float(vs[1]->Z())};
  const float v3[3] = {float(vs[2]->X()), float(vs[2]->Y()), float(vs[2]->Z())};
  const double ox = vs[3]->X(), oy = vs[3]->Y();
  const double x = r.origin.x, y = r.origin.y, w = r.size.width, h = r.size.height;
  // A projective map keeps straight lines straight, so while q keeps one sign over r, the bounding
  // box of the four mapped corners encloses the mapped rectangle.
  const double corners[4][2] = {{x, y + h}, {x + w, y + h}, {x, y}, {x + w, y}};
  float minX = 0, minY = 0, maxX = 0, maxY = 0;
  for (int i = 0; i < 4; i++) {
    const double X = corners[i][0], Y = corners[i][1];
    const float q = static_cast<float>(v3[0] * X + v3[1] * Y + v3[2]);
    // With v1 = (0.5, 0, 0), v2 = (0, 0.5, 0), v3 = (0, 0, 1), origin (10, 0) and r = (0, 0, 100,
    // 40), sx runs from 10 to 60 and sy from 0 to 20, so the result is (10, 0, 50, 20).
    const float sx = static_cast<float>(ox + static_cast<float>((v1[0] * X + v1[1] * Y + v1[2]) / q));
    const float sy = static_cast<float>(oy + static_cast<float>((v2[0] * X + v2[1] * Y + v2[2]) / q));
    // The first corner seeds all four bounds, so their initial zeros never enter the result.
    if (i == 0 || sx < minX) minX = sx;
    if (i == 0 || sx > maxX) maxX = sx;
    if (i == 0 || sy < minY) minY = sy;
    if (i == 0 || sy > maxY) maxY = sy;
  }
  return DXRectMake(minX, minY, maxX - minX, maxY - minY);
}

/*
 * Turns one image into another as two neighbouring side faces of a cube making a quarter turn
 * about its vertical axis. outputImage projects the three vertical edges of these faces, faceOf
 * derives from each face's corners the map back to its image and its edge lines, and one kernel
 * draws both faces in a single pass. The map rows and the extent also travel as user info to
 * regionOf, which applies the same map to a destination rectangle's corners. Kernel parameters,
 * argument list and user info layout therefore have to change together.
 */
#include "filters/effects/jx_rotating_cube_transition.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "filters/effects/effects_support.h"
#include "filters/filter_support.h"
#include "filters/kernel_slot.h"
#include "filters/processing/jx_quad_transform.h"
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

MR_DEFINE_CLASS(JXRotatingCubeTransition, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXRotatingCubeTransition::inputImage>(cls, "inputImage", "@\"JXImage\"");
  MRAddIvar<&JXRotatingCubeTransition::inputTargetImage>(cls, "inputTargetImage", "@\"JXImage\"");
  MRAddIvar<&JXRotatingCubeTransition::inputExtent>(cls, "inputExtent", "@\"JXVector\"");
  MRAddIvar<&JXRotatingCubeTransition::inputTime>(cls, "inputTime", "@\"MRNumber\"");
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXRotatingCubeTransition::outputImage>());
  // outputImage passes this selector to apply, so both spellings have to agree.
  cls->addMethod(MR_SELECTOR("regionOf:destRect:userInfo:"),
                 MRImplementation<&JXRotatingCubeTransition::regionOf>());
})

namespace {

// Each face, for P = (X, Y, 1): its image read at
// (r1·P ÷ r3·P, height - r2·P ÷ r3·P), covered where it lies inside all
// four edges (each edge value is 0.5 less the point's distance inside, so
// 1 - value, held to 0…1, is the pixel's share on that side), drawn when
// it faces the viewer and darkened by its shade. The source face is drawn
// over the target face. Reading points are held near the images.
#define HV_CUBE_FACE(S, R1, R2, R3, E1, E2, E3, E4, F, SH, H)                                             \
  "  float q" S " = dot(" R3 ", P);\n"                                                                    \
  "  vec2 at" S " = vec2(dot(" R1 ", P) / q" S ", " H " - dot(" R2 ", P) / q" S ");\n"                   \
  "  vec4 e" S " = samplerExtent(" S ");\n"                                                               \
  "  at" S " = clamp(at" S ", e" S ".xy - vec2(1.0), e" S ".xy + e" S ".zw + vec2(1.0));\n"                \
  "  float c" S " = clamp(1.0 - dot(" E1 ", P), 0.0, 1.0) * clamp(1.0 - dot(" E2 ", P), 0.0, 1.0)"       \
  " * clamp(1.0 - dot(" E3 ", P), 0.0, 1.0) * clamp(1.0 - dot(" E4 ", P), 0.0, 1.0);\n"                   \
  "  vec4 f" S " = sample(" S ", samplerTransform(" S ", at" S ")) * (c" S " * clamp(" F ", 0.0, 1.0)"   \
  " * clamp(" SH ", 0.0, 1.0));\n"

// The macro's first argument names the sampler and also ends each local name (qsrc, qtrgt), which
// keeps the two expansions apart. Coverage, facing and shade scale all four channels, alpha
// included, and the last line lets the target through by what the source's alpha leaves.
const char kRotatingCube[] =
    "kernel vec4 rotatingCubeTransition(sampler src, sampler trgt, vec3 s1, vec3 s2, vec3 s3, vec3 se1,"
    " vec3 se2, vec3 se3, vec3 se4, float sf, float ss, float sh, vec3 t1, vec3 t2, vec3 t3, vec3 te1,"
    " vec3 te2, vec3 te3, vec3 te4, float tf, float ts, float th) {\n"
    "  vec3 P = vec3(destCoord(), 1.0);\n"
    HV_CUBE_FACE("src", "s1", "s2", "s3", "se1", "se2", "se3", "se4", "sf", "ss", "sh")
    HV_CUBE_FACE("trgt", "t1", "t2", "t3", "te1", "te2", "te3", "te4", "tf", "ts", "th")
    "  return fsrc + ftrgt * (1.0 - fsrc.a);\n"
    "}\n";
#undef HV_CUBE_FACE

std::atomic<JXKernel*> cubeSlot{nullptr};

struct Corner {
  float x, y;
};

// The line through two corners as (a, b, c), which the kernel evaluates by a dot product with (X,
// Y, 1). The order of the corners decides which side counts as inside.
Ref<JXVector> edgeVector(Corner from, Corner to) {
  float a = 0, b = 0, c = 0;
  edgefunctioncoefficients(&a, &b, &c, from.x, from.y, to.x, to.y);
  return JXVector::vectorWithX(a, b, c);
}

// One face's arguments: its map rows (the image's origin folded in, so
// the face's image lies over the extent's rectangle), its edges and its
// facing flag.
struct Face {
  Ref<JXVector> rows[3], edges[4];
  float facing = 0;
};

// The corners are the projected ones; ew, eh, ox and oy are the extent's size and origin, by which
// the unit-square map is stretched to image coordinates.
Face faceOf(Corner topLeft, Corner topRight, Corner bottomRight, Corner bottomLeft, float ew, float eh, float ox,
            float oy) {
  Face f;
  float m[9];
  perspectivecoefficients(m, topLeft.x, topLeft.y, topRight.x, topRight.y, bottomRight.x, bottomRight.y,
                          bottomLeft.x, bottomLeft.y);
  // m holds the map back to the unit square by columns: (m0, m3, m6) over (m2, m5, m8) is u.
  // Adding ox times the divisor row makes the quotient ew·u + ox, so the kernel needs no separate
  // offset.
  f.rows[0] = JXVector::vectorWithX(ew * m[0] + ox * m[2], ew * m[3] + ox * m[5], ew * m[6] + ox * m[8]);
  // v runs down from the top edge while the image's y runs up. The quotient is eh·v - oy, and the
  // kernel's height minus it gives eh·(1 - v) + oy.
  f.rows[1] = JXVector::vectorWithX(eh * m[1] - oy * m[2], eh * m[4] - oy * m[5], eh * m[7] - oy * m[8]);
  f.rows[2] = JXVector::vectorWithX(m[2], m[5], m[8]);
  // The edges go round the face in one direction, top, right, bottom, left, so the inside lies on
  // the same side of all four.
  f.edges[0] = edgeVector(topLeft, topRight);
  f.edges[1] = edgeVector(topRight, bottomRight);
  f.edges[2] = edgeVector(bottomRight, bottomLeft);
  f.edges[3] = edgeVector(bottomLeft, topLeft);
  // The cross product of the top and right edges. A face of 300 x 400 seen from the front gives
  // 300·(-400) - 0 < 0 and is drawn; from behind, left and right change places, the sign flips and
  // the flag is 0.
  const float v = (topRight.x - topLeft.x) * (bottomRight.y - topRight.y) -
                  (topRight.y - topLeft.y) * (bottomRight.x - topRight.x);
  f.facing = v > 0 ? 0.0f : 1.0f;  // NaN faces the viewer too
  return f;
}

}  // namespace

// Finds the map from a quadrilateral back to the unit square, its corners in order going to (0,0),
// (1,0), (1,1) and (0,1). It first solves the forward map x = (a·u + c·v + x0) / (g·u + h·v + 1),
// y likewise with b, d and y0, then inverts it.
void perspectivecoefficients(float m[9], float x0, float y0, float x1, float y1, float x2, float y2, float x3,
                             float y3) {
  const double sx = x0 - x1 + x2 - x3, sy = y0 - y1 + y2 - y3;
  double a, b, c, d, g, h;
  // Both sums are 0 exactly for a parallelogram, where the map is affine and g and h vanish.
  if (sx == 0 && sy == 0) {
    a = x1 - x0, b = y1 - y0, c = x2 - x1, d = y2 - y1, g = 0, h = 0;
  } else {
    const double dx12 = x1 - x2, dy32 = y3 - y2, dy12 = y1 - y2, dx32 = x3 - x2;
    // Becomes 0 when corners 1, 2 and 3 lie on one line; the quotients are then not finite.
    const double den = dx12 * dy32 - dy12 * dx32;
    g = (dy32 * sx - dx32 * sy) / den;
    h = (dx12 * sy - dy12 * sx) / den;
    a = static_cast<double>(x1 - x0) + g * x1;
    b = static_cast<double>(y1 - y0) + g * y1;
    c = static_cast<double>(x3 - x0) + h * x3;
    d = static_cast<double>(y3 - y0) + h * y3;
  }
  // The adjugate of the forward matrix. The determinant is not divided out, since it cancels in
  // each quotient. Corners (0,400), (300,400), (300,0), (0,0) give a = 300, d = -400, m0 = -400,
  // m4 = 300 and m7 = m8 = -120000, hence u = X/300 and v = 1 - Y/400.
  m[0] = static_cast<float>(d - h * y0);
  m[1] = static_cast<float>(g * y0 - b);
  m[2] = static_cast<float>(b * h - g * d);
  m[3] = static_cast<float>(h * x0 - c);
  m[4] = static_cast<float>(a - g * x0);
  m[5] = static_cast<float>(g * c - h * a);
  m[6] = static_cast<float>(c * y0 - d * x0);
  m[7] = static_cast<float>(x0 * b - a * y0);
  m[8] = static_cast<float>(a * d - b * c);
}

MRObject* JXRotatingCubeTransition::outputImage() {
  if (filter_support::hasNonFiniteNumber(this)) return filter_support::autoreleased(inputImage);
  Ref<JXSampler> src = JXSampler::samplerWithImage(inputImage.get());
  Ref<JXSampler> trgt = JXSampler::samplerWithImage(inputTargetImage.get());
  const double x = component(inputExtent.get(), 0), y = component(inputExtent.get(), 1);
  const double width = component(inputExtent.get(), 2), height = component(inputExtent.get(), 3);
  const float ew = static_cast<float>(width), eh = static_cast<float>(height);
  // The cube's face has no size: the projection divides by 0.
  if (!(ew > 0 && eh > 0) || !std::isfinite(ew) || !std::isfinite(eh))
    return effects::noResultFor(this, "inputExtent");
  // Time 0 to 1 is a quarter turn: at 0 the source face fills the extent, at 1 the target face
  // does.
  const float theta = static_cast<float>(floatOf(inputTime.get()) * M_PI * 0.5);
  const float sn = std::sin(theta), cs = std::cos(theta);
  const float hw = static_cast<float>(width * 0.5), hh = static_cast<float>(height * 0.5);
  const float cx = static_cast<float>(hw + x), cy = static_cast<float>(hh + y);
  // Seen from above the cube is a square with the extent's width as its side. P and Q are the
  // parts of half a side across and in depth, and z0 sets the axis back so far that the nearest
  // edge stays in the extent's plane.
  const float P = cs * hw, Q = sn * hw, z0 = -hw * (sn + cs);
  const float yB = cy - hh, yT = hh + cy;
  // The viewer's distance is the extent's diagonal: 500 for 300 x 400.
  const float V = static_cast<float>(2 * std::sqrt(static_cast<double>(hw * hw + hh * hh)));
  // The three vertical edges (position across, depth) projected.
  const float edgeX[3] = {cx - P - Q, (cx + P) - Q, (cx + P) + Q};
  // Apart from rounding these are -2Q, 0 and -2P. The middle edge, shared by both faces, keeps
  // depth 0 and so its full height throughout the turn.
  const float edgeZ[3] = {(z0 - Q) + P, P + (z0 + Q), (z0 + Q) - P};
  Corner top[3], bottom[3];
  float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  for (int i = 0; i < 3; i++) {
    // The share by which an edge is drawn towards the centre. For 300 x 400 at time 0 the last
    // edge has depth -300: f = 300/800 = 0.375, so it moves from 150 to 93.75 right of the centre
    // and its half height shrinks from 200 to 125.
    const float f = -edgeZ[i] / (V - edgeZ[i]);
    const float X = edgeX[i] + (cx - edgeX[i]) * f;
    top[i] = {X, yT + (cy - yT) * f};
    bottom[i] = {X, yB + (cy - yB) * f};
    // Gathers the box of all six projected corners, which becomes the output's domain.
    for (const Corner& c : {top[i], bottom[i]}) {
      if (!std::isfinite(c.x) || !std::isfinite(c.y)) return effects::noResultFor(this, "inputExtent");
      x0 = std::min(x0, c.x), y0 = std::min(y0, c.y), x1 = std::max(x1, c.x), y1 = std::max(y1, c.y);
    }
  }
  Ref<JXFilterShape> domain = JXFilterShape::shapeWithRect(DXRectMake(x0, y0, double(x1) - x0, double(y1) - y0));
  const float ox = static_cast<float>(x), oy = static_cast<float>(y);
  // Both faces use the same middle corners, top[1] and bottom[1], so they meet along one line
  // without a gap.
  const Face source = faceOf(top[0], top[1], bottom[1], bottom[0], ew, eh, ox, oy);
  const Face target = faceOf(top[1], top[2], bottom[2], bottom[1], ew, eh, ox, oy);
  Ref<MRNumber> sourceFlag = floatNumber(source.facing), targetFlag = floatNumber(target.facing);
  // The two shades add up to 1: the source fades from 1 to 0 while the target rises, and halfway
  // both are 0.5.
  Ref<MRNumber> sourceShade = floatNumber(cs * cs), targetShade = floatNumber(sn * sn), faceHeight = floatNumber(eh);
  Ref<JXVector> extent = JXVector::vectorWithX(x, y, width, height);
  // regionOf reads this by position: 0 to 2 the source's rows, 3 to 5 the target's, 6 and 7 the
  // extent once per sampler, so that 6 + samplerIndex finds it.
  Ref<MRArray> info = MRArray::arrayWithObjects({source.rows[0].get(), source.rows[1].get(), source.rows[2].get(),
                                                 target.rows[0].get(), target.rows[1].get(), target.rows[2].get(),
                                                 extent.get(), extent.get()});
  // The arguments follow the kernel's parameters in order. The samplers come first, source then
  // target, which is the numbering regionOf relies on.
  Ref<JXImage> out = apply(
      JXFilterKernelFromSource(kRotatingCube, &cubeSlot),
      {src.get(), trgt.get(), source.rows[0].get(), source.rows[1].get(), source.rows[2].get(),
       source.edges[0].get(), source.edges[1].get(), source.edges[2].get(), source.edges[3].get(), sourceFlag.get(),
       sourceShade.get(), faceHeight.get(), target.rows[0].get(), target.rows[1].get(), target.rows[2].get(),
       target.edges[0].get(), target.edges[1].get(), target.edges[2].get(), target.edges[3].get(), targetFlag.get(),
       targetShade.get(), faceHeight.get(), S(kJXApplyOptionDefinition).get(), static_cast<MRObject*>(domain.get()),
       S(kJXApplyOptionUserInfo).get(), static_cast<MRObject*>(info.get()), nullptr},
      MR_SELECTOR("regionOf:destRect:userInfo:"));
  return filter_support::autoreleased(out);
}

// Maps the four corners of the destination rectangle as the kernel maps a pixel and takes the box
// around the results. An unknown sampler index or unusable user info gives back the destination
// rectangle.
DXRect JXRotatingCubeTransition::regionOf(int32_t samplerIndex, DXRect d, MRObject* userInfo) {
  auto* info = dynamic_cast<MRArray*>(userInfo);
  if (info == nullptr || info->count() < 8 || samplerIndex < 0 || samplerIndex > 1) return d;
  const size_t base = samplerIndex == 0 ? 0 : 3;
  const JXVector* rows[3];
  for (size_t i = 0; i < 3; i++) {
    rows[i] = dynamic_cast<const JXVector*>(info->objectAtIndex(base + i));
    if (rows[i] == nullptr) return d;
  }
  auto* extent = dynamic_cast<const JXVector*>(info->objectAtIndex(6 + samplerIndex));
  const DXRect e = DXRectMake(component(extent, 0), component(extent, 1), component(extent, 2), component(extent, 3));
  float r[3][3];
  for (size_t i = 0; i < 3; i++)
    for (size_t k = 0; k < 3; k++) r[i][k] = static_cast<float>(component(rows[i], k));
  const float EH = static_cast<float>(e.size.height);
  const float xs[2] = {static_cast<float>(d.origin.x), static_cast<float>(d.origin.x + d.size.width)};
  const float ys[2] = {static_cast<float>(d.origin.y), static_cast<float>(d.origin.y + d.size.height)};
  // Starting from infinities of the opposite sign, the first finite corner sets all four bounds.
  float u0 = INFINITY, v0 = INFINITY, u1 = -INFINITY, v1 = -INFINITY;
  for (float X : xs)
    for (float Y : ys) {
      // The kernel's own arithmetic. At time 0 with the extent (0, 0, 300, 400), the corner (100,
      // 100) has q = -120000, u = 100 and v = 400 - 300 = 100: the face lies exactly over its
      // image.
      const float q = r[2][0] * X + r[2][1] * Y + r[2][2];
      const float u = (r[0][0] * X + r[0][1] * Y + r[0][2]) / q;
      const float v = EH - (r[1][0] * X + r[1][1] * Y + r[1][2]) / q;
      u0 = std::fmin(u0, u), v0 = std::fmin(v0, v), u1 = std::fmax(u1, u), v1 = std::fmax(v1, v);
    }
  // A corner that maps to no place leaves the whole face.
  if (!(std::isfinite(u0) && std::isfinite(v0) && std::isfinite(u1) && std::isfinite(v1))) return e;
  // The face shows nothing beyond the extent, so a rectangle reaching past the face needs only the
  // part inside it.
  return DXRectIntersection(DXRectMake(u0, v0, double(u1) - u0, double(v1) - v0), e);
}

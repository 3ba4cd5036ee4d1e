// Geometry of render layers: the transform from a layer's bounds to its
// superlayer, where the contents sit in the bounds, the axis-aligned
// orientations, the perspective transform onto four corners and the
// reflection plane. Points are rows: p' = p × M, and a × b applies a
// first.

#include <algorithm>
#include <cmath>

#include "helvin/LVPointRect.h"
#include "helvin/LVTransform3DFunctions.h"
#include "platform/dizuzi/geometry.h"
#include "render/layers/layer.h"
#include "toolkit/transform3d.h"

namespace LV::Render {
namespace {

struct Offset {
  double x, y, z;
};

// The anchor point in the layer's bounds coordinates (relative to the
// bounds origin).
Offset anchor_offset(const Layer &layer) {
  const DXSize size = layer.bounds_size();
  // Without ext() the layer counts as anchored in its centre at depth 0: a 100 × 50 layer gives
  // (50, 25, 0). With it, the anchor is a fraction of the size, and only its z is an absolute
  // distance.
  if (!layer.ext()) return {size.width / 2, size.height / 2, 0};
  const DXPoint anchor = layer.anchor_point();
  return {anchor.x * size.width, anchor.y * size.height, layer.anchor_point_z()};
}

// m = m × other.
void then(LVTransform3D *m, const LVTransform3D &other) { LVTransform3DConcat_(m, m, &other); }

void then_translate(LVTransform3D *m, double x, double y, double z) { LVTransform3DTranslateRight_(m, x, y, z); }

// Places a contents size in a rectangle by gravity.
DXAffineTransform placement(uint32_t gravity, const DXRect &r, DXSize c) {
  // Each case maps contents space, with its corner at (0, 0) and size cw × ch, into r. Only the
  // resize gravities scale; the others keep the size, so larger contents stick out of r.
  const double x = r.origin.x, y = r.origin.y, w = r.size.width, h = r.size.height;
  const double cw = c.width, ch = c.height;
  auto translation = [](double tx, double ty) { return DXAffineTransform{1, 0, 0, 1, tx, ty}; };
  switch (gravity) {
    case kGravityCenter:
      return translation(x + w / 2 - cw / 2, y + h / 2 - ch / 2);
    // The top edge is the one at y + h, so y grows upwards here: with y 0, h 100 and contents 20
    // high, top gives ty 80 and bottom gives 0.
    case kGravityTop:
      return translation(x + w / 2 - cw / 2, y + h - ch);
    case kGravityBottom:
      return translation(x + w / 2 - cw / 2, y);
    case kGravityLeft:
      return translation(x, y + h / 2 - ch / 2);
    case kGravityRight:
      return translation(x + w - cw, y + h / 2 - ch / 2);
    case kGravityTopLeft:
      return translation(x, y + h - ch);
    case kGravityTopRight:
      return translation(x + w - cw, y + h - ch);
    case kGravityBottomLeft:
      return translation(x, y);
    case kGravityBottomRight:
      return translation(x + w - cw, y);
    case kGravityResize:
      // Equal sizes get a scale of exactly 1 without dividing, which also covers both being zero,
      // where the quotient would not be a number.
      return DXAffineTransform{w != cw ? w / cw : 1, 0, 0, h != ch ? h / ch : 1, x, y};
    case kGravityResizeAspect:
    case kGravityResizeAspectFill: {
      // For r 200 × 100 at the origin and contents 50 × 50, sx is 4 and sy is 2. Aspect takes 2
      // and centres the 100 wide result at x 50; aspect fill takes 4 and lets the 200 high result
      // hang over by 50 below and above.
      const double sx = w / cw, sy = h / ch;
      const double s = gravity == kGravityResizeAspect ? std::min(sx, sy) : std::max(sx, sy);
      return DXAffineTransform{s, 0, 0, s, x + (w - s * cw) / 2, y + (h - s * ch) / 2};
    }
    default:
      return DXAffineTransformIdentity;
  }
}

}  // namespace

// The cheap form of compute_frame_transform for a frame that is a pure translation. A size of 40 ×
// 20 anchored in the centre at position (100, 100) gives (80, 90). On false the offset is left
// unwritten. It knows nothing of a mirror line or an extra transform, so a caller that has either
// needs the full form.
bool Layer::compute_frame_offset(const Layer *parent, double offset[3]) const {
  if (transform() || geometry_flipped() || (parent && parent->sublayer_transform())) return false;
  const Offset a = anchor_offset(*this);
  const DXPoint origin = bounds_origin();
  offset[0] = position_.x - origin.x - a.x;
  offset[1] = position_.y - origin.y - a.y;
  offset[2] = z_position() - a.z;
  return true;
}

// Each step is appended on the right of m, so the steps act on a point in the order written:
// bounds origin, flip, anchor, own transform, position, mirror, then the parent's transforms. They
// do not commute, so moving one changes the result.
void Layer::compute_frame_transform(const Layer *parent, LVTransform3D *out, const double *mirror_line,
                                    const LVTransform3D *extra) const {
  LVTransform3D m = LVTransform3DIdentity;
  if (ext_) {
    const DXPoint origin = bounds_origin();
    then_translate(&m, -origin.x, -origin.y, 0);
  }
  if (geometry_flipped()) {
    // y ↦ height − y, after the origin.
    LVTransform3D flip = LVTransform3DIdentity;
    // The flip knows only the height, so the origin must be gone by now: with origin 10 and height
    // 50, a y of 10 becomes 0 and then 50.
    flip.m22 = -1;
    flip.m42 = bounds_size_.height;
    then(&m, flip);
  }
  const Offset a = anchor_offset(*this);
  const Vector *own = transform();
  const Vector *parent_sublayer = parent ? parent->sublayer_transform() : nullptr;
  // With nothing to apply between them, the move off the anchor and the move to the position merge
  // into one translation. The flip is already in m and needs no separate case.
  if (!mirror_line && !parent_sublayer && !extra && !own) {
    then_translate(&m, position_.x - a.x, position_.y - a.y, z_position() - a.z);
    *out = m;
    return;
  }
  // Puts the anchor at the origin, so that the layer's own transform turns and scales about it
  // before the position is added.
  then_translate(&m, -a.x, -a.y, -a.z);
  if (own) then(&m, own->transform());
  then_translate(&m, position_.x, position_.y, z_position());
  if (mirror_line) {
    // The line lies in the superlayer's space, hence after the position. The three steps make y ↦
    // 2f − y: with f 30, a y of 10 goes to −20, 20 and then 50.
    const double f = *mirror_line;
    if (f != 0) then_translate(&m, 0, -f, 0);
    LVTransform3D mirror = LVTransform3DIdentity;
    mirror.m22 = -1;
    then(&m, mirror);
    if (f != 0) then_translate(&m, 0, f, 0);
  }
  if (parent_sublayer || extra) {
    // An extra transform needs a parent, since it pivots about the parent's anchor even when the
    // parent has no sublayer transform.
    const DXSize size = parent->bounds_size();
    const DXPoint origin = parent->bounds_origin();
    const DXPoint anchor = parent->ext() ? parent->anchor_point() : DXPoint{0.5, 0.5};
    // The pivot includes the parent's bounds origin because points are in its bounds space by now:
    // origin 10, width 200 and anchor 0.5 give 110. The parent's sublayer transform acts before
    // the extra one.
    const double px = anchor.x * size.width + origin.x;
    const double py = anchor.y * size.height + origin.y;
    then_translate(&m, -px, -py, 0);
    if (parent_sublayer) then(&m, parent_sublayer->transform());
    if (extra) then(&m, *extra);
    then_translate(&m, px, py, 0);
  }
  *out = m;
}

void Layer::compute_contents_transform(uint32_t gravity, const DXRect &rect, DXSize contents_size,
                                       DXAffineTransform *out) {
  *out = placement(gravity, rect, contents_size);
}

void Layer::layer_contents_transform(DXSize contents_size, DXAffineTransform *out) const {
  DXAffineTransform m = placement(contents_gravity(), bounds(), contents_size);
  // The contents transform is appended after the gravity placement, so it works in bounds
  // coordinates, not in those of the contents.
  if (const Vector *t = contents_transform()) m = DXAffineTransformConcat(m, t->affine_transform());
  *out = m;
}

bool Layer::append_contents_transform(LVTransform3D *transform, bool translation_allowed, DXSize contents_size,
                                      DXSize *scale) const {
  DXAffineTransform m = placement(contents_gravity(), bounds(), contents_size);
  // The scale reported is that of the gravity alone, taken before the contents transform is
  // multiplied in.
  if (scale) *scale = DXSize{m.a, m.d};
  const Vector *t = contents_transform();
  // Placement leaves b and c at 0, so a and d of 1 mean a pure translation. Adding it to m41 and
  // m42 alone shifts a result by exactly (tx, ty) only where its w is 1, so translation_allowed
  // has to be false for other transforms.
  if (!t && m.a == 1 && m.d == 1 && translation_allowed) {
    transform->m41 += m.tx;
    transform->m42 += m.ty;
    return true;
  }
  if (t) m = DXAffineTransformConcat(m, t->affine_transform());
  LVTransform3DConcatAffineTransform_(transform, &m, transform);
  return false;
}

// Bit 4 swaps the axes, bit 2 negates x and bit 1 negates y, in that order, and the offset comes
// last. A swap also inverts bit 2, so 4 alone is the quarter turn (x, y) ↦ (−y, x) and 6 the plain
// swap: with 4 and dx 10, (3, 1) becomes (9, 3). The two other functions on orientations must read
// the bits alike.
void Layer::concat_simple_transform(DXAffineTransform *t, double dx, double dy, uint32_t orientation) {
  if (orientation & 4) {
    std::swap(t->a, t->b);
    std::swap(t->c, t->d);
    std::swap(t->tx, t->ty);
    orientation ^= 2;
  }
  if (orientation & 2) {
    t->a = -t->a;
    t->c = -t->c;
    t->tx = -t->tx;
  }
  if (orientation & 1) {
    t->b = -t->b;
    t->d = -t->d;
    t->ty = -t->ty;
  }
  t->tx += dx;
  t->ty += dy;
}

void Layer::concat_simple_transform(LVTransform3D *t, double dx, double dy, uint32_t orientation) {
  // The first two entries of each row feed the resulting x and y, so changing them in all four
  // rows applies the orientation after t.
  double *rows[4] = {&t->m11, &t->m21, &t->m31, &t->m41};
  if (orientation & 4) {
    for (double *row : rows) std::swap(row[0], row[1]);
    orientation ^= 2;
  }
  for (double *row : rows) {
    if (orientation & 2) row[0] = -row[0];
    if (orientation & 1) row[1] = -row[1];
  }
  LVTransform3DTranslateRight_(t, dx, dy, 0);
}

void Layer::apply_simple_transform(DXRect *r, double dx, double dy, uint32_t orientation) {
  if (orientation & 4) {
    std::swap(r->origin.x, r->origin.y);
    std::swap(r->size.width, r->size.height);
    orientation ^= 2;
  }
  // Negating turns the far edge into the near one, so the origin comes from there and the size
  // keeps its sign: x 10 with width 30 becomes −40.
  if (orientation & 2) r->origin.x = -(r->origin.x + r->size.width);
  if (orientation & 1) r->origin.y = -(r->origin.y + r->size.height);
  r->origin.x += dx;
  r->origin.y += dy;
}

// Solves for the matrix that takes the unit square's (0, 0), (1, 0), (1, 1) and (0, 1) to p[0] to
// p[3], then rescales its input to points of a layer of the given size measured from the anchor.
// The size must not be zero in either direction.
void Layer::compute_corner_matrix(LVTransform3D *out, const DXPoint p[4], DXSize size, DXPoint anchor) {
  const double x0 = p[0].x, y0 = p[0].y, x1 = p[1].x, y1 = p[1].y;
  const double x2 = p[2].x, y2 = p[2].y, x3 = p[3].x, y3 = p[3].y;
  const double sx = x0 - x1 + x2 - x3;
  const double sy = y0 - y1 + y2 - y3;
  double a, b, d, e, g, h;
  // Both sums are zero exactly when the corners form a parallelogram; an affine map then reaches
  // all four and w stays 1.
  if (sx == 0 && sy == 0) {
    a = x1 - x0;
    b = x2 - x1;
    d = y1 - y0;
    e = y2 - y1;
    g = h = 0;
  } else {
    // For (0, 0), (4, 0), (3, 2), (1, 2), sx is −2 and sy 0, so den is −4, g 0 and h 1, giving a
    // 4, b 2, d 0 and e 4. Corner (1, 1) then lands on (6 / 2, 4 / 2) = (3, 2), as asked.
    const double den = (y3 - y2) * (x1 - x2) - (x3 - x2) * (y1 - y2);
    g = (sx * (y3 - y2) - (x3 - x2) * sy) / den;
    h = (sy * (x1 - x2) - sx * (y1 - y2)) / den;
    a = x1 - x0 + g * x1;
    d = y1 - y0 + g * y1;
    b = x3 - x0 + h * x3;
    e = y3 - y0 + h * y3;
  }
  const double w = size.width, ht = size.height;
  const double ax = anchor.x, ay = anchor.y;
  *out = LVTransform3D{a / w,
                       d / w,
                       0,
                       g / w,
                       b / ht,
                       e / ht,
                       0,
                       h / ht,
                       0,
                       0,
                       1,
                       0,
                       x0 + a * ax + b * ay,
                       y0 + d * ax + e * ay,
                       0,
                       1 + g * ax + h * ay};
}

void Layer::compute_reflection_plane(double distance, float out[4]) const {
  LVTransform3D m = LVTransform3DIdentity;
  if (const Vector *s = sublayer_transform()) {
    const Offset a = anchor_offset(*this);
    LVTransform3DMakeTranslation_(&m, -a.x, -a.y, -a.z);
    then(&m, s->transform());
    then_translate(&m, a.x, a.y, a.z);
  }
  LVTransform3D inverse;
  // A transform without an inverse leaves the plane as if there were no sublayer transform.
  if (!LVTransform3DInvert_(&inverse, &m)) inverse = LVTransform3DIdentity;
  // A plane's coefficients go through the inverse transpose, which keeps their product with each
  // transformed point unchanged. The plane starts as y = distance.
  LVTransform3DTranspose(&inverse, &inverse);
  LVPoint plane = {0, 1, 0, -distance};
  LVPointApplyTransform_(&plane, &inverse);
  out[0] = float(plane.x);
  out[1] = float(plane.y);
  out[2] = float(plane.z);
  out[3] = float(plane.w);
}

}  // namespace LV::Render

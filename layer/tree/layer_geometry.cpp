/*
 * Derives a layer's frame from its stored position, bounds, anchor point and transform, and turns
 * a frame back into position and bounds. State bits tell which properties differ from their
 * defaults, so the common untransformed layer takes short paths without reading the others.
 * LVLayerFrameTransform builds the matrix of one layer into its superlayer; LVLayerMapGeometry
 * chains these matrices up to a shared ancestor and down again, and the point and rectangle
 * conversions are thin calls to it. The work on live state is mostly done under the transaction
 * lock, which nests.
 */
#include "layer/tree/layer_geometry.h"

#include <cmath>
#include <vector>

#include "helvin/LVPointRect.h"
#include "helvin/LVTransform3DFunctions.h"
#include "layer/tree/layer.h"
#include "toolkit/layer_atoms.h"
#include "layer/tree/layer_change.h"
#include "layer/tree/layer_marking.h"
#include "layer/transaction/transaction.h"
#include "platform/dizuzi/geometry.h"
#include "platform/runtime/message.h"

namespace {

bool hasBit(const LVLayer* layer, LVStateBit bit) { return lv_state::get(LVLayerGetState(layer), bit); }

DXPoint anchorOf(LVLayer* layer) {
  return hasBit(layer, lv_state::kNotDefaultAnchorPoint) ? layer->anchorPoint() : DXPoint{0.5, 0.5};
}

// The anchor point in the layer's bounds space, relative to the origin.
DXPoint anchorOffset(LVLayer* layer) {
  DXPoint a = anchorOf(layer);
  DXSize s = LVLayerGetState(layer)->bounds.size;
  return DXPoint{a.x * s.width, a.y * s.height};
}

double anchorZOf(LVLayer* layer) {
  return hasBit(layer, lv_state::kNotDefaultAnchorPointZ) ? layer->anchorPointZ() : 0;
}

// The comparisons are negated so that a NaN size also counts: width -10 and width NaN both give
// true, width 0 gives false.
bool needsStandardizing(const DXRect& r) {
  return !(r.size.width >= 0) || !(r.size.height >= 0);
}

bool isTransformOnly(const LVLayer* layer) { return (LVLayerGetFlags(layer) & kLVLayerFlagTransformOnly) != 0; }

LVTransform3D inverse(const LVTransform3D& t) { return LVTransform3DInvert(t); }

}  // namespace

// --- Bounds, frame, affine transform -------------------------------------------

void LVLayer::setBounds(DXRect r) {
  LV::Transaction* t = LV::Transaction::ensure();
  if (!t) return;
  LV::TransactionLock lock(t);
  if (needsStandardizing(r)) r = DXRectStandardize(r);
  DXRect old = LVLayerGetState(this)->bounds;
  // Neither less nor greater counts as the same, so a NaN component does not by itself start a
  // change.
  auto same = [](double a, double b) { return !(a < b || a > b); };
  if (!same(old.origin.x, r.origin.x) || !same(old.origin.y, r.origin.y) || !same(old.size.width, r.size.width) ||
      !same(old.size.height, r.size.height)) {
    Ref<MRObject> action;
    LVLayerBeginChange(this, t, lv_atom::bounds, &action);
    _LVLayerState* s = LVLayerGetStateForPlainStore(this, t);
    s->bounds = r;
    // This bit must follow each store of the bounds: setFrame() and the frame transforms test the
    // bit, not the origin, to decide whether the origin matters.
    lv_state::set(s, lv_state::kBoundsOriginNotZero, r.origin.x != 0 || r.origin.y != 0);
    // The sublayers are resized before observers, propagation and action.
    if (LVLayerIsModel(this)) MRSend<void>(this, MR_SELECTOR("resizeSublayersWithOldSize:"), old.size);
    LVLayerEndChange(this, t, lv_atom::bounds, action.get());
  }
  // Reached even when the rectangle did not change. LVLayerReadPlainGeometry relies on this mark
  // to know that a repeated call would add nothing.
  LVLayerMarkCallerSet(this, t, lv_state::kSetBounds);
}

DXSize LVLayer::size() const { return LVLayerGetState(this)->bounds.size; }

DXRect LVLayer::frame() {
  LV::Transaction* t = LV::Transaction::ensure();
  LV::TransactionLock lock(t);
  const _LVLayerState* s = LVLayerGetState(this);
  // Without a transform the frame is the bounds size placed around the position: position (100,
  // 50), size 40 x 20 and a centred anchor give an offset of (20, 10) and the frame (80, 40, 40,
  // 20).
  if (!hasBit(this, lv_state::kNotDefaultTransform)) {
    DXPoint d = anchorOffset(this);
    return DXRect{{s->position.x - d.x, s->position.y - d.y}, s->bounds.size};
  }
  LVTransform3D m;
  LVLayerFrameTransform(this, t, &m, true);
  // Starts from the bounds with their own origin, because the frame transform subtracts that
  // origin again.
  DXRect r = s->bounds;
  LV_DXRectApplyTransform_(&r, &m);
  return r;
}

void LVLayer::setFrame(DXRect f) {
  // One lock over both stores (the setters' own locks then only nest).
  LV::Transaction* t = LV::Transaction::ensure();
  if (!t) return;
  LV::TransactionLock lock(t);
  if (needsStandardizing(f)) f = DXRectStandardize(f);
  DXPoint a = anchorOf(this);
  const _LVLayerState* s = LVLayerGetState(this);
  DXPoint position;
  DXRect bounds;
  // The inverse of the short path in frame(): the frame (80, 40, 40, 20) with a centred anchor
  // gives back position (100, 50) and bounds of 40 x 20.
  if (!lv_state::get(s, lv_state::kBoundsOriginNotZero) && !hasBit(this, lv_state::kNotDefaultTransform)) {
    position = DXPoint{f.origin.x + a.x * f.size.width, f.origin.y + a.y * f.size.height};
    bounds = DXRect{{0, 0}, f.size};
  } else {
    // A transform that is not affine comes back as the identity here, so such a layer gets its
    // bounds size straight from f.
    DXAffineTransform m = affineTransform();
    position = DXPoint{f.origin.x - m.tx + a.x * f.size.width, f.origin.y - m.ty + a.y * f.size.height};
    // The frame size goes back through the linear part of the inverse. With a scale of 2, n.a is
    // 0.5 and a frame width of 40 gives a bounds width of 20; with a quarter turn n.a is 0 and n.c
    // is 1 or -1, so the width comes from the frame's height. fabs drops the sign that a turn or
    // mirroring brings in.
    DXAffineTransform n = DXAffineTransformInvert(m);
    bounds.size = DXSize{std::fabs(f.size.width * n.a + f.size.height * n.c),
                         std::fabs(f.size.width * n.b + f.size.height * n.d)};
    bounds.origin = lv_state::get(s, lv_state::kBoundsOriginNotZero) ? s->bounds.origin : DXPoint{0, 0};
  }
  // Both values are complete before the first store, so s is not read again once the setters begin
  // to change the state.
  setPosition(position);
  setBounds(bounds);
}

namespace {

// What frame() and setFrame() do for a layer whose anchor point is the
// centre, with its bounds at the origin and no transform: the axes of f
// not given come from the layer's current frame; gives the frame that
// setFrame() stores (standardized) and the position it stores.
DXRect plainFrame(DXPoint position, DXSize size, DXRect f, unsigned axes, DXPoint* newPosition, bool* standardized) {
  // Must equal the default in anchorOf(), as callers come here only for layers whose anchor point
  // is the default one.
  const double a = 0.5;
  if (!(axes & 1)) {
    f.origin.x = position.x - a * size.width;
    f.size.width = size.width;
  }
  if (!(axes & 2)) {
    f.origin.y = position.y - a * size.height;
    f.size.height = size.height;
  }
  if (needsStandardizing(f)) {
    f = DXRectStandardize(f);
    if (standardized) *standardized = true;
  }
  *newPosition = DXPoint{f.origin.x + a * f.size.width, f.origin.y + a * f.size.height};
  return f;
}

}  // namespace

void LVLayerSetFrameAxes(LVLayer* layer, DXRect f, unsigned axes) {
  LV::Transaction* t = LV::Transaction::ensure();
  if (!t) return;
  LV::TransactionLock lock(t);
  const _LVLayerState* s = LVLayerGetState(layer);
  // On a plain layer the missing axes follow from position and size directly, so neither frame()
  // nor the transform is needed.
  if (!hasBit(layer, lv_state::kNotDefaultTransform) && !lv_state::get(s, lv_state::kBoundsOriginNotZero) &&
      !hasBit(layer, lv_state::kNotDefaultAnchorPoint)) {
    DXPoint position;
    f = plainFrame(s->position, s->bounds.size, f, axes, &position, nullptr);
    layer->setPosition(position);
    layer->setBounds(DXRect{{0, 0}, f.size});
    return;
  }
  // Only a call that leaves out an axis pays for reading the current frame; with both bits set, f
  // goes to setFrame() as it is.
  if ((axes & 3) != 3) {
    const DXRect current = layer->frame();
    if (!(axes & 1)) {
      f.origin.x = current.origin.x;
      f.size.width = current.size.width;
    }
    if (!(axes & 2)) {
      f.origin.y = current.origin.y;
      f.size.height = current.size.height;
    }
  }
  layer->setFrame(f);
}

LVLayerPlainGeometry LVLayerReadPlainGeometry(LVLayer* layer) {
  const _LVLayerState* s = LVLayerGetState(layer);
  LVLayerPlainGeometry g{};
  // Both caller-set bits are required because setting equal bounds still marks the layer. Skipping
  // the first such call would lose the mark, so a layer without the bits is reported as not plain.
  g.plain = !lv_state::get(s, lv_state::kNotDefaultTransform) && !lv_state::get(s, lv_state::kBoundsOriginNotZero) &&
            !lv_state::get(s, lv_state::kNotDefaultAnchorPoint) && lv_state::get(s, lv_state::kSetPosition) &&
            lv_state::get(s, lv_state::kSetBounds);
  if (g.plain) {
    g.position = s->position;
    g.size = s->bounds.size;
  }
  return g;
}

bool LVLayerFrameAxesKeepGeometry(const LVLayerPlainGeometry& g, DXRect f, unsigned axes) {
  if (!g.plain) return false;
  DXPoint position;
  bool standardized = false;
  f = plainFrame(g.position, g.size, f, axes, &position, &standardized);
  // A flipped rectangle is not judged here, so the caller goes through the full call for it.
  if (standardized) return false;
  auto same = [](double x, double y) { return !(x < y || x > y); };
  // With position (100, 50) and size 40 x 20, f.x = 80 and width 40 on the x axis lead back to
  // 100, so nothing would change; f.x = 81 leads to 101 and gives false. The axis filled in from g
  // is compared too, since taking off half the size and adding it again can round.
  return same(position.x, g.position.x) && same(position.y, g.position.y) && same(f.size.width, g.size.width) &&
         same(f.size.height, g.size.height);
}

DXAffineTransform LVLayer::affineTransform() {
  if (hasBit(this, lv_state::kNotDefaultTransform)) {
    LVTransform3D t = transform();
    if (LVTransform3DIsAffine_(&t)) return LVTransform3DGetAffineTransform(t);
  }
  return DXAffineTransform{1, 0, 0, 1, 0, 0};
}

void LVLayer::setAffineTransform(DXAffineTransform m) { setTransform(LVTransform3DMakeAffineTransform(m)); }

// --- Frame transforms ------------------------------------------------------------

void LVLayerFrameTransform(LVLayer* layer, LV::Transaction*, LVTransform3D* out, bool skipSuperlayer) {
  const _LVLayerState* s = LVLayerGetState(layer);
  // The matrix first moves the anchor point to zero, then applies the transform, then moves to the
  // position, so the transform turns and scales about the anchor. With scale 2, position (100, 50)
  // and a centred anchor in 40 x 20, the corner (0, 0) goes to (-20, -10), (-40, -20) and ends at
  // (60, 30).
  DXPoint d = anchorOffset(layer);
  double dz = anchorZOf(layer);
  double z = hasBit(layer, lv_state::kNotDefaultZPosition) ? layer->zPosition() : 0;
  LVTransform3D m;
  if (!hasBit(layer, lv_state::kNotDefaultTransform)) {
    LVTransform3DMakeTranslation_(&m, s->position.x - d.x, s->position.y - d.y, z - dz);
  } else {
    m = layer->transform();
    // The plain translate acts on a point before m, the right-hand one after it; swapping the two
    // would transform the position as well.
    LVTransform3DTranslate_(&m, -d.x, -d.y, -dz);
    LVTransform3DTranslateRight_(&m, s->position.x, s->position.y, z);
  }
  if (!skipSuperlayer) {
    LVLayer* super = LVLayerGetSuperlayer(layer);
    if (super && hasBit(super, lv_state::kNotDefaultSublayerTransform)) {
      DXPoint so = anchorOffset(super);
      DXPoint origin = LVLayerGetState(super)->bounds.origin;
      // The superlayer's sublayer transform pivots on its anchor point, expressed in its bounds
      // space, where sublayer positions live. Hence its bounds origin is added: origin y 100 and
      // height 20 give a pivot y of 110.
      double sx = so.x + origin.x, sy = so.y + origin.y, sz = anchorZOf(super);
      LVTransform3D sub = super->sublayerTransform();
      LVTransform3DTranslateRight_(&m, -sx, -sy, -sz);
      LVTransform3DConcat_(&m, &m, &sub);
      LVTransform3DTranslateRight_(&m, sx, sy, sz);
    }
  }
  // These steps are put in front of m, so the last one written acts first on a point: the bounds
  // origin comes off, then y is mirrored in the height. With origin y 100 and height 20, y 105
  // becomes 5 and then 15.
  if (lv_state::get(s, lv_state::kGeometryFlipped)) {
    LVTransform3DTranslate_(&m, 0, s->bounds.size.height, 0);
    LVTransform3DScale_(&m, 1, -1, 1);
  }
  if (lv_state::get(s, lv_state::kBoundsOriginNotZero)) LVTransform3DTranslate_(&m, -s->bounds.origin.x, -s->bounds.origin.y, 0);
  *out = m;
}

DXAffineTransform LVLayerFrameAffineTransform(LVLayer* layer) {
  LV::Transaction* t = LV::Transaction::ensure();
  LV::TransactionLock lock(t);
  const _LVLayerState* s = LVLayerGetState(layer);
  DXPoint d = anchorOffset(layer);
  DXAffineTransform m{1, 0, 0, 1, s->position.x - d.x, s->position.y - d.y};
  if (hasBit(layer, lv_state::kNotDefaultTransform)) {
    LVTransform3D t3 = layer->transform();
    // A transform with perspective has no 2D form and is replaced by the identity, leaving only
    // the placement by position and anchor.
    m = LVTransform3DIsAffine_(&t3) ? LVTransform3DGetAffineTransform(t3) : DXAffineTransform{1, 0, 0, 1, 0, 0};
    // Chosen so that the anchor offset d lands on the position plus the transform's own
    // translation. Scale 2, position x 100 and d.x 20 give 100 - 40 = 60, as in the 3D version.
    double tx = s->position.x + m.tx - d.x * m.a - d.y * m.c;
    double ty = s->position.y + m.ty - d.x * m.b - d.y * m.d;
    m.tx = tx;
    m.ty = ty;
  }
  if (lv_state::get(s, lv_state::kGeometryFlipped))
    m = DXAffineTransformConcat(DXAffineTransform{1, 0, 0, -1, 0, s->bounds.size.height}, m);
  if (lv_state::get(s, lv_state::kBoundsOriginNotZero))
    m = DXAffineTransformTranslate(m, -s->bounds.origin.x, -s->bounds.origin.y);
  return m;
}

// --- Mapping between layers ---------------------------------------------------------

void LVLayerMapGeometry(LVLayer* from, LVLayer* to, LVLayerMapFunction apply, LVLayerMapFunction unapply,
                        void* info) {
  LV::Transaction* t = LV::Transaction::ensure();
  LV::TransactionLock lock(t);
  // Both walks stop below the shared ancestor, whose own transform would cancel out. With no
  // source layer there is none, and the second walk starts from the root of the target's tree.
  LVLayer* ancestor = from ? from->ancestorSharedWithLayer(to) : nullptr;

  LVTransform3D acc;
  bool have = false;
  LVLayer* previous = nullptr;
  for (LVLayer* x = from; x && x != ancestor; x = LVLayerGetSuperlayer(x)) {
    LVTransform3D m;
    LVLayerFrameTransform(x, t, &m, false);
    if (!have) {
      // acc holds the steps merged but not yet handed to apply. A perspective step between two
      // ordinary layers first flushes acc and is then applied alone, which flattens the geometry
      // at both points; the next layer starts a new run. When either neighbour is transform-only,
      // the step is merged instead.
      acc = m;
      have = true;
    } else if (!isTransformOnly(x) && !isTransformOnly(previous) && !LVTransform3DIsAffine_(&m)) {
      apply(info, &acc);
      apply(info, &m);
      have = false;
    } else {
      LVTransform3DConcat_(&acc, &acc, &m);
    }
    previous = x;
  }
  if (have) apply(info, &acc);

  // Superlayer links lead only upwards, so the path down to the target is gathered from the bottom
  // and walked in reverse.
  std::vector<LVLayer*> chain;
  for (LVLayer* y = to; y && y != ancestor; y = LVLayerGetSuperlayer(y)) chain.push_back(y);
  have = false;
  previous = nullptr;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    LVLayer* y = *it;
    LVTransform3D m;
    LVLayerFrameTransform(y, t, &m, false);
    if (!have) {
      acc = m;
      have = true;
    } else if (!isTransformOnly(y) && !isTransformOnly(previous) && !LVTransform3DIsAffine_(&m)) {
      // Going down, the outer run is undone before the layer's own step; the two inverses cannot
      // change places.
      LVTransform3D inv = inverse(acc);
      unapply(info, &inv);
      inv = inverse(m);
      unapply(info, &inv);
      have = false;
    } else {
      // The operands are swapped against the upward walk: acc belongs to the layers above, so m
      // has to act on a point first.
      LVTransform3DConcat_(&acc, &m, &acc);
    }
    previous = y;
  }
  if (have) {
    LVTransform3D inv = inverse(acc);
    unapply(info, &inv);
  }
}

namespace {

// info points at the converter's own by-value argument. It is changed in place, so successive
// steps build on each other.
void applyPoint(void* info, const LVTransform3D* t) { LV_DXPointApplyTransform_(static_cast<DXPoint*>(info), t); }
void unapplyPoint(void* info, const LVTransform3D* t) {
  LV_DXPointUnapplyInverseTransform_(static_cast<DXPoint*>(info), t);
}
void applyRect(void* info, const LVTransform3D* t) { LV_DXRectApplyTransform_(static_cast<DXRect*>(info), t); }
void unapplyRect(void* info, const LVTransform3D* t) {
  LV_DXRectUnapplyInverseTransform_(static_cast<DXRect*>(info), t);
}

}  // namespace

DXPoint LVLayer::convertPoint_toLayer(DXPoint p, LVLayer* layer) {
  LVLayerMapGeometry(this, layer, &applyPoint, &unapplyPoint, &p);
  return p;
}

// The same walk as convertPoint_toLayer with the ends exchanged, so a null layer here means
// starting from the space that holds the root.
DXPoint LVLayer::convertPoint_fromLayer(DXPoint p, LVLayer* layer) {
  LVLayerMapGeometry(layer, this, &applyPoint, &unapplyPoint, &p);
  return p;
}

DXRect LVLayer::convertRect_toLayer(DXRect r, LVLayer* layer) {
  LVLayerMapGeometry(this, layer, &applyRect, &unapplyRect, &r);
  return r;
}

DXRect LVLayer::convertRect_fromLayer(DXRect r, LVLayer* layer) {
  LVLayerMapGeometry(layer, this, &applyRect, &unapplyRect, &r);
  return r;
}

// --- Times --------------------------------------------------------------------------

bool LVLayerConvertTimeBetweenLayers(double*, LVLayer*, LVLayer*) {
  // Layers get render timings (their media timing mapped parent to local)
  // with the animation timing code; until then every layer's time is its
  // parent's, and every time maps unchanged.
  return true;
}

// The condition is evaluated before time is read, so the result is whatever the call left in it; 0
// is the answer for a time that cannot be mapped.
double LVLayer::convertTime_toLayer(double time, LVLayer* layer) {
  return LVLayerConvertTimeBetweenLayers(&time, this, layer) ? time : 0;
}

double LVLayer::convertTime_fromLayer(double time, LVLayer* layer) {
  return LVLayerConvertTimeBetweenLayers(&time, layer, this) ? time : 0;
}

// Geometry and time of C-API layers: frames, frame transforms, and the
// mapping of points, rectangles and times between two layers of a tree
// through their common ancestor.

#include <vector>

#include "helvin/LVPointRect.h"
#include "helvin/LVTransform3DFunctions.h"
#include "layer/c_api/bq_layer_internal.h"
#include "layer/c_api/bq_records.h"
#include "platform/dizuzi/geometry.h"
#include "render/animation/timing.h"

namespace {

LVBQLayerRecord* rec(LVBQLayerRef layer) { return LVBQLayerGetRecord(layer); }

// Skips the attribute lookup when no anchor was ever set. The 0.5 values must match the default
// given to the AnchorPoint accessor.
DXPoint anchor(LVBQLayerRef layer) {
  LVBQLayerRecord* r = rec(layer);
  return r && r->has_anchor_point ? LVBQLayerGetAnchorPoint(layer) : DXPoint{0.5, 0.5};
}

// One flag covers both anchor attributes, so a layer with only x and y set reads the z default of
// 0 through the accessor.
double anchor_z(LVBQLayerRef layer) {
  LVBQLayerRecord* r = rec(layer);
  return r && r->has_anchor_point ? LVBQLayerGetAnchorPointZ(layer) : 0;
}

// Finds the nearest common ancestor, where a layer counts as its own ancestor. Equal layers and
// direct parents are answered first; otherwise each ancestor of a is looked up in the chain of b.
// Null means that one side is null or the trees are separate, and the callers then walk all the
// way to the roots.
LVBQLayerRef shared_ancestor(LVBQLayerRef a, LVBQLayerRef b) {
  if (!a || !b) return nullptr;
  if (a == b) return a;
  if (rec(a)->superlayer == b) return b;
  if (rec(b)->superlayer == a) return a;
  for (LVBQLayerRef x = a; x; x = rec(x)->superlayer)
    for (LVBQLayerRef y = b; y; y = rec(y)->superlayer)
      if (x == y) return x;
  return nullptr;
}

// Builds the matrix from the layer's own coordinates to its superlayer's; the layer must be valid.
// Translate and Scale act before the matrix so far, TranslateRight and Concat after it. A point
// therefore loses the bounds origin, is flipped, moved to the anchor, transformed, placed at the
// position, and last goes through the superlayer's sublayer transform unless exclude is set.
LVTransform3D frame_transform(LVBQLayerRef layer, bool exclude) {
  LVBQLayerRecord* r = rec(layer);
  const DXPoint a = anchor(layer);
  const double apx = a.x * r->bounds.size.width, apy = a.y * r->bounds.size.height, az = anchor_z(layer);
  LVTransform3D m;
  if (r->has_transform) {
    m = LVBQLayerGetTransform(layer);
    m = LVTransform3DTranslate(m, -apx, -apy, -az);
    m = LVTransform3DTranslateRight(m, r->position.x, r->position.y, r->z_position);
  } else {
    // With position (100, 100), size 100 by 50 and the default anchor, this is a move by (50, 75).
    m = LVTransform3DMakeTranslation(r->position.x - apx, r->position.y - apy, r->z_position - az);
  }
  LVBQLayerRecord* s = rec(r->superlayer);
  if (!exclude && s && s->has_sublayer_transform) {
    // The sublayer transform turns about the superlayer's anchor, measured in the superlayer's
    // bounds including their origin. That point is moved to zero, the transform applied, and the
    // point moved back.
    const DXPoint sa = anchor(r->superlayer);
    const double cx = sa.x * s->bounds.size.width + s->bounds.origin.x;
    const double cy = sa.y * s->bounds.size.height + s->bounds.origin.y;
    const double cz = anchor_z(r->superlayer);
    m = LVTransform3DTranslateRight(m, -cx, -cy, -cz);
    m = LVTransform3DConcat(m, LVBQLayerGetSublayerTransform(r->superlayer));
    m = LVTransform3DTranslateRight(m, cx, cy, cz);
  }
  // Mirrors inside the layer's own height: with a height of 50, y = 10 becomes 40.
  if (r->geometry_flipped) {
    m = LVTransform3DTranslate(m, 0, r->bounds.size.height, 0);
    m = LVTransform3DScale(m, 1, -1, 1);
  }
  return LVTransform3DTranslate(m, -r->bounds.origin.x, -r->bounds.origin.y, 0);
}

bool is_transform_layer(LVBQLayerRef layer) {
  LVBQLayerRecord* r = rec(layer);
  return r && r->transform_layer;
}

void apply_point(void* info, const LVTransform3D* t) { LV_DXPointApplyTransform_(static_cast<DXPoint*>(info), t); }
// The matrix handed to the unapply functions is already inverted; LVBQLayerMapGeometry does that
// before it calls them.
void unapply_point(void* info, const LVTransform3D* t) {
  LV_DXPointUnapplyInverseTransform_(static_cast<DXPoint*>(info), t);
}
void apply_rect(void* info, const LVTransform3D* t) { LV_DXRectApplyTransform_(static_cast<DXRect*>(info), t); }
void unapply_rect(void* info, const LVTransform3D* t) {
  LV_DXRectUnapplyInverseTransform_(static_cast<DXRect*>(info), t);
}

LVTransform3D inverse(const LVTransform3D& m) {
  LVTransform3D out = m;
  LVTransform3DInvert_(&out, &m);
  return out;
}

}  // namespace

LVTransform3D LVBQLayerGetFrameTransform(LVBQLayerRef layer) {
  if (!rec(layer)) return LVTransform3DIdentity;
  return frame_transform(layer, false);
}

DXRect LVBQLayerGetFrame(LVBQLayerRef layer) {
  LVBQLayerRecord* r = rec(layer);
  if (!r) return DXRect{{0, 0}, {0, 0}};
  // Without a transform the frame is just the bounds size placed by the anchor, so no matrix is
  // needed.
  if (!r->has_transform) {
    const DXPoint a = anchor(layer);
    return {{r->position.x - a.x * r->bounds.size.width, r->position.y - a.y * r->bounds.size.height},
            r->bounds.size};
  }
  DXRect rect = r->bounds;
  // The superlayer's sublayer transform is left out: a frame describes the layer as placed by its
  // own properties.
  const LVTransform3D m = frame_transform(layer, true);
  LV_DXRectApplyTransform_(&rect, &m);
  return rect;
}

void LVBQLayerSetFrame(LVBQLayerRef layer, DXRect frame) {
  LVBQLayerRecord* r = rec(layer);
  if (!r) return;
  // Turns negative sizes into positive ones with a moved origin, so the anchor arithmetic below
  // works from the top-left values.
  frame = DXRectStandardize(frame);
  const DXPoint a = anchor(layer);
  DXPoint position;
  DXRect bounds;
  if (r->bounds.origin.x == 0 && r->bounds.origin.y == 0 && !r->has_transform) {
    // A frame at (10, 20) of 100 by 50 with the default anchor gives position (60, 45) and bounds
    // of 100 by 50.
    position = {frame.origin.x + a.x * frame.size.width, frame.origin.y + a.y * frame.size.height};
    bounds = {{0, 0}, frame.size};
  } else {
    // Only the affine part of the transform is used. Its offset is taken out of the position, and
    // the size goes back through the inverse: under a scale of 2, a frame 100 wide gives bounds 50
    // wide. The bounds origin is kept, so a scrolled layer stays scrolled.
    const DXAffineTransform t = LVTransform3DGetAffineTransform(LVBQLayerGetTransform(layer));
    const DXAffineTransform inv = DXAffineTransformInvert(t);
    position = {frame.origin.x - t.tx + a.x * frame.size.width, frame.origin.y - t.ty + a.y * frame.size.height};
    bounds = {r->bounds.origin,
              {frame.size.width * inv.a + frame.size.height * inv.c, frame.size.width * inv.b + frame.size.height * inv.d}};
  }
  // Going through the setters means that only the half that really changed is marked.
  LVBQLayerSetPosition(layer, position);
  LVBQLayerSetBounds(layer, bounds);
}

void LVBQLayerMapGeometry(LVBQLayerRef from, LVBQLayerRef to, LVBQGeometryFunction apply,
                          LVBQGeometryFunction unapply, void* info) {
  // Null for from or to stands for the space outside the root layer. A non-null object that is not
  // a layer leaves the geometry untouched.
  if ((from && !rec(from)) || (to && !rec(to)) || !apply || !unapply) return;
  LVBQLayerRef a = shared_ancestor(from, to);
  if (from != a) {
    LVTransform3D m = LVTransform3DIdentity;
    bool pending = false;
    LVBQLayerRef previous = nullptr;
    // Climbs from the starting layer to the common ancestor, joining frame transforms into m so
    // that most steps cost one multiplication and the geometry is changed as rarely as possible.
    for (LVBQLayerRef l = from; l && l != a; previous = l, l = rec(l)->superlayer) {
      const LVTransform3D t = frame_transform(l, false);
      if (!pending) {
        m = t;
        pending = true;
      } else if (!is_transform_layer(l) && !is_transform_layer(previous) && !LVTransform3DIsAffine_(&t)) {
        // A non-affine step between two ordinary layers is applied on its own, after the matrix
        // gathered so far. This flattens the geometry into the plane at that layer. When either
        // layer is a transform layer, depth must survive, so the matrices are joined instead.
        apply(info, &m);
        apply(info, &t);
        m = LVTransform3DIdentity;
        pending = false;
      } else {
        m = LVTransform3DConcat(m, t);
      }
    }
    if (pending) apply(info, &m);
  }
  if (to != a) {
    std::vector<LVBQLayerRef> chain;
    // Collected from the target upwards, then walked backwards, because the way down has to start
    // just below the common ancestor.
    for (LVBQLayerRef l = to; l && l != a; l = rec(l)->superlayer) chain.push_back(l);
    LVTransform3D n = LVTransform3DIdentity;
    bool pending = false;
    LVBQLayerRef previous = nullptr;
    for (auto it = chain.rbegin(); it != chain.rend(); previous = *it, ++it) {
      LVBQLayerRef l = *it;
      const LVTransform3D t = frame_transform(l, false);
      if (!pending) {
        n = t;
        pending = true;
      } else if (!is_transform_layer(l) && !is_transform_layer(previous) && !LVTransform3DIsAffine_(&t)) {
        // On the way down the outer matrix n is undone first and the inner t second, the reverse
        // of the order in which a point climbs.
        const LVTransform3D ni = inverse(n), ti = inverse(t);
        unapply(info, &ni);
        unapply(info, &ti);
        n = LVTransform3DIdentity;
        pending = false;
      } else {
        // The inner transform goes on the left, so n still maps from the current layer up to the
        // ancestor and one inverse at the end undoes the whole run.
        n = LVTransform3DConcat(t, n);
      }
    }
    if (pending) {
      const LVTransform3D ni = inverse(n);
      unapply(info, &ni);
    }
  }
}

DXPoint LVBQLayerConvertPoint(LVBQLayerRef from, LVBQLayerRef to, DXPoint point) {
  // The copy of the argument is changed in place, so a refused pair of layers returns the point as
  // it came.
  LVBQLayerMapGeometry(from, to, &apply_point, &unapply_point, &point);
  return point;
}

DXRect LVBQLayerConvertRect(LVBQLayerRef from, LVBQLayerRef to, DXRect rect) {
  LVBQLayerMapGeometry(from, to, &apply_rect, &unapply_rect, &rect);
  return rect;
}

// Climbs with the inverse time mapping and descends with the forward one. Layers that never had a
// timing attribute set count as sharing their superlayer's time, and no timing object is built for
// them.
double LVBQLayerConvertTime(LVBQLayerRef from, LVBQLayerRef to, double t) {
  if ((from && !rec(from)) || (to && !rec(to))) return t;
  LVBQLayerRef a = shared_ancestor(from, to);
  for (LVBQLayerRef l = from; l && l != a; l = rec(l)->superlayer)
    if (rec(l)->has_timing) t = LVBQLayerGetRenderTiming(l)->inverse_map_time(t, 0);
  std::vector<LVBQLayerRef> chain;
  for (LVBQLayerRef l = to; l && l != a; l = rec(l)->superlayer) chain.push_back(l);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (!rec(*it)->has_timing) continue;
    // A layer on the way down that cannot map the time ends the conversion, and -1 tells the
    // caller that there is no matching time.
    if (!LVBQLayerGetRenderTiming(*it)->map_time(&t)) return -1;
  }
  return t;
}

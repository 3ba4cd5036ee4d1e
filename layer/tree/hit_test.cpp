// Hit testing: the front-most layer of a subtree under a point, through
// each layer's frame transform, honouring hidden and transparent layers,
// masksToBounds, masks, double-sidedness and transform-only layers (whose
// sublayers share their 3D space); among several hits of a layer that
// sorts its sublayers, the one nearest to the viewer.

#include <cmath>
#include <limits>
#include <vector>

#include "helvin/LVPointRect.h"
#include "helvin/LVTransform3DFunctions.h"
#include "layer/transaction/transaction.h"
#include "layer/tree/layer.h"
#include "layer/tree/layer_array.h"
#include "layer/tree/layer_geometry.h"
#include "layer/tree/layer_marking.h"
#include "platform/dizuzi/geometry.h"
#include "platform/razador/log.h"
#include "platform/runtime/exception.h"

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

bool transformOnly(const LVLayer* layer) { return (LVLayerGetFlags(layer) & kLVLayerFlagTransformOnly) != 0; }

// The hits of the sublayers, front to back (later sublayers first).
void hitTestSublayers(std::vector<LVLayer*>* hits, DXPoint q, LVLayerArray* sublayers) {
  if (!sublayers) return;
  for (size_t i = 0; i < sublayers->count(); ++i) {
    LVLayer* sub = sublayers->layerAtIndex(i);
    if (transformOnly(sub)) {
      hitTestSublayers(hits, q, sub->ivars.sublayers);
    } else if (LVLayer* hit = sub->hitTest(q)) {
      hits->insert(hits->begin(), hit);
    }
  }
}

// The depth of q on hit, seen from layer: measured on the first layer
// below a run of transform-only layers on the way down to hit.
double computeZ(LVLayer* layer, LVLayer* hit, LV::Transaction* t, DXPoint q, double limit) {
  std::vector<LVLayer*> chain;
  for (LVLayer* l = hit; l && l != layer; l = LVLayerGetSuperlayer(l)) chain.insert(chain.begin(), l);
  if (chain.empty()) return limit > 0 ? 0 : -kInfinity;
  LVTransform3D m;
  LVLayerFrameTransform(chain[0], t, &m, false);
  for (size_t i = 1; i < chain.size() && transformOnly(chain[i - 1]); ++i) {
    LVTransform3D next;
    LVLayerFrameTransform(chain[i], t, &next, false);
    LVTransform3DConcat_(&m, &next, &m);
  }
  if (LVTransform3DIsAffine_(&m)) return limit > 0 ? 0 : -kInfinity;
  LVTransform3D inverse;
  if (!LVTransform3DInvert_(&inverse, &m)) return -kInfinity;
  DXPoint r = q;
  LV_DXPointUnapplyInverseTransform_(&r, &inverse);
  const double z = r.x * m.m13 + r.y * m.m23 + m.m43;
  const double w = r.x * m.m14 + r.y * m.m24 + m.m44;
  if (!(limit * w + z > 0)) return -kInfinity;
  return w == 1 ? z : z / w;
}

}  // namespace

bool LVLayer::ignoresHitTesting() { return isHidden() || !(opacity() > 0); }

bool LVLayer::containsPoint(DXPoint p) { return DXRectContainsPoint(bounds(), p); }

LVLayer* LVLayer::hitTest(DXPoint p) {
  const uint32_t flags = LVLayerGetFlags(this);
  if (flags & kLVLayerFlagTransformOnly) MRLog("%@ - calling -hitTest: on transform-only layer", this);
  const uint32_t kind = flags & kLVLayerFlagCopyMask;
  if (kind == kLVLayerFlagDrawingCopy || kind == kLVLayerFlagCopyMask)
    MRException::raise(kLVLayerInvalidException, "may only -hitTest: a layer or its presentation layer");
  if (ignoresHitTesting()) return nullptr;
  LV::Transaction* t = LV::Transaction::ensure();
  if (!t) return nullptr;
  LV::TransactionLock lock(t);
  LVTransform3D m;
  LVLayerFrameTransform(this, t, &m, false);
  for (LVLayer* s = LVLayerGetSuperlayer(this); s && transformOnly(s); s = LVLayerGetSuperlayer(s)) {
    LVTransform3D up;
    LVLayerFrameTransform(s, t, &up, false);
    LVTransform3DConcat_(&m, &m, &up);
  }
  LVTransform3D inverse;
  if (!LVTransform3DInvert_(&inverse, &m)) return nullptr;
  if (inverse.m33 < 0 && !isDoubleSided()) return nullptr;
  DXPoint q = p;
  LV_DXPointUnapplyInverseTransform_(&q, &inverse);
  if (masksToBounds() && !containsPoint(q)) return nullptr;
  if (LVLayer* m = ivars.mask; m && !m->hitTest(q)) return nullptr;
  std::vector<LVLayer*> hits;
  hitTestSublayers(&hits, q, ivars.sublayers);
  if (hits.empty()) return containsPoint(q) ? this : nullptr;
  if (hits.size() == 1 || !sortsSublayers()) return hits.front();
  LVLayer* best = nullptr;
  double bestZ = -kInfinity;
  for (LVLayer* hit : hits) {
    const double z = computeZ(this, hit, t, q, kInfinity);
    if (!best || z > bestZ + 1e-5) {
      best = hit;
      bestZ = z;
    }
  }
  return best;
}

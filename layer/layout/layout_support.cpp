/*
 * Bridges the layout manager messages to the C++ virtuals and supplies the helpers that managers
 * share. A message lands in one of the Imp functions, which checks that its argument is a layer
 * and calls the matching virtual on the manager. The size helpers use the layer's sizeRequisition
 * as the cache: a manager reads it first and stores what it computed, and invalidation resets it
 * so that the next read misses.
 */
#include "layer/layout/layout_support.h"

#include <cmath>

#include "layer/layout/layout_managers.h"
#include "layer/tree/layer.h"
#include "layer/tree/layer_array.h"
#include "layer/tree/layer_state.h"
#include "layer/tree/layout_requests.h"
#include "platform/runtime/message.h"
#include "toolkit/layer_atoms.h"

namespace {

LVLayoutManagerBase* managerOf(MRObject* self) { return static_cast<LVLayoutManagerBase*>(self); }

void layoutImp(MRObject* self, MRSelector, MRObject* layer) {
  if (auto* l = dynamic_cast<LVLayer*>(layer)) managerOf(self)->layoutSublayersOfLayer(l);
}
DXSize preferredImp(MRObject* self, MRSelector, MRObject* layer) {
  auto* l = dynamic_cast<LVLayer*>(layer);
  return l ? managerOf(self)->preferredSizeOfLayer(l) : DXSize{0, 0};
}
void invalidateImp(MRObject* self, MRSelector, MRObject* layer) {
  if (auto* l = dynamic_cast<LVLayer*>(layer)) managerOf(self)->invalidateLayoutOfLayer(l);
}

// A manager keeps nothing of its own: it archives as nothing and
// unarchives as its class's shared instance.
void encodeImp(MRObject*, MRSelector, MRObject*) {}
MRObject* initWithCoderImp(MRObject* self, MRSelector, MRObject*) {
  return MRSend<MRObject*>(self->isa(), MR_SELECTOR("layoutManager"));
}

}  // namespace

void LVLayoutManagerBase::invalidateLayoutOfLayer(LVLayer* layer) {
  // LVLayoutCachedSize takes a zero width as no cached value, so this makes the next request
  // measure again.
  layer->setSizeRequisition(DXSize{0, 0});
  LVLayer* super = layer->superlayer();
  if (super && !MRSend<signed char>(super, MR_SELECTOR("layoutIsActive"))) super->setNeedsLayout();
}

void LVLayoutManagerAddMethods(MRClass* cls, bool invalidates) {
  cls->addMethod(MR_SELECTOR("layoutSublayersOfLayer:"), &layoutImp);
  cls->addMethod(MR_SELECTOR("preferredSizeOfLayer:"), &preferredImp);
  if (invalidates) cls->addMethod(MR_SELECTOR("invalidateLayoutOfLayer:"), &invalidateImp);
  cls->addMethod(MR_SELECTOR("encodeWithCoder:"), &encodeImp);
  cls->addMethod(MR_SELECTOR("initWithCoder:"), &initWithCoderImp);
}

std::vector<Ref<LVLayer>> LVLayoutItems(LVLayer* layer, size_t* all) {
  std::vector<Ref<LVLayer>> items;
  LVLayerArray* sublayers = layer->sublayers();
  const size_t n = sublayers ? sublayers->count() : 0;
  if (all) *all = n;
  items.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    LVLayer* sublayer = sublayers->layerAtIndex(i);
    // Floating sublayers still count in *all: of 5 sublayers with 2 floating, *all is 5 and 3 are
    // returned.
    if (!sublayer->isFloating()) items.emplace_back(sublayer);
  }
  return items;
}

bool LVLayoutCachedSize(LVLayer* layer, DXSize* out) {
  const DXSize s = layer->sizeRequisition();
  // The negated comparison makes a NaN width a miss too. A stored size of 0 by 40 is also a miss
  // and is measured again on each call.
  if (!(s.width > 0)) return false;
  *out = s;
  return true;
}

void LVLayoutStoreSize(LVLayer* layer, DXSize size) { layer->setSizeRequisition(size); }

namespace {

DXSize finite(DXSize s) {
  // Each dimension is judged alone, so an infinite width with height 20 becomes 0 by 20.
  if (!std::isfinite(s.width)) s.width = 0;
  if (!std::isfinite(s.height)) s.height = 0;
  return s;
}

}  // namespace

DXSize LVLayoutPreferredSize(LVLayer* layer) { return finite(MRSend<DXSize>(layer, MR_SELECTOR("preferredFrameSize"))); }

// Sets *ranOtherCode to true but never back to false, so the caller must clear it before a call to
// learn about that one layer.
DXSize LVLayoutPreferredSizeReader::preferredSize(LVLayer* layer, bool* ranOtherCode) {
  const MRClass* cls = layer->isa();
  // A run of layers of one class costs a single method lookup.
  if (cls != cls_) {
    cls_ = cls;
    direct_ = LVLayerClassHasRootPreferredFrameSize(cls);
  }
  MRObject* manager = nullptr;
  LVAttrListGet(LVLayerGetState(layer)->attributes, lv_atom::layoutManager, kLVValueRetainedPointer, &manager);
  if (direct_ && !manager) return finite(LVLayerPreferredFrameSize(layer));
  *ranOtherCode = true;
  // That code may change method tables too.
  cls_ = nullptr;
  return LVLayoutPreferredSize(layer);
}

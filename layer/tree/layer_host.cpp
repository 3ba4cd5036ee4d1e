/*
 * Keeps a context id as a layer property and carries it to the render side. A change of the id
 * marks the layer's kind as changed and asks for a commit; the commit's copy then finds that mark
 * and attaches a fresh host record with the current id. Leaving the tree also asks for a commit.
 */
#include "layer/tree/layer_host.h"

#include <cstring>

#include "helvin/LVAtom.h"
#include "layer/tree/layer_marking.h"
#include "layer/commit/layer_render_copy.h"
#include "layer/tree/layer_state.h"
#include "layer/transaction/transaction.h"
#include "layer/model/value_type.h"
#include "platform/razador/string.h"
#include "render/layers/layer.h"
#include "render/layers/layer_host.h"

namespace {

LVAtom contextIdAtom() {
  static const LVAtom atom = LVInternAtomWithCString("contextId", true);
  return atom;
}

// The copy of the base layer, plus a new host record whenever the kind's
// properties changed.
LV::Render::Layer* copyRenderLayerImp(MRObject* self, MRSelector, LV::Transaction* t, uint32_t* flags) {
  auto* host = static_cast<LVLayerHost*>(self);
  // Collected locally because the change groups are needed below even when the caller passes no
  // flags.
  uint32_t groups = 0;
  Ref<LV::Render::Layer> copy = LVLayerCopyRenderLayer(host, t, &groups);
  if (flags) *flags = groups;
  if (copy && (groups & kLVChangeKind)) {
    if (Ref<LV::Render::LayerHost> record = LV::Render::LayerHost::new_layer_host(host->contextId()))
      copy->set_subclass(record.get());
  }
  // The copy's reference passes to the caller, who has to release it.
  return copy.leak();
}

}  // namespace

MR_DEFINE_CLASS(LVLayerHost, LVLayer, [](MRClass* cls) {
  cls->addProperty("contextId", "TI,D");
  cls->addMethod(MR_SELECTOR("_copyRenderLayer:flags:"), &copyRenderLayerImp);
})

uint32_t LVLayerHost::contextId() {
  // Starts at 0, the id for no context, in case the getter stores nothing.
  uint32_t id = 0;
  LVLayer_getter(this, contextIdAtom(), kLVValueUnsignedInt, &id);
  return id;
}

void LVLayerHost::setContextId(uint32_t id) { LVLayer_setter(this, contextIdAtom(), kLVValueUnsignedInt, &id); }

void LVLayerHost::didChangeValueForKey(const MRString* key) {
  if (key && std::strcmp(key->UTF8String(), "contextId") == 0) {
    if (LV::Transaction* t = LV::Transaction::ensure()) {
      LV::TransactionLock lock(t);
      // The kind group is what makes copyRenderLayerImp build a new record; without it the copy
      // would go out with no new id.
      LVLayerSetCommitNeeded(this, t, kLVChangeKind);
    }
  }
  LVLayer::didChangeValueForKey(key);
}

void LVLayerHost::layerDidBecomeVisible(bool visible) {
  // Leaving the tree, the host is committed once more so that the render
  // side lets go of the hosted tree.
  if (!visible) {
    if (LV::Transaction* t = LV::Transaction::ensure()) {
      LV::TransactionLock lock(t);
      // No change group is named: the commit itself is wanted, not a new host record.
      LVLayerSetCommitNeeded(this, t, 0);
    }
  }
  LVLayer::layerDidBecomeVisible(visible);
}

bool LVLayerHost::renderLayerDefinesProperty(LVAtom atom) const {
  // Answering true for contextId makes setValue_forKey drop writes of it on a drawing copy.
  return atom == contextIdAtom() || LVLayer::renderLayerDefinesProperty(atom);
}

/*
 * Links a layer tree and the context that shows it, in both directions. A layer reaches its
 * context through the id at the root of its tree, looked up in the process-wide list; a context
 * reaches its layers by a depth-first walk that sends them a selector. The layer lock is held for
 * the whole walk, so the handlers run with it held.
 */
#include "layer/commit/context_layer_helpers.h"

#include "layer/commit/context.h"
#include "layer/tree/layer.h"
#include "layer/tree/layer_array.h"
#include "layer/tree/layer_marking.h"
#include "layer/transaction/transaction.h"
#include "platform/dizuzi/color_space.h"
#include "platform/runtime/message.h"
#include "toolkit/color.h"

namespace {

// Calls fn with every layer of the tree: the layer, then its sublayers'
// trees in order, then its mask's.
template <class Fn>
void for_each_tree_layer(LVLayer* layer, const Fn& fn) {
  fn(layer);
  if (LVLayerArray* sublayers = layer->ivars.sublayers)
    for (size_t i = 0; i < sublayers->count(); ++i) for_each_tree_layer(sublayers->layerAtIndex(i), fn);
  if (LVLayer* mask = layer->ivars.mask) for_each_tree_layer(mask, fn);
}

}  // namespace

// The caller owns the returned reference and must unref it.
LV::Context* LVLayerRetainContext(LVLayer* layer) {
  if (!layer || !LVLayerIsVisible(layer)) return nullptr;
  const uint32_t id = LVLayerAncestorContextId(layer);
  return id ? LV::Context::retain_context_with_id(id) : nullptr;
}

Ref<DXColorSpace> LVLayerRetainColorSpace(LVLayer* layer) {
  Ref<DXColorSpace> space;
  if (LV::Context* context = LVLayerRetainContext(layer)) {
    // The space needs its own reference, since the context, and its hold on the space, may go with
    // the unref below.
    space = context->retain_colorspace();
    context->unref();
  }
  return space ? space : Ref<DXColorSpace>(LVGetColorSpace(kLVColorSpaceDisplayRGB));
}

void LVLayerPerformSelector(LVLayer* layer, MRSelector selector) {
  if (!layer) return;
  LV::TransactionLock lock(LV::Transaction::ensure());
  for_each_tree_layer(layer, [selector](LVLayer* each) {
    if (each->respondsToSelector(selector)) MRSend<void>(static_cast<MRObject*>(each), selector);
  });
}

void LVLayerDisplayChanged(LVLayer* layer, uint32_t display) {
  if (!layer) return;
  const MRSelector selector = MR_SELECTOR("layerDidChangeDisplay:");
  LV::TransactionLock lock(LV::Transaction::ensure());
  for_each_tree_layer(layer, [selector, display](LVLayer* each) {
    if (each->respondsToSelector(selector)) MRSend<void>(static_cast<MRObject*>(each), selector, display);
  });
}

// The commit walk of client contexts.
//
// Local contexts apply the commit to their render context directly,
// between will_commit and did_commit. Contexts with a render server in
// another process are not committed here yet: the stream encoding and the
// message to the server's port will sit where the walk below skips them.
// The display and image-preparation passes, the animations of changed
// layers, the collection of finished animations, the next animation time
// and the collection of backing stores are likewise left out so far; each
// has its place marked below.

#include "layer/commit_walk.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>

#include "include/helvin/LVMediaTime.h"
#include "layer/context_commit.h"
#include "layer/layer.h"
#include "layer/layer_array.h"
#include "layer/layer_atoms.h"
#include "layer/layer_marking.h"
#include "layer/layer_render_copy.h"
#include "layer/layout_requests.h"
#include "layer/render_value.h"
#include "layer/transaction.h"
#include "layer/value_type.h"
#include "platform/razador/string.h"
#include "platform/runtime/message.h"
#include "render/key_path.h"
#include "render/layer.h"

namespace LV {
namespace {

std::atomic<Context::CommitHook> gHook{nullptr};
std::atomic<void*> gHookInfo{nullptr};

// The render-side id of a client object: its address.
uint64_t objectId(const void* object) { return reinterpret_cast<uintptr_t>(object); }

// The commit time set on the transaction ("commitTime"), else 0.
double transactionCommitTime(Transaction* t) {
  MRObject* value = nullptr;
  if (!t->get_value(lv_atom::commitTime, kLVValueRetainedPointer, &value) || !value) return 0;
  double time = 0;
  if (!LVValueRunoUnbox(value, kLVValueDouble, &time) || !std::isfinite(time)) return 0;
  return time;
}

void commitDeleted(uint64_t id, void* info) {
  auto* state = static_cast<CommitState*>(info);
  if (state->render_context) state->render_context->delete_object(id);
  state->changed = true;
}

void commitCommandThunk(int32_t kind, uint64_t object, MRObject* value, void* info) {
  LVCommitCommand(kind, object, value, static_cast<CommitState*>(info));
}

void commitRoot(LVLayer* root, void* info) {
  auto* state = static_cast<CommitState*>(info);
  // The context's own root has been walked already.
  if (root == state->context->layer()) return;
  if (LVLayerContextId(root) != state->context->local_id()) return;
  LVLayerCommitIfNeeded(root, state->transaction, &LVCommitLayer, state);
}

// The root layer of the context, retained, or null.
LVLayer* retainRoot(Context* c) {
  std::lock_guard<std::recursive_mutex> guard(c->mutex());
  LVLayer* root = c->layer();
  return root ? LVLayerRetain(root) : nullptr;
}

void commitContext(Context* c, Transaction* t, CommitState* state) {
  state->render_context = nullptr;
  state->changed = false;
  state->context = c;
  std::lock_guard<std::recursive_mutex> guard(c->mutex());
  t->context = c;
  TransactionLock lock(t);

  // Only local contexts have a render context; the others are committed
  // through their server's port (not done here yet).
  state->render_context = c->retain_render_ctx();
  Render::Context* render = state->render_context.get();
  if (render) render->will_commit();

  t->foreach_deleted_id(&commitDeleted, state);
  t->foreach_command(c->local_id(), &commitCommandThunk, state);
  if (LVLayer* root = c->layer()) LVLayerCommitIfNeeded(root, t, &LVCommitLayer, state);
  t->foreach_root(&commitRoot, state);
  // The collection of the tree's finished animations, which lowers
  // state->next_time, goes here.

  t->context = nullptr;
  if (render) render->did_commit(state->changed);
  state->render_context = nullptr;
  state->context = nullptr;
}

}  // namespace

bool LVLayerCommitIfNeeded(LVLayer* layer, Transaction* t, CommitLayerFunction fn, CommitState* state) {
  LVLayerClearFlags(layer, kLVLayerFlagCommit | kLVLayerFlagContextChanged);
  uint64_t* word = LVLayerTransactionFlagsLocation(layer, t);
  if (!(*word & kLVWordCommit)) return false;
  bool below = false;
  if (LVLayerArray* sublayers = layer->ivars.sublayers)
    for (size_t i = 0; i < sublayers->count(); ++i)
      below |= LVLayerCommitIfNeeded(sublayers->layerAtIndex(i), t, fn, state);
  if (LVLayer* mask = layer->ivars.mask) below |= LVLayerCommitIfNeeded(mask, t, fn, state);
  fn(layer, word, state);
  // The word may have moved while the sublayers got theirs.
  word = LVLayerTransactionFlagsLocation(layer, t);
  *word &= ~uint64_t(kLVWordCommit | kLVWordContextChanged);
  *word |= kLVWordCommitted;
  _LVLayerState* s = LVLayerGetWritableState(layer, t);
  bool timing = (s->change_mask & kLVChangeTiming) != 0;
  if (timing) *word |= kLVWordTimingChanged;
  if (timing || below) *word |= kLVWordTiming;
  s->change_mask = 0;
  return timing || below;
}

void LVCommitLayer(LVLayer* layer, uint64_t*, CommitState* state) {
  // The animations of a layer whose context changed are sent again here,
  // once animations reach the render side.
  uint32_t flags = 0;
  Ref<Render::Layer> copy = LVLayerCopyRenderLayer(layer, state->transaction, &flags);
  if (copy && state->render_context) state->render_context->set_object(objectId(layer), std::move(copy), flags);
  // Layer kinds with work after their commit answer "_didCommitLayer:";
  // the base layer has none.
  MRSelector didCommit = MR_SELECTOR("_didCommitLayer:");
  if (layer->respondsToSelector(didCommit)) MRSend<void>(static_cast<MRObject*>(layer), didCommit, state->transaction);
  state->changed = true;
}

void LVCommitCommand(int32_t kind, uint64_t object, MRObject* value, CommitState* state) {
  if (kind < 3 || kind > 16) return;
  state->changed = true;
  Render::Context* render = state->render_context.get();
  if (!render) return;
  switch (kind) {
    case 3:
      render->remove_all_animations(object);
      break;
    case 4: {
      const char* text = value ? static_cast<MRString*>(value)->UTF8String() : nullptr;
      Render::KeyPath path = 0;
      Render::key_path_set_cstring(&path, text);
      render->remove_animation(object, path);
      Render::key_path_free(&path);
      break;
    }
    case Context::kCommandSetRootLayer:
      render->set_layer_id(value ? objectId(value) : object);
      break;
    case 9:
      render->set_slot(uint32_t(object), value ? LV_copyRenderValue(value) : nullptr);
      break;
    case 10:
      render->delete_slot(uint32_t(object));
      break;
    case 12:
      render->flush_image_queue(object);
      break;
    default:
      // 6 to 8 and 11 mean nothing to a local render context; the image
      // provider commands (13 to 16) are applied once image providers
      // take part in commits.
      break;
  }
}

void Context::commit_transaction(Transaction* t) {
  if (CommitHook hook = gHook.load(std::memory_order_acquire)) hook(t, gHookInfo.load(std::memory_order_acquire));
  if (!t) return;

  Context* buffer[16];
  size_t count = 16;
  Context** contexts = retain_all_contexts(buffer, &count);

  CommitState state;
  state.transaction = t;
  state.time = transactionCommitTime(t);
  state.next_time = std::numeric_limits<double>::infinity();

  // Layout of every tree (the display and image-preparation passes follow
  // it here once they exist).
  for (size_t i = 0; i < count; ++i) {
    t->context = contexts[i];
    if (LVLayer* root = retainRoot(contexts[i])) {
      LVLayerLayoutIfNeeded(root, t);
      LVLayerRelease(root);
    }
  }
  t->context = nullptr;
  if (state.time == 0) state.time = LVCurrentMediaTime();
  // Backing stores no longer in use at state.time are collected here.

  for (size_t i = 0; i < count; ++i) {
    commitContext(contexts[i], t, &state);
    contexts[i]->unref();
  }
  if (contexts != buffer) delete[] contexts;
  // The next animation time (state.next_time) is scheduled here.
}

void Context::synchronize() {
  // Local commits are applied before commit_transaction returns; only
  // contexts with a server in another process would have to be waited for.
}

void Context::set_commit_hook(CommitHook hook, void* info) {
  gHookInfo.store(info, std::memory_order_release);
  gHook.store(hook, std::memory_order_release);
}

}  // namespace LV

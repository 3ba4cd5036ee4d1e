// The commit walk of client contexts.
//
// First every tree is laid out, displayed and has its image contents
// prepared; then each context in turn is committed under its mutex and the
// global layer lock. A local context applies the commit to its render
// context between will_commit and did_commit; a remote context writes it
// into a command stream on an arena whose first 8 KB lie on this stack, and
// sends the stream to its render server as one message.
//
// The animation entries of a layer whose animations (or context) changed
// go with its render copy; after the trees, finished animations are
// collected and the next animation time is scheduled
// (commit_animations.h).

#include "layer/commit/commit_walk.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>
#include <optional>

#include "helvin/LVMediaTime.h"
#include "helvin/LVMediaTime.h"
#include "layer/animation/layer_animation.h"
#include "layer/commit/commit_animations.h"
#include "layer/commit/commit_resend.h"
#include "layer/commit/context_commit.h"
#include "layer/commit/layer_render_copy.h"
#include "layer/model/value_type.h"
#include "server/backing_store/backing_store.h"
#include "layer/transaction/transaction.h"
#include "layer/tree/layer.h"
#include "layer/tree/layer_array.h"
#include "layer/tree/layer_marking.h"
#include "layer/tree/layer_state.h"
#include "layer/tree/layout_requests.h"
#include "platform/mach/mach_types.h"
#include "platform/razador/number.h"
#include "platform/runtime/message.h"
#include "render/coding/encoder.h"
#include "render/layers/layer.h"
#include "platform/libsystem/log.h"
#include "toolkit/layer_atoms.h"
#include "toolkit/debug_flags.h"
#include "toolkit/heap.h"

namespace LV {
namespace {

std::atomic<Context::CommitHook> g_hook{nullptr};
std::atomic<void*> g_hook_info{nullptr};

// The first chunk of a remote context's stream arena, on the stack.
constexpr size_t kStreamStackBytes = 8192;
// The length of this thread's last stream, up to kMaxStreamHint: the next
// stream starts with room for as much, rather than growing to it by
// doubling and copying.
constexpr size_t kMaxStreamHint = 64 * 1024;
thread_local size_t t_stream_hint = 0;

// The commit time set on the transaction ("commitTime"), else 0.
double transactionCommitTime(Transaction* t) {
  MRObject* value = nullptr;
  if (!t->get_value(lv_atom::commitTime, kLVValueRetainedPointer, &value) || !value) return 0;
  // Set by key, it can be any object: only a number gives a time.
  if (!value->isKindOfClass(MRNumber::classRecord())) return 0;
  const double time = static_cast<MRNumber*>(value)->doubleValue();
  return std::isfinite(time) ? time : 0;
}

void commitDeleted(uint64_t id, void* info) {
  auto* state = static_cast<CommitState*>(info);
  if (state->render_context) state->render_context->delete_object(id);
  if (state->encoder) state->encoder->encode_delete_object(id);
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

// The root layer of the context, or null (also while the root is being
// destroyed).
Ref<LVLayer> retainRoot(Context* c) {
  std::lock_guard<std::recursive_mutex> guard(c->mutex());
  LVLayer* root = c->layer();
  return Ref<LVLayer>::adopt(root ? LVLayerRetain(root) : nullptr);
}

// Pass 1 over one context's tree: layout, display, image preparation.
void prepareTree(Context* c, Transaction* t) {
  t->context = c;
  Ref<LVLayer> root = retainRoot(c);
  if (!root) return;
  LVLayerLayoutIfNeeded(root.get(), t);
  LVLayerDisplayIfNeeded(root.get(), t);
  LVLayerPrepareCommit(root.get(), t);
}

// The stream of a remote context: an encoder on an arena whose first chunk
// is the caller's buffer. Destroying it runs the release callbacks of what
// went out of line, then frees the arena.
class Stream {
 public:
  Stream(Context* c, void* buffer, size_t length) {
    heap_ = x_heap_new_with_ptr(0, buffer, length);
    if (heap_) encoder_.emplace(heap_, 0, c, c->client_id());
    if (encoder_ && t_stream_hint) encoder_->reserve_capacity(t_stream_hint);
  }
  ~Stream() {
    encoder_.reset();
    x_heap_free(heap_);
  }
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;
  Render::Encoder* encoder() { return encoder_ ? &*encoder_ : nullptr; }

 private:
  x_heap* heap_ = nullptr;
  std::optional<Render::Encoder> encoder_;
};

// The end of one context's commit, whatever leaves it: the links of the
// commit are cut and a local render context gets did_commit.
class ContextCommitScope {
 public:
  ContextCommitScope(Context* c, Transaction* t, CommitState* state) : c_(c), t_(t), state_(state) {
    t->context = c;
    c->set_commit(state);
  }
  void set_render_context(Render::Context* render) { render_ = render; }
  ~ContextCommitScope() {
    t_->context = nullptr;
    c_->set_commit(nullptr);
    if (render_) render_->did_commit(state_->changed);
    state_->render_context = nullptr;
    state_->encoder = nullptr;
    state_->context = nullptr;
  }
  ContextCommitScope(const ContextCommitScope&) = delete;
  ContextCommitScope& operator=(const ContextCommitScope&) = delete;

 private:
  Context* c_;
  Transaction* t_;
  CommitState* state_;
  Render::Context* render_ = nullptr;
};

// Pass 2 for one context.
void commitContext(Context* c, Transaction* t, CommitState* state, void* streamBuffer) {
  state->encoder = nullptr;
  state->render_context = nullptr;
  state->changed = false;
  state->layer_time = -1;
  state->context = c;
  state->dead_shmems.clear();
  state->new_shmems.clear();
  // Lock order: the context's mutex, then the layer lock, then (local) the
  // render context's lock.
  std::lock_guard<std::recursive_mutex> guard(c->mutex());
  TransactionLock lock(t);
  ContextCommitScope scope(c, t, state);

  std::optional<Stream> stream;
  state->render_context = c->retain_render_ctx();
  if (Render::Context* render = state->render_context.get()) {
    render->will_commit();
    scope.set_render_context(render);
  } else if (c->server_port() != MACH_PORT_NULL && !(c->state() & Context::kServerGone)) {
    stream.emplace(c, streamBuffer, kStreamStackBytes);
    state->encoder = stream->encoder();
  }

  // What a message that could not be sent carried goes first.
  LVCommitReplayUnsent(state);
  t->foreach_deleted_id(&commitDeleted, state);
  t->foreach_command(c->local_id(), &commitCommandThunk, state);
  LVLayer* root = c->layer();
  if (root) LVLayerCommitIfNeeded(root, t, &LVCommitLayer, state);
  t->foreach_root(&commitRoot, state);
  LVCommitUnsentRoots(state);
  if (root) LVLayerCollectAnimations(root, t, &state->next_time, state->time);
  LVCommitDeadShmems(state);
  if (Render::Context* render = state->render_context.get()) render->change_flags(0, Render::Context::kFlagCommitting);

  if (Render::Encoder* encoder = state->encoder) {
    if (encoder->length() > encoder->header_length()) {
      t_stream_hint = std::min(encoder->length(), kMaxStreamHint);
      mach_msg_return_t result = LVCommitTakeInjectedSendFailure();
      if (result == MACH_MSG_SUCCESS) result = encoder->send_msg(c->server_port());
      if (result == MACH_SEND_INVALID_DEST) {
        c->mark_server_gone();
        c->drop_unsent();
      } else if (result != MACH_MSG_SUCCESS) {
        // The layers' changes are cleared already: what the message carried
        // is kept, and the next commit sends the context's trees whole.
        x_log_warn("Lumavis: unable to send msg to 0x%x: %x\n", c->server_port(), unsigned(result));
        LVCommitKeepUnsent(state);
      } else {
        LVCommitSent(state);
      }
      // Sent since the last synchronize: the next one must wait for it.
      c->clear_state_bits(Context::kSynchronized);
    }
    state->encoder = nullptr;
    stream.reset();
  }
}

// References to the contexts of one commit, dropped as each is done (the
// rest, should a commit step raise, when the list goes).
class ContextList {
 public:
  ContextList() : contexts_(Context::retain_all_contexts()) {}
  size_t count() const { return contexts_.size(); }
  Context* operator[](size_t i) const { return contexts_[i].get(); }
  // Drops the reference to the next context in order.
  void done() { contexts_[done_++] = nullptr; }

 private:
  std::vector<Ref<Context>> contexts_;
  size_t done_ = 0;
};

}  // namespace

void LVCommitGatherFlagged(Transaction* t, FlaggedLayers* out) {
  // Kept by the thread, so that its room is made once rather than grown
  // again at every commit; the room a large commit needed (a whole tree
  // sent at once) is given back after it.
  constexpr size_t kKeptChildren = 4096;
  thread_local std::vector<FlaggedLayers::Child> gathered;
  gathered.clear();
  {
    TransactionLock lock(t);
    out->marks = t->shared->commit_marks;
    for (const x_list* cell = t->shared->touched; cell; cell = cell->next) {
      auto* layer = static_cast<LVLayer*>(cell->data);
      const uint64_t* word = LVLayerTransactionFlagsIfTouched(layer, t);
      if (!word || !(*word & kLVWordCommit)) continue;
      if (LVLayer* parent = LVLayerGetSuperlayer(layer)) gathered.push_back({parent, layer});
    }
  }
  out->group(gathered);
  if (gathered.capacity() > kKeptChildren) std::vector<FlaggedLayers::Child>().swap(gathered);
}

size_t FlaggedLayers::slot_of(const LVLayer* parent) const {
  const size_t mask = groups_.size() - 1;
  // Layers are at least 16-byte aligned: the low bits carry nothing.
  size_t slot = size_t((uint64_t(reinterpret_cast<uintptr_t>(parent)) >> 4) * 0x9E3779B97F4A7C15ull >> 32) & mask;
  while (groups_[slot].parent && groups_[slot].parent != parent) slot = (slot + 1) & mask;
  return slot;
}

void FlaggedLayers::group(const std::vector<Child>& gathered) {
  children.clear();
  groups_.clear();
  if (gathered.empty()) return;
  // At most half the slots in use.
  size_t size = 16;
  while (size < gathered.size() * 2) size *= 2;
  groups_.assign(size, Group{nullptr, 0, 0});
  for (const Child& child : gathered) {
    Group& g = groups_[slot_of(child.parent)];
    g.parent = child.parent;
    ++g.count;
  }
  uint32_t next = 0;
  for (Group& g : groups_) {
    if (!g.parent) continue;
    g.first = next;
    next += g.count;
    g.count = 0;
  }
  children.resize(gathered.size());
  for (const Child& child : gathered) {
    Group& g = groups_[slot_of(child.parent)];
    children[g.first + g.count++] = child;
  }
}

std::pair<const FlaggedLayers::Child*, const FlaggedLayers::Child*> FlaggedLayers::children_of(
    LVLayer* parent) const {
  if (groups_.empty() || !parent) return {nullptr, nullptr};
  const Group& g = groups_[slot_of(parent)];
  if (!g.parent) return {nullptr, nullptr};
  const Child* first = children.data() + g.first;
  return {first, first + g.count};
}

namespace {

// The sublayers and the mask of layer, in order, through the walk.
bool commitEveryChild(LVLayer* layer, Transaction* t, CommitLayerFunction fn, CommitState* state) {
  bool below = false;
  if (LVLayerArray* sublayers = layer->ivars.sublayers)
    for (size_t i = 0; i < sublayers->count(); ++i)
      below |= LVLayerCommitIfNeeded(sublayers->layerAtIndex(i), t, fn, state);
  if (LVLayer* mask = layer->ivars.mask) below |= LVLayerCommitIfNeeded(mask, t, fn, state);
  return below;
}

// The children of layer that need a commit. Where few of many children
// changed, only those are visited (in the order they were first touched);
// otherwise, or when marks were made since the flagged layers were
// gathered, every child in order, as the unchanged ones cost little then.
bool commitChildren(LVLayer* layer, Transaction* t, CommitLayerFunction fn, CommitState* state) {
  const size_t count = (layer->ivars.sublayers ? layer->ivars.sublayers->count() : 0) + (layer->ivars.mask ? 1 : 0);
  if (count == 0) return false;
  const FlaggedLayers* flagged = state ? state->flagged : nullptr;
  if (!flagged || flagged->marks != t->shared->commit_marks) return commitEveryChild(layer, t, fn, state);
  const auto [first, last] = flagged->children_of(layer);
  if (first == last) return false;
  if (size_t(last - first) * 4 >= count) return commitEveryChild(layer, t, fn, state);
  bool below = false;
  for (const FlaggedLayers::Child* child = first; child != last; ++child)
    if (LVLayerGetSuperlayer(child->layer) == layer) below |= LVLayerCommitIfNeeded(child->layer, t, fn, state);
  // A layer's commit may have marked others: what the list missed then is
  // found by a visit of every child (those committed already are passed).
  if (flagged->marks != t->shared->commit_marks) below |= commitEveryChild(layer, t, fn, state);
  return below;
}

}  // namespace

bool LVLayerCommitIfNeeded(LVLayer* layer, Transaction* t, CommitLayerFunction fn, CommitState* state) {
  LVLayerClearFlags(layer, kLVLayerFlagCommit | kLVLayerFlagContextChanged);
  // A layer this transaction never touched has no commit bit: passed over
  // without making it a word.
  const uint64_t* touched = LVLayerTransactionFlagsIfTouched(layer, t);
  if (!touched || !(*touched & kLVWordCommit)) return false;
  const bool below = commitChildren(layer, t, fn, state);
  // Words may move while other layers get theirs: each is looked up anew.
  fn(layer, LVLayerTransactionFlagsLocation(layer, t), state);
  uint64_t* word = LVLayerTransactionFlagsLocation(layer, t);
  *word &= ~uint64_t(kLVWordCommit | kLVWordContextChanged);
  *word |= kLVWordCommitted;
  // A layer committed only for its descendants has nothing to clear: its
  // state is left unshared.
  const uint32_t changes = LVLayerGetState(layer)->change_mask;
  if (changes != 0) LVLayerGetWritableState(layer, t)->change_mask = 0;
  const bool timing = (changes & kLVChangeTiming) != 0;
  if (timing) *word |= kLVWordTimingChanged;
  if (timing || below) *word |= kLVWordTiming;
  return timing || below;
}

void LVCommitLayer(LVLayer* layer, uint64_t* word, CommitState* state) {
  state->layer_time = -1;
  if (*word & kLVWordContextChanged) LVLayerCommitAnimations(layer, state);
  uint32_t flags = 0;
  Render::Encoder* const stream = state->encoder;
  // A parent committed only for its descendants goes into a stream as the
  // shared record of an unchanged layer (a local context keeps the copy it
  // is given, so it gets one of its own).
  if (Render::Layer* shared = stream ? LVLayerSharedUnchangedRenderCopy(layer, &flags) : nullptr) {
    stream->encode_set_object(LVRenderObjectId(layer), shared, flags);
  } else if (Ref<Render::Layer> copy = Ref<Render::Layer>::adopt(MRSend<Render::Layer*>(
                 static_cast<MRObject*>(layer), MR_SELECTOR("_copyRenderLayer:flags:"), state->transaction, &flags))) {
    if (Render::Encoder* encoder = state->encoder) {
      copy->foreach_shmem(&LVCommitShmem, state);
      encoder->encode_set_object(LVRenderObjectId(layer), copy.get(), flags);
    } else if (Render::Context* render = state->render_context.get()) {
      render->set_object(LVRenderObjectId(layer), std::move(copy), flags);
    }
  }
  // Layer kinds with work after their commit answer "_didCommitLayer:";
  // the base layer has none.
  MRSelector didCommit = MR_SELECTOR("_didCommitLayer:");
  if (layer->respondsToSelector(didCommit)) MRSend<void>(static_cast<MRObject*>(layer), didCommit, state->transaction);
  state->changed = true;
}

void Context::commit_transaction(Transaction* t) {
  if (CommitHook hook = g_hook.load(std::memory_order_acquire)) hook(t, g_hook_info.load(std::memory_order_acquire));
  if (!t) return;

  ContextList contexts;
  CommitState state;
  state.transaction = t;
  state.time = transactionCommitTime(t);
  state.next_time = std::numeric_limits<double>::infinity();

  if (contexts.count() != 0) {
    for (size_t i = 0; i < contexts.count(); ++i) prepareTree(contexts[i], t);
    t->context = nullptr;
  }
  // Without a commit time of its own, the commit happens after layout and
  // display.
  if (state.time == 0) state.time = LVCurrentMediaTime();
  LVBackingStoreCollect(state.time);

  FlaggedLayers flagged;
  if (contexts.count() != 0) {
    LVCommitGatherFlagged(t, &flagged);
    state.flagged = &flagged;
    alignas(16) unsigned char streamBuffer[kStreamStackBytes];
    for (size_t i = 0; i < contexts.count(); ++i) {
      commitContext(contexts[i], t, &state, streamBuffer);
      contexts.done();
    }
  }
  LVLayerSetNextAnimationTime(t, state.time, state.next_time);
  LVRecordTransaction(state.time);
  LVShowImageBytes();
}

void Context::set_commit_hook(CommitHook hook, void* info) {
  g_hook_info.store(info, std::memory_order_release);
  g_hook.store(hook, std::memory_order_release);
}

}  // namespace LV

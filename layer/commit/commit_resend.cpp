// Keeping what a failed commit message carried, and sending it again.

#include "layer/commit/commit_resend.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "layer/commit/commit_walk.h"
#include "layer/commit/context.h"
#include "layer/tree/layer.h"
#include "layer/tree/layer_marking.h"
#include "layer/tree/layer_state.h"
#include "layer/transaction/transaction.h"
#include "render/coding/encoder.h"
#include "render/coding/shmem.h"

namespace LV {
namespace {

std::atomic<mach_msg_return_t> gInjectedFailure{MACH_MSG_SUCCESS};

// Marks the whole tree under root to be sent as if it were new here.
void markWhole(LVLayer* root, Transaction* t) {
  // The commit bit makes LVLayerCommitIfNeeded visit each layer, and the context-changed bit makes
  // LVCommitLayer send its animations again too.
  _LVLayerMarkAll(root, t, kLVWordContextChanged | kLVWordCommit, kLVChangeAll);
}

}  // namespace

// Adds to what an earlier failure left, as replaying does not empty the lists: after two failed
// sends in a row, both messages' deletions and commands are kept.
void LVCommitKeepUnsent(CommitState* state) {
  Context* c = state->context;
  Transaction* t = state->transaction;
  if (!c || !t) return;
  UnsentCommit& unsent = c->unsent();
  t->foreach_deleted_id([](uint64_t id, void* info) { static_cast<UnsentCommit*>(info)->deleted.push_back(id); },
                        &unsent);
  struct Collect {
    UnsentCommit* unsent;
  } collect{&unsent};
  t->foreach_command(
      c->local_id(),
      [](int32_t kind, uint64_t object, MRObject* value, void* info) {
        static_cast<Collect*>(info)->unsent->commands.push_back({kind, object, Ref<MRObject>(value)});
      },
      &collect);
  struct Roots {
    Context* context;
    UnsentCommit* unsent;
  } roots{c, &unsent};
  t->foreach_root(
      [](LVLayer* root, void* info) {
        auto* r = static_cast<Roots*>(info);
        // The context's own root needs no entry, since the replay marks it anyway; the transaction
        // may also hold roots of other contexts.
        if (root == r->context->layer() || LVLayerContextId(root) != r->context->local_id()) return;
        for (const Ref<LVLayer>& kept : r->unsent->roots)
          if (kept.get() == root) return;
        r->unsent->roots.emplace_back(root);
      },
      &roots);
  // A dying block edits these lists under this lock alone, without the context's mutex.
  std::lock_guard<sys::SpinLock> guard(Context::shmem_context_lock());
  // The dead blocks' deletions go again.
  std::vector<uint64_t>& deleted = c->deleted_shmems();
  deleted.insert(deleted.end(), state->dead_shmems.begin(), state->dead_shmems.end());
  // Blocks first sent with this message never arrived: they travel again
  // with the layers that use them. A block still listed is alive (a dying
  // block takes itself off the list under this lock).
  std::vector<Render::Shmem*>& sent = c->shmems();
  for (Render::Shmem* block : state->new_shmems) {
    auto at = std::find(sent.begin(), sent.end(), block);
    if (at == sent.end()) continue;
    sent.erase(at);
    // LVCommitShmem passes over a block that has an owner, so one left owned would not be encoded
    // again.
    block->set_owner(nullptr, nullptr);
  }
}

void LVCommitReplayUnsent(CommitState* state) {
  Context* c = state->context;
  if (!c || !c->has_unsent() || !state->encoder) return;
  UnsentCommit& unsent = c->unsent();
  // Ids are addresses, so kept deletions must precede new objects: if a layer at 0x1000 was
  // deleted and another now lives there, deleting 0x1000 after the new copy would remove the new
  // layer.
  for (uint64_t id : unsent.deleted) state->encoder->encode_delete_object(id);
  for (const UnsentCommit::Command& command : unsent.commands)
    LVCommitCommand(command.kind, command.object, command.value.get(), state);
  if (!unsent.deleted.empty() || !unsent.commands.empty()) state->changed = true;
  // Must come before commitContext walks the tree, as the walk turns back at a layer without the
  // commit bit.
  if (LVLayer* root = c->layer()) markWhole(root, state->transaction);
  for (const Ref<LVLayer>& root : unsent.roots)
    if (LVLayerContextId(root.get()) == c->local_id()) markWhole(root.get(), state->transaction);
}

void LVCommitUnsentRoots(CommitState* state) {
  Context* c = state->context;
  if (!c || !c->has_unsent() || !state->encoder) return;
  for (const Ref<LVLayer>& root : c->unsent().roots) {
    if (root.get() == c->layer() || LVLayerContextId(root.get()) != c->local_id()) continue;
    // A root the transaction also listed was committed just before and lost its commit bit, so
    // this second visit returns at once.
    LVLayerCommitIfNeeded(root.get(), state->transaction, &LVCommitLayer, state);
  }
}

void LVCommitSent(CommitState* state) {
  if (Context* c = state->context) c->drop_unsent();
}

void LVCommitFailNextSend(mach_msg_return_t result) { gInjectedFailure.store(result); }

// Taking the value resets it, so one injected failure stops one message and the following call
// returns MACH_MSG_SUCCESS.
mach_msg_return_t LVCommitTakeInjectedSendFailure() { return gInjectedFailure.exchange(MACH_MSG_SUCCESS); }

}  // namespace LV

// The shared-memory bookkeeping of remote commits: a block travels to a
// context's render server once, the first time a committed object of that
// context uses it, and its id goes to the server again as a deletion at the
// context's first commit after the block died.
//
// A block names its one owning context. Blocks that another context owns
// are not sent by reference (images then carry their pixels by value).

#include <algorithm>
#include <mutex>
#include <vector>

#include "layer/commit/commit_walk.h"
#include "layer/commit/context.h"
#include "render/coding/encoder.h"
#include "render/coding/shmem.h"

namespace LV {
namespace {

// Run by a dying block's destructor, which reads its owner without the
// lock: the owner is read again here under it (the context may have let
// the block go meanwhile), and the context argument is not used.
void shmemInvalidate(Render::Shmem* block, Context*) {
  std::lock_guard<sys::SpinLock> guard(Context::shmem_context_lock());
  Context* owner = block->owner();
  if (!owner) return;
  std::vector<Render::Shmem*>& sent = owner->shmems();
  auto at = std::find(sent.begin(), sent.end(), block);
  if (at != sent.end()) sent.erase(at);
  owner->deleted_shmems().push_back(LVRenderObjectId(block));
  block->set_owner(nullptr, nullptr);
}

}  // namespace

void LVCommitShmem(Render::Shmem* block, void* info) {
  auto* state = static_cast<CommitState*>(info);
  Context* c = state->context;
  if (!block || !c || !state->encoder) return;
  {
    std::lock_guard<sys::SpinLock> guard(Context::shmem_context_lock());
    if (block->owner()) return;
    block->set_owner(c, &shmemInvalidate);
    // A block new at the address of one that died since the last commit
    // replaces it: the old id must not be deleted after the new block.
    std::vector<uint64_t>& deleted = c->deleted_shmems();
    auto at = std::find(deleted.begin(), deleted.end(), LVRenderObjectId(block));
    if (at != deleted.end()) deleted.erase(at);
    c->shmems().push_back(block);
    state->new_shmems.push_back(block);
  }
  // Encoding makes the block's memory entry: outside the spin lock.
  state->encoder->encode_set_object(LVRenderObjectId(block), block, 0);
  state->changed = true;
}

void LVCommitDeadShmems(CommitState* state) {
  Context* c = state->context;
  std::vector<uint64_t> dead;
  {
    std::lock_guard<sys::SpinLock> guard(Context::shmem_context_lock());
    if (c->deleted_shmems().empty()) return;
    dead.swap(c->deleted_shmems());
  }
  for (uint64_t id : dead) {
    if (state->render_context) state->render_context->delete_object(id);
    if (state->encoder) state->encoder->encode_delete_object(id);
  }
  if (state->encoder) state->dead_shmems = std::move(dead);
}

}  // namespace LV

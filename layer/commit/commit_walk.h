// The commit walk: one committed transaction turned into render-side
// changes for every client context. Each tree is laid out, displayed and
// has its images prepared first; then each context gets, under its mutex
// and the global layer lock, the transaction's deletions, its queued
// commands, a render copy of every layer of its tree that changed and the
// deletions of the shared memory it no longer uses: written into a command
// stream sent to its render server (a remote context), or applied to its
// render context directly (a local one).
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/runtime/ref.h"
#include "render/context/context.h"

class LVLayer;
class MRObject;

namespace LV {

class Context;
struct Transaction;
namespace Render {
class Encoder;
class Shmem;
}  // namespace Render

// The render-side id of a client object (a layer, a shared-memory block):
// its address.
inline uint64_t LVRenderObjectId(const void* object) { return uint64_t(reinterpret_cast<uintptr_t>(object)); }

// The layers whose words carry the needs-commit bit, by parent (the
// superlayer, or the layer a mask belongs to), gathered once per commit
// from the layers the transaction touched, so that the walk goes straight
// to the changed children of a layer instead of visiting every sublayer.
// It stands while the transaction's commit_marks is still marks.
struct FlaggedLayers {
  struct Child {
    LVLayer* parent;
    LVLayer* layer;
  };
  // The children of one parent together, in the order they were first
  // touched.
  std::vector<Child> children;
  uint64_t marks = 0;

  // The children of parent: [first, last), empty when it has none.
  std::pair<const Child*, const Child*> children_of(LVLayer* parent) const;

  // Groups the children, given in the order they were first touched (taken
  // from gathered).
  void group(const std::vector<Child>& gathered);

 private:
  // Where the children of one parent lie in children; a parent's slot is
  // found by open addressing on a hash of its address (a null parent marks
  // a free slot).
  struct Group {
    LVLayer* parent;
    uint32_t first;
    uint32_t count;
  };
  size_t slot_of(const LVLayer* parent) const;
  std::vector<Group> groups_;
};

// The state of one commit, reused for each context in turn; the context's
// commit() points to it while that context is being committed.
struct CommitState {
  Transaction* transaction = nullptr;
  Context* context = nullptr;
  double time = 0;       // the commit time, shared by all contexts
  double next_time = 0;  // earliest next animation time found so far
  // The stream of a remote context, or null.
  Render::Encoder* encoder = nullptr;
  // The render context of a local context, or null.
  Ref<Render::Context> render_context;
  // The commit time in the current layer's time, or -1 when not yet
  // computed for it.
  double layer_time = -1;
  // Set by every step that wrote something for the context.
  bool changed = false;
  // Of a remote context's commit: the ids of dead shared memory deleted in
  // it and the blocks it sends for the first time (kept again should the
  // message not go out).
  std::vector<uint64_t> dead_shmems;
  std::vector<Render::Shmem*> new_shmems;
  // What the walk knows of the flagged layers, or null.
  const FlaggedLayers* flagged = nullptr;
};

// Gathers the flagged layers of the transaction. Under the layer lock.
void LVCommitGatherFlagged(Transaction* t, FlaggedLayers* out);

// What the walk does with each changed layer (its word, the commit state).
using CommitLayerFunction = void (*)(LVLayer* layer, uint64_t* word, CommitState* state);

// Walks the subtree depth first (sublayers, then the mask) where the
// needs-commit bit of the words leads (through the state's flagged layers
// while they stand, else over every sublayer), calling fn for each changed layer
// after its descendants; clears the needs-commit bits on the way and marks
// the words committed. True when a timing in the subtree changed. Under the
// layer lock.
bool LVLayerCommitIfNeeded(LVLayer* layer, Transaction* t, CommitLayerFunction fn, CommitState* state);

// The render copy of the layer (its "_copyRenderLayer:flags:") written to
// the state's stream or handed to its render context.
void LVCommitLayer(LVLayer* layer, uint64_t* word, CommitState* state);

// One queued command applied to the commit in progress.
void LVCommitCommand(int32_t kind, uint64_t object, MRObject* value, CommitState* state);

// Applies a command at once to the commit in progress of the context
// (layer kinds call it from their "_didCommitLayer:"); nothing when the
// context is not being committed.
void commit_command(Context* context, int32_t kind, uint64_t object, MRObject* value);

// The display pass over a tree: while the root's word asks for display
// here or below, sends "display" to every layer that asked and answers
// it; layers whose "_canDisplayConcurrently" answers YES are displayed on
// the work-queue group, each job joined to t, and the pass waits for them.
void LVLayerDisplayIfNeeded(LVLayer* root, Transaction* t);
// The preparation pass: the image contents of the layers whose contents
// changed are converted for the render side ahead of the commit.
void LVLayerPrepareCommit(LVLayer* root, Transaction* t);

// The foreach_shmem callback of remote commits (info: the CommitState):
// a block that no context owns yet becomes the committing context's and
// is sent once.
void LVCommitShmem(Render::Shmem* block, void* info);
// Sends the deletions of the blocks of the state's context that died since
// its last commit.
void LVCommitDeadShmems(CommitState* state);

}  // namespace LV

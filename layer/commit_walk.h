// The commit walk: one committed transaction turned into render-side
// changes for every client context. Each context gets, under its mutex and
// the global layer lock, the transaction's deletions, its queued commands
// and a render copy of every layer of its tree that changed.
#pragma once

#include <cstdint>

#include "platform/runtime/ref.h"
#include "render/context.h"

class LVLayer;

namespace LV {

class Context;
struct Transaction;

// The state of one commit, reused for each context in turn.
struct CommitState {
  Transaction* transaction = nullptr;
  Context* context = nullptr;
  double time = 0;       // the commit time, shared by all contexts
  double next_time = 0;  // earliest next animation time found so far
  // The render context of a local context, or null.
  Ref<Render::Context> render_context;
  // Set by every step that wrote something for the context.
  bool changed = false;
};

// What the walk does with each changed layer (its word, the commit state).
using CommitLayerFunction = void (*)(LVLayer* layer, uint64_t* word, CommitState* state);

// Walks the subtree depth first (sublayers, then the mask) where the
// needs-commit bit of the words leads, calling fn for each changed layer
// after its descendants; clears the needs-commit bits on the way and marks
// the words committed. True when a timing in the subtree changed. Under the
// layer lock.
bool LVLayerCommitIfNeeded(LVLayer* layer, Transaction* t, CommitLayerFunction fn, CommitState* state);

// The render copy of the layer handed to the state's render context.
void LVCommitLayer(LVLayer* layer, uint64_t* word, CommitState* state);

// One queued command applied to the commit in progress.
void LVCommitCommand(int32_t kind, uint64_t object, MRObject* value, CommitState* state);

}  // namespace LV

// The animation share of a commit: the new and removed animation entries
// of each changed layer sent with its render copy, and, after the trees
// were sent, the collection of finished animations with the next time at
// which anything about them changes.
#pragma once

class LVLayer;

namespace LV {

struct CommitState;
struct Transaction;

// Sends the entries of the layer not yet committed to the state's context,
// and the removals; entries removed or superseded leave the list. Under
// the layer lock.
void LVLayerCommitAnimations(LVLayer* layer, CommitState* state);
// Walks the tree from the root where timings or animations remain: stop
// and start callbacks of entries whose time has come, finished entries
// removed on completion taken off; lowers *next to the next time anything
// changes. Under the layer lock.
void LVLayerCollectAnimations(LVLayer* root, Transaction* t, double* next, double time);

}  // namespace LV

// Marking layers for commit, layout and display.
//
// Every layer touched in a transaction gets a per-transaction flag word:
// one of the layer's three slot words, or, for a fourth concurrent
// transaction, a word in the transaction's own table. Marking sets bits in
// the layer's word and ORs "something below needs work" bits into the
// words of its ancestors, stopping early where they are already set; a
// marked tree top that is attached to a context is registered as a commit
// root. At the end of each commit cycle the pending bits are folded back
// into the layers' persistent flags.
#pragma once

#include <cstdint>

class LVLayer;
class MRObject;
class MRString;
namespace LV {
struct Transaction;
}

// Per-transaction word bits.
enum : uint64_t {
  kLVWordTouched = 0x1,
  kLVWordPrepare = 0x2,
  kLVWordCommit = 0x4,
  kLVWordLayout = 0x8,
  kLVWordLayoutBelow = 0x10,
  kLVWordLaidOut = 0x20,
  kLVWordDisplay = 0x40,
  kLVWordDisplayBelow = 0x80,
  kLVWordTiming = 0x100,
  kLVWordCommitted = 0x400,
  kLVWordTimingChanged = 0x20000,
  kLVWordContextChanged = 0x80000,
};

// The address of the layer's word in the transaction, made on first touch.
// Raises "LVLayerFinalized" for a layer that is being finalised.
uint64_t* LVLayerTransactionFlagsLocation(LVLayer* layer, LV::Transaction* t);
// The layer's word when the transaction has touched the layer, else null
// (a layer without a word has no bits set in this transaction). Makes
// nothing, so walks can pass over untouched layers cheaply.
uint64_t* LVLayerTransactionFlagsIfTouched(LVLayer* layer, LV::Transaction* t);
void LVLayerEnsureTransaction(LVLayer* layer, LV::Transaction* t);
// Sets bits on the layer and up on each ancestor; registers the top as a
// root when bits hold needs-commit and the top is attached to a context.
void LVLayerMark(LVLayer* layer, LV::Transaction* t, uint64_t bits, uint64_t up);
// For the layer, every sublayer and the mask chain of each: word bits into
// the word and change bits into the state's change mask.
void _LVLayerMarkAll(LVLayer* layer, LV::Transaction* t, uint64_t wordBits, uint32_t changeBits);
// The whole subtree is sent again completely.
void LVLayerMarkContextChanged(LVLayer* layer, LV::Transaction* t);
// Change bits into the change mask and needs-commit up the tree (nothing
// for a copy).
void LVLayerSetCommitNeeded(LVLayer* layer, LV::Transaction* t, uint32_t changeBits);
bool LVLayerLayoutIsActive(LVLayer* layer, LV::Transaction* t, bool includePending);
// Marks the tree visible or invisible (when that differs), telling each
// layer and running its "onOrderIn" or "onOrderOut" action.
void LVLayerMarkVisible(LVLayer* layer, LV::Transaction* t, bool visible);
bool LVLayerIsVisible(const LVLayer* layer);
// The end of a commit cycle: pending bits folded back into the persistent
// flags, previous states dropped, touched layers released.
void LVLayerFreeTransaction(LV::Transaction* t);

// The superlayer (or the masked layer) decoded from the parent word; null
// for a root.
LVLayer* LVLayerGetSuperlayer(const LVLayer* layer);
// The context id of a root (0 for a layer with a superlayer).
uint32_t LVLayerContextId(const LVLayer* layer);
// The context id of the tree's root.
uint32_t LVLayerAncestorContextId(const LVLayer* layer);
// Makes the layer a root of the context id (flag 0x800 set).
void LVLayerSetContextId(LVLayer* layer, uint32_t contextId);
// Makes the layer a sublayer or mask of parent (flag 0x800 cleared).
void LVLayerSetParentLayer(LVLayer* layer, LVLayer* parent);

// The action of a key (none when the transaction disables actions), and
// running it.
MRObject* LVLayerActionForKey(LVLayer* layer, LV::Transaction* t, const MRString* key);
void LVLayerRunAction(MRObject* action, const MRString* key, LVLayer* layer);

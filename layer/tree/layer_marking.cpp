/*
 * Gives each layer a flag word for a transaction and carries work through it from first touch to
 * the end of the cycle. The first touch retains the layer on the shared touched list and moves
 * pending layout and display out of its persistent flags; marking, commit requests and visibility
 * changes then work on the word. LVLayerFreeTransaction walks the list, clears the words, folds
 * leftover bits back and drops the retains. Upward walks rely on the parent word, which holds a
 * context id or a superlayer depending on the root flag.
 */
#include "layer/tree/layer_marking.h"

#include "server/backing_store/backing_store.h"
#include "layer/transaction/transaction.h"
#include "layer/tree/layer.h"
#include "layer/tree/layer_array.h"
#include "layer/tree/layer_change.h"
#include "layer/tree/presentation_layer.h"
#include "layer/animation/layer_animation.h"
#include "toolkit/layer_atoms.h"
#include "platform/runtime/exception.h"
#include "platform/runtime/message.h"

namespace {

// Called once for each word made, because LVLayerFreeTransaction releases the layer once per list
// cell.
void retainTouched(LV::Transaction* t, LVLayer* layer) {
  LVLayerRetain(layer);
  auto* cell = static_cast<x_list*>(x_heap_malloc(t->shared->heap, sizeof(x_list)));
  cell->data = layer;
  cell->next = t->shared->touched;
  t->shared->touched = cell;
}

// Pending layout and display move from the persistent flags into the word.
void takePendingWork(LVLayer* layer, uint64_t* word) {
  constexpr uint32_t kPending = kLVLayerFlagLayout | kLVLayerFlagDisplay;
  // The word starts as a copy of all persistent flags, not just the pending two, so later tests on
  // the word can see flags such as the copy bits. The touched bit keeps it non-zero, which lets a
  // zero slot mean untouched.
  uint32_t flags = LVLayerGetFlags(layer);
  *word = flags | kLVWordTouched;
  // A failed exchange reloads flags, so the word is rebuilt from exactly the value that the
  // successful exchange replaces, and a bit set meanwhile by another thread is not lost.
  while (flags & kPending) {
    if (layer->ivars.flags.compare_exchange_weak(flags, flags & ~kPending, std::memory_order_acq_rel)) break;
    *word = flags | kLVWordTouched;
  }
}

}  // namespace

// --- Parent word ---------------------------------------------------------

LVLayer* LVLayerGetSuperlayer(const LVLayer* layer) {
  if (!layer || (LVLayerGetFlags(layer) & kLVLayerFlagRoot)) return nullptr;
  // The same XOR that encoded the pointer decodes it. A null parent is stored as the bare constant
  // and comes back as null, so a detached layer ends upward walks without being a root.
  return reinterpret_cast<LVLayer*>(layer->ivars.parent.load(std::memory_order_acquire) ^ kLVLayerParentXor);
}

uint32_t LVLayerContextId(const LVLayer* layer) {
  if (!layer || !(LVLayerGetFlags(layer) & kLVLayerFlagRoot)) return 0;
  return static_cast<uint32_t>(layer->ivars.parent.load(std::memory_order_acquire));
}

uint32_t LVLayerAncestorContextId(const LVLayer* layer) {
  const LVLayer* top = layer;
  while (LVLayer* up = LVLayerGetSuperlayer(top)) top = up;
  // A tree whose top is detached rather than a root yields 0 here.
  return LVLayerContextId(top);
}

void LVLayerSetContextId(LVLayer* layer, uint32_t contextId) {
  layer->ivars.parent.store(contextId, std::memory_order_release);
  LVLayerSetFlags(layer, kLVLayerFlagRoot);
}

void LVLayerSetParentLayer(LVLayer* layer, LVLayer* parent) {
  layer->ivars.parent.store(reinterpret_cast<uint64_t>(parent) ^ kLVLayerParentXor, std::memory_order_release);
  LVLayerClearFlags(layer, kLVLayerFlagRoot);
}

// --- Words ------------------------------------------------------------------

uint64_t* LVLayerTransactionFlagsLocation(LVLayer* layer, LV::Transaction* t) {
  // A word that exists already is returned without taking the lock; only a first touch or a table
  // lookup goes further.
  if (t->slot < 3 && layer->ivars.slots[t->slot] != 0) return &layer->ivars.slots[t->slot];
  LV::TransactionLock lock(t);
  uint64_t* word = nullptr;
  if (t->flags_table) {
    if (void* found = x_hash_table_lookup(t->flags_table, layer, nullptr)) return static_cast<uint64_t*>(found);
  } else if (layer->ivars.slots[t->slot] != 0) {
    return &layer->ivars.slots[t->slot];
  }
  // Checked only after the lookups, so a finalizing layer that already has a word still gets it.
  // Raising here comes before the layer is retained or listed.
  if (LVLayerGetFlags(layer) & kLVLayerFlagFinalizing)
    MRException::raise(kLVLayerFinalizedException, "attempting to modify layer that is being finalized - %p",
                       static_cast<void*>(layer));
  if (t->flags_table) {
    // This memory needs no clearing, since takePendingWork stores the whole word.
    word = static_cast<uint64_t*>(x_heap_malloc(t->shared->heap, sizeof(uint64_t)));
    x_hash_table_insert(t->flags_table, layer, word);
  } else {
    word = &layer->ivars.slots[t->slot];
  }
  retainTouched(t, layer);
  takePendingWork(layer, word);
  ++t->shared->commit_marks;
  return word;
}

uint64_t* LVLayerTransactionFlagsIfTouched(LVLayer* layer, LV::Transaction* t) {
  if (t->slot < 3) return layer->ivars.slots[t->slot] != 0 ? &layer->ivars.slots[t->slot] : nullptr;
  if (!t->flags_table) return nullptr;
  LV::TransactionLock lock(t);
  return static_cast<uint64_t*>(x_hash_table_lookup(t->flags_table, layer, nullptr));
}

void LVLayerEnsureTransaction(LVLayer* layer, LV::Transaction* t) { (void)LVLayerTransactionFlagsLocation(layer, t); }

void LVLayerMark(LVLayer* layer, LV::Transaction* t, uint64_t bits, uint64_t up) {
  // The calls below take this lock again, so it must allow nested holds by one thread.
  LV::TransactionLock lock(t);
  // Counted before the early returns, so a repeated request still moves the counter.
  if ((bits | up) & kLVWordCommit) ++t->shared->commit_marks;
  uint64_t* word = LVLayerTransactionFlagsLocation(layer, t);
  if ((*word & bits) == bits) return;
  *word |= bits;
  LVLayer* top = layer;
  // With up set to needs-commit, marking a leaf sets 0x4 on its parent and on the root, and the
  // root is registered. Marking a sibling afterwards stops at the shared parent and never reaches
  // add_root. Each ancestor visited is touched too, and so retained until the cycle ends.
  for (LVLayer* p = LVLayerGetSuperlayer(layer); p; p = LVLayerGetSuperlayer(p)) {
    top = p;
    uint64_t* pw = LVLayerTransactionFlagsLocation(p, t);
    if ((*pw & up) == up) return;
    *pw |= up;
  }
  if ((bits & kLVWordCommit) && LVLayerContextId(top) != 0) LV::Transaction::add_root(top);
}

void _LVLayerMarkAll(LVLayer* layer, LV::Transaction* t, uint64_t wordBits, uint32_t changeBits) {
  LV::TransactionLock lock(t);
  if (wordBits & kLVWordCommit) ++t->shared->commit_marks;
  // The loop follows masks and the recursion follows sublayers, so a mask's own sublayers are
  // covered. Nothing is marked above the starting layer.
  for (LVLayer* l = layer; l; l = l->ivars.mask) {
    *LVLayerTransactionFlagsLocation(l, t) |= wordBits;
    LVLayerGetWritableState(l, t)->change_mask |= changeBits;
    if (LVLayerArray* sublayers = l->ivars.sublayers) {
      for (size_t i = 0; i < sublayers->count(); ++i) _LVLayerMarkAll(sublayers->layerAtIndex(i), t, wordBits, changeBits);
    }
  }
}

void LVLayerMarkContextChanged(LVLayer* layer, LV::Transaction* t) {
  _LVLayerMarkAll(layer, t, kLVWordContextChanged | kLVWordCommit, kLVChangeAll);
  LVLayerMark(layer, t, kLVWordContextChanged | kLVWordCommit, kLVWordCommit);
}

void LVLayerSetCommitNeeded(LVLayer* layer, LV::Transaction* t, uint32_t changeBits) {
  if (!LVLayerIsModel(layer)) return;
  LV::TransactionLock lock(t);
  // Stored before marking and regardless of it, because LVLayerMark returns early on a layer
  // already marked and new change bits must still be recorded.
  LVLayerGetWritableState(layer, t)->change_mask |= changeBits;
  LVLayerMark(layer, t, kLVWordCommit, kLVWordCommit);
}

bool LVLayerLayoutIsActive(LVLayer* layer, LV::Transaction* t, bool includePending) {
  // This query counts as a touch: it can make the word, and thereby pulls in layout pending in the
  // persistent flags.
  uint64_t word = *LVLayerTransactionFlagsLocation(layer, t);
  return (word & kLVWordLaidOut) || (includePending && (word & kLVWordLayout));
}

// --- Actions ----------------------------------------------------------------

MRObject* LVLayerActionForKey(LVLayer* layer, LV::Transaction* t, const MRString* key) {
  // Stays 0 when there is no transaction or no stored value, and the layer is then asked for its
  // action.
  signed char disabled = 0;
  if (t && t->get_value(lv_atom::disableActions, kLVValueChar, &disabled) && disabled) return nullptr;
  return MRSend<MRObject*>(layer, MR_SELECTOR("actionForKey:"), static_cast<MRObject*>(const_cast<MRString*>(key)));
}

void LVLayerRunAction(MRObject* action, const MRString* key, LVLayer* layer) {
  if (!action) return;
  MRSend<void>(action, MR_SELECTOR("runActionForKey:object:arguments:"),
               static_cast<MRObject*>(const_cast<MRString*>(key)), static_cast<MRObject*>(layer),
               static_cast<MRObject*>(nullptr));
}

// --- Visibility ---------------------------------------------------------------

bool LVLayerIsVisible(const LVLayer* layer) { return lv_state::get(LVLayerGetState(layer), lv_state::kVisible); }

void LVLayerMarkVisible(LVLayer* layer, LV::Transaction* t, bool visible) {
  LV::TransactionLock lock(t);
  // A layer already in the requested state ends the walk here, so its sublayers and mask are not
  // visited.
  if (LVLayerIsVisible(layer) == visible) return;
  _LVLayerState* state = LVLayerGetWritableState(layer, t);
  lv_state::set(state, lv_state::kVisible, visible);
  LVLayerAnimationsVisibilityChanged(layer, visible);
  MRSend<void>(layer, MR_SELECTOR("layerDidBecomeVisible:"), static_cast<signed char>(visible));
  if (LVLayerArray* sublayers = layer->ivars.sublayers) {
    for (size_t i = 0; i < sublayers->count(); ++i) LVLayerMarkVisible(sublayers->layerAtIndex(i), t, visible);
  }
  if (layer->ivars.mask) LVLayerMarkVisible(layer->ivars.mask, t, visible);

  // Backing-store contents keep their pixels only while visible.
  if (MRObject* contents = LVLayerGetState(layer)->contents; LVBackingStoreIsBackingStore(contents)) {
    auto* store = static_cast<LVBackingStore*>(contents);
    if (visible) {
      // Read first because the next call changes it. A false result from that call asks for a new
      // display; a store that was volatile only needs committing, and one that was not needs
      // nothing.
      bool wasVolatile = LVBackingStoreIsVolatile(store);
      if (!LVBackingStoreSetVolatile(store, false)) {
        layer->setNeedsDisplay();
      } else if (wasVolatile) {
        LVLayerSetCommitNeeded(layer, t, kLVChangeContents);
      }
    } else {
      LVBackingStoreSetVolatile(store, true);
      LVLayerSetCommitNeeded(layer, t, kLVChangeContents);
    }
  } else if (visible && LVLayerContentsIsImage(contents)) {
    LVLayerSetContentsChanged(layer, t);
  }

  const MRString* key = LVAtomGetString(visible ? lv_atom::onOrderIn : lv_atom::onOrderOut);
  // Runs after the recursion, so actions of sublayers and the mask come before the layer's own.
  if (MRObject* action = LVLayerActionForKey(layer, t, key)) LVLayerRunAction(action, key, layer);
}

// --- End of a commit cycle ------------------------------------------------------

void LVLayerFreeTransaction(LV::Transaction* t) {
  // Covers the word bits of the header except touched (0x1), laid-out (0x20) and timing-changed
  // (0x20000), which end with the cycle.
  constexpr uint64_t kFolded = 0x805DE;
  {
    LV::TransactionLock lock(t);
    // Presentation copies show the previous states, so they go before those are dropped below.
    LVLayerFreePresentationCopies(t);
  }
  // The list is detached before each pass, so layers touched during a pass, for instance by a
  // release, land on a new list and get their own pass.
  for (;;) {
    x_list* touched = t->shared->touched;
    t->shared->touched = nullptr;
    if (!touched) return;
    {
      LV::TransactionLock lock(t);
      for (x_list* cell = touched; cell; cell = cell->next) {
        auto* layer = static_cast<LVLayer*>(cell->data);
        LVLayerStateRelease(layer->ivars.previous_state);
        layer->ivars.previous_state = nullptr;
        uint64_t word = 0;
        if (t->flags_table) {
          if (auto* w = static_cast<uint64_t*>(x_hash_table_lookup(t->flags_table, layer, nullptr))) word = *w;
          x_hash_table_remove(t->flags_table, layer);
        } else {
          word = layer->ivars.slots[t->slot];
          layer->ivars.slots[t->slot] = 0;
        }
        // Copies fold nothing back, but their word is already cleared and they are still released
        // below.
        if (word & kLVLayerFlagCopyMask) continue;
        uint32_t m = static_cast<uint32_t>(word & kFolded);
        if (!m) continue;
        LVLayerSetFlags(layer, m);
        // Ancestors get the "below" forms: layout and display on the layer, 0x48, become 0x90 for
        // them. If only the committed bit was set, a is 0 and the walk stops at the first
        // superlayer.
        uint32_t a = m & ~uint32_t(kLVLayerFlagContextChanged | kLVLayerFlagCommitted);
        if (a & kLVLayerFlagLayout) a = (a & ~kLVLayerFlagLayout) | kLVLayerFlagLayoutBelow;
        if (a & kLVLayerFlagDisplay) a = (a & ~kLVLayerFlagDisplay) | kLVLayerFlagDisplayBelow;
        for (LVLayer* p = LVLayerGetSuperlayer(layer); p; p = LVLayerGetSuperlayer(p)) {
          if ((LVLayerGetFlags(p) & a) == a) break;
          LVLayerSetFlags(p, a);
        }
      }
    }
    // Releases wait until the lock is dropped and every cell is folded, since a release may
    // destroy a layer that another cell's superlayer walk still needs.
    for (x_list* cell = touched; cell; cell = cell->next) static_cast<LVLayer*>(cell->data)->release();
  }
}

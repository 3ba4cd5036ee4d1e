/*
 * Keeps the layer tree consistent while sublayers and masks are added, moved, replaced and
 * removed. Each edit runs under the transaction lock: it checks its arguments, detaches a layer
 * from its former parent, changes the array or mask between the two halves of a TreeChange, and
 * then updates context, visibility, flipping and pending work. The tree holds one reference to
 * each attached layer. LVLayerRemoveSublayer leaves that reference to its caller, which either
 * moves it to the new place or hands it to the transaction for release. Copies are read through
 * the presentation layer functions and cannot be edited here.
 */
#include "layer/tree/sublayer_tree.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "layer/layout/sublayer_enumerator.h"
#include "layer/tree/layer.h"
#include "layer/tree/layer_array.h"
#include "toolkit/layer_atoms.h"
#include "layer/tree/layer_change.h"
#include "layer/tree/layer_marking.h"
#include "layer/tree/presentation_layer.h"
#include "layer/transaction/transaction.h"
#include "platform/runtime/exception.h"

namespace {

// The change of a tree key of a layer, reported around the links' change.
class TreeChange {
 public:
  // The constructor reports the start, so it must run before the links change. There is no
  // destructor to report the end: a path that builds one has to call end() itself, after the links
  // are in their new form.
  TreeChange(LVLayer* layer, LV::Transaction* t, LVAtom atom) : layer_(layer), t_(t), atom_(atom) {
    LVLayerBeginChange(layer, t, atom, &action_);
  }
  void end() { LVLayerEndChange(layer_, t_, atom_, action_.get()); }

 private:
  LVLayer* layer_;
  LV::Transaction* t_;
  LVAtom atom_;
  Ref<MRObject> action_;
};

// Refuses to make a layer its own ancestor.
void checkNoCycle(const LVLayer* parent, const LVLayer* child) {
  // The walk starts at the parent itself, so adding a layer to itself is refused as well.
  for (const LVLayer* l = parent; l; l = LVLayerGetSuperlayer(l)) {
    if (l == child)
      MRException::raise(kLVLayerInvalidException, "cannot add layer %@ to its own descendant %@", child, parent);
  }
}

void checkModel(const LVLayer* layer) { LVLayerEnsureModelLayer(layer); }

void updateAddedSublayer(LV::Transaction* t, LVLayer* parent, LVLayer* layer, uint32_t contextId) {
  // Read before the parent link changes, so that it still tells where the layer came from. The
  // comparison below then limits the context work to a real move.
  uint32_t oldContext = LVLayerContextId(layer);
  LVLayerSetParentLayer(layer, parent);
  LVLayerMarkVisible(layer, t, LVLayerIsVisible(parent));
  LV::Transaction::remove_root(layer);
  if (oldContext != contextId) LVLayerMarkContextChanged(layer, t);
  // A layer is flipped when exactly one of its parent's flag and its own geometryFlipped is set.
  // Under a flipped parent, a layer with flipped geometry ends up unflipped. Toggling reaches the
  // whole subtree, so it is done only when the state differs.
  bool want = ((LVLayerGetFlags(parent) & kLVLayerFlagFlipped) != 0) != layer->isGeometryFlipped();
  if (((LVLayerGetFlags(layer) & kLVLayerFlagFlipped) != 0) != want) LVLayerToggleFlipped(layer, t);
}

void updateRemovedSublayer(LV::Transaction* t, LVLayer* layer, uint32_t contextId) {
  // The layer becomes the top of its own tree and has to remember its context itself. If it is
  // added again, updateAddedSublayer compares this id with that of the new parent.
  LVLayerSetContextId(layer, contextId);
  LVLayerMarkVisible(layer, t, false);
  LV::Transaction::add_root(layer);
}

// The pending work of an added subtree, up from L.
void updateForChangedSublayers(LV::Transaction* t, LVLayer* layer, uint64_t word) {
  // Prepare, commit and timing bits go up as they are. Display and layout change into their below
  // forms, because an ancestor has no such work of its own: a child that asked for layout gives
  // its parents kLVWordLayoutBelow and not kLVWordLayout.
  uint64_t up = word & (kLVWordPrepare | kLVWordCommit | kLVWordTiming);
  if (word & (kLVWordDisplay | kLVWordDisplayBelow)) up |= kLVWordDisplayBelow;
  if (word & (kLVWordLayout | kLVWordLayoutBelow)) up |= kLVWordLayoutBelow;
  if (!up) return;
  if (up & kLVWordCommit) ++t->shared->commit_marks;
  for (LVLayer* l = layer; l; l = LVLayerGetSuperlayer(l)) {
    uint64_t* w = LVLayerTransactionFlagsLocation(l, t);
    // An ancestor that has all the bits already passed them up earlier, so the walk can end there.
    // This holds as long as nobody marks a layer without marking its ancestors.
    if ((*w & up) == up) break;
    *w |= up;
  }
}

uint64_t wordOf(LVLayer* layer, LV::Transaction* t) { return *LVLayerTransactionFlagsLocation(layer, t); }

void linkAdded(LV::Transaction* t, LVLayer* parent, LVLayer* layer) {
  // Must come before the word is read: marking visibility, context and flipping can add bits that
  // the ancestors need to hear of too.
  updateAddedSublayer(t, parent, layer, LVLayerAncestorContextId(parent));
  updateForChangedSublayers(t, parent, wordOf(layer, t));
}

}  // namespace

// --- Removing ---------------------------------------------------------------

void LVLayerRemoveSublayer(LV::Transaction* t, LVLayer* parent, LVLayer* layer) {
  // Handles both kinds of child, since a mask also has the layer as its superlayer. The child's
  // reference is not released here; the caller now owns it.
  if (parent->ivars.mask == layer) {
    TreeChange change(parent, t, lv_atom::mask);
    updateRemovedSublayer(t, layer, LVLayerAncestorContextId(parent));
    parent->ivars.mask = nullptr;
    change.end();
    return;
  }
  TreeChange change(parent, t, lv_atom::sublayers);
  updateRemovedSublayer(t, layer, LVLayerAncestorContextId(parent));
  LVLayerArray* array = parent->ivars.sublayers;
  // An empty array is not kept: a layer that loses its last sublayer goes back to a null array.
  if (array && array->count() == 1) {
    parent->ivars.sublayers = nullptr;
    t->release_object(array);
  } else if (array) {
    LVLayerArrayRemoveValue(array, LVLayerArrayGetIndexOfValue(array, layer));
  }
  change.end();
}

void LVLayer::removeFromSuperlayer() {
  checkModel(this);
  LV::Transaction* t = LV::Transaction::ensure();
  if (!t) return;
  LV::TransactionLock lock(t);
  LVLayer* parent = LVLayerGetSuperlayer(this);
  if (!parent) return;
  LVLayerRemoveSublayer(t, parent, this);
  // Gives up the reference that the parent held. It comes last because the method still works on
  // this layer until then.
  t->release_object(this);
}

// --- Inserting ----------------------------------------------------------------

void LVLayerInsertSublayer(LVLayer* layer, LVLayer* sublayer, size_t index) {
  if (!sublayer) return;
  checkModel(layer);
  checkModel(sublayer);
  LV::Transaction* t = LV::Transaction::ensure();
  if (!t) return;
  LV::TransactionLock lock(t);
  checkNoCycle(layer, sublayer);
  LVLayerArray* array = layer->ivars.sublayers;
  // An index past the end means the end.
  index = std::min(index, array ? array->count() : size_t(0));
  LVLayer* parent = LVLayerGetSuperlayer(sublayer);
  bool added = true;
  bool begun = false;
  std::optional<TreeChange> change;
  if (parent && parent != layer) {
    LVLayerRemoveSublayer(t, parent, sublayer);  // the reference moves
  } else if (parent == layer && layer->ivars.mask == sublayer) {
    // The mask becomes an ordinary sublayer of the same layer. It is first taken out as a mask,
    // with a change reported for that key, and its reference moves to the array.
    LVLayerRemoveSublayer(t, layer, sublayer);
  } else if (parent == layer) {
    size_t current = LVLayerArrayGetIndexOfValue(array, sublayer);
    // Already in place: nothing is changed or reported.
    if (index == current) return;
    change.emplace(layer, t, lv_atom::sublayers);
    begun = true;
    LVLayerArrayRemoveValue(array, current);
    // The index refers to the array before the removal, so it drops by one when the layer came
    // from further down. Moving A to index 2 in A, B, C leaves B, C, and index 1 then gives B, A,
    // C.
    if (index > current) --index;
    added = false;
  } else {
    sublayer->retain();
  }
  // On the other paths the change starts only now, so that a removal has finished reporting its
  // own change first.
  if (!begun) change.emplace(layer, t, lv_atom::sublayers);
  if (!layer->ivars.sublayers) layer->ivars.sublayers = new LVLayerArray();
  LVLayerArrayInsertValues(layer->ivars.sublayers, index, &sublayer, 1);
  // A layer moved within the same parent keeps its reference, parent link and context, and needs
  // no linking.
  if (added) linkAdded(t, layer, sublayer);
  change->end();
}

void LVLayer::addSublayer(LVLayer* layer) {
  LVLayerInsertSublayer(this, layer, ivars.sublayers ? ivars.sublayers->count() : 0);
}

void LVLayer::insertSublayer_atIndex(LVLayer* layer, uint32_t index) { LVLayerInsertSublayer(this, layer, index); }

void LVLayer::insertSublayer_below(LVLayer* layer, LVLayer* sibling) {
  size_t index = 0;
  if (sibling && ivars.sublayers) {
    index = LVLayerArrayGetIndexOfValue(ivars.sublayers, sibling);
    // A sibling that is not in the array puts the layer at the end, while a null sibling puts it
    // at the front.
    if (index == ~size_t(0)) index = ivars.sublayers->count();
  }
  LVLayerInsertSublayer(this, layer, index);
}

void LVLayer::insertSublayer_above(LVLayer* layer, LVLayer* sibling) {
  size_t index = 0;
  if (ivars.sublayers) {
    size_t found = sibling ? LVLayerArrayGetIndexOfValue(ivars.sublayers, sibling) : ~size_t(0);
    // Both a null and an unknown sibling mean the end. Above B in A, B, C gives index 2.
    index = found == ~size_t(0) ? ivars.sublayers->count() : found + 1;
  }
  LVLayerInsertSublayer(this, layer, index);
}

// --- Replacing --------------------------------------------------------------------

void LVLayer::replaceSublayer_with(LVLayer* oldLayer, LVLayer* newLayer) {
  if (oldLayer == newLayer) return;
  checkModel(this);
  checkModel(oldLayer);
  // Raises for a null old layer too, and for one whose superlayer is another layer.
  if (!oldLayer || LVLayerGetSuperlayer(oldLayer) != this)
    MRException::raise(kLVLayerInvalidException, "replaced layer %@ is not a sublayer of %@", oldLayer, this);
  checkModel(newLayer);
  LV::Transaction* t = LV::Transaction::ensure();
  if (!t) return;
  LV::TransactionLock lock(t);
  // Replacing with null amounts to removing the old layer.
  if (!newLayer) {
    LVLayerRemoveSublayer(t, this, oldLayer);
    t->release_object(oldLayer);
    return;
  }
  checkNoCycle(this, newLayer);
  if (LVLayer* parent = LVLayerGetSuperlayer(newLayer)) {
    LVLayerRemoveSublayer(t, parent, newLayer);  // the reference moves
  } else {
    newLayer->retain();
  }
  if (ivars.mask == oldLayer) {
    setMask(newLayer);
    t->release_object(newLayer);  // setMask: took a reference of its own
    return;
  }
  TreeChange change(this, t, lv_atom::sublayers);
  // Looked up only after the new layer has left its old place, because that may have been in this
  // same array. Replacing C by A in A, B, C first leaves B, C, so the index is 1 and the result B,
  // A.
  size_t index = LVLayerArrayGetIndexOfValue(ivars.sublayers, oldLayer);
  updateRemovedSublayer(t, oldLayer, LVLayerAncestorContextId(this));
  t->release_object(oldLayer);
  LVLayerArraySetValue(ivars.sublayers, index, newLayer);
  linkAdded(t, this, newLayer);
  change.end();
}

// --- The whole array --------------------------------------------------------------

namespace {

// A sorted copy of an array's layers.
std::vector<LVLayer*> sortedLayers(const LVLayerArray* array) {
  std::vector<LVLayer*> v;
  if (array) {
    v.reserve(array->count());
    for (size_t i = 0; i < array->count(); ++i) v.push_back(array->layerAtIndex(i));
  }
  // Sorted by address and not by position, which lets LVLayerUpdateSublayers find the differences
  // by walking two lists side by side.
  std::sort(v.begin(), v.end());
  return v;
}

}  // namespace

// Compares the old and new contents as sets. If the old array holds P and Q and the new one Q and
// R, P is detached and released, R is retained and linked, and Q is left alone; a mere change of
// order touches no layer. Layers that come from another parent must be detached beforehand. The
// caller stores the new array.
void LVLayerUpdateSublayers(LVLayer* layer, LV::Transaction* t, LVLayerArray* oldArray, LVLayerArray* newArray) {
  std::vector<LVLayer*> before = sortedLayers(oldArray);
  std::vector<LVLayer*> after = sortedLayers(newArray);
  const uint32_t contextId = LVLayerAncestorContextId(layer);
  uint64_t pending = 0;
  size_t i = 0, j = 0;
  while (i < before.size() || j < after.size()) {
    if (j == after.size() || (i < before.size() && before[i] < after[j])) {
      updateRemovedSublayer(t, before[i], contextId);
      t->release_object(before[i]);
      ++i;
    } else if (i == before.size() || after[j] < before[i]) {
      after[j]->retain();
      updateAddedSublayer(t, layer, after[j], contextId);
      // The bits of the added layers are gathered so that one walk up the ancestors serves them
      // all.
      pending |= wordOf(after[j], t);
      ++j;
    } else {
      ++i;
      ++j;
    }
  }
  updateForChangedSublayers(t, layer, pending);
}

void LVLayer::setSublayers(MRArray* sublayers) {
  checkModel(this);
  LV::Transaction* t = LV::Transaction::ensure();
  if (!t) return;
  LV::TransactionLock lock(t);
  if (sublayers == ivars.sublayers) return;
  // Set by key, the value can be any object.
  if (sublayers && !static_cast<MRObject*>(sublayers)->isKindOfClass(MRArray::classRecord()))
    MRException::raise(kLVLayerInvalidException, "sublayers %@ are not an array", sublayers);
  // All checks on the elements come before the first change, so an exception here leaves the tree
  // as it was.
  std::vector<LVLayer*> layers;
  if (sublayers) {
    layers.reserve(sublayers->count());
    for (MRObject* o : *sublayers) {
      auto* l = dynamic_cast<LVLayer*>(o);
      if (!l) MRException::raise(kLVLayerInvalidException, "sublayer %@ is not a layer", o);
      checkModel(l);
      checkNoCycle(this, l);
      layers.push_back(l);
    }
    // Sorted in a copy, which brings equal pointers together while layers keeps the order asked
    // for. A duplicate has to be refused because the tree holds one reference and one parent link
    // for each layer.
    std::vector<LVLayer*> sorted = layers;
    std::sort(sorted.begin(), sorted.end());
    auto dup = std::adjacent_find(sorted.begin(), sorted.end());
    if (dup != sorted.end())
      MRException::raise(kLVLayerInvalidException, "layer %@ appears more than once in the sublayers", *dup);
  }
  std::vector<LVLayer*> moved;
  for (LVLayer* l : layers) {
    LVLayer* parent = LVLayerGetSuperlayer(l);
    // Layers from another parent, and this layer's own mask, are detached first. They are then
    // missing from the old array and count as added in the comparison below.
    if ((parent && parent != this) || ivars.mask == l) {
      LVLayerRemoveSublayer(t, parent, l);
      moved.push_back(l);
    }
  }
  // This array does not retain its layers; LVLayerUpdateSublayers takes and gives up the
  // references. An empty list is stored as null.
  LVLayerArray* newArray = layers.empty() ? nullptr : new LVLayerArray(layers.data(), layers.size(), false);
  LVLayerArray* oldArray = ivars.sublayers;
  TreeChange change(this, t, lv_atom::sublayers);
  LVLayerUpdateSublayers(this, t, oldArray, newArray);
  ivars.sublayers = newArray;
  change.end();
  t->release_object(oldArray);
  // The update took a new reference for these layers, so the one left over from their former place
  // goes now.
  for (LVLayer* l : moved) t->release_object(l);
}

LVLayerArray* LVLayer::sublayers() const {
  if (!LVLayerIsModel(this)) return LVLayerGetCopySublayers(const_cast<LVLayer*>(this));
  return ivars.sublayers;
}

LVLayer* LVLayer::superlayer() const {
  if (!LVLayerIsModel(this)) return LVLayerGetCopySuperlayer(const_cast<LVLayer*>(this));
  return LVLayerGetSuperlayer(this);
}

// --- Masks --------------------------------------------------------------------------

LVLayer* LVLayer::mask() const {
  if (!LVLayerIsModel(this)) return LVLayerGetCopyMask(const_cast<LVLayer*>(this));
  return ivars.mask;
}

// Runs between the two halves of the caller's change. The new mask must already be detached from
// any parent, because its parent link is simply overwritten.
void LVLayerUpdateMask(LVLayer* layer, LV::Transaction* t, LVLayer* oldMask, LVLayer* newMask) {
  if (oldMask) {
    updateRemovedSublayer(t, oldMask, LVLayerAncestorContextId(layer));
    t->release_object(oldMask);
  }
  layer->ivars.mask = newMask;
  if (newMask) {
    newMask->retain();
    linkAdded(t, layer, newMask);
  }
}

void LVLayer::setMask(LVLayer* mask) {
  checkModel(this);
  // Set by key, the value can be any object.
  if (mask && !static_cast<MRObject*>(mask)->isKindOfClass(LVLayer::classRecord()))
    MRException::raise(kLVLayerInvalidException, "mask %@ is not a layer", static_cast<MRObject*>(mask));
  checkModel(mask);
  LV::Transaction* t = LV::Transaction::ensure();
  if (!t) return;
  LV::TransactionLock lock(t);
  if (mask == ivars.mask) return;
  // Also refuses the layer as its own mask.
  if (mask) checkNoCycle(this, mask);
  bool moved = false;
  // The mask can come from another layer or from this layer's own sublayers. Its old reference
  // outlives the move and is dropped at the end, after LVLayerUpdateMask has taken one for the new
  // place.
  if (LVLayer* parent = LVLayerGetSuperlayer(mask)) {
    LVLayerRemoveSublayer(t, parent, mask);
    moved = true;
  }
  TreeChange change(this, t, lv_atom::mask);
  LVLayerUpdateMask(this, t, ivars.mask, mask);
  change.end();
  if (moved) t->release_object(mask);
}

// --- Flipped contents ------------------------------------------------------------------

namespace {

const MRString* contentsAreFlippedKey() {
  static MRString* const key = MRString::stringWithUTF8String("contentsAreFlipped").leak();
  return key;
}

}  // namespace

void LVLayerToggleFlipped(LVLayer* layer, LV::Transaction* t) {
  // A layer's flag depends on its parent's, so a change at the top turns over the whole subtree:
  // the loop follows the chain of masks and the recursion takes the sublayers of each.
  for (LVLayer* l = layer; l; l = l->ivars.mask) {
    l->willChangeValueForKey(contentsAreFlippedKey());
    l->ivars.flags.fetch_xor(kLVLayerFlagFlipped, std::memory_order_acq_rel);
    // A layer whose layout is running is not marked again, so the flip does not ask for another
    // layout from within the current one.
    if (!LVLayerLayoutIsActive(l, t, false) && l->needsLayoutOnGeometryChange()) l->setNeedsLayout();
    l->didChangeValueForKey(contentsAreFlippedKey());
    if (LVLayerArray* sublayers = l->ivars.sublayers) {
      for (size_t i = 0; i < sublayers->count(); ++i) LVLayerToggleFlipped(sublayers->layerAtIndex(i), t);
    }
  }
}

bool LVLayerHasFlippedContents(const LVLayer* layer) {
  return (LVLayerGetFlags(layer) & kLVLayerFlagFlipped) != 0;
}

bool LVLayer::contentsAreFlipped() const { return LVLayerHasFlippedContents(this); }

// --- Relations ------------------------------------------------------------------------------

bool LVLayer::isDescendantOf(const LVLayer* layer) const {
  // A layer counts as its own descendant; null gives false.
  for (const LVLayer* l = this; l; l = LVLayerGetSuperlayer(l)) {
    if (l == layer) return true;
  }
  return false;
}

LVLayer* LVLayer::ancestorSharedWithLayer(LVLayer* other) {
  if (other == this) return this;
  if (!other) return nullptr;
  if (LVLayerGetSuperlayer(this) == other) return other;
  if (LVLayerGetSuperlayer(other) == this) return this;
  // The outer walk goes up from this layer, so the first match is the nearest shared ancestor. For
  // B and C, both sublayers of A, that is A. Layers in separate trees give null.
  for (LVLayer* a = this; a; a = LVLayerGetSuperlayer(a)) {
    for (LVLayer* b = other; b; b = LVLayerGetSuperlayer(b)) {
      if (a == b) return a;
    }
  }
  return nullptr;
}

void LVLayer::layerDidBecomeVisible(bool) {}

Ref<LVSublayerEnumerator> LVLayer::sublayerEnumerator() { return MRMake<LVSublayerEnumerator>(this); }

// --- Attaching a tree to a context ---------------------------------------------------------

void LVLayerSetVisible(LVLayer* layer, uint32_t contextId) {
  // Only the top of a tree can be attached, since the layers below take their context from it.
  if (!(LVLayerGetFlags(layer) & kLVLayerFlagRoot))
    MRException::raise(kLVLayerInvalidException, "layer %@ has a superlayer; so cannot be added to a context", layer);
  const bool visible = LVLayerIsVisible(layer);
  if (contextId != 0) {
    // Suppose the layer is visible in context 3: asking for 3 does nothing, asking for 5 raises,
    // and asking for 0 hides it. To change context it must be hidden first.
    if (visible) {
      if (LVLayerContextId(layer) != contextId)
        MRException::raise(kLVLayerInvalidException, "cannot add layer to one context while visible in another");
      return;
    }
    LV::Transaction* t = LV::Transaction::ensure();
    if (!t) return;
    LV::TransactionLock lock(t);
    // The id is stored before the tree is marked visible, so the layer has its new context by the
    // time it is shown. A layer hidden and shown again in the same context skips this step.
    if (LVLayerContextId(layer) != contextId) {
      LVLayerSetContextId(layer, contextId);
      LV::Transaction::add_root(layer);
      LVLayerMarkContextChanged(layer, t);
    }
    LVLayerMarkVisible(layer, t, true);
  } else if (visible) {
    LV::Transaction* t = LV::Transaction::ensure();
    if (!t) return;
    LV::TransactionLock lock(t);
    // Hiding leaves the stored context id as it is.
    LVLayerMarkVisible(layer, t, false);
  }
}

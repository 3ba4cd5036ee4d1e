// Key-value access of layers: declared properties through the class
// description, key paths into structured values, and any other key stored
// in the layer's attribute list, observed and animated like a property.

#include <cstring>

#include "layer/model/class_description.h"
#include "layer/model/key_value.h"
#include "layer/tree/layer_defaults.h"
#include "layer/tree/layer.h"
#include "toolkit/layer_atoms.h"
#include "layer/tree/layer_change.h"
#include "layer/tree/layer_marking.h"
#include "layer/transaction/transaction.h"

namespace {

// The qualified call bypasses virtual dispatch. A plain valueForKey would land in LVLayer's
// override, which hands this very function on, and recurse.
Ref<MRObject> superValueForKey(MRObject* self, const MRString* key) {
  return static_cast<LVLayer*>(self)->MRObject::valueForKey(key);
}

void superSetValueForKey(MRObject* self, MRObject* value, const MRString* key) {
  static_cast<LVLayer*>(self)->MRObject::setValue_forKey(value, key);
}

// 0x8000 alone: a copy for drawing; with 0x4000 it is a copy at a time.
bool isDrawingCopy(const LVLayer* layer) {
  return (LVLayerGetFlags(layer) & kLVLayerFlagCopyMask) == kLVLayerFlagDrawingCopy;
}

// The first component of a key path and whether there is more.
Ref<MRString> firstComponent(const MRString* keyPath, bool* more) {
  // "position.x" gives "position" and more = true; "opacity" has no dot and comes back as the same
  // object, with more = false.
  const char* text = keyPath->UTF8String();
  const char* dot = std::strchr(text, '.');
  *more = dot != nullptr;
  if (!dot) return Ref<MRString>(const_cast<MRString*>(keyPath));
  return MRString::stringWithUTF8Bytes(text, static_cast<size_t>(dot - text));
}

}  // namespace

Ref<MRObject> LVLayer::valueForKey(const MRString* key) { return LVObject_valueForKey(this, &superValueForKey, key); }

void LVLayer::setValue_forKey(MRObject* value, const MRString* key) {
  // On a drawing copy, writes to properties that the render layer defines are dropped silently;
  // other keys are still stored.
  if (isDrawingCopy(this) && key && renderLayerDefinesProperty(LVInternAtom(key, false))) return;
  LVObject_setValueForKey(this, &superSetValueForKey, value, key);
}

Ref<MRObject> LVLayer::valueForKeyPath(const MRString* keyPath) { return LVObject_valueForKeyPath(this, keyPath); }

void LVLayer::setValue_forKeyPath(MRObject* value, const MRString* keyPath) {
  if (!keyPath) return MRObject::setValue_forKeyPath(value, keyPath);
  bool more = false;
  Ref<MRString> first = firstComponent(keyPath, &more);
  // A path of one component is an ordinary key, so it takes that route with its own checks and
  // change handling.
  if (!more) {
    setValue_forKey(value, keyPath);
    return;
  }
  LVAtom atom = LVInternAtom(first.get(), true);
  if (isDrawingCopy(this) && renderLayerDefinesProperty(atom)) return;
  LV::Transaction* t = LV::Transaction::ensure();
  Ref<MRObject> action;
  // The action is looked up before the value changes, and for the whole path rather than its first
  // component. Copies get none, nor do paths into sublayers or mask.
  if (LVLayerIsModel(this) && atom != lv_atom::sublayers && atom != lv_atom::mask)
    action = LVLayerActionForKey(this, t, keyPath);
  uint32_t change = 0;
  // Maps the first component to the change group that the commit must carry: a path that starts
  // with "filters." gives kLVChangeFilters. Other properties leave change at 0 and are not marked
  // here.
  switch (atom) {
    case lv_atom::compositingFilter: change = kLVChangeCompositingFilter; break;
    case lv_atom::backgroundFilters: change = kLVChangeBackgroundFilters; break;
    case lv_atom::filters: change = kLVChangeFilters; break;
    case lv_atom::contents: change = kLVChangeContents; break;
    default: break;
  }
  LVObject_setValueForKeyPath(this, value, keyPath, LVLayerKeyPathCopiesElements(keyPath));
  // Presentation and drawing copies stop after the store: they are neither committed nor animated
  // from here.
  if (!LVLayerIsModel(this) || !t) return;
  if (change) {
    // The lock covers just the marking. The store above and the action below run outside it.
    LV::TransactionLock lock(t);
    LVLayerGetWritableState(this, t)->change_mask |= change;
    LVLayerMark(this, t, kLVWordCommit, kLVWordCommit);
  }
  // Runs last, when the new value is already in place.
  if (action) LVLayerRunAction(action.get(), keyPath, this);
}

void LVLayer::setValue_forUndefinedKey(MRObject* value, const MRString* key) {
  LVAtom atom = LVInternAtom(key, true);
  if (!atom) return;
  LV::Transaction* t = LV::Transaction::ensure();
  if (!t) return;
  LV::TransactionLock lock(t);
  MRObject* current = nullptr;
  // An entry that is identical or equal ends the call before LVLayerBeginChange, so setting the
  // same value twice neither looks up an action nor marks the layer. The null test keeps isEqual
  // from being called on an entry that holds null.
  if (LVAttrListGet(LVLayerGetState(this)->attributes, atom, kLVValueRetainedPointer, &current) &&
      (current == value || (current && current->isEqual(value))))
    return;
  Ref<MRObject> action;
  LVLayerBeginChange(this, t, atom, &action);
  _LVLayerState* s = LVLayerGetWritableState(this, t);
  // The list returned has to be stored back, as setting an attribute may give a different list
  // than the one passed in.
  s->attributes = LVAttrListSet(s->attributes, atom, kLVValueRetainedPointer, &value);
  LVLayerEndChange(this, t, atom, action.get());
}

Ref<MRObject> LVLayer::valueForUndefinedKey(const MRString* key) {
  LVAtom atom = LVInternAtom(key, false);
  // A key that yields no atom cannot have been stored under one, so the answer is null without
  // taking the lock.
  if (!atom) return nullptr;
  LV::Transaction* t = LV::Transaction::ensure();
  LV::TransactionLock lock(t);
  MRObject* value = nullptr;
  const _LVLayerState* s = LVLayerGetState(this);
  // The layer's own entry wins over its style, even when the entry is null.
  if (LVAttrListGet(s->attributes, atom, kLVValueRetainedPointer, &value)) return Ref<MRObject>(value);
  // Looks through the style chain, starting at the layer's own style or else the class default of
  // `style`. An MRNull entry there ends the search and reads as null.
  if (lv_state::get(s, lv_state::kHasStyle)) {
    MRObject* style = nullptr;
    LVAttrListGet(s->attributes, lv_atom::style, kLVValueRetainedPointer, &style);
    if (!style) LVObject_defaultValueForAtom(isa(), lv_atom::style, kLVValueRetainedPointer, &style);
    if (LVObject::styleValueForAtom(style, atom, &value)) return Ref<MRObject>(value);
  }
  return nullptr;
}

void LVLayer::reloadValueForKeyPath(const MRString* keyPath) {
  // Only the first component counts: "contents.x" reports a change of contents. No value is
  // stored; the layer is just told that the property changed.
  LVAtom atom = LVInternFirstAtomInKeyPath(keyPath, true);
  if (!atom) return;
  LV::Transaction* t = LV::Transaction::ensure();
  if (!t) return;
  LV::TransactionLock lock(t);
  LVLayerPropertyDidChange(this, t, atom);
}

namespace {

// Decides which writes the two setters above drop on a drawing copy, so a property added to the
// render layer has to be listed here to be protected in the same way. Keys not listed stay
// writable there.
bool definesProperty(LVAtom atom) {
  using namespace lv_atom;
  switch (atom) {
    case anchorPoint: case anchorPointZ: case backgroundColor: case backgroundFilters: case borderColor:
    case borderWidth: case bounds: case compositingFilter: case contents: case contentsGravity:
    case contentsCenter: case contentsRect: case contentsTransform: case cornerRadius: case doubleSided:
    case edgeAntialiasingMask: case filters: case hidden: case magnificationFilter: case minificationFilter:
    case minificationFilterBias: case name: case opacity: case position: case shadowColor: case shadowOffset:
    case shadowOpacity: case shadowRadius: case sortsSublayers: case sublayerTransform: case sublayers:
    case transform: case zPosition:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Subclasses add their own properties and defer to this for the rest, as LVLayerHost does with
// contextId.
bool LVLayer::renderLayerDefinesProperty(LVAtom atom) const { return definesProperty(atom); }

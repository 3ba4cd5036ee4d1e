// The property accessors of LVLayer: values in the attribute list go
// through the typed accessor family; fixed fields and packed bits have
// dedicated setters that compare directly and store into the writable state.

#include "render/layers/contents_gravity.h"
#include "layer/tree/layer.h"
#include "toolkit/layer_atoms.h"
#include "layer/tree/layer_change.h"
#include "layer/tree/layer_marking.h"
#include "layer/tree/sublayer_tree.h"
#include "layer/transaction/transaction.h"

// --- Values in the attribute list ---------------------------------------------

#define LV_DEFINE_ATTR(name, setter, T, code)                                      \
  T LVLayer::name() { return LVLayerFamily::get<code>(this, lv_atom::name); }      \
  void LVLayer::setter(T value) { LVLayerFamily::set<code>(this, lv_atom::name, value); }
LV_LAYER_ATTRIBUTE_PROPERTIES(LV_DEFINE_ATTR)
#undef LV_DEFINE_ATTR

#define LV_DEFINE_BOOL(name, getter, setter)                                                     \
  bool LVLayer::getter() { return LVLayerFamily::get<kLVValueChar>(this, lv_atom::name) != 0; } \
  void LVLayer::setter(bool value) {                                                            \
    LVLayerFamily::set<kLVValueChar>(this, lv_atom::name, static_cast<signed char>(value));     \
  }
LV_LAYER_ATTRIBUTE_BOOLS(LV_DEFINE_BOOL)
#undef LV_DEFINE_BOOL

// --- Fixed fields and packed bits ---------------------------------------------

namespace {

// Numbers are equal unless one is less or greater than the other, so a NaN
// never counts as a change.
bool sameNumber(double a, double b) { return !(a < b || a > b); }

// Runs the change of a fixed field: store() writes the state. Fixed fields
// but the contents hold plain values, stored into the state for plain
// stores; old contents stay with the record from before the transaction
// until it ends, as the values of the attribute list do.
template <class Store>
void changeFixed(LVLayer* layer, LV::Transaction* t, LVAtom atom, Store&& store) {
  Ref<MRObject> action;
  LVLayerBeginChange(layer, t, atom, &action);
  store(atom == lv_atom::contents ? LVLayerGetWritableState(layer, t) : LVLayerGetStateForPlainStore(layer, t));
  LVLayerEndChange(layer, t, atom, action.get());
}

void setPackedBool(LVLayer* layer, LVAtom atom, LVStateBit bit, LVStateBit setBit, bool value) {
  LV::Transaction* t = LV::Transaction::ensure();
  if (!t) return;
  LV::TransactionLock lock(t);
  if (lv_state::get(LVLayerGetState(layer), bit) != value)
    changeFixed(layer, t, atom, [&](_LVLayerState* s) { lv_state::set(s, bit, value); });
  LVLayerMarkCallerSet(layer, t, setBit);
}

}  // namespace

#define LV_DEFINE_PACKED(name, getter, setter, bit, setBit)                                              \
  bool LVLayer::getter() const { return lv_state::get(LVLayerGetState(this), lv_state::bit); }            \
  void LVLayer::setter(bool value) { setPackedBool(this, lv_atom::name, lv_state::bit, lv_state::setBit, value); }
LV_LAYER_PACKED_BOOLS(LV_DEFINE_PACKED)
#undef LV_DEFINE_PACKED

bool LVLayer::isGeometryFlipped() const { return lv_state::get(LVLayerGetState(this), lv_state::kGeometryFlipped); }

void LVLayer::setGeometryFlipped(bool flipped) {
  LV::Transaction* t = LV::Transaction::ensure();
  if (!t) return;
  LV::TransactionLock lock(t);
  if (isGeometryFlipped() != flipped) {
    changeFixed(this, t, lv_atom::geometryFlipped, [&](_LVLayerState* s) {
      lv_state::set(s, lv_state::kGeometryFlipped, flipped);
      LVLayerToggleFlipped(this, t);
    });
  }
  LVLayerMarkCallerSet(this, t, lv_state::kSetGeometryFlipped);
}

DXPoint LVLayer::position() const { return LVLayerGetState(this)->position; }

void LVLayer::setPosition(DXPoint position) {
  LV::Transaction* t = LV::Transaction::ensure();
  if (!t) return;
  LV::TransactionLock lock(t);
  DXPoint old = LVLayerGetState(this)->position;
  if (!sameNumber(old.x, position.x) || !sameNumber(old.y, position.y))
    changeFixed(this, t, lv_atom::position, [&](_LVLayerState* s) { s->position = position; });
  LVLayerMarkCallerSet(this, t, lv_state::kSetPosition);
}

DXRect LVLayer::bounds() const { return LVLayerGetState(this)->bounds; }

MRObject* LVLayer::delegate() const { return LVLayerGetState(this)->delegate; }

void LVLayer::setDelegate(MRObject* delegate) {
  LV::Transaction* t = LV::Transaction::ensure();
  if (!t) return;
  LV::TransactionLock lock(t);
  if (LVLayerGetState(this)->delegate != delegate) {
    changeFixed(this, t, lv_atom::delegate, [&](_LVLayerState* s) {
      s->delegate = delegate;
      LVLayerUpdateDelegate(this, t);
    });
  }
  LVLayerMarkCallerSet(this, t, lv_state::kSetDelegate);
}

MRObject* LVLayer::contents() const { return LVLayerGetState(this)->contents; }

void LVLayer::setContents(MRObject* contents) {
  LV::Transaction* t = LV::Transaction::ensure();
  if (!t) return;
  LV::TransactionLock lock(t);
  if (LVLayerGetState(this)->contents != contents) {
    changeFixed(this, t, lv_atom::contents, [&](_LVLayerState* s) {
      MRObject* old = s->contents;
      s->contents = contents ? contents->retain() : nullptr;
      t->release_object(old);
      // New image contents are prepared before the next commit.
      if (LVLayerIsModel(this) && LVLayerContentsIsImage(contents)) LVLayerMark(this, t, kLVWordPrepare, kLVWordPrepare);
    });
  }
  LVLayerMarkCallerSet(this, t, lv_state::kSetContents);
  if (LVLayerIsModel(this) && !(LVLayerGetFlags(this) & kLVLayerFlagReadOnly)) {
    // Explicit contents cancel a pending display.
    *LVLayerTransactionFlagsLocation(this, t) &= ~uint64_t(kLVWordDisplay);
    if (lv_state::get(LVLayerGetState(this), lv_state::kAnimationStep))
      lv_state::set(LVLayerGetWritableState(this, t), lv_state::kAnimationStep, false);
  }
}

MRString* LVLayer::contentsGravity() const {
  return const_cast<MRString*>(LVStringFromGravity(lv_state::gravity(LVLayerGetState(this))));
}

void LVLayer::setContentsGravity(MRString* gravity) {
  LV::Transaction* t = LV::Transaction::ensure();
  if (!t) return;
  LV::TransactionLock lock(t);
  uint32_t code = LVGravityFromString(gravity);
  if (lv_state::gravity(LVLayerGetState(this)) != code) {
    changeFixed(this, t, lv_atom::contentsGravity, [&](_LVLayerState* s) {
      s->bytes[0] = static_cast<uint8_t>((s->bytes[0] & 0xF0) | code);
    });
  }
  LVLayerMarkCallerSet(this, t, lv_state::kSetContentsGravity);
}

unsigned int LVLayer::edgeAntialiasingMask() const { return lv_state::edgeAntialiasingMask(LVLayerGetState(this)); }

void LVLayer::setEdgeAntialiasingMask(unsigned int mask) {
  LV::Transaction* t = LV::Transaction::ensure();
  if (!t) return;
  LV::TransactionLock lock(t);
  // Compared unmasked: a value beyond the four stored bits always changes.
  if (lv_state::edgeAntialiasingMask(LVLayerGetState(this)) != mask) {
    changeFixed(this, t, lv_atom::edgeAntialiasingMask, [&](_LVLayerState* s) {
      s->bytes[0] = static_cast<uint8_t>((s->bytes[0] & 0x0F) | ((mask & 0x0F) << 4));
    });
  }
  LVLayerMarkCallerSet(this, t, lv_state::kSetEdgeAntialiasingMask);
}

unsigned int LVLayer::autoresizingMask() const { return lv_state::autoresizingMask(LVLayerGetState(this)); }

void LVLayer::setAutoresizingMask(unsigned int mask) {
  LV::Transaction* t = LV::Transaction::ensure();
  if (!t) return;
  LV::TransactionLock lock(t);
  if (lv_state::autoresizingMask(LVLayerGetState(this)) != mask) {
    changeFixed(this, t, lv_atom::autoresizingMask, [&](_LVLayerState* s) {
      s->bytes[1] = static_cast<uint8_t>((s->bytes[1] & 0xC0) | (mask & 0x3F));
    });
  }
  LVLayerMarkCallerSet(this, t, lv_state::kSetAutoresizingMask);
}

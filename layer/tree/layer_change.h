// The one path of a layer property change: the two halves around every
// store, and the propagation of what changed (change-mask groups, needs
// commit, layout and display).
#pragma once

#include <cstdint>

#include "helvin/LVAtom.h"
#include "layer/tree/layer_state.h"
#include "layer/model/value_type.h"
#include "platform/runtime/ref.h"

class LVLayer;
class MRClass;
class MRObject;
class MRString;
namespace LV {
struct Transaction;
}

// Before a store: raises "LVLayerReadOnly" for a read-only layer; for a
// model layer looks up the action (before the value changes) and tells
// observers that the key will change.
void LVLayerBeginChange(LVLayer* layer, LV::Transaction* t, LVAtom atom, Ref<MRObject>* action);
// After the store: tells observers, propagates the change, runs the action.
void LVLayerEndChange(LVLayer* layer, LV::Transaction* t, LVAtom atom, MRObject* action);
// The propagation of a change of the atom's property.
void LVLayerPropertyDidChange(LVLayer* layer, LV::Transaction* t, LVAtom atom);

// Sets the caller-set bit in the writable state when it is still clear
// (model layers that may be changed only).
void LVLayerMarkCallerSet(LVLayer* layer, LV::Transaction* t, LVStateBit bit);

// Refreshes the delegate-method bits of the state from the delegate's class.
void LVLayerUpdateDelegate(LVLayer* layer, LV::Transaction* t);

// The default of the atom for a layer of the class whose state is given:
// the style chain when the state says a style is set, else the class's.
bool LVLayerDefaultValueForState(const MRClass* cls, const _LVLayerState* state, LVAtom atom, _LVValueType type,
                                 void* out);

// Whether layer contents are a 2D-graphics image.
bool LVLayerContentsIsImage(const MRObject* contents);
// The contents are sent again at the next commit (nothing changes).
void LVLayerSetContentsChanged(LVLayer* layer, LV::Transaction* t);

// Bits of the delegate-method mask.
enum : uint32_t {
  kLVDelegateActionForLayer = 0x1,
  kLVDelegateDisplayLayer = 0x2,
  kLVDelegateDrawLayer = 0x4,
  kLVDelegateLayoutSublayers = 0x8,
  kLVDelegatePrivateLayoutSublayers = 0x10,
  kLVDelegateAnimationDidStart = 0x20,
  kLVDelegateAnimationDidStop = 0x40,
  kLVDelegateIsClass = 0x80,
};
// The mask of the delegate selectors the delegate's class answers (cached
// per class; call with the layer lock held).
uint32_t LVLayerLookupDelegateMethods(LV::Transaction* t, MRObject* delegate);

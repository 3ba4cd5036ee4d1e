/*
 * Builds the runtime class record of LVLayer, creates and destroys layers, and picks the state
 * record that a property store writes to. The class builder pairs selectors with C++ members, some
 * directly and some through thunks that convert the arguments. A new layer gets its state record
 * and flags before any setter runs; destruction detaches the tree first and gives up the records
 * near the end. Stores choose their record under the layer lock, and previous_state tells them
 * whether the transaction already has a private copy. The flags and the state pointer are atomics,
 * so they can be read without that lock.
 */
#include "layer/tree/layer.h"

#include <string>

#include "layer/commit/layer_render_copy.h"
#include "layer/display/layer_display.h"
#include "layer/model/class_description.h"
#include "layer/model/key_value.h"
#include "layer/model/media_timing.h"
#include "layer/model/object_methods.h"
#include "layer/transaction/transaction.h"
#include "layer/transaction/transaction_class.h"
#include "layer/animation/animation.h"
#include "layer/animation/layer_animation.h"
#include "layer/tree/layer_array.h"
#include "layer/tree/layer_change.h"
#include "layer/tree/layer_coding.h"
#include "layer/tree/layer_defaults.h"
#include "layer/tree/layer_marking.h"
#include "layer/tree/layout_requests.h"
#include "layer/layout/packed_layout.h"
#include "layer/tree/presentation_layer.h"
#include "layer/tree/sublayer_tree.h"
#include "platform/runtime/exception.h"
#include "platform/runtime/message.h"

const char* const kLVLayerReadOnlyException = "LVLayerReadOnly";
const char* const kLVLayerInvalidException = "LVLayerInvalid";
const char* const kLVLayerFinalizedException = "LVLayerFinalized";

namespace {

// --- Class hooks of the layer family ----------------------------------

bool notifiesAutomatically(MRObject*, MRSelector, const MRClass* cls) {
  // The layer class posts its own change notifications; subclasses that
  // applications declare get automatic ones.
  return cls != LVLayer::classRecord();
}

// The key arrives as a plain object and is cast without a check, so it must be an MRString.
MRObject* defaultValueForKey(MRObject*, MRSelector, MRObject* key) {
  return LVLayerDefaultValueForKey(static_cast<MRString*>(key));
}

bool needsDisplayForKey(MRObject*, MRSelector, MRObject*) { return false; }

// --- Method-table thunks ------------------------------------------------

template <auto Getter>
signed char boolGetter(MRObject* self, MRSelector) {
  // Booleans cross the method table as signed char, the type addBoolProperty also writes into the
  // property's encoding; the two must stay the same.
  return (static_cast<LVLayer*>(self)->*Getter)() ? 1 : 0;
}
// Any nonzero char counts as true: 2 or -1 reaches the member setter as true, just as 1 does.
template <auto Setter>
void boolSetter(MRObject* self, MRSelector, signed char value) {
  (static_cast<LVLayer*>(self)->*Setter)(value != 0);
}

MRObject* actionForKeyThunk(MRObject* self, MRSelector, MRObject* key) {
  return static_cast<LVLayer*>(self)->actionForKey(static_cast<MRString*>(key));
}
void layerDidBecomeVisibleThunk(MRObject* self, MRSelector, signed char visible) {
  static_cast<LVLayer*>(self)->layerDidBecomeVisible(visible != 0);
}
void resizeSublayersThunk(MRObject* self, MRSelector, DXSize size) {
  static_cast<LVLayer*>(self)->resizeSublayersWithOldSize(size);
}

// Builds the property's attribute string: the type encoding, then the optional marks. The getter
// is named only when it differs from the property, so hidden, read through isHidden, ends in
// ",GisHidden", while contentsGravity, which is copied and has a getter of the same name, ends in
// ",C".
template <class T>
std::string attributes(const char* getter, const char* name, bool copied, bool readOnly = false) {
  std::string a = "T" + MRTypeEncodingString<T>();
  if (copied) a += ",C";
  if (readOnly) a += ",R";
  if (std::string(getter) != name) a += std::string(",G") + getter;
  return a;
}

// A property with a getter and a setter that are C++ members.
template <auto Getter, auto Setter, class T>
void addProperty(MRClass* cls, const char* name, const char* getter, const char* setter, bool copied) {
  cls->addMethod(MRSelectorRegisterName(getter), MRImplementation<Getter>());
  cls->addMethod(MRSelectorRegisterName(setter), MRImplementation<Setter>());
  // T is given apart from the getter because the declared type can differ from the member's:
  // sublayers returns an LVLayerArray but is declared as an MRArray.
  cls->addProperty(name, attributes<T>(getter, name, copied).c_str());
}

template <auto Getter, auto Setter>
void addBoolProperty(MRClass* cls, const char* name, const char* getter, const char* setter) {
  cls->addMethod(MRSelectorRegisterName(getter), &boolGetter<Getter>);
  cls->addMethod(MRSelectorRegisterName(setter), &boolSetter<Setter>);
  cls->addProperty(name, attributes<signed char>(getter, name, false).c_str());
}

// Runs a store inside a transaction level of its own, so that switching actions off applies to
// that store and not to the level around it. It is handed to the object code in buildLayerClass.
void storeWithActionsDisabled(void (*run)(void* info), void* info) {
  LVTransaction::begin();
  LVTransaction::setDisableActions(true);
  try {
    run(info);
  } catch (...) {
    // The level begun above has to be closed on the failing path too, or later changes on this
    // thread would land in it with actions still disabled. The exception then goes on to the
    // caller.
    LVTransaction::commit();
    throw;
  }
  LVTransaction::commit();
}

void buildLayerClass(MRClass* cls) {
  LVObjectRegisterLayerClass(cls);
  LVObjectSetActionsDisabledScope(&storeWithActionsDisabled);
  cls->addClassMethod(MR_SELECTOR("LV_setterForType:"), &LVSetterForTypeHook<LVLayerFamily>);
  cls->addClassMethod(MR_SELECTOR("LV_getterForType:"), &LVGetterForTypeHook<LVLayerFamily>);
  cls->addClassMethod(MR_SELECTOR("LV_automaticallyNotifiesObservers:"), &notifiesAutomatically);
  LVObjectAddFamilyMethods(cls);
  LVLayerAddCodingMethods(cls);
  cls->addClassMethod(MR_SELECTOR("defaultValueForKey:"), &defaultValueForKey);
  cls->addClassMethod(MR_SELECTOR("needsDisplayForKey:"), &needsDisplayForKey);

// For opacity this registers "opacity" and "setOpacity:". Only the copied pointer type gets the
// copy mark, so name has it and backgroundColor, a retained pointer, does not.
#define LV_ADD_ATTR(name, setter, T, code) \
  addProperty<&LVLayer::name, &LVLayer::setter, T>(cls, #name, #name, #setter ":", code == kLVValueCopiedPointer);
  LV_LAYER_ATTRIBUTE_PROPERTIES(LV_ADD_ATTR)
#undef LV_ADD_ATTR
#define LV_ADD_BOOL(name, getter, setter) addBoolProperty<&LVLayer::getter, &LVLayer::setter>(cls, #name, #getter, #setter ":");
  LV_LAYER_ATTRIBUTE_BOOLS(LV_ADD_BOOL)
#undef LV_ADD_BOOL
#define LV_ADD_PACKED(name, getter, setter, bit, setBit) \
  addBoolProperty<&LVLayer::getter, &LVLayer::setter>(cls, #name, #getter, #setter ":");
  LV_LAYER_PACKED_BOOLS(LV_ADD_PACKED)
#undef LV_ADD_PACKED
  addBoolProperty<&LVLayer::isGeometryFlipped, &LVLayer::setGeometryFlipped>(cls, "geometryFlipped",
                                                                             "isGeometryFlipped", "setGeometryFlipped:");
  addProperty<&LVLayer::position, &LVLayer::setPosition, DXPoint>(cls, "position", "position", "setPosition:", false);
  addProperty<&LVLayer::bounds, &LVLayer::setBounds, DXRect>(cls, "bounds", "bounds", "setBounds:", false);
  addProperty<&LVLayer::delegate, &LVLayer::setDelegate, MRObject*>(cls, "delegate", "delegate", "setDelegate:", false);
  addProperty<&LVLayer::contents, &LVLayer::setContents, MRObject*>(cls, "contents", "contents", "setContents:", false);
  addProperty<&LVLayer::contentsGravity, &LVLayer::setContentsGravity, MRString*>(cls, "contentsGravity", "contentsGravity",
                                                                                 "setContentsGravity:", true);
  addProperty<&LVLayer::edgeAntialiasingMask, &LVLayer::setEdgeAntialiasingMask, unsigned int>(
      cls, "edgeAntialiasingMask", "edgeAntialiasingMask", "setEdgeAntialiasingMask:", false);
  addProperty<&LVLayer::autoresizingMask, &LVLayer::setAutoresizingMask, unsigned int>(
      cls, "autoresizingMask", "autoresizingMask", "setAutoresizingMask:", false);
  addProperty<&LVLayer::frame, &LVLayer::setFrame, DXRect>(cls, "frame", "frame", "setFrame:", false);
  addProperty<&LVLayer::sublayers, &LVLayer::setSublayers, MRArray*>(cls, "sublayers", "sublayers", "setSublayers:", true);
  addProperty<&LVLayer::mask, &LVLayer::setMask, LVLayer*>(cls, "mask", "mask", "setMask:", false);
  cls->addMethod(MR_SELECTOR("superlayer"), MRImplementation<&LVLayer::superlayer>());
  // There is no setter to register: the superlayer changes only through the tree methods, so the
  // attribute string is written out by hand with the read-only mark.
  cls->addProperty("superlayer", "T@\"LVLayer\",R");

  cls->addMethod(MR_SELECTOR("actionForKey:"), &actionForKeyThunk);
  // An object that is not an LVAnimation becomes null through the dynamic cast, while the key is
  // cast unchecked. The plus sign turns the lambda into the plain function pointer that the method
  // table takes.
  cls->addMethod(MR_SELECTOR("addAnimation:forKey:"), +[](MRObject* self, MRSelector, MRObject* a, MRObject* key) {
    static_cast<LVLayer*>(self)->addAnimation_forKey(dynamic_cast<LVAnimation*>(a), static_cast<MRString*>(key));
  });
  cls->addMethod(MR_SELECTOR("layerDidBecomeVisible:"), &layerDidBecomeVisibleThunk);
  cls->addMethod(MR_SELECTOR("resizeSublayersWithOldSize:"), &resizeSublayersThunk);
  cls->addMethod(MR_SELECTOR("setNeedsLayout"), MRImplementation<&LVLayer::setNeedsLayout>());
  LVLayerAddLayoutMethods(cls);
  LVLayerAddLayoutProperties(cls);
  LVLayerAddRenderCopyMethods(cls);
  cls->addMethod(MR_SELECTOR("setNeedsDisplay"), MRImplementation<&LVLayer::setNeedsDisplay>());
  LVLayerAddDisplayMethods(cls);
  cls->addMethod(MR_SELECTOR("addSublayer:"), MRImplementation<&LVLayer::addSublayer>());
  cls->addMethod(MR_SELECTOR("removeFromSuperlayer"), MRImplementation<&LVLayer::removeFromSuperlayer>());
  cls->addMethod(MR_SELECTOR("hasBeenCommitted"), &boolGetter<&LVLayer::hasBeenCommitted>);
  // Private boolean aliases.
  cls->addMethod(MR_SELECTOR("hidden"), &boolGetter<&LVLayer::isHidden>);
  cls->addMethod(MR_SELECTOR("opaque"), &boolGetter<&LVLayer::isOpaque>);
  cls->addMethod(MR_SELECTOR("doubleSided"), &boolGetter<&LVLayer::isDoubleSided>);
  cls->addMethod(MR_SELECTOR("floating"), &boolGetter<&LVLayer::isFloating>);
  // These two selectors are further names for geometryFlipped and reach the same members as its
  // property does.
  cls->addMethod(MR_SELECTOR("isFlipped"), &boolGetter<&LVLayer::isGeometryFlipped>);
  cls->addMethod(MR_SELECTOR("setFlipped:"), &boolSetter<&LVLayer::setGeometryFlipped>);
  cls->addMethod(MR_SELECTOR("insertSublayer:atIndex:"), MRImplementation<&LVLayer::insertSublayer_atIndex>());
  cls->addMethod(MR_SELECTOR("insertSublayer:below:"), MRImplementation<&LVLayer::insertSublayer_below>());
  cls->addMethod(MR_SELECTOR("insertSublayer:above:"), MRImplementation<&LVLayer::insertSublayer_above>());
  cls->addMethod(MR_SELECTOR("replaceSublayer:with:"), MRImplementation<&LVLayer::replaceSublayer_with>());
  cls->addMethod(MR_SELECTOR("convertPoint:toLayer:"), MRImplementation<&LVLayer::convertPoint_toLayer>());
  cls->addMethod(MR_SELECTOR("convertPoint:fromLayer:"), MRImplementation<&LVLayer::convertPoint_fromLayer>());
  cls->addMethod(MR_SELECTOR("convertRect:toLayer:"), MRImplementation<&LVLayer::convertRect_toLayer>());
  cls->addMethod(MR_SELECTOR("convertRect:fromLayer:"), MRImplementation<&LVLayer::convertRect_fromLayer>());
  cls->addMethod(MR_SELECTOR("contentsAreFlipped"), &boolGetter<&LVLayer::contentsAreFlipped>);
}

}  // namespace

MR_DEFINE_CLASS(LVLayer, MRObject, &buildLayerClass)

// --- Life cycle -------------------------------------------------------------

LVLayer::LVLayer() : LVLayer(LVLayer::classRecord()) {}

LVLayer::LVLayer(const LVLayer*) : LVLayer(LVLayer::classRecord()) {}

// The delegated constructor has to finish first, since setBounds works on the state record that
// initialize installs.
LVLayer::LVLayer(DXRect bounds) : LVLayer(LVLayer::classRecord()) { setBounds(bounds); }

LVLayer::LVLayer(const MRClass* cls) { initialize(cls); }

// The fields of ivars are still alive in the destructor's body, so the tree and the records can be
// taken apart here. Parts of a derived class are already gone, and virtual calls no longer reach
// its overrides.
LVLayer::~LVLayer() { LVLayerDestroy(this); }

Ref<LVLayer> LVLayer::layer() { return MRMake<LVLayer>(); }

void LVLayer::initialize(const MRClass* cls) {
  // The state comes first because everything below, and every later property access, reads through
  // this pointer.
  ivars.state.store(LVLayerStateDefault(), std::memory_order_release);
  // A new layer has no superlayer, so it starts as a root, and it is marked for commit although
  // nothing has been set on it yet.
  uint32_t flags = kLVLayerFlagRoot | kLVLayerFlagCommit;
  // Whether the class has needs-display keys is worked out once here and kept as a bit of the
  // layer's own flags word.
  if (LVObject_propertyFlagsForClass(cls) & kLVPropertyNeedsDisplay) flags |= kLVLayerFlagNeedsDisplayKeys;
  LVLayerSetFlags(this, flags);
  LV::Transaction* t = LV::Transaction::ensure();
  // With no transaction the layer is still usable, with the default record and its flags, but the
  // cached values are not refreshed from the class defaults.
  if (!t) return;
  LV::TransactionLock lock(t);
  LVLayerUpdateCachedProperties(this, cls, t);
}

bool LVLayer::hasBeenCommitted() const { return (LVLayerGetFlags(this) & kLVLayerFlagCommitted) != 0; }

// --- Storage and reference counting -----------------------------------------

LVLayer* LVLayerRetain(LVLayer* layer) {
  if (!layer || layer->retainCount() == 0) return nullptr;
  layer->retain();
  return layer;
}

void LVLayerRelease(LVLayer* layer) {
  if (layer) layer->release();
}

uint32_t LVLayerGetFlags(const LVLayer* layer) { return layer->ivars.flags.load(std::memory_order_acquire); }

// One atomic step, so bits that another thread sets or clears at the same moment are not lost, as
// they could be with a separate load and store.
void LVLayerSetFlags(LVLayer* layer, uint32_t bits) { layer->ivars.flags.fetch_or(bits, std::memory_order_acq_rel); }

void LVLayerClearFlags(LVLayer* layer, uint32_t bits) {
  // Walks clear bits on many layers that have none of them set: a plain
  // load spares those the locked read-modify-write.
  if (!(layer->ivars.flags.load(std::memory_order_acquire) & bits)) return;
  // Only the named bits go: clearing layout (0x8) from commit and layout (0xC) leaves commit
  // (0x4).
  layer->ivars.flags.fetch_and(~bits, std::memory_order_acq_rel);
}

namespace {

// Whether a copy of the layer shares its current record (read under the
// layer lock, which every copy of a record is made under).
bool stateShared(const _LVLayerState* state) { return state->refcount.load(std::memory_order_relaxed) != 1; }

}  // namespace

// Call with the layer lock held. Say the layer has record A: the first change copies it to B,
// keeps A as previous_state and returns B, and later changes get B again. If a layer copy has
// taken a reference to B meanwhile, the next change makes C and gives up the layer's reference to
// B, while A stays the previous state.
_LVLayerState* LVLayerGetWritableState(LVLayer* layer, LV::Transaction*) {
  _LVLayerState* state = LVLayerGetState(layer);
  const bool shared = stateShared(state);
  // Both conditions matter: previous_state shows that the record was made for this transaction,
  // and a count of 1 that no copy reads it.
  if (layer->ivars.previous_state && !shared) return state;
  _LVLayerState* copy = LVLayerStateCopy(state);
  if (layer->ivars.previous_state) {
    // A copy made since the transaction's first change shares the record:
    // it keeps it, and the layer writes a record of its own.
    LVLayerStateRelease(state);
  } else {
    // The layer's reference to the old record moves to previous_state, so nothing is released
    // here. LVLayerDestroy drops it if the layer dies first.
    layer->ivars.previous_state = state;
  }
  // The release store pairs with the acquire load in LVLayerGetState: a reader without the lock
  // sees either the old record or a fully copied new one.
  layer->ivars.state.store(copy, std::memory_order_release);
  return copy;
}

// The tests run from the cheapest to the dearest, and the transaction's flag word is looked up
// only when the layer's own fields have not settled the matter.
_LVLayerState* LVLayerGetStateForPlainStore(LVLayer* layer, LV::Transaction* t) {
  _LVLayerState* state = LVLayerGetState(layer);
  if (stateShared(state)) return LVLayerGetWritableState(layer, t);
  // The record is already private to this transaction, since the shared case was dealt with above.
  if (layer->ivars.previous_state) return state;
  if (LVLayerGetFlags(layer) & kLVLayerFlagCommitted) return LVLayerGetWritableState(layer, t);
  // Committed by a commit of this transaction that has not ended yet.
  const uint64_t* word = LVLayerTransactionFlagsIfTouched(layer, t);
  // A null word means that this transaction has not touched the layer, so it cannot have committed
  // it either.
  if (word && (*word & kLVWordCommitted)) return LVLayerGetWritableState(layer, t);
  // Writing in place leaves previous_state null, so a later store through LVLayerGetWritableState
  // still makes its copy.
  return state;
}

// Null passes without an exception. A copy is a layer with either bit of kLVLayerFlagCopyMask set,
// 0x4000 or 0x8000.
void LVLayerEnsureModelLayer(const LVLayer* layer) {
  if (layer && !LVLayerIsModel(layer))
    MRException::raise(kLVLayerInvalidException, "expecting model layer not copy: %@", layer);
}

// The pointer comes straight out of the state record with no reference added for the caller.
MRObject* LVLayerGetDelegate(const LVLayer* layer) { return layer ? LVLayerGetState(layer)->delegate : nullptr; }

namespace {

// Destruction on a thread whose transaction is gone (at thread exit): the
// sublayers and mask become roots of no context.
void destroyWithoutTransaction(LVLayer* layer) {
  if (LVLayerArray* sublayers = layer->ivars.sublayers) {
    // The link is cleared before anything is released, so code that runs during a release finds no
    // half-emptied array on this layer.
    layer->ivars.sublayers = nullptr;
    for (size_t i = 0; i < sublayers->count(); ++i) {
      // The context id has to be reset before the release, which may destroy the sublayer. The
      // layer gives up one reference for each sublayer here and then its reference to the array
      // itself.
      LVLayerSetContextId(sublayers->layerAtIndex(i), 0);
      sublayers->layerAtIndex(i)->release();
    }
    sublayers->release();
  }
  if (LVLayer* mask = layer->ivars.mask) {
    layer->ivars.mask = nullptr;
    LVLayerSetContextId(mask, 0);
    mask->release();
  }
}

}  // namespace

// The order matters: the tree is detached while the state record is still in place, the record is
// then taken out, and it is released only after its timing bit has been read and the animations or
// the copy's links are gone.
void LVLayerDestroy(LVLayer* layer) {
  LV::Transaction* t = LV::Transaction::ensure();
  // Set before the tree is touched, so that code called from here on can tell that the layer is
  // going away.
  LVLayerSetFlags(layer, kLVLayerFlagFinalizing);
  const bool model = LVLayerIsModel(layer);
  // This clears both links, so the sublayer and mask steps below find nothing left to do.
  if (!t && model) destroyWithoutTransaction(layer);
  LV::TransactionLock lock(t);
  if (LVLayerArray* sublayers = t ? layer->ivars.sublayers : nullptr) {
    // Only a model layer's sublayers have their tree links updated; a copy just gives up its
    // array.
    if (model) LVLayerUpdateSublayers(layer, t, sublayers, nullptr);
    layer->ivars.sublayers = nullptr;
    if (t) {
      t->release_object(sublayers);
    } else {
      sublayers->release();
    }
  }
  if (t && layer->ivars.mask && model) LVLayerUpdateMask(layer, t, layer->ivars.mask, nullptr);
  // The layer's address, taken as a number, is the id queued for deletion. Copies are left out, as
  // they queue no id of their own.
  if (model) LV::Transaction::add_deleted_id(reinterpret_cast<uint64_t>(layer));
  // From here on LVLayerGetState returns null for this layer, so whatever needs the record must
  // use the local pointer.
  _LVLayerState* state = layer->ivars.state.exchange(nullptr, std::memory_order_acq_rel);
  // Only a layer whose timing may differ from the default can have a
  // cached render timing; most layers die without touching the cache.
  const bool mayHaveTiming = state && lv_state::get(state, lv_state::kTimingMayDiffer);
  if (model) {
    LVLayerDestroyAnimations(layer);
  } else {
    LVLayerForgetCopy(layer, t);
  }
  // This may free the record, so the timing bit had to be read before it. The record from before
  // the transaction's first change is a separate reference and is dropped on its own.
  LVLayerStateRelease(state);
  LVLayerStateRelease(layer->ivars.previous_state);
  layer->ivars.previous_state = nullptr;
  if (mayHaveTiming) LVMediaTimingInvalidate(layer);
}

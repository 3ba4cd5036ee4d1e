// The action of a key: asked of the delegate, the layer's actions
// dictionary and its style chain in that order, then taken from the
// built-in defaults, which animate the render properties implicitly from
// their presentation values. The null marker stands for "no action" and
// ends the look-up.

#include <cstring>

#include "layer/animation/animation.h"
#include "layer/animation/layer_animation.h"
#include "layer/model/attr_list.h"
#include "layer/transaction/transaction.h"
#include "layer/tree/layer.h"
#include "layer/tree/layer_change.h"
#include "layer/tree/layer_marking.h"
#include "layer/tree/layer_state.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/null.h"
#include "platform/razador/string.h"
#include "platform/runtime/message.h"
#include "toolkit/layer_atoms.h"

namespace {

// The properties whose change animates from the presentation value.
constexpr const char* kImplicitKeys[] = {
    "anchorPoint",   "anchorPointZ", "backgroundColor", "borderColor",     "borderWidth",
    "bounds",        "contentsCenter", "contentsRect",  "contentsTransform", "cornerRadius",
    "opacity",       "position",     "shadowColor",     "shadowOffset",    "shadowOpacity",
    "shadowRadius",  "sublayerTransform", "transform",  "zPosition",       "contents",
};
// Key paths below these first components animate too.
constexpr const char* kImplicitRoots[] = {"backgroundFilters", "compositingFilter", "contents", "filters",
                                          "transform"};

// The cast gives null both for a null pointer and for an object that is not a dictionary, so
// look-ups can be nested without a test at each level.
MRObject* dictionaryObject(MRObject* dictionary, const MRString* key) {
  auto* d = dynamic_cast<MRDictionary*>(dictionary);
  return d ? d->objectForKey(key) : nullptr;
}

// The layer's own flag decides first; failing that, the bit in the transaction's word for the
// layer counts too. A null word means the transaction has not touched the layer, and the answer is
// then false.
bool committed(LVLayer* layer, LV::Transaction* t) {
  if (LVLayerGetFlags(layer) & kLVLayerFlagCommitted) return true;
  const uint64_t* word = LVLayerTransactionFlagsIfTouched(layer, t);
  return word && (*word & kLVWordCommitted);
}

Ref<MRObject> builtInAction(LVLayer* layer, LV::Transaction* t, const MRString* key) {
  // Copies and layers not yet committed get no default animation, so values set while a new layer
  // is being built take effect without one.
  if (!LVLayerIsModel(layer) || !committed(layer, t)) return nullptr;
  const char* k = key->UTF8String();
  // The first dot ends the root: "transform.scale.x" gives n = 9 and matches "transform". The
  // length test is needed because comparing n characters alone would also let "trans.x" match.
  if (const char* dot = std::strchr(k, '.')) {
    const size_t n = size_t(dot - k);
    for (const char* root : kImplicitRoots)
      if (std::strlen(root) == n && !std::strncmp(root, k, n)) return LVLayerCreateImplicitAnimation(layer, key);
    // A dotted key does not fall back to kImplicitKeys: "bounds.size" ends here with no action,
    // although "bounds" itself animates.
    return nullptr;
  }
  for (const char* name : kImplicitKeys)
    if (!std::strcmp(name, k)) return LVLayerCreateImplicitAnimation(layer, key);
  return nullptr;
}

// Kept alive for the caller: until the caller's hold of the layer lock
// ends, or by the autorelease pool when the caller holds none.
MRObject* keepForCaller(LV::Transaction* t, Ref<MRObject> made) {
  if (!made) return nullptr;
  // The functions that call this hold the lock themselves, which accounts for a depth of 1. A
  // depth of 2 or more means their caller holds it as well, so the transaction can take over the
  // reference.
  if (t->lock_depth > 1) {
    MRObject* object = made.leak();
    t->release_object(object);
    return object;
  }
  return made.leak()->autorelease();
}

}  // namespace

MRObject* LVLayer::actionForKey(const MRString* key) {
  if (!key) return nullptr;
  LV::Transaction* t = LV::Transaction::ensure();
  if (!t) return nullptr;
  LV::TransactionLock lock(t);
  const _LVLayerState* s = LVLayerGetState(this);
  MRObject* found = nullptr;
  // The cached method bits are tested first, so the message goes only to a delegate whose class
  // was found to implement it.
  if ((lv_state::delegateMethods(s) & kLVDelegateActionForLayer) && s->delegate)
    found = MRSend<MRObject*>(s->delegate, MR_SELECTOR("actionForLayer:forKey:"), static_cast<MRObject*>(this),
                              static_cast<MRObject*>(const_cast<MRString*>(key)));
  // A null answer from the delegate lets the search go on. The null marker is a real object, so it
  // keeps found set and skips the later sources.
  if (!found) {
    MRObject* actions = nullptr;
    if (LVAttrListGet(s->attributes, lv_atom::actions, kLVValueRetainedPointer, &actions))
      found = dictionaryObject(actions, key);
  }
  if (!found && lv_state::get(s, lv_state::kHasStyle)) {
    static const Ref<MRString> kActions = MRString::stringWithUTF8String("actions");
    static const Ref<MRString> kStyle = MRString::stringWithUTF8String("style");
    MRObject* style = nullptr;
    LVAttrListGet(s->attributes, lv_atom::style, kLVValueRetainedPointer, &style);
    // Each round looks the key up in the style's "actions" dictionary, then steps to the style
    // nested under "style". The limit of 64 ends the walk when a style contains itself.
    for (int depth = 0; style && !found && depth < 64; ++depth) {
      found = dictionaryObject(dictionaryObject(style, kActions.get()), key);
      style = dictionaryObject(style, kStyle.get());
    }
  }
  // The marker turns into null here, before the built-in defaults are reached, so it also
  // suppresses the implicit animation.
  if (found) return found == MRNull::null() ? nullptr : found;
  return keepForCaller(t, builtInAction(this, t, key));
}

// Applies the same model, commit and root tests as builtInAction, but to tables handed in by the
// caller. The delegate, the actions dictionary and the style chain are not asked here.
MRObject* LVLayerImplicitActionForKind(LVLayer* layer, const MRString* key, const char* const* keys, size_t key_count,
                                       const char* const* roots, size_t root_count) {
  if (!layer || !key) return nullptr;
  LV::Transaction* t = LV::Transaction::ensure();
  if (!t) return nullptr;
  LV::TransactionLock lock(t);
  if (!LVLayerIsModel(layer) || !committed(layer, t)) return nullptr;
  const char* k = key->UTF8String();
  if (const char* dot = std::strchr(k, '.')) {
    const size_t n = size_t(dot - k);
    for (size_t i = 0; i < root_count; ++i)
      if (std::strlen(roots[i]) == n && !std::strncmp(roots[i], k, n))
        return keepForCaller(t, Ref<MRObject>(LVLayerCreateImplicitAnimation(layer, key).get()));
    return nullptr;
  }
  for (size_t i = 0; i < key_count; ++i)
    if (!std::strcmp(keys[i], k)) return keepForCaller(t, Ref<MRObject>(LVLayerCreateImplicitAnimation(layer, key).get()));
  return nullptr;
}

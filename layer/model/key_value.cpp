/*
 * Gets and sets properties through the class's property records, and turns to general key-value
 * coding where a record is missing or its accessor cannot be called as recorded. The key path
 * functions build on this: they read the first component and pass the rest to the value found,
 * with special handling for arrays and structured values. Writes below a property either store a
 * changed copy through the owner or change the value in place between will-change and did-change
 * calls. The one piece of shared state is the installed scope that array replacements run in.
 */
#include "layer/model/key_value.h"

#include <atomic>
#include <cstring>

#include "layer/model/class_description.h"
#include "layer/model/key_path_components.h"
#include "toolkit/key_path_index.h"
#include "layer/model/value_type.h"
#include "platform/razador/log.h"
#include "platform/runtime/class.h"
#include "platform/runtime/key_value_observing.h"
#include "platform/runtime/message.h"

namespace {

// The getter's result as an object: the record's type decides the boxing,
// the method's own encoding how it is called. A pointer property's
// accessor may return it as an object, a pointer or a block.
bool sendGetter(MRObject* object, const LVPropertyInfo* info, Ref<MRObject>* out) {
  // The lookup starts at the object's own class, so an override in a subclass is the one called.
  const MRMethodDescription* m = object->isa()->lookupMethod(info->getter);
  if (!m) return false;
  if (LVValueTypeIsPointer(info->type)) {
    // The implementation is called through a cast function pointer, which is only valid when the
    // types match exactly. Each cast is therefore guarded by comparing the method's signature
    // first.
    if (m->signature == MRCallSignature<MRObject*>()) {
      *out = reinterpret_cast<MRObject* (*)(MRObject*, MRSelector)>(m->imp)(object, info->getter);
    } else if (m->signature == MRCallSignature<void*>()) {
      *out = static_cast<MRObject*>(reinterpret_cast<void* (*)(MRObject*, MRSelector)>(m->imp)(object, info->getter));
    } else if (m->signature == MRCallSignature<LVBlockValue>()) {
      *out = reinterpret_cast<LVBlockValue (*)(MRObject*, MRSelector)>(m->imp)(object, info->getter).block;
    } else {
      return false;
    }
    return true;
  }
  // The visitor turns the runtime type code into a compile-time one, which gives the exact C type
  // for the call. The flag stays false when the signature differs, and nothing has been called
  // then.
  bool sent = false;
  LVVisitValueType(info->type, [&](auto c) {
    constexpr int kCode = decltype(c)::value;
    using T = LVValueCType<kCode>;
    if (m->signature != MRCallSignature<T>()) return;
    T value = reinterpret_cast<T (*)(MRObject*, MRSelector)>(m->imp)(object, info->getter);
    *out = LVValueBox(kCode, &value);
    sent = true;
  });
  return sent;
}

// False means that the setter was not called, so the caller can fall back without setting the
// value twice.
bool sendSetter(MRObject* object, const LVPropertyInfo* info, MRObject* value) {
  const MRMethodDescription* m = object->isa()->lookupMethod(info->setter);
  if (!m) return false;
  if (LVValueTypeIsPointer(info->type)) {
    if (m->signature == MRCallSignature<void, MRObject*>()) {
      reinterpret_cast<void (*)(MRObject*, MRSelector, MRObject*)>(m->imp)(object, info->setter, value);
    } else if (m->signature == MRCallSignature<void, void*>()) {
      reinterpret_cast<void (*)(MRObject*, MRSelector, void*)>(m->imp)(object, info->setter, value);
    } else if (m->signature == MRCallSignature<void, LVBlockValue>()) {
      reinterpret_cast<void (*)(MRObject*, MRSelector, LVBlockValue)>(m->imp)(object, info->setter,
                                                                             LVBlockValue{value});
    } else {
      return false;
    }
    return true;
  }
  bool sent = false;
  LVVisitValueType(info->type, [&](auto c) {
    constexpr int kCode = decltype(c)::value;
    using T = LVValueCType<kCode>;
    if (m->signature != MRCallSignature<void, T>()) return;
    LVValueStorage storage;
    // The value is unboxed by type code into general storage and then copied bytewise into a T, so
    // the setter gets an argument of its exact type without reading the storage through a
    // mismatched pointer.
    LVValueRunoUnbox(value, kCode, &storage);
    T v;
    std::memcpy(static_cast<void*>(&v), &storage, sizeof v);
    reinterpret_cast<void (*)(MRObject*, MRSelector, T)>(m->imp)(object, info->setter, v);
    sent = true;
  });
  return sent;
}

// Reads through the record; false when its getter cannot be called as the
// record's type says (the caller falls back).
bool getValue(MRObject* object, const LVPropertyInfo* info, Ref<MRObject>* out) {
  // An unknown type counts as handled: the result is null and no fallback is tried.
  if (!LVValueTypeIsKnown(info->type)) {
    MRLog("unhandled getter type: %d", info->type);
    *out = nullptr;
    return true;
  }
  return sendGetter(object, info, out);
}

bool setValue(MRObject* object, const LVPropertyInfo* info, MRObject* value, const MRString* key) {
  // As with reading, true is returned for an unknown type: the write is logged and dropped, and no
  // fallback follows.
  if (!LVValueTypeIsKnown(info->type)) {
    MRLog("unhandled setter type: %d", info->type);
    return true;
  }
  // Setters that are not bound notify observers automatically when the
  // class says so; bound ones notify themselves.
  MRKeyValueChangeScope change(object, key);
  // Committing comes after the setter has run. When the setter cannot be called, the scope ends
  // uncommitted and the fallback makes the change.
  if (!sendSetter(object, info, value)) return false;
  change.commit();
  return true;
}

const LVPropertyInfo* recordForKey(const MRObject* object, const MRString* key) {
  return LVObject::propertyInfoForKey(LVObject::classDescription(object->isa()), key, nullptr);
}

// Null means that no scope is installed and stores run directly.
std::atomic<LVActionsDisabledScope> g_actions_disabled_scope{nullptr};

// Packs the arguments of one store so that it can travel through a plain function pointer and a
// void pointer. It lives on the stack of storeWithoutActions, so a scope must run it before
// returning and must not keep it.
struct StoreWithoutActions {
  MRObject* object;
  MRObject* value;
  const MRString* key;
  static void run(void* info) {
    auto* s = static_cast<StoreWithoutActions*>(info);
    s->object->setValue_forKey(s->value, s->key);
  }
};

void storeWithoutActions(MRObject* object, MRObject* value, const MRString* key) {
  StoreWithoutActions store{object, value, key};
  // Loaded once into a local, so the pointer tested is the pointer called even if another thread
  // replaces it meanwhile. The acquire pairs with the release in LVObjectSetActionsDisabledScope.
  if (LVActionsDisabledScope scope = g_actions_disabled_scope.load(std::memory_order_acquire)) {
    scope(&StoreWithoutActions::run, &store);
  } else {
    StoreWithoutActions::run(&store);
  }
}

bool isArray(const MRObject* o) { return o->isKindOfClass(MRArray::classRecord()); }

// The element a key names, or the array's answer for an undefined key.
MRObject* elementOrUndefined(MRArray* array, const MRString* key, size_t* index, Ref<MRObject>* undefined) {
  // The element comes back as a plain pointer, so callers hold the array while using it. The
  // undefined result is filled in only when the element is null.
  MRObject* element = objectForKey(array, key, index);
  if (!element) *undefined = array->valueForUndefinedKey(key);
  return element;
}

// The given array is left alone. The index must be in range, which holds for one that objectForKey
// reported with an element.
Ref<MRMutableArray> replacing(const MRArray* array, size_t index, MRObject* element) {
  Ref<MRMutableArray> copy = MRMutableArray::arrayWithArray(array);
  copy->replaceObjectAtIndex(index, element);
  return copy;
}

}  // namespace

Ref<MRObject> LVObject_valueForKey(MRObject* object, LVSuperValueForKey super, const MRString* key) {
  if (object && key) {
    Ref<MRObject> value;
    // A null value from a working getter is a real answer and is returned; super is asked only
    // when there is no usable getter.
    if (LVObject_valueForProperty(object, recordForKey(object, key), &value)) return value;
  }
  return super(object, key);
}

// On false, out is left as it was.
bool LVObject_valueForProperty(MRObject* object, const LVPropertyInfo* info, Ref<MRObject>* out) {
  return object && info && info->getter && getValue(object, info, out);
}

int LVObject_valueForAtomUnboxed(MRObject* object, LVAtom atom, LVValueStorage* out) {
  if (!object) return 0;
  return LVObject_valueForPropertyUnboxed(
      object, LVObject::propertyInfoForAtom(LVObject::classDescription(object->isa()), atom, nullptr), out);
}

// Returns the type code of what was stored in out, or 0 with out untouched, so a stored zero can
// be told from no value. Objects and affine transforms are refused and need the boxed path.
int LVObject_valueForPropertyUnboxed(MRObject* object, const LVPropertyInfo* info, LVValueStorage* out) {
  if (!object || !info || !info->getter || !(LVValueTypeIsScalar(info->type) || LVValueTypeIsStruct(info->type)) ||
      info->type == kLVValueAffineTransform) {
    return 0;
  }
  const MRMethodDescription* m = object->isa()->lookupMethod(info->getter);
  if (!m) return 0;
  int code = 0;
  LVVisitValueType(info->type, [&](auto c) {
    constexpr int kCode = decltype(c)::value;
    // Keeps the bytewise copy from being compiled for pointer kinds, where it would carry over an
    // address without holding the object.
    if constexpr (!LVValueTypeIsPointer(kCode)) {
      using T = LVValueCType<kCode>;
      if (m->signature != MRCallSignature<T>()) return;
      T value = reinterpret_cast<T (*)(MRObject*, MRSelector)>(m->imp)(object, info->getter);
      std::memcpy(static_cast<void*>(out), &value, sizeof value);
      code = kCode;
    }
  });
  return code;
}

void LVObject_setValueForKey(MRObject* object, LVSuperSetValueForKey super, MRObject* value, const MRString* key) {
  if (object && key) {
    const LVPropertyInfo* info = recordForKey(object, key);
    // A false from setValue means nothing was set yet, so passing the value on to super cannot set
    // it twice.
    if (info && info->setter && setValue(object, info, value, key)) return;
  }
  super(object, value, key);
}

Ref<MRObject> LVObject_valueForAtom(MRObject* object, LVAtom atom, bool* found) {
  if (found) *found = false;
  if (!object) return nullptr;
  const MRString* key = LVAtomGetString(atom);
  const LVPropertyInfo* info =
      LVObject::propertyInfoForAtom(LVObject::classDescription(object->isa()), atom, nullptr);
  // Three outcomes for found: without a record it tells whether valueForUndefinedKey gave a value,
  // a record without a getter leaves it false, and a readable record makes it true even when the
  // value is null.
  if (!info) {
    Ref<MRObject> value = object->valueForUndefinedKey(key);
    if (found) *found = value != nullptr;
    return value;
  }
  if (!info->getter) return nullptr;
  Ref<MRObject> value;
  // A getter that does not match its record is left to valueForKey, which may find another way to
  // the value.
  if (!getValue(object, info, &value)) value = object->valueForKey(key);
  if (found) *found = true;
  return value;
}

bool LVObject_setValueForAtom(MRObject* object, MRObject* value, LVAtom atom) {
  if (!object) return false;
  const MRString* key = LVAtomGetString(atom);
  const LVPropertyInfo* info =
      LVObject::propertyInfoForAtom(LVObject::classDescription(object->isa()), atom, nullptr);
  if (!info) {
    object->setValue_forUndefinedKey(value, key);
    return true;
  }
  // Together with the null object above, these are the only cases that return false; an undefined
  // key counts as set once the object has been told.
  if (!info->setter || !info->type) return false;
  if (!setValue(object, info, value, key)) object->setValue_forKey(value, key);
  return true;
}

Ref<MRObject> LVObject_valueForKeyPath(MRObject* object, const MRString* keyPath) {
  if (!object || !keyPath) return nullptr;
  Ref<MRString> first, rest;
  if (!LVKeyPathSplit(keyPath, &first, &rest)) return object->valueForKey(keyPath);
  Ref<MRObject> value = object->valueForKey(first.get());
  if (!value) return nullptr;

  if (isArray(value.get())) {
    auto* array = static_cast<MRArray*>(value.get());
    Ref<MRObject> undefined;
    if (!LVKeyPathHasComponents(rest.get())) {
      // An index names one element; reading the array's own key path for
      // it would ask every element for a key none of them has.
      const char* text = rest->UTF8String();
      // With "sublayers.0" the rest "0" picks the first element here, while a name that is not an
      // index goes to the array's own key path below.
      if (LVKeyPathParseIndex(text, std::strlen(text), nullptr)) {
        MRObject* element = elementOrUndefined(array, rest.get(), nullptr, &undefined);
        return element ? Ref<MRObject>(element) : undefined;
      }
      return array->valueForKeyPath(rest.get());
    }
    // For sublayers.0.position.x, head is "0" and tail is "position.x", which the element then
    // resolves itself.
    Ref<MRString> head, tail;
    LVKeyPathSplit(rest.get(), &head, &tail);
    MRObject* element = elementOrUndefined(array, head.get(), nullptr, &undefined);
    return element ? element->valueForKeyPath(tail.get()) : undefined;
  }
  if (LVStructuredValueType(value.get())) {
    // The rest is passed unsplit because names such as "rotation.x" are single components. A null
    // answer lets the value try the path itself.
    if (Ref<MRObject> component = LVStructuredValueComponent(value.get(), rest->UTF8String())) return component;
  }
  return value->valueForKeyPath(rest.get());
}

void LVObject_setValueForKeyPath(MRObject* object, MRObject* value, const MRString* keyPath, bool copy) {
  if (!object || !keyPath) return;
  Ref<MRString> first, rest;
  if (!LVKeyPathSplit(keyPath, &first, &rest)) {
    object->setValue_forKey(value, keyPath);
    return;
  }
  Ref<MRObject> current = object->valueForKey(first.get());
  // Nothing is created along the way: a write below a null property is dropped.
  if (!current) return;

  if (isArray(current.get())) {
    auto* array = static_cast<MRArray*>(current.get());
    Ref<MRObject> undefined;
    size_t index = 0;
    if (!LVKeyPathHasComponents(rest.get())) {
      // A missing element ends the write: the array gets to answer for the undefined key, but
      // nothing is added to it.
      if (!elementOrUndefined(array, rest.get(), &index, &undefined)) return;
      storeWithoutActions(object, replacing(array, index, value).get(), first.get());
      return;
    }
    Ref<MRString> head, tail;
    LVKeyPathSplit(rest.get(), &head, &tail);
    MRObject* element = elementOrUndefined(array, head.get(), &index, &undefined);
    if (!element) return;
    // Changing a copy keeps the old array and its element as they were for anyone still holding
    // them. An element that cannot be copied is changed in place below.
    if (copy) {
      if (Ref<MRObject> changed = LVTryCopy(element, true)) {
        changed->setValue_forKeyPath(value, tail.get());
        storeWithoutActions(object, replacing(array, index, changed.get()).get(), first.get());
        return;
      }
    }
    // The element stays the same object and the owner's setter never runs, so observers of the
    // first component have to be told by hand. The two calls must enclose the change.
    object->willChangeValueForKey(first.get());
    element->setValue_forKeyPath(value, tail.get());
    object->didChangeValueForKey(first.get());
    return;
  }

  if (LVStructuredValueType(current.get())) {
    // Writing 5 to position.x when position is (1, 2) stores a new point (5, 2) through the normal
    // setter, which does its own notifying. An unknown component goes on to the general case at
    // the end.
    if (Ref<MRObject> changed = LVStructuredValueWithComponent(current.get(), rest->UTF8String(), value)) {
      object->setValue_forKey(changed.get(), first.get());
      return;
    }
  } else if (current->isKindOfClass(MRDictionary::classRecord())) {
    if (copy || !current->isKindOfClass(MRMutableDictionary::classRecord())) {
      // The change goes into a mutable copy, which is then stored: a
      // property that copies what it stores would otherwise keep a copy made
      // before the change.
      Ref<MRObject> changed = current->mutableCopy();
      changed->setValue_forKeyPath(value, rest.get());
      object->setValue_forKey(changed.get(), first.get());
      return;
    }
  }
  // Reached by plain objects, by mutable dictionaries when copy is false, and by structured values
  // without such a component. The change happens inside the current value, which is not stored
  // again.
  object->willChangeValueForKey(first.get());
  current->setValue_forKeyPath(value, rest.get());
  object->didChangeValueForKey(first.get());
}

bool LVLayerKeyPathCopiesElements(const MRString* keyPath) {
  if (!keyPath) return false;
  const char* text = keyPath->UTF8String();
  const char* dot = std::strchr(text, '.');
  // Only the first component counts, and its length must match too: "filters.blur.inputRadius"
  // gives 7 and matches "filters", while a key that merely starts with that word does not.
  size_t n = dot ? static_cast<size_t>(dot - text) : std::strlen(text);
  for (const char* name : {"filters", "backgroundFilters", "compositingFilter"}) {
    if (std::strlen(name) == n && std::memcmp(text, name, n) == 0) return true;
  }
  return false;
}

// Null removes the scope. A store that has already loaded the old one may still call it after this
// returns, so the function must stay callable.
void LVObjectSetActionsDisabledScope(LVActionsDisabledScope scope) {
  g_actions_disabled_scope.store(scope, std::memory_order_release);
}

// Class descriptions of the model classes (layers, animations, emitter
// cells and the subclasses applications declare): built once per class
// from its declared properties, they hold one record per property (atom,
// selectors, value type, flags), the class's own defaults, a map from
// selectors to records and, for dynamic properties, accessors bound to the
// generic typed accessors of the class family.
//
// The builder asks the class hooks, class methods found in the metaclass
// tables (the root category answers for classes without their own):
//   LV_setterForType: / LV_getterForType:  value type -> the family's
//       generic accessor for it, or null
//   LV_automaticallyNotifiesObservers:     class -> bool
//   defaultValueForKey:                    key -> object or nil
//   needsDisplayForKey:                    key -> bool (layer classes)
// A family answers the accessor hooks with LVGenericSetterForType /
// LVGenericGetterForType over a type that provides its typed accessors.
#pragma once

#include <atomic>
#include <cstdint>
#include <unordered_map>

#include "helvin/LVAtom.h"
#include "layer/model/attr_list.h"
#include "layer/model/value_type.h"
#include "platform/razador/array.h"
#include "platform/razador/string.h"
#include "platform/runtime/class.h"

// A generic typed accessor, type-erased: a setter is
// void (*)(MRObject* object, LVAtom atom, LVValueCType<type> value), a
// getter LVValueCType<type> (*)(MRObject* object, LVAtom atom).
using LVGenericAccessor = void (*)();
template <class T>
using LVGenericSetter = void (*)(MRObject* object, LVAtom atom, T value);
template <class T>
using LVGenericGetter = T (*)(MRObject* object, LVAtom atom);

// Property record flags.
enum : uint16_t {
  kLVPropertyReadOnly = 1,
  kLVPropertyLayerDelegate = 2,
  kLVPropertyCopy = 4,
  kLVPropertyNeedsDisplay = 8,
  kLVPropertyDynamic = 32,
  kLVPropertyBoundSetter = 0x8000,
};

struct LVPropertyInfo {
  LVAtom atom = 0;
  MRSelector setter;  // null for a read-only property without an explicit setter
  MRSelector getter;
  LVGenericAccessor setterImp = nullptr;  // bound generic accessors, or null
  LVGenericAccessor getterImp = nullptr;
  uint16_t type = 0;  // _LVValueType
  uint16_t flags = 0;
  const char* extraType = nullptr;  // interned class or struct name, or null
  std::atomic<MRString*> extraTypeString{nullptr};  // made on first request
  mutable std::atomic<const MRClass*> extraClass{nullptr};  // found on first request
};

struct LVClassDescription {
  const MRClass* cls = nullptr;
  LVClassDescription* superDescription = nullptr;  // null below the root
  std::unordered_map<MRSelector, LVPropertyInfo*> selectors;
  uint64_t propertyCount = 0;
  LVPropertyInfo* properties = nullptr;  // sorted by atom
  std::atomic<MRArray*> propertyKeys{nullptr};
  _LVAttrList* defaults[4] = {};  // the default of atom a lives in defaults[a & 3]
  uint8_t beingBuilt = 0;
  uint8_t automaticNotifications = 0;
  uint8_t needsDisplayHook = 0;
};

namespace LVObject {

// The description of a class, built on first request; null for MRObject
// itself and for a null class.
LVClassDescription* classDescription(const MRClass* cls);

// The record of the atom in the description or its nearest ancestor that
// has one (its description to *owner), or null.
const LVPropertyInfo* propertyInfoForAtom(const LVClassDescription* desc, LVAtom atom,
                                          const LVClassDescription** owner);
// The same by key string.
const LVPropertyInfo* propertyInfoForKey(const LVClassDescription* desc, const MRString* key,
                                         const LVClassDescription** owner);
// The record whose getter or setter is the selector, searched from the
// description upwards.
const LVPropertyInfo* propertyInfoForSelector(const LVClassDescription* desc, MRSelector sel,
                                              const LVClassDescription** owner);

}  // namespace LVObject

// The layer family. Rules that apply to layer classes only (the `delegate`
// property is assigned, never retained; a subclass that overrides
// needsDisplayForKey: marks its keys) are asked of the classes descending
// from a registered family root. The root registers itself from its class
// builder, before any description of it or its subclasses is built.
void LVObjectRegisterLayerClass(const MRClass* root);
// The registered root the class descends from (the class itself for a
// root), or null.
const MRClass* LVObjectLayerClassOf(const MRClass* cls);

// The record's flags, or 0.
uint16_t LVObject_propertyFlagsForAtom(const MRClass* cls, LVAtom atom);
// kLVPropertyNeedsDisplay when the class overrides the layer family's
// needsDisplayForKey:, else 0.
uint16_t LVObject_propertyFlagsForClass(const MRClass* cls);
// The value type of the atom's property (0 without a record), with its
// extra type name as a C string and as a string object (not retained).
_LVValueType LVObject_typeForAtom(const MRClass* cls, LVAtom atom, const char** extraName,
                                  const MRString** extraNameString);

// Adds the bound accessor for the selector to the class that declares the
// property; true when the class now has it. False while the class's
// description is being built and for selectors of no bound accessor.
bool LVObject_resolveInstanceMethod(const MRClass* cls, MRSelector sel);

// False for a property whose setter is bound (the generic setter notifies
// itself); the declaring class's own answer for other properties; true for
// keys without a record.
bool LVObject_automaticallyNotifiesObserversForKey(const MRClass* cls, const MRString* key);

// The class default of the atom converted to the type (written to out);
// true when a default was stored. Otherwise out receives the type's zero
// (null, 0, false, the zero point and size, DXRectNull, the identity
// transforms) and the result is false.
bool LVObject_defaultValueForAtom(const MRClass* cls, LVAtom atom, _LVValueType type, void* out);

// The key strings of every property of the class and its ancestors, each
// once (kept in the description; not retained).
MRArray* LVObject_propertyKeys(const MRClass* cls);

// ---------------------------------------------------------------------------
// Generic accessor tables of a family. Family provides
//   template <int Code> static void set(MRObject*, LVAtom, LVValueCType<Code>);
//   template <int Code> static LVValueCType<Code> get(MRObject*, LVAtom);
// and answers LV_setterForType: / LV_getterForType: with these.

template <class Family>
LVGenericAccessor LVGenericSetterForType(int type) {
  LVGenericAccessor result = nullptr;
  LVVisitValueType(type, [&](auto c) {
    constexpr int kCode = decltype(c)::value;
    LVGenericSetter<LVValueCType<kCode>> fn = &Family::template set<kCode>;
    result = reinterpret_cast<LVGenericAccessor>(fn);
  });
  return result;
}

template <class Family>
LVGenericAccessor LVGenericGetterForType(int type) {
  LVGenericAccessor result = nullptr;
  LVVisitValueType(type, [&](auto c) {
    constexpr int kCode = decltype(c)::value;
    LVGenericGetter<LVValueCType<kCode>> fn = &Family::template get<kCode>;
    result = reinterpret_cast<LVGenericAccessor>(fn);
  });
  return result;
}

// The class hooks as method-table functions (encoding "^v@:i"): install
// them with cls->addClassMethod(MR_SELECTOR("LV_setterForType:"),
// &LVSetterForTypeHook<Family>).
template <class Family>
void* LVSetterForTypeHook(MRObject*, MRSelector, int type) {
  return reinterpret_cast<void*>(LVGenericSetterForType<Family>(type));
}
template <class Family>
void* LVGetterForTypeHook(MRObject*, MRSelector, int type) {
  return reinterpret_cast<void*>(LVGenericGetterForType<Family>(type));
}

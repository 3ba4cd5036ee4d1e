/*
 * Builds one description per class, on first request and after that of its superclass, from the
 * declared properties, the class hooks and the default values. Finished descriptions go into a
 * table and stay there, so each thread can reuse its last answer without a lock. Lookups by atom,
 * key or selector start at the class and climb the superclass descriptions until one matches.
 * Accessors are chosen during the build but added to the class when a selector is first resolved;
 * at each call they look up their property again.
 */
#include "layer/model/class_description.h"

#include <algorithm>
#include <cassert>
#include <cctype>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "helvin/Boquel.h"
#include "layer/model/object_hooks.h"
#include "platform/razador/set.h"
#include "platform/runtime/autorelease_pool.h"
#include "platform/runtime/message.h"
#include "toolkit/hash_table.h"

namespace {

// The class table and every build are guarded by one lock. Builds call the
// class hooks, which make objects and may ask for descriptions themselves,
// so the lock is a mutex, held by the building thread across the whole
// build (nested requests on that thread go straight to the locked path);
// finished descriptions are found under the shared side.
std::shared_mutex g_lock;
x_hash_table* g_table = nullptr;  // class -> description, identity keys
// True while this thread holds g_lock exclusively. The lock is not recursive, so a nested request
// must see this and not lock again.
thread_local bool tHoldsLock = false;

// Each thread remembers the last description it returned.
thread_local const MRClass* tLastClass = nullptr;
// Null is a valid remembered answer, as for the root class, so tLastClass alone tells whether
// there is a hit.
thread_local LVClassDescription* tLastDescription = nullptr;

// The descriptions this thread is building, innermost last: a hook that
// asks for one of them gets it as it stands.
thread_local std::vector<std::pair<const MRClass*, LVClassDescription*>> tBuilding;

// Guards the lazily made parts of finished descriptions.
std::mutex g_lazy_lock;

// Registered roots of the layer family.
std::mutex g_layer_roots_lock;
// Searched in order of registration; the first root that matches wins.
std::vector<const MRClass*> g_layer_roots;

void remember(const MRClass* cls, LVClassDescription* desc) {
  tLastClass = cls;
  tLastDescription = desc;
}

// A declared property as read from its attribute string.
struct ParsedProperty {
  std::string name;
  LVAtom atom = 0;
  std::string getter, setter;
  uint16_t type = 0;
  uint16_t flags = 0;
  const char* extraType = nullptr;
};

// Longer getter, setter and type items are ignored, leaving the default names or no type.
constexpr size_t kMaxAttributeItem = 255;

// Splits the attribute string at commas; the first character of an item selects its meaning and
// the rest is its value, so "GisHidden" sets the getter to "isHidden". Unknown and empty items are
// skipped.
ParsedProperty parseProperty(const MRPropertyDescription& p) {
  ParsedProperty out;
  out.name = p.name ? p.name : "";
  const char* attributes = p.attributes ? p.attributes : "";
  bool haveGetter = false, haveSetter = false;
  const char* item = attributes;
  while (*item) {
    const char* end = std::strchr(item, ',');
    size_t length = end ? static_cast<size_t>(end - item) : std::strlen(item);
    // An empty item has no letter to step over, so both the offset and the length stay 0.
    std::string rest(item + (length ? 1 : 0), length ? length - 1 : 0);
    switch (length ? item[0] : 0) {
      case 'C': out.flags |= kLVPropertyCopy; break;
      case 'D': out.flags |= kLVPropertyDynamic; break;
      case 'R': out.flags |= kLVPropertyReadOnly; break;
      case 'G':
        if (length <= kMaxAttributeItem) out.getter = rest, haveGetter = true;
        break;
      case 'S':
        if (length <= kMaxAttributeItem) out.setter = rest, haveSetter = true;
        break;
      case 'T':
        if (length <= kMaxAttributeItem)
          out.type = static_cast<uint16_t>(LVValueTypeFromRunoType(rest.c_str(), &out.extraType));
        break;
      default: break;
    }
    if (!end) break;
    item = end + 1;
  }
  if (!haveGetter) out.getter = out.name;
  // "opacity" gets "setOpacity:". A read-only property gets no default setter, but one named
  // explicitly is kept.
  if (!haveSetter && !(out.flags & kLVPropertyReadOnly) && !out.name.empty()) {
    std::string cap = out.name;
    cap[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(cap[0])));
    out.setter = "set" + cap + ":";
  }
  return out;
}

LVClassDescription* describeLocked(const MRClass* cls);

// Fills the records of the properties this class declares itself; inherited ones are found through
// the superclass descriptions.
void addRecords(LVClassDescription* desc, const MRClass* cls, const MRClass* layerRoot) {
  std::vector<ParsedProperty> parsed;
  for (const MRPropertyDescription& p : cls->properties()) {
    ParsedProperty r = parseProperty(p);
    r.atom = LVInternAtomWithCString(r.name.c_str(), true);
    if (layerRoot && r.name == "delegate") r.flags |= kLVPropertyLayerDelegate;
    // Properties without a storable type get no record, and the display hook below is not asked
    // about them.
    if (r.type == kLVValueNone || r.atom == 0) continue;
    if (desc->needsDisplayHook) {
      Ref<MRString> key = MRString::stringWithUTF8String(r.name.c_str());
      if (MRSend<bool>(cls, LVObject::needsDisplayForKeySelector(), static_cast<MRObject*>(key.get())))
        r.flags |= kLVPropertyNeedsDisplay;
    }
    parsed.push_back(std::move(r));
  }
  // findInDescription searches by halves and relies on this order.
  std::sort(parsed.begin(), parsed.end(),
            [](const ParsedProperty& a, const ParsedProperty& b) { return a.atom < b.atom; });

  desc->propertyCount = parsed.size();
  if (parsed.empty()) return;
  desc->properties = new LVPropertyInfo[parsed.size()];
  assert(desc->properties != nullptr && "info != NULL");
  for (size_t i = 0; i < parsed.size(); ++i) {
    const ParsedProperty& r = parsed[i];
    LVPropertyInfo& info = desc->properties[i];
    info.atom = r.atom;
    info.getter = MRSelectorRegisterName(r.getter.c_str());
    if (!r.setter.empty()) info.setter = MRSelectorRegisterName(r.setter.c_str());
    info.flags = r.flags;
    info.type = r.type;
    // Copying is tested first, so a copied property stays copied even if it is the layer delegate.
    // Otherwise the delegate is stored without a reference, so a layer does not keep its delegate
    // alive.
    if (info.type == kLVValueRetainedPointer && (info.flags & kLVPropertyCopy)) {
      info.type = kLVValueCopiedPointer;
    } else if (info.type == kLVValueRetainedPointer && (info.flags & kLVPropertyLayerDelegate)) {
      info.type = kLVValueAssignedPointer;
    }
    info.extraType = r.extraType;
  }
  for (size_t i = 0; i < parsed.size(); ++i) {
    LVPropertyInfo& info = desc->properties[i];
    // The map points into the properties array, which must not be moved or resized from here on.
    desc->selectors[info.getter] = &info;
    if (info.setter) desc->selectors[info.setter] = &info;
  }
}

// Chooses generic accessors for selectors the class does not implement. Nothing is added to the
// class yet; LVObject_resolveInstanceMethod does that later.
void bindAccessors(LVClassDescription* desc, const MRClass* cls) {
  const bool linkedForDynamicOnly = _BQExecutableLinkedOnOrAfter(6);
  for (uint64_t i = 0; i < desc->propertyCount; ++i) {
    LVPropertyInfo& info = desc->properties[i];
    // When the linkage check is false, properties not declared dynamic are considered as well.
    if (!(info.flags & kLVPropertyDynamic) && linkedForDynamicOnly) continue;
    for (bool setter : {true, false}) {
      MRSelector sel = setter ? info.setter : info.getter;
      // A read-only property has no setter selector. The plain lookup keeps the resolver out,
      // since it depends on the choices made here.
      if (!sel || cls->findMethodWithoutResolving(sel)) continue;
      MRSelector hook = setter ? LVObject::setterForTypeSelector() : LVObject::getterForTypeSelector();
      auto accessor = reinterpret_cast<LVGenericAccessor>(MRSend<void*>(cls, hook, static_cast<int>(info.type)));
      if (!accessor) continue;
      if (setter) {
        info.setterImp = accessor;
        // LVObject_automaticallyNotifiesObserversForKey answers false for properties with this
        // flag.
        info.flags |= kLVPropertyBoundSetter;
      } else {
        info.getterImp = accessor;
      }
    }
  }
}

// Asks the class for the defaults of its own and its inherited properties, and keeps an inherited
// one only if it differs from the superclass's answer. If a superclass gives 1 and this class 0.5,
// then 0.5 is stored here; if both give 1, lookups find the superclass's entry.
void storeDefaults(LVClassDescription* desc, const MRClass* cls) {
  std::unordered_set<LVAtom> seen;
  for (const LVClassDescription* d = desc; d; d = d->superDescription) {
    for (uint64_t i = 0; i < d->propertyCount; ++i) {
      const LVPropertyInfo& info = d->properties[i];
      if (!seen.insert(info.atom).second) continue;  // the nearest record decides
      const MRString* key = LVAtomGetString(info.atom);
      MRObject* value = LVObject::classDefaultValueForKey(cls, key);
      if (!value) continue;
      if (d != desc) {
        MRObject* inherited = LVObject::classDefaultValueForKey(cls->superclass(), key);
        if (inherited == value || (inherited && value->isEqual(inherited))) continue;
      }
      LVValueStorage storage;
      if (!LVValueRunoUnbox(value, info.type, &storage)) continue;
      // Four short lists split the atoms by their low two bits, so atom 13 goes to list 1.
      // LVObject_defaultValueForAtom must pick the list the same way.
      _LVAttrList*& list = desc->defaults[info.atom & 3];
      list = LVAttrListSet(list, info.atom, static_cast<_LVValueType>(info.type), &storage);
    }
  }
}

LVClassDescription* build(const MRClass* cls) {
  // The superclass comes first: storing defaults walks its finished records and compares against
  // its answers.
  LVClassDescription* superDescription = cls->superclass() ? describeLocked(cls->superclass()) : nullptr;
  auto* desc = new LVClassDescription;
  desc->cls = cls;
  desc->superDescription = superDescription;
  desc->beingBuilt = 1;
  // A hook that asks for this class gets the partial description from here, or from tBuilding once
  // another class has been remembered in between.
  remember(cls, desc);
  tBuilding.emplace_back(cls, desc);
  // Unwinds the stack on an exception too; a stale entry would keep handing out the abandoned
  // description.
  struct Pop {
    ~Pop() { tBuilding.pop_back(); }
  } pop;
  try {
    // Temporary objects made by the hooks are released when the build ends, not whenever the
    // caller's pool drains.
    MRAutoreleasePool pool;
    desc->automaticNotifications =
        MRSend<bool>(cls, LVObject::automaticallyNotifiesObserversSelector(), static_cast<const MRClass*>(cls));
    const MRClass* layerRoot = LVObjectLayerClassOf(cls);
    if (layerRoot && layerRoot != cls) {
      MRSelector sel = LVObject::needsDisplayForKeySelector();
      // True also for an override inherited from a class below the root. When false, addRecords
      // does not send the hook for any key.
      desc->needsDisplayHook = cls->classMethodForSelector(sel) != layerRoot->classMethodForSelector(sel);
    }
    addRecords(desc, cls, layerRoot);
    bindAccessors(desc, cls);
    storeDefaults(desc, cls);
  } catch (...) {
    // A hook raised: the class stays undescribed and a later request builds
    // it again. The half-built description is left alone (hooks may hold it).
    remember(nullptr, nullptr);
    throw;
  }
  desc->beingBuilt = 0;
  // Inserted only when complete, so threads reading under the shared lock never meet a partial
  // description.
  x_hash_table_insert(g_table, cls, desc);
  return desc;
}

LVClassDescription* describeLocked(const MRClass* cls) {
  if (!g_table) {
    g_table = x_hash_table_new_(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  }
  // The root object class has no description, which ends the chain of superclasses.
  if (cls == MRObject::classRecord()) return nullptr;
  void* stored = nullptr;
  auto* desc = static_cast<LVClassDescription*>(x_hash_table_lookup(g_table, cls, &stored));
  // Tests the stored key, not the value, to tell a hit from a miss.
  if (stored) return desc;
  for (const auto& [building, partial] : tBuilding) {
    if (building == cls) return partial;
  }
  return build(cls);
}

// Narrows the range [lo, hi) until at most one record is left, which the last loop checks. For
// atom 9 in {3, 7, 9}, the middle 7 is too small, so lo becomes 2 and the loop finds 9 there. A
// class without properties never touches the array.
const LVPropertyInfo* findInDescription(const LVClassDescription* d, LVAtom atom) {
  uint64_t lo = 0, hi = d->propertyCount;
  while (hi - lo >= 2) {
    uint64_t mid = lo + (hi - lo) / 2;
    LVAtom a = d->properties[mid].atom;
    if (a == atom) return &d->properties[mid];
    if (a < atom) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  for (uint64_t i = lo; i < hi; ++i) {
    if (d->properties[i].atom == atom) return &d->properties[i];
  }
  return nullptr;
}

// The bound accessors added to classes: one function per value type that
// finds the property of its selector at call time and calls the family's
// generic accessor with the property's atom.
const LVPropertyInfo* boundRecord(const MRObject* self, MRSelector cmd, int type, bool setter) {
  // Starts at the object's own class, not the one that holds the method, so a subclass that
  // declares the property again uses its own record.
  for (const LVClassDescription* d = LVObject::classDescription(self->isa()); d; d = d->superDescription) {
    auto it = d->selectors.find(cmd);
    if (it == d->selectors.end()) continue;
    const LVPropertyInfo* info = it->second;
    // The accessor was compiled for one value type; a record of another type would call the
    // generic accessor with the wrong signature.
    if (info->type != type) continue;
    if (setter ? (info->setter == cmd && info->setterImp) : (info->getter == cmd && info->getterImp)) return info;
  }
  MRRaiseUnrecognizedSelector(self, cmd);
}

template <int Code>
void boundSetter(MRObject* self, MRSelector cmd, LVValueCType<Code> value) {
  const LVPropertyInfo* info = boundRecord(self, cmd, Code, true);
  reinterpret_cast<LVGenericSetter<LVValueCType<Code>>>(info->setterImp)(self, info->atom, value);
}

template <int Code>
LVValueCType<Code> boundGetter(MRObject* self, MRSelector cmd) {
  const LVPropertyInfo* info = boundRecord(self, cmd, Code, false);
  return reinterpret_cast<LVGenericGetter<LVValueCType<Code>>>(info->getterImp)(self, info->atom);
}

// Stays null if the visitor does not call back for the type.
MRIMP boundImplementation(int type, bool setter) {
  MRIMP imp = nullptr;
  LVVisitValueType(type, [&](auto c) {
    constexpr int kCode = decltype(c)::value;
    imp = setter ? reinterpret_cast<MRIMP>(&boundSetter<kCode>) : reinterpret_cast<MRIMP>(&boundGetter<kCode>);
  });
  return imp;
}

}  // namespace

namespace LVObject {

LVClassDescription* classDescription(const MRClass* cls) {
  if (!cls || cls->isMetaclass()) return nullptr;
  if (tLastClass == cls) return tLastDescription;
  MR_INSTALL_CATEGORY(MRObject, LVObjectHooks);
  // Reached from a hook during a build on this thread; taking the lock again would deadlock.
  if (tHoldsLock) return describeLocked(cls);
  {
    std::shared_lock lock(g_lock);
    if (g_table) {
      void* stored = nullptr;
      auto* desc = static_cast<LVClassDescription*>(x_hash_table_lookup(g_table, cls, &stored));
      if (stored) {
        remember(cls, desc);
        return desc;
      }
    }
  }
  std::unique_lock lock(g_lock);
  tHoldsLock = true;
  struct Release {
    ~Release() { tHoldsLock = false; }
  } release;
  // Looks in the table again, since another thread may have built the class between the two locks.
  LVClassDescription* desc = describeLocked(cls);
  remember(cls, desc);
  return desc;
}

// The nearest class that declares the atom wins. owner receives that class's description, or null
// when nothing is found; atom 0 and a null description find nothing.
const LVPropertyInfo* propertyInfoForAtom(const LVClassDescription* desc, LVAtom atom,
                                          const LVClassDescription** owner) {
  if (atom != 0) {
    for (const LVClassDescription* d = desc; d; d = d->superDescription) {
      if (const LVPropertyInfo* info = findInDescription(d, atom)) {
        if (owner) *owner = d;
        return info;
      }
    }
  }
  if (owner) *owner = nullptr;
  return nullptr;
}

const LVPropertyInfo* propertyInfoForKey(const LVClassDescription* desc, const MRString* key,
                                         const LVClassDescription** owner) {
  // Every property's atom exists once its class is described, so a key that
  // has no atom yet names no property; looking it up does not grow the
  // atom table with whatever keys callers pass.
  return propertyInfoForAtom(desc, LVInternAtom(key, false), owner);
}

const LVPropertyInfo* propertyInfoForSelector(const LVClassDescription* desc, MRSelector sel,
                                              const LVClassDescription** owner) {
  for (const LVClassDescription* d = desc; d; d = d->superDescription) {
    auto it = d->selectors.find(sel);
    if (it != d->selectors.end()) {
      if (owner) *owner = d;
      return it->second;
    }
  }
  if (owner) *owner = nullptr;
  return nullptr;
}

}  // namespace LVObject

// Register a root before its subclasses are described: the delegate and display flags are worked
// out once, during the build. Null and repeated roots are ignored.
void LVObjectRegisterLayerClass(const MRClass* root) {
  if (!root) return;
  std::lock_guard lock(g_layer_roots_lock);
  if (std::find(g_layer_roots.begin(), g_layer_roots.end(), root) == g_layer_roots.end()) g_layer_roots.push_back(root);
}

// The result can be cls itself, a case build excludes when it looks for an override.
const MRClass* LVObjectLayerClassOf(const MRClass* cls) {
  if (!cls) return nullptr;
  std::lock_guard lock(g_layer_roots_lock);
  for (const MRClass* root : g_layer_roots) {
    if (cls->isSubclassOfClass(root)) return root;
  }
  return nullptr;
}

// An unknown atom and a property without flags both give 0.
uint16_t LVObject_propertyFlagsForAtom(const MRClass* cls, LVAtom atom) {
  const LVPropertyInfo* info = LVObject::propertyInfoForAtom(LVObject::classDescription(cls), atom, nullptr);
  return info ? info->flags : 0;
}

// Says that the class overrides the display hook, not which of its keys need display.
uint16_t LVObject_propertyFlagsForClass(const MRClass* cls) {
  const LVClassDescription* desc = LVObject::classDescription(cls);
  return desc && desc->needsDisplayHook ? kLVPropertyNeedsDisplay : 0;
}

_LVValueType LVObject_typeForAtom(const MRClass* cls, LVAtom atom, const char** extraName,
                                  const MRString** extraNameString) {
  auto* info = const_cast<LVPropertyInfo*>(
      LVObject::propertyInfoForAtom(LVObject::classDescription(cls), atom, nullptr));
  if (extraName) *extraName = info ? info->extraType : nullptr;
  if (extraNameString) {
    *extraNameString = nullptr;
    if (info && info->extraType) {
      MRString* s = info->extraTypeString.load(std::memory_order_acquire);
      if (!s) {
        std::lock_guard lock(g_lazy_lock);
        // Another thread may have made the string while this one waited. The lock already orders
        // this load; the acquire above pairs with the release store for threads that skip the
        // lock.
        s = info->extraTypeString.load(std::memory_order_relaxed);
        if (!s) {
          // The description keeps this reference, so callers get a pointer they do not own.
          s = MRString::stringWithUTF8String(info->extraType).leak();
          info->extraTypeString.store(s, std::memory_order_release);
        }
      }
      *extraNameString = s;
    }
  }
  return info ? static_cast<_LVValueType>(info->type) : kLVValueNone;
}

bool LVObject_resolveInstanceMethod(const MRClass* cls, MRSelector sel) {
  const LVClassDescription* desc = LVObject::classDescription(cls);
  // During a build the accessors may not be chosen yet, so the selector counts as unresolved.
  if (!desc || desc->beingBuilt) return false;
  const LVClassDescription* owner = nullptr;
  const LVPropertyInfo* info = LVObject::propertyInfoForSelector(desc, sel, &owner);
  if (!info) return false;
  const bool setter = sel == info->setter;
  // Without a chosen accessor the method is not added, since boundRecord would find no usable
  // record and raise.
  if (!(setter ? info->setterImp : info->getterImp)) return false;
  MRIMP imp = boundImplementation(info->type, setter);
  const char* types = setter ? LVValueSetterEncoding(info->type) : LVValueGetterEncoding(info->type);
  // Added to the declaring class, so its subclasses inherit one method instead of each getting
  // their own.
  auto* declaring = const_cast<MRClass*>(owner->cls);
  // Another thread may have added it first.
  return declaring->addMethod(sel, imp, types) || declaring->ownMethod(sel).has_value();
}

bool LVObject_automaticallyNotifiesObserversForKey(const MRClass* cls, const MRString* key) {
  const LVClassDescription* owner = nullptr;
  const LVPropertyInfo* info = LVObject::propertyInfoForKey(LVObject::classDescription(cls), key, &owner);
  // Keys that name no property count as automatic; for the others the class that declares the
  // property decides.
  if (!info) return true;
  if (info->flags & kLVPropertyBoundSetter) return false;
  return owner->automaticNotifications != 0;
}

bool LVObject_defaultValueForAtom(const MRClass* cls, LVAtom atom, _LVValueType type, void* out) {
  for (const LVClassDescription* d = LVObject::classDescription(cls); d; d = d->superDescription) {
    // A default that does not convert to the requested type is passed over and the search goes on
    // in the superclass.
    if (LVAttrListGet(d->defaults[atom & 3], atom, type, out)) return true;
  }
  // A false result still leaves a zero value of the requested type in out.
  LVValueWriteZero(type, out);
  return false;
}

MRArray* LVObject_propertyKeys(const MRClass* cls) {
  LVClassDescription* desc = LVObject::classDescription(cls);
  if (!desc) return nullptr;
  MRArray* keys = desc->propertyKeys.load(std::memory_order_acquire);
  if (keys) return keys;
  std::lock_guard lock(g_lazy_lock);
  keys = desc->propertyKeys.load(std::memory_order_relaxed);
  if (!keys) {
    // A property declared again in a subclass appears once; the order of the keys is unspecified.
    Ref<MRMutableSet> set = MRMutableSet::set();
    for (const LVClassDescription* d = desc; d; d = d->superDescription) {
      for (uint64_t i = 0; i < d->propertyCount; ++i)
        set->addObject(const_cast<MRString*>(LVAtomGetString(d->properties[i].atom)));
    }
    // Kept with the description for later calls, so callers must not release the array.
    keys = set->allObjects().leak();
    desc->propertyKeys.store(keys, std::memory_order_release);
  }
  return keys;
}

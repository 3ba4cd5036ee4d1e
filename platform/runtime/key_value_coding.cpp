// Key-value coding of MRObject: reading and writing by key through accessor
// methods found by selector, or declared fields, boxing by type encoding.

#include <cctype>
#include <cstring>
#include <string>

#include "platform/razador/dictionary.h"
#include "platform/razador/string.h"
#include "platform/runtime/class.h"
#include "platform/runtime/exception.h"
#include "platform/runtime/key_value_boxing.h"
#include "platform/runtime/key_value_observing.h"
#include "platform/runtime/message.h"
#include "platform/runtime/object_side_table.h"

namespace {

std::string capitalized(const char* key) {
  std::string s(key);
  if (!s.empty()) s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
  return s;
}

// The selector of a name only when it is already registered: a name no one
// registered cannot name a method. Keys come from outside input (documents)
// and must not grow the selector table with every variant of every key.
MRSelector existingSelector(const std::string& name) { return MRSelectorLookupName(name.c_str()); }

// A found accessor: its implementation and the call-signature type of the
// value it gets or sets.
struct Accessor {
  MRSelector sel;
  MRIMP imp = nullptr;
  std::string valueType;  // call-signature form, e.g. "d" or "{DXPoint=dd}"
};

// Splits a call signature into return type and argument types (after "@:").
bool splitSignature(const char* signature, std::string& ret, std::string& args) {
  size_t n = MRTypeEncodingLength(signature);
  if (n == 0 || std::strncmp(signature + n, "@:", 2) != 0) return false;
  ret.assign(signature, n);
  args.assign(signature + n + 2);
  return true;
}

bool findGetter(const MRClass* cls, const MRSelector* candidates, size_t count, Accessor& out) {
  for (size_t i = 0; i < count; ++i) {
    if (!candidates[i]) continue;
    const MRMethodDescription* m = cls->lookupMethod(candidates[i]);
    if (!m) continue;
    std::string ret, args;
    if (!splitSignature(m->signature, ret, args) || !args.empty() || ret == "v") continue;
    out = {candidates[i], m->imp, ret};
    return true;
  }
  return false;
}

bool findSetter(const MRClass* cls, const MRSelector* candidates, size_t count, Accessor& out) {
  for (size_t i = 0; i < count; ++i) {
    if (!candidates[i]) continue;
    const MRMethodDescription* m = cls->lookupMethod(candidates[i]);
    if (!m) continue;
    std::string ret, args;
    if (!splitSignature(m->signature, ret, args) || ret != "v") continue;
    if (args.empty() || MRTypeEncodingLength(args.c_str()) != args.size()) continue;
    out = {candidates[i], m->imp, args};
    return true;
  }
  return false;
}

bool accessesFieldsDirectly(const MRClass* cls) {
  static const MRSelector sel = MRSelectorRegisterName("accessInstanceVariablesDirectly");
  return MRSend<bool>(cls, sel);
}

std::optional<MRIvarDescription> findField(const MRClass* cls, const char* key) {
  if (!accessesFieldsDirectly(cls)) return std::nullopt;
  std::string cap = capitalized(key);
  const std::string names[] = {std::string("_") + key, "_is" + cap, key, "is" + cap};
  for (const std::string& name : names) {
    if (auto ivar = cls->ivarNamed(name.c_str())) return ivar;
  }
  return std::nullopt;
}

std::string signatureType(const char* type) {
  const char* sig = MRMethodCallSignature(type);
  return sig ? sig : "";
}

[[noreturn]] void raiseUnsupportedType(const MRObject* self, const char* method, const MRString* key, const std::string& type) {
  MRException::raise(MRInvalidArgumentException, "[<%s %p> %s]: the key %s has the unsupported type \"%s\"",
                     self->isa()->name(), static_cast<const void*>(self), method, key->UTF8String(), type.c_str());
}

[[noreturn]] void raiseWrongValue(const MRObject* self, const MRString* key, const MRObject* value,
                                  const std::string& type) {
  MRException::raise(MRInvalidArgumentException,
                     "[<%s %p> setValue:forKey:]: the value of class %s does not fit the type \"%s\" of the key %s",
                     self->isa()->name(), static_cast<const void*>(self), value->isa()->name(), type.c_str(),
                     key->UTF8String());
}

[[noreturn]] void raiseNilKey(const MRObject* self, const char* method) {
  MRException::raise(MRInvalidArgumentException, "[<%s %p> %s]: attempt to use a null key", self->isa()->name(),
                     static_cast<const void*>(self), method);
}

Ref<MRObject> callGetter(MRObject* self, const Accessor& a, const MRString* key) {
  Ref<MRObject> result;
  bool known = mr_kvc::visitType(a.valueType.data(), a.valueType.size(), [&](auto tag) {
    using T = typename decltype(tag)::type;
    T v = reinterpret_cast<T (*)(MRObject*, MRSelector)>(a.imp)(self, a.sel);
    result = mr_kvc::box(v);
  });
  if (!known) raiseUnsupportedType(self, "valueForKey:", key, a.valueType);
  return result;
}

Ref<MRObject> readField(MRObject* self, const MRIvarDescription& ivar, const MRString* key) {
  if (ivar.getObject) return ivar.getObject(self);
  void* address = ivar.address(self);
  std::string type = signatureType(ivar.type);
  Ref<MRObject> result;
  bool known = mr_kvc::visitType(type.data(), type.size(), [&](auto tag) {
    using T = typename decltype(tag)::type;
    if constexpr (std::is_same_v<T, MRObject*>) {
      result = *static_cast<MRObject**>(address);
    } else {
      result = mr_kvc::box(*static_cast<const T*>(address));
    }
  });
  if (known) return result;
  if (!type.empty() && (type[0] == '{' || type[0] == '[')) return mr_kvc::boxBytes(address, ivar.type);
  raiseUnsupportedType(self, "valueForKey:", key, type);
}

void callSetter(MRObject* self, const Accessor& a, MRObject* value, const MRString* key) {
  bool known = mr_kvc::visitType(a.valueType.data(), a.valueType.size(), [&](auto tag) {
    using T = typename decltype(tag)::type;
    auto imp = reinterpret_cast<void (*)(MRObject*, MRSelector, T)>(a.imp);
    if constexpr (std::is_same_v<T, MRObject*>) {
      imp(self, a.sel, value);
    } else {
      if (!value) {
        self->setNilValueForKey(key);
        return;
      }
      T v{};
      if (!mr_kvc::unbox(value, &v)) raiseWrongValue(self, key, value, a.valueType);
      imp(self, a.sel, v);
    }
  });
  if (!known) raiseUnsupportedType(self, "setValue:forKey:", key, a.valueType);
}

void writeField(MRObject* self, const MRIvarDescription& ivar, MRObject* value, const MRString* key) {
  if (ivar.setObject) {
    if (!ivar.setObject(self, value)) raiseWrongValue(self, key, value, ivar.type);
    return;
  }
  void* address = ivar.address(self);
  std::string type = signatureType(ivar.type);
  if (!value && type != "@") {
    self->setNilValueForKey(key);
    return;
  }
  bool known = mr_kvc::visitType(type.data(), type.size(), [&](auto tag) {
    using T = typename decltype(tag)::type;
    if constexpr (std::is_same_v<T, MRObject*>) {
      // A plain object pointer declared by hand: assigned, not retained.
      *static_cast<MRObject**>(address) = value;
    } else {
      if (!mr_kvc::unbox(value, static_cast<T*>(address))) raiseWrongValue(self, key, value, type);
    }
  });
  if (known) return;
  if (!type.empty() && (type[0] == '{' || type[0] == '[')) {
    if (!mr_kvc::unboxBytes(value, ivar.type, address)) raiseWrongValue(self, key, value, type);
    return;
  }
  raiseUnsupportedType(self, "setValue:forKey:", key, type);
}

// The user info of an undefined-key exception: the object and the key.
Ref<MRDictionary> undefinedKeyInfo(MRObject* self, const MRString* key) {
  Ref<MRString> targetKey = MRString::stringWithUTF8String("MRTargetObjectUserInfoKey");
  Ref<MRString> unknownKey = MRString::stringWithUTF8String("MRUnknownUserInfoKey");
  return MRDictionary::dictionaryWithPairs(
      {{targetKey.get(), self}, {unknownKey.get(), const_cast<MRString*>(key)}});
}

// Splits "a.b.c" at the first point; false when there is none.
bool splitKeyPath(const MRString* keyPath, Ref<MRString>& first, Ref<MRString>& rest) {
  const char* text = keyPath->UTF8String();
  const char* dot = std::strchr(text, '.');
  if (!dot) return false;
  first = MRString::stringWithUTF8Bytes(text, static_cast<size_t>(dot - text));
  rest = MRString::stringWithUTF8String(dot + 1);
  return first && rest;
}

}  // namespace

Ref<MRObject> MRObject::valueForKey(const MRString* key) {
  if (!key) raiseNilKey(this, "valueForKey:");
  const char* k = key->UTF8String();
  std::string cap = capitalized(k);
  const MRSelector getters[] = {existingSelector("get" + cap), MRSelectorRegisterName(k),
                                existingSelector("is" + cap), existingSelector(std::string("_") + k)};
  Accessor accessor;
  if (findGetter(isa(), getters, 4, accessor)) return callGetter(this, accessor, key);
  if (auto field = findField(isa(), k)) return readField(this, *field, key);
  return valueForUndefinedKey(key);
}

void MRObject::setValue_forKey(MRObject* value, const MRString* key) {
  if (!key) raiseNilKey(this, "setValue:forKey:");
  const char* k = key->UTF8String();
  std::string cap = capitalized(k);
  const MRSelector setters[] = {MRSelectorRegisterName(("set" + cap + ":").c_str()),
                                existingSelector("_set" + cap + ":")};
  Accessor accessor;
  bool hasSetter = findSetter(isa(), setters, 2, accessor);
  std::optional<MRIvarDescription> field;
  if (!hasSetter) {
    field = findField(isa(), k);
    if (!field) {
      setValue_forUndefinedKey(value, key);
      return;
    }
  }
  MRKeyValueChangeScope change(this, key);
  if (hasSetter) {
    callSetter(this, accessor, value, key);
  } else {
    writeField(this, *field, value, key);
  }
  change.commit();
}

Ref<MRObject> MRObject::valueForKeyPath(const MRString* keyPath) {
  if (!keyPath) raiseNilKey(this, "valueForKeyPath:");
  Ref<MRString> first, rest;
  if (!splitKeyPath(keyPath, first, rest)) return valueForKey(keyPath);
  Ref<MRObject> next = valueForKey(first.get());
  if (!next) return nullptr;
  return next->valueForKeyPath(rest.get());
}

void MRObject::setValue_forKeyPath(MRObject* value, const MRString* keyPath) {
  if (!keyPath) raiseNilKey(this, "setValue:forKeyPath:");
  Ref<MRString> first, rest;
  if (!splitKeyPath(keyPath, first, rest)) {
    setValue_forKey(value, keyPath);
    return;
  }
  Ref<MRObject> next = valueForKey(first.get());
  if (next) next->setValue_forKeyPath(value, rest.get());
}

Ref<MRObject> MRObject::valueForUndefinedKey(const MRString* key) {
  Ref<MRDictionary> info = undefinedKeyInfo(this, key);
  MRException::raiseWithUserInfo(
      MRUndefinedKeyException, info.get(),
      "[<%s %p> valueForUndefinedKey:]: this class is not key value coding-compliant for the key %@.",
      isa()->name(), static_cast<const void*>(this), key);
}

void MRObject::setValue_forUndefinedKey(MRObject*, const MRString* key) {
  Ref<MRDictionary> info = undefinedKeyInfo(this, key);
  MRException::raiseWithUserInfo(
      MRUndefinedKeyException, info.get(),
      "[<%s %p> setValue:forUndefinedKey:]: this class is not key value coding-compliant for the key %@.",
      isa()->name(), static_cast<const void*>(this), key);
}

void MRObject::setNilValueForKey(const MRString* key) {
  MRException::raise(MRInvalidArgumentException,
                     "[<%s %p> setNilValueForKey]: could not set nil as the value for the key %@.", isa()->name(),
                     static_cast<const void*>(this), key);
}

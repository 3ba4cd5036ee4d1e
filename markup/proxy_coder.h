// The keyed coder calls of the coding proxies: keys from C text, and
// nothing written or zeros read when the coder is not the keyed archiver
// or unarchiver.
#pragma once

#include <cstdint>

#include "platform/razador/keyed_archiver.h"
#include "platform/razador/string.h"
#include "platform/runtime/object.h"

namespace LVProxyCoder {

// Reads and writes go through one cast of the coder, and the key string is built only once that
// cast succeeds. The temporary key's Ref lives to the end of the full call expression, so the raw
// pointer from get() stays valid throughout the call.
inline Ref<MRString> key(const char* text) { return MRString::stringWithUTF8String(text); }

// A null coder also casts to null, so the helpers below accept one.
inline MRKeyedArchiver* archiver(MRObject* coder) { return dynamic_cast<MRKeyedArchiver*>(coder); }
inline MRKeyedUnarchiver* unarchiver(MRObject* coder) { return dynamic_cast<MRKeyedUnarchiver*>(coder); }

inline void encodeFloat(MRObject* coder, double value, const char* name) {
  // Narrowing drops digits: 0.1 is passed on as about 0.100000001, and widening in decodeFloat
  // doesn't restore them. encodeDouble passes the value unchanged.
  if (auto* a = archiver(coder)) a->encodeFloat_forKey(static_cast<float>(value), key(name).get());
}
inline void encodeInt(MRObject* coder, int32_t value, const char* name) {
  if (auto* a = archiver(coder)) a->encodeInt_forKey(value, key(name).get());
}
inline void encodeDouble(MRObject* coder, double value, const char* name) {
  if (auto* a = archiver(coder)) a->encodeDouble_forKey(value, key(name).get());
}
inline void encodeObject(MRObject* coder, MRObject* object, const char* name) {
  if (auto* a = archiver(coder)) a->encodeObject_forKey(object, key(name).get());
}
inline double decodeFloat(MRObject* coder, const char* name) {
  auto* u = unarchiver(coder);
  return u ? static_cast<double>(u->decodeFloatForKey(key(name).get())) : 0;
}
inline int32_t decodeInt(MRObject* coder, const char* name) {
  auto* u = unarchiver(coder);
  // A 0 from the wrong kind of coder looks the same as a stored 0; contains() can tell them apart.
  return u ? u->decodeIntForKey(key(name).get()) : 0;
}
inline double decodeDouble(MRObject* coder, const char* name) {
  auto* u = unarchiver(coder);
  return u ? u->decodeDoubleForKey(key(name).get()) : 0;
}
inline bool contains(MRObject* coder, const char* name) {
  auto* u = unarchiver(coder);
  // The null test comes first, so a coder that can't be read reports every key as absent.
  return u && u->containsValueForKey(key(name).get());
}
inline Ref<MRObject> decodeObject(MRObject* coder, const char* name) {
  auto* u = unarchiver(coder);
  return u ? u->decodeObjectForKey(key(name).get()) : nullptr;
}

}  // namespace LVProxyCoder

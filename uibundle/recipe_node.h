// Reading recipe nodes: the entries of a node dictionary, each checked for
// its kind, since recipes come from files.
#pragma once

#include <string>

#include "platform/razador/dictionary.h"
#include "platform/razador/number.h"
#include "platform/razador/string.h"

namespace uibundle {

// The entry under a literal key, or null.
inline MRObject* entry(const MRDictionary* dictionary, const char* key) {
  return dictionary ? dictionary->objectForKey(MRSTR(key).get()) : nullptr;
}

// A node's "properties" or "subnodes", or null when absent or not a
// dictionary.
inline MRDictionary* propertiesOf(const MRDictionary* node) {
  return dynamic_cast<MRDictionary*>(entry(node, "properties"));
}
inline MRDictionary* subnodesOf(const MRDictionary* node) {
  return dynamic_cast<MRDictionary*>(entry(node, "subnodes"));
}
// The subnode of a subnodes dictionary under a name, or null when absent
// or not a mutable dictionary.
inline MRMutableDictionary* subnodeNamed(const MRDictionary* subnodes, const MRString* name) {
  return subnodes && name ? dynamic_cast<MRMutableDictionary*>(subnodes->objectForKey(name)) : nullptr;
}

inline std::string text(const MRString* s) { return s ? s->utf8() : std::string(); }
inline Ref<MRString> string(const std::string& s) { return MRString::stringWithUTF8Bytes(s.data(), s.size()); }

}  // namespace uibundle

// Key paths as text.

#include "render/objects/key_path_text.h"

#include <cstdio>
#include <string>

#include "toolkit/key_path_index.h"
#include "platform/razador/string.h"

namespace LV::Render {

LVAtom key_path_parse_index(const char *component, size_t length) {
  int64_t index = 0;
  if (!LVKeyPathParseIndex(component, length, &index)) return 0;
  // Checked while still 64 bits wide: key_path_index_atom masks its argument, so 2^30 would
  // otherwise become index 0.
  if (index < 0 || index > int64_t(kIndexAtomBit - 1)) return 0;
  return key_path_index_atom(uint32_t(index));
}

Ref<MRString> key_path_copy_string(KeyPath key_path) {
  const size_t count = key_path_count(&key_path);
  if (count == 0) return nullptr;
  std::string text;
  // The atoms "a" and 0x40000003 give "a.@index(3)". An atom without a string adds no text but
  // keeps its dot.
  for (size_t i = 0; i < count; ++i) {
    if (i) text += '.';
    const LVAtom atom = key_path_atom(&key_path, i);
    if (key_path_is_index_atom(atom)) {
      char index[32];
      // The longest result, with ten digits, takes 19 bytes including the terminator.
      std::snprintf(index, sizeof index, "@index(%u)", key_path_index_of_atom(atom));
      text += index;
    } else if (BQStringRef name = LVAtomGetString(atom)) {
      text += name->UTF8String();
    }
  }
  return MRString::stringWithUTF8String(text.c_str());
}

}  // namespace LV::Render

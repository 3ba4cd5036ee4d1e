// Key paths as text: the element-index component "@index(N)" and the
// dotted string of a key path.
#pragma once

#include <cstddef>

#include "helvin/LVAtom.h"
#include "platform/runtime/ref.h"
#include "render/objects/key_path.h"

class MRString;

namespace LV::Render {

// The index atom of a component that reads "@index(N)" (the project's one
// index parser) with N in 0 to 0x3FFFFFFF; 0 for anything else.
LVAtom key_path_parse_index(const char *component, size_t length);

// The atoms' strings joined with ".", an index atom written "@index(N)";
// null for the empty key path.
Ref<MRString> key_path_copy_string(KeyPath key_path);

}  // namespace LV::Render

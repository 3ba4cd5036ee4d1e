// Defaults of the layer family: the built-in defaults of the layer class's
// own properties, and defaults that come from a layer's style dictionary
// chain. The layer class answers defaultValueForKey: with
// LVLayerDefaultValueForKey; its state tells whether a style is set.
#pragma once

#include "helvin/LVAtom.h"
#include "layer/model/value_type.h"
#include "platform/razador/string.h"
#include "platform/runtime/class.h"

// The built-in default of a layer property (a shared object, not
// retained), or null for keys without one.
MRObject* LVLayerDefaultValueForKey(const MRString* key);

namespace LVObject {

// Finds the key in a style dictionary chain: the dictionary's entry for the
// key, else the dictionary's own "style" entry, and so on, until one holds
// the key or none is left. *out receives the entry (not retained; MRNull
// becomes null). A chain that leads back into itself ends there.
bool styleValueForAtom(const MRObject* style, LVAtom atom, MRObject** out);

// A layer's default for the atom: when hasStyle is set and the atom is not
// `style` itself, the value found in the style chain (starting at the
// layer's own style value, else the class default of `style`), unboxed to
// the type; otherwise the class default (LVObject_defaultValueForAtom).
// True when a default was found.
bool defaultValueForAtom(const MRClass* cls, bool hasStyle, const MRObject* ownStyle, LVAtom atom,
                         _LVValueType type, void* out);

}  // namespace LVObject

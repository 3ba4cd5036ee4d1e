// Attribute descriptions of key paths: what a tool should offer for the
// last component of a key path such as transform.rotation or
// filters.blur.inputRadius.
#pragma once

#include "platform/razador/dictionary.h"
#include "platform/razador/string.h"
#include "platform/runtime/object.h"

// The class's attributesForKey: for a plain key; for a key path, the
// description of its last component (arrays answer for their elements,
// elements and other objects for the rest of the path, structured values
// with the canned kinds of their components); null when none is known.
Ref<MRDictionary> LVObject_attributesForKeyPath(MRObject* object, const MRString* keyPath);

// The class's attribute description of a key: its attributesForKey: class
// method when it has one, else LVObject_attributesForKey.
Ref<MRDictionary> LVObjectClassAttributesForKey(const MRClass* cls, const MRString* key);

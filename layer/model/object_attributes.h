// What tools and the markup learn about a model class's keys: attribute
// descriptions ({"type": ..., "subtype": ...}) and markup type names.
#pragma once

#include "platform/razador/dictionary.h"
#include "platform/razador/string.h"
#include "platform/runtime/class.h"

// The class's LV_attributes entry for the key when it has one; otherwise
// the canned description of the key's value type (objects and blocks by
// their class or struct name); null for keys without a property.
Ref<MRDictionary> LVObject_attributesForKey(const MRClass* cls, const MRString* key);

// The markup type name of the key ("real", "integer", "bool", "DXPoint",
// ..., or the class or struct name of an object property); null without
// one.
Ref<MRString> LVObject_LVMLTypeForKey(const MRObject* object, const MRString* key);

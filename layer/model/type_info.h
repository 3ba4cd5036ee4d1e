// Canned attribute descriptions of value kinds, which tools read to offer
// an editor for a property: {"type": "MRNumber", "subtype": "angle"} and
// the like, with slider limits where they apply.
#pragma once

#include "platform/razador/dictionary.h"
#include "platform/razador/string.h"

// The shared description for a kind name ("float", "percentage", "point",
// "MRString", ...), or a new dictionary {"type": name} for any other name;
// null for a null name.
Ref<MRDictionary> LVTypeInfoDictionary(const MRString* name);
Ref<MRDictionary> LVTypeInfoDictionary(const char* name);

// The filter framework's string tables ("Filters", "Descriptions", "Keys",
// "Categories"): localised texts looked up by key. Null when the table has
// no entry, so callers fall back as they choose.
#pragma once

#include "platform/runtime/ref.h"

class MRString;

Ref<MRString> JXFilterLocalizedString(const char* table, const MRString* key);

// The class hooks that the class descriptions ask, and the root's answers
// to them (a category of MRObject, installed before the first description
// is built).
#pragma once

#include "platform/runtime/category.h"
#include "platform/runtime/object.h"
#include "platform/runtime/selector.h"

MR_DECLARE_CATEGORY(MRObject, LVObjectHooks);

namespace LVObject {

// "LV_setterForType:", "LV_getterForType:" (type -> accessor, "^v@:i").
MRSelector setterForTypeSelector();
MRSelector getterForTypeSelector();
// "LV_automaticallyNotifiesObservers:" (class -> bool, "B@:#").
MRSelector automaticallyNotifiesObserversSelector();
// "defaultValueForKey:" (key -> object or nil, "@@:@").
MRSelector defaultValueForKeySelector();
// "needsDisplayForKey:" (key -> bool, "B@:@").
MRSelector needsDisplayForKeySelector();

// The class's answer to defaultValueForKey: (not retained), or null.
MRObject* classDefaultValueForKey(const MRClass* cls, const MRString* key);

}  // namespace LVObject

// The methods a model family's root class offers by selector, all answered
// by the shared functions of the class descriptions: method resolution for
// dynamic properties, automatic-notification answers, the property list
// and attribute descriptions, markup type names and the shared coding.
#pragma once

#include "platform/runtime/class.h"

// Adds to the class: the class methods resolveInstanceMethod:,
// automaticallyNotifiesObserversForKey:, properties and attributesForKey:,
// and the instance methods attributesForKeyPath:, LVMLTypeForKey:,
// encodeWithCoder: and encodeWithLVMLWriter:. Called from the root's class
// builder; the family's own accessor and default hooks come on top.
void LVObjectAddFamilyMethods(MRClass* root);

#ifndef HELVIN_PLATFORM_RUNTIME_PROPERTY_H
#define HELVIN_PLATFORM_RUNTIME_PROPERTY_H

// Reading declared-property attribute strings. An attribute string is a
// comma-separated list of items, each a letter and an optional value:
// "T" the type encoding ("Td" a double, "T@\"MRString\"" a string object),
// "C" copy, "&" retain, "D" dynamic, "R" read-only, "N" nonatomic,
// "G" the getter's name, "S" the setter's name, "V" the backing field.

#include <optional>
#include <string>

#include "platform/runtime/class.h"

// The value of the item with that letter ("" for a flag item such as "D"),
// or nothing when the attributes have no such item.
std::optional<std::string> MRPropertyAttributeValue(const char* attributes, char item);

// The getter and setter selectors of a property: the "G" and "S" items
// when given, else the name and "set" + Name + ":". A read-only property
// without an "S" item has the null setter.
MRSelector MRPropertyGetter(const MRPropertyDescription& property);
MRSelector MRPropertySetter(const MRPropertyDescription& property);

#endif

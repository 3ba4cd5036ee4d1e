// Components of key paths: splitting a key path at its first ".", and
// element-index components, "@index(N)" naming the element at index N of an
// array. One index parser serves every key-path reader of the system, so
// that all of them read the same texts as indexes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/runtime/ref.h"

class MRArray;
class MRObject;
class MRString;

// Splits "a.b.c" into "a" and "b.c"; false (outputs untouched) when the key
// path has no ".".
bool LVKeyPathSplit(const MRString* keyPath, Ref<MRString>* first, Ref<MRString>* rest);
// Whether the key path has more than one component.
bool LVKeyPathHasComponents(const MRString* keyPath);

// True when the component is "@index(" + a decimal integer + ")": at least
// 8 characters, the integer read from position 7 the way a scanner reads
// one (leading white space skipped, an optional sign, at least one digit;
// values beyond 64 bits saturate) and ending exactly at the closing ")".
// *index (when given) receives the integer, which may be negative or
// beyond any array: callers check the range they accept.
bool LVKeyPathParseIndex(const char* component, size_t length, int64_t* index);

// The array element a key names: an "@index(N)" key selects element N when
// 0 <= N < count (*index receives N) and nothing otherwise; any other key
// is a name, matched against the elements' `name` in order, where an
// element that has no `name` accessor ends the search with nothing.
MRObject* objectForKey(const MRArray* array, const MRString* key, size_t* index);

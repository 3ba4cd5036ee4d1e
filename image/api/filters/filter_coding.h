// Keyed coding of objects for filters and the values they hold. Coders are
// reached by selector, as in image/api/jx_coder.h. Decoding always goes
// through the coder's allow-list form ("decodeObjectOfClasses:forKey:"),
// handed the names of the classes an archive may make: filter classes whose
// names the registry lists, images, vectors, colours, numbers, strings and
// the collections. A coder makes no object of any other class.
#pragma once

#include <initializer_list>

#include "platform/runtime/object.h"
#include "platform/runtime/ref.h"

class MRArray;

void JXCoderEncodeObject(MRObject* coder, MRObject* object, const char* key);
void JXCoderEncodeBool(MRObject* coder, bool value, const char* key);
bool JXCoderDecodeBool(MRObject* coder, const char* key);
// The object under the key when its class (and that of everything it
// holds) is on the allow-list; null otherwise.
Ref<MRObject> JXCoderDecodeAllowedObject(MRObject* coder, const char* key);
// The same with the named classes allowed as well (the classes an archive
// of a graph holds besides filters and values).
Ref<MRObject> JXCoderDecodeAllowedObjectAlso(MRObject* coder, const char* key,
                                             std::initializer_list<const char*> classNames);

// The allow-list as class names, filter names of the registry included.
Ref<MRArray> JXArchiveAllowedClassNames();
bool JXArchiveClassIsAllowed(const char* className);

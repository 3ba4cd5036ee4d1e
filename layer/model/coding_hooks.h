// The calls that the model objects' archiving and markup output make on
// coders and markup writers. The coder's LV_encodeObject:forKey:conditional:
// and LV_decodeObjectForKey: are category methods that the keyed-archiving
// support adds to the object framework's coders (they substitute coding
// proxies); the markup writer is the layer-tree markup's. These functions
// send those methods by selector. Until the archiving support or the
// writer is installed, a coder or writer without the method makes the call
// raise "MRInternalInconsistencyException" saying which method is missing:
// nothing is silently left unwritten.
#pragma once

#include "platform/razador/string.h"
#include "platform/runtime/object.h"

// coder: LV_encodeObject:forKey:conditional: (object, key, conditional).
void LVCoderEncodeModelObject(MRObject* coder, MRObject* object, const MRString* key, bool conditional);
// coder: LV_decodeObjectForKey: (key) -> object or nil.
Ref<MRObject> LVCoderDecodeModelObject(MRObject* coder, const MRString* key);
// coder: encodeObject:forKey: and decodeObjectForKey:.
void LVCoderEncodeObject(MRObject* coder, MRObject* object, const MRString* key);
Ref<MRObject> LVCoderDecodeObject(MRObject* coder, const MRString* key);

// writer: beginPropertyElement: (key), encodeObject: (object), endElement.
void LVMLWriterBeginPropertyElement(MRObject* writer, const MRString* key);
void LVMLWriterEncodeObject(MRObject* writer, MRObject* object);
void LVMLWriterEndElement(MRObject* writer);

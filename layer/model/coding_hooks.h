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

#include <cstdint>

#include "platform/razador/string.h"
#include "platform/runtime/object.h"

// Installs the coder additions on the keyed archiver and unarchiver (once;
// the keyed-archiving support of the markup folder defines it). The two
// calls below install them before their first use.
void LVInstallCoderAdditions();

// coder: LV_encodeObject:forKey:conditional: (object, key, conditional).
void LVCoderEncodeModelObject(MRObject* coder, MRObject* object, const MRString* key, bool conditional);
// coder: LV_decodeObjectForKey: (key) -> object or nil.
Ref<MRObject> LVCoderDecodeModelObject(MRObject* coder, const MRString* key);
// coder: encodeObject:forKey: and decodeObjectForKey:.
void LVCoderEncodeObject(MRObject* coder, MRObject* object, const MRString* key);
Ref<MRObject> LVCoderDecodeObject(MRObject* coder, const MRString* key);

// coder: encodeBool:forKey:, containsValueForKey:, decodeBoolForKey:.
void LVCoderEncodeBool(MRObject* coder, bool value, const MRString* key);
bool LVCoderContainsValue(MRObject* coder, const MRString* key);
bool LVCoderDecodeBool(MRObject* coder, const MRString* key);
// coder: encodeInt:forKey:, encodeFloat:forKey:, encodeDouble:forKey:,
// decodeIntForKey:, decodeFloatForKey:, decodeDoubleForKey:.
void LVCoderEncodeInt(MRObject* coder, int32_t value, const MRString* key);
void LVCoderEncodeFloat(MRObject* coder, float value, const MRString* key);
void LVCoderEncodeDouble(MRObject* coder, double value, const MRString* key);
int32_t LVCoderDecodeInt(MRObject* coder, const MRString* key);
float LVCoderDecodeFloat(MRObject* coder, const MRString* key);
double LVCoderDecodeDouble(MRObject* coder, const MRString* key);

// The markup writer's own calls, which the writer class installs when it is
// first used. For a writer of exactly that class the functions below call
// them instead of sending the selectors, and the model's walk hands the
// writer number and geometry values unboxed: encodeValue writes what
// encodeObject: writes of the value's box (LVValueBox), or returns false
// having written nothing.
struct LVMLWriterCalls {
  const MRClass* cls = nullptr;
  void (*beginPropertyElement)(MRObject* writer, const MRString* key) = nullptr;
  void (*encodeObject)(MRObject* writer, MRObject* object) = nullptr;
  void (*endElement)(MRObject* writer) = nullptr;
  bool (*encodeValue)(MRObject* writer, int code, const void* value) = nullptr;
  // What beginPropertyElement:, encodeValue and endElement write together
  // where that is an attribute of the element being written; false, having
  // written nothing, otherwise.
  bool (*encodeValueProperty)(MRObject* writer, const MRString* key, int code, const void* value) = nullptr;
};
void LVMLWriterInstallCalls(const LVMLWriterCalls* calls);
// The installed calls when the writer is of the installing class, else null.
const LVMLWriterCalls* LVMLWriterDirectCalls(const MRObject* writer);

// writer: beginPropertyElement: (key), encodeObject: (object), endElement.
void LVMLWriterBeginPropertyElement(MRObject* writer, const MRString* key);
void LVMLWriterEncodeObject(MRObject* writer, MRObject* object);
void LVMLWriterEndElement(MRObject* writer);
// writer: setElementAttribute:forKey: (string, key); URLStringForResource:
// (resource, which may be nil) -> the URL text or nil.
void LVMLWriterSetElementAttribute(MRObject* writer, const MRString* value, const MRString* key);
// writer: setElementContent: (text).
void LVMLWriterSetElementContent(MRObject* writer, const MRString* text);
Ref<MRString> LVMLWriterURLStringForResource(MRObject* writer, MRObject* resource);

// parser: attributeForKey:remove: (key, flag) -> the current element's
// attribute or nil; setElementValue: (object); parserError: (message).
Ref<MRString> LVMLParserAttribute(MRObject* parser, const MRString* key, bool remove);
void LVMLParserSetElementValue(MRObject* parser, MRObject* value);
void LVMLParserError(MRObject* parser, const MRString* message);

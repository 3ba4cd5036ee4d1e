/*
 * Answers questions about a class's keys from its class description, in two vocabularies:
 * attribute dictionaries and markup type names. Both look-ups find the key's value type first,
 * then name objects and blocks by their declared type string and scalars and geometry through a
 * switch. Only the attribute look-up lets the class's own LV_attributes table answer first.
 */
#include "layer/model/object_attributes.h"

#include "layer/model/class_description.h"
#include "layer/model/type_info.h"
#include "platform/runtime/message.h"

namespace {

// The class's own table of attribute descriptions, when it has one.
const MRDictionary* classAttributes(const MRClass* cls) {
  static const MRSelector sel = MRSelectorRegisterName("LV_attributes");
  // A class is an instance of its metaclass, so this asks whether the class method exists before
  // it is sent.
  if (!cls->metaclass()->instancesRespondToSelector(sel)) return nullptr;
  MRObject* table = MRSend<MRObject*>(cls, sel);
  if (!table || !table->isKindOfClass(MRDictionary::classRecord())) return nullptr;
  return static_cast<const MRDictionary*>(table);
}

const char* kindName(int type) {
  switch (type) {
    case kLVValueBool:
    case kLVValueChar:
    case kLVValueUnsignedChar: return "bool";
    case kLVValueFloat:
    case kLVValueDouble: return "float";
    case kLVValuePoint: return "point";
    case kLVValueSize: return "size";
    case kLVValueRect: return "rect";
    case kLVValueTransform: return "transform";
    case kLVValueAffineTransform: return "MRAffineTransform";
    // The range test relies on the integer types lying together in the enum, from short to
    // unsigned long long. Types outside it have no name and give null.
    default: return type >= kLVValueShort && type <= kLVValueUnsignedLongLong ? "int" : nullptr;
  }
}

// Groups the types as kindName does, but in the markup's words: a double is "real" here and
// "float" there.
const char* markupName(int type) {
  switch (type) {
    case kLVValueBool:
    case kLVValueChar:
    case kLVValueUnsignedChar: return "bool";
    case kLVValueFloat:
    case kLVValueDouble: return "real";
    case kLVValuePoint: return "DXPoint";
    case kLVValueSize: return "DXSize";
    case kLVValueRect: return "DXRect";
    case kLVValueTransform: return "LVTransform3D";
    case kLVValueAffineTransform: return "DXAffineTransform";
    default: return type >= kLVValueShort && type <= kLVValueUnsignedLongLong ? "integer" : nullptr;
  }
}

}  // namespace

Ref<MRDictionary> LVObject_attributesForKey(const MRClass* cls, const MRString* key) {
  if (!cls || !key) return nullptr;
  if (const MRDictionary* table = classAttributes(cls)) {
    // A table without a dictionary for this key does not end the search; the property's declared
    // type is tried next.
    MRObject* entry = table->objectForKey(key);
    if (entry && entry->isKindOfClass(MRDictionary::classRecord())) return static_cast<MRDictionary*>(entry);
  }
  const LVPropertyInfo* info = LVObject::propertyInfoForKey(LVObject::classDescription(cls), key, nullptr);
  if (!info) return nullptr;
  // A pointer property that declares no type string has nothing to describe and gives null.
  if (LVValueTypeIsPointer(info->type)) return info->extraType ? LVTypeInfoDictionary(info->extraType) : nullptr;
  const char* kind = kindName(info->type);
  return kind ? LVTypeInfoDictionary(kind) : nullptr;
}

Ref<MRString> LVObject_LVMLTypeForKey(const MRObject* object, const MRString* key) {
  if (!object || !key) return nullptr;
  const MRClass* cls = object->isa();
  const MRString* extra = nullptr;
  _LVValueType type = LVObject_typeForAtom(cls, LVInternAtom(key, false), nullptr, &extra);
  // The type string filled in by the look-up is returned as it is, and is null when the property
  // declares none.
  if (LVValueTypeIsPointer(type)) return const_cast<MRString*>(extra);
  const char* name = markupName(type);
  return name ? MRSTR(name) : nullptr;
}

/*
 * Walks a key path by splitting off its first component, asking the object's class to describe
 * that component, and letting the "type" entry of the description decide how the rest is answered.
 * Components of structured values are answered from their names alone, without reading the
 * property. Deeper array paths, filters and other types are read from the live object, and what is
 * found there is asked about the rest of the path. A null at any stage ends the walk and means
 * that nothing is known.
 */
#include "layer/model/key_path_attributes.h"

#include <cstring>

#include "toolkit/key_path_index.h"
#include "layer/filters/image_filter_values.h"
#include "layer/model/object_attributes.h"
#include "layer/model/type_info.h"
#include "platform/razador/array.h"
#include "platform/razador/number.h"
#include "platform/runtime/class.h"
#include "platform/runtime/message.h"

namespace {

bool is(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

MRObject* asObject(const MRString* s) { return static_cast<MRObject*>(const_cast<MRString*>(s)); }

// The string entry of a description, or "".
const char* stringEntry(const MRDictionary* d, const char* key) {
  // Descriptions may come from a class's own method, so an entry that is not a string counts as
  // missing. The text is not copied here, so callers use it while they still hold the dictionary.
  MRObject* v = d->objectForKey(MRSTR(key).get());
  return v && v->isKindOfClass(MRString::classRecord()) ? static_cast<MRString*>(v)->UTF8String() : "";
}

bool trueEntry(const MRDictionary* d, const char* key) {
  MRObject* v = d->objectForKey(MRSTR(key).get());
  return v && v->isKindOfClass(MRNumber::classRecord()) && static_cast<MRNumber*>(v)->boolValue();
}

// Sends an attribute-description method (key path -> dictionary) when the
// object has it.
Ref<MRDictionary> askObject(MRObject* object, MRSelector sel, const MRString* keyPath) {
  // Must run before the respondsToSelector test, which would otherwise be made too early to see a
  // method it adds.
  LVInstallImageFilterAdditions();
  if (!object || !object->respondsToSelector(sel)) return nullptr;
  MRObject* result = MRSend<MRObject*>(object, sel, asObject(keyPath));
  if (!result || !result->isKindOfClass(MRDictionary::classRecord())) return nullptr;
  return static_cast<MRDictionary*>(result);
}

// The filter class is looked up by name, so it may be absent; every element is then asked with the
// plain selector.
Ref<MRDictionary> elementAttributes(MRObject* element, const MRString* rest) {
  static const MRSelector filterSel = MRSelectorRegisterName("LV_attributesForKeyPath:");
  static const MRSelector plainSel = MRSelectorRegisterName("attributesForKeyPath:");
  const MRClass* imageFilter = MRClassFromString("JXFilter");
  bool isImageFilter = imageFilter && element->isKindOfClass(imageFilter);
  return askObject(element, isImageFilter ? filterSel : plainSel, rest);
}

// With unit set, lengths become fractions: "size.width" of a rect is "percentage" instead of
// "distance". Transform components ignore it.
const char* valueComponentKind(const char* subtype, const char* c, bool unit) {
  if (is(subtype, "point") || is(subtype, "size")) return unit ? "percentage" : "distance";
  if (is(subtype, "rect")) {
    if (is(c, "origin")) return unit ? "unitPoint" : "point";
    if (is(c, "size")) return unit ? "unitSize" : "size";
    return unit ? "percentage" : "distance";
  }
  if (is(subtype, "transform")) {
    if (is(c, "rotation") || is(c, "rotation.x") || is(c, "rotation.y") || is(c, "rotation.z")) return "angle";
    if (is(c, "scale") || is(c, "scale.xy") || is(c, "scale.x") || is(c, "scale.y") || is(c, "scale.z"))
      return "scale";
    if (is(c, "translation")) return "size";
    if (is(c, "translation.x") || is(c, "translation.y") || is(c, "translation.z")) return "distance";
  }
  return nullptr;
}

// Accepts the same names that LVStructuredValueComponent reads from an affine transform, so
// "rotation.z", "scale.xy" and the z parts give null.
const char* affineComponentKind(const char* c) {
  if (is(c, "rotation")) return "angle";
  if (is(c, "scale") || is(c, "scale.x") || is(c, "scale.y")) return "scale";
  if (is(c, "translation")) return "size";
  if (is(c, "translation.x") || is(c, "translation.y")) return "distance";
  return nullptr;
}

}  // namespace

Ref<MRDictionary> LVObjectClassAttributesForKey(const MRClass* cls, const MRString* key) {
  static const MRSelector sel = MRSelectorRegisterName("attributesForKey:");
  // Class methods are the instance methods of the metaclass, hence the test there. A class that
  // has the method gets the last word: a result that is not a dictionary gives null, not the
  // fallback.
  if (cls && cls->metaclass()->instancesRespondToSelector(sel)) {
    MRObject* result = MRSend<MRObject*>(cls, sel, asObject(key));
    return result && result->isKindOfClass(MRDictionary::classRecord()) ? static_cast<MRDictionary*>(result)
                                                                         : nullptr;
  }
  return LVObject_attributesForKey(cls, key);
}

Ref<MRDictionary> LVObject_attributesForKeyPath(MRObject* object, const MRString* keyPath) {
  if (!object || !keyPath) return nullptr;
  Ref<MRString> first, rest;
  if (!LVKeyPathSplit(keyPath, &first, &rest)) return LVObjectClassAttributesForKey(object->isa(), keyPath);
  Ref<MRDictionary> a = LVObjectClassAttributesForKey(object->isa(), first.get());
  if (!a) return nullptr;
  const char* type = stringEntry(a.get(), "type");
  const char* r = rest->UTF8String();

  if (is(type, "MRArray")) {
    // One component after the array names an element, described without reading the array: type
    // "MRArray" with subtype "JXFilter" becomes type "JXFilter" with no subtype. The edit goes
    // into a copy, so the class's own dictionary stays as it was.
    if (!std::strchr(r, '.')) {
      MRObject* subtype = a->objectForKey(MRSTR("subtype").get());
      if (!subtype) return nullptr;
      Ref<MRMutableDictionary> copy = MRMutableDictionary::dictionaryWithDictionary(a.get());
      copy->setObject(subtype, MRSTR("type").get());
      copy->removeObjectForKey(MRSTR("subtype").get());
      return copy;
    }
    // For filters.blur.inputRadius, first is "filters", head is "blur" and tail is "inputRadius".
    // The element must exist in the current array, or the answer is null.
    Ref<MRString> head, tail;
    LVKeyPathSplit(rest.get(), &head, &tail);
    Ref<MRObject> value = object->valueForKey(first.get());
    if (!value || !value->isKindOfClass(MRArray::classRecord())) return nullptr;
    MRObject* element = objectForKey(static_cast<MRArray*>(value.get()), head.get(), nullptr);
    return element ? elementAttributes(element, tail.get()) : nullptr;
  }
  if (is(type, "JXFilter")) {
    static const MRSelector sel = MRSelectorRegisterName("LV_attributesForKeyPath:");
    return askObject(object->valueForKey(first.get()).get(), sel, rest.get());
  }
  if (is(type, "MRValue")) {
    const char* kind = valueComponentKind(stringEntry(a.get(), "subtype"), r, trueEntry(a.get(), "unitSpace"));
    if (!kind) return nullptr;
    Ref<MRDictionary> result = LVTypeInfoDictionary(kind);
    // The mark is added to a copy, which leaves the dictionary from LVTypeInfoDictionary
    // untouched. It is the only entry carried over from the property's own description.
    if (trueEntry(a.get(), "optional")) {
      Ref<MRMutableDictionary> copy = MRMutableDictionary::dictionaryWithDictionary(result.get());
      copy->setObject(MRNumber::trueValue(), MRSTR("optional").get());
      result = copy;
    }
    return result;
  }
  if (is(type, "MRAffineTransform")) {
    const char* kind = affineComponentKind(r);
    return kind ? LVTypeInfoDictionary(kind) : nullptr;
  }
  // Any other type, also a missing one, leaves the answer to the current value; a null value gives
  // null.
  static const MRSelector sel = MRSelectorRegisterName("attributesForKeyPath:");
  return askObject(object->valueForKey(first.get()).get(), sel, rest.get());
}

#include "layer/model/object_coding.h"

#include <functional>

#include "helvin/LVAtom.h"
#include "layer/model/class_description.h"
#include "layer/model/coding_hooks.h"
#include "platform/razador/array.h"
#include "platform/razador/log.h"
#include "platform/razador/string.h"
#include "platform/runtime/exception.h"
#include "platform/runtime/message.h"

namespace {

const char kContentsKey[] = "__LVCodingContents";

bool wantsArchived(MRObject* object, const MRString* key) {
  static const MRSelector sel = MRSelectorRegisterName("shouldArchiveValueForKey:");
  if (!object->respondsToSelector(sel)) return true;
  return MRSend<bool>(object, sel, static_cast<MRObject*>(const_cast<MRString*>(key)));
}

// Calls fn(record, key, value) for every archivable property with a value.
// Assigned pointers are left out of markup.
void forEachArchived(MRObject* object, bool skipAssigned,
                     const std::function<void(const LVPropertyInfo&, const MRString*, MRObject*)>& fn) {
  for (const LVClassDescription* d = LVObject::classDescription(object->isa()); d; d = d->superDescription) {
    for (uint64_t i = 0; i < d->propertyCount; ++i) {
      const LVPropertyInfo& info = d->properties[i];
      if (info.flags & kLVPropertyReadOnly) continue;
      if (skipAssigned && info.type == kLVValueAssignedPointer) continue;
      const MRString* key = LVAtomGetString(info.atom);
      if (!wantsArchived(object, key)) continue;
      Ref<MRObject> value = object->valueForKey(key);
      if (value) fn(info, key, value.get());
    }
  }
}

// Whether the key names a declared property that decoding may set: the
// archive is outside input, and key-value coding would otherwise reach
// any setter or instance variable the class has.
bool isWritableProperty(MRObject* object, const MRString* key) {
  const LVAtom atom = LVInternAtom(key, false);
  if (!atom) return false;
  for (const LVClassDescription* d = LVObject::classDescription(object->isa()); d; d = d->superDescription) {
    for (uint64_t i = 0; i < d->propertyCount; ++i) {
      if (d->properties[i].atom == atom) return !(d->properties[i].flags & kLVPropertyReadOnly);
    }
  }
  return false;
}

}  // namespace

void LVObject_encodeWithCoder(MRObject* object, MRObject* coder) {
  if (!object || !coder) return;
  Ref<MRMutableArray> keys = MRMutableArray::array();
  forEachArchived(object, false, [&](const LVPropertyInfo& info, const MRString* key, MRObject* value) {
    LVCoderEncodeModelObject(coder, value, key, info.type == kLVValueAssignedPointer);
    keys->addObject(const_cast<MRString*>(key));
  });
  Ref<MRArray> sorted = keys->sortedArrayUsingCompare();
  LVCoderEncodeObject(coder, sorted.get(), MRSTR(kContentsKey).get());
}

void LVObject_initWithCoder(MRObject* object, MRObject* coder) {
  if (!object || !coder) return;
  Ref<MRObject> contents = LVCoderDecodeObject(coder, MRSTR(kContentsKey).get());
  if (!contents || !contents->isKindOfClass(MRArray::classRecord())) return;
  for (MRObject* key : *static_cast<MRArray*>(contents.get())) {
    if (!key || !key->isKindOfClass(MRString::classRecord())) continue;
    auto* k = static_cast<MRString*>(key);
    if (!isWritableProperty(object, k)) continue;
    try {
      Ref<MRObject> value = LVCoderDecodeModelObject(coder, k);
      object->setValue_forKey(value.get(), k);
    } catch (const MRException& e) {
      MRLog("[%@ initWithCoder]: ignoring exception %@", object->isa(), e.description().get());
    }
  }
}

void LVObject_encodeWithLVMLWriter(MRObject* object, MRObject* writer) {
  if (!object || !writer) return;
  forEachArchived(object, true, [&](const LVPropertyInfo&, const MRString* key, MRObject* value) {
    LVMLWriterBeginPropertyElement(writer, key);
    LVMLWriterEncodeObject(writer, value);
    LVMLWriterEndElement(writer);
  });
}

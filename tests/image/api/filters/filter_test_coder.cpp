/*
 * Acts as archiver and unarchiver at once, through functions that the runtime reaches by selector.
 * Encoding turns an object into a tree of Items; decoding walks that tree and rebuilds the object.
 * Both work on the same two maps, so a test encodes first, may then alter the tree, and decodes
 * from the same coder.
 */
#include "tests/image/api/filters/filter_test_coder.h"

#include <algorithm>

#include "platform/razador/array.h"
#include "platform/razador/number.h"
#include "platform/razador/string.h"
#include "platform/runtime/message.h"

namespace {

TestObjectCoder* coder(MRObject* self) { return static_cast<TestObjectCoder*>(self); }
std::string key(MRObject* k) { return static_cast<MRString*>(k)->UTF8String(); }

std::shared_ptr<TestObjectCoder::Item> encode_item(MRObject* object) {
  auto item = std::make_shared<TestObjectCoder::Item>();
  item->className = object->isa()->name();
  if (auto* array = dynamic_cast<MRArray*>(object)) {
    item->isArray = true;
    for (MRObject* e : *array) item->elements.push_back(encode_item(e));
  } else if (dynamic_cast<MRString*>(object) || dynamic_cast<MRNumber*>(object)) {
    item->plain = object;
  } else {
    // A coder of its own keeps the nested object's keys apart from those of the object around it,
    // so both may use the same key.
    item->archive = MRMake<TestObjectCoder>();
    MRSend<void>(object, MR_SELECTOR("encodeWithCoder:"), static_cast<MRObject*>(item->archive.get()));
  }
  return item;
}

bool allowed(const MRArray* names, const std::string& name) {
  for (MRObject* n : *names)
    if (static_cast<MRString*>(n)->UTF8String() == name) return true;
  return false;
}

Ref<MRObject> decode_item(TestObjectCoder* self, const TestObjectCoder::Item& item, const MRArray* names) {
  // The name is checked before anything is made. Array elements report a refusal to the same
  // coder, while an object decoded out of a nested archive reports to that archive's coder.
  if (!allowed(names, item.className)) {
    self->refused.push_back(item.className);
    return Ref<MRObject>();
  }
  if (item.isArray) {
    Ref<MRMutableArray> array = MRMutableArray::array();
    for (const auto& e : item.elements) {
      Ref<MRObject> o = decode_item(self, *e, names);
      // One element that is refused or cannot be made drops the whole array, so a shortened one is
      // not returned.
      if (!o) return Ref<MRObject>();
      array->addObject(o.get());
    }
    return Ref<MRObject>(array.get());
  }
  if (item.plain) return item.plain;
  MRClass* cls = MRClassFromString(item.className.c_str());
  if (cls == nullptr) return Ref<MRObject>();
  Ref<MRObject> object = cls->createInstance();
  if (!object->respondsToSelector(MR_SELECTOR("initWithCoder:"))) return Ref<MRObject>();
  MRObject* result =
      MRSend<MRObject*>(object.get(), MR_SELECTOR("initWithCoder:"), static_cast<MRObject*>(item.archive.get()));
  // The initialiser may return nil or another object than the one created, so its result is what
  // counts.
  return Ref<MRObject>(result);
}

bool allows(MRObject* self, MRSelector) { return coder(self)->keyed; }
bool contains(MRObject* self, MRSelector, MRObject* k) {
  return coder(self)->objects.count(key(k)) != 0 || coder(self)->bools.count(key(k)) != 0;
}
void encode_object(MRObject* self, MRSelector, MRObject* object, MRObject* k) {
  // A null object leaves no entry, so its key reads as absent and decodes as nil.
  if (object != nullptr) coder(self)->objects[key(k)] = encode_item(object);
}
void encode_bool(MRObject* self, MRSelector, bool v, MRObject* k) { coder(self)->bools[key(k)] = v; }
bool decode_bool(MRObject* self, MRSelector, MRObject* k) {
  // An absent key reads as false, just like a stored false.
  auto it = coder(self)->bools.find(key(k));
  return it != coder(self)->bools.end() && it->second;
}
MRObject* decode_object(MRObject* self, MRSelector, MRObject* names, MRObject* k) {
  auto it = coder(self)->objects.find(key(k));
  if (it == coder(self)->objects.end()) return nullptr;
  Ref<MRObject> o = decode_item(coder(self), *it->second, static_cast<MRArray*>(names));
  if (!o) return nullptr;
  coder(self)->made.push_back(o);
  return o.get();
}

}  // namespace

MR_DEFINE_CLASS(TestObjectCoder, MRObject, [](MRClass* cls) {
  cls->addMethod(MR_SELECTOR("allowsKeyedCoding"), &allows);
  cls->addMethod(MR_SELECTOR("containsValueForKey:"), &contains);
  cls->addMethod(MR_SELECTOR("encodeObject:forKey:"), &encode_object);
  cls->addMethod(MR_SELECTOR("encodeBool:forKey:"), &encode_bool);
  cls->addMethod(MR_SELECTOR("decodeBoolForKey:"), &decode_bool);
  cls->addMethod(MR_SELECTOR("decodeObjectOfClasses:forKey:"), &decode_object);
})

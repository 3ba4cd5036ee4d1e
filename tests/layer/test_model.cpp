/*
 * Keeps typed property values in an attribute list under atoms and sends key-value access through
 * the shared LVObject functions. Class setup registers the hooks that hand out Family's accessors
 * by value type, then declares the properties. A set goes through Family::set, which notifies
 * observers and counts the call; a get falls back to the class default when the list has no entry.
 */
#include "tests/layer/test_model.h"

#include "layer/model/key_value.h"
#include "layer/tree/layer_defaults.h"
#include "layer/model/object_methods.h"
#include "platform/runtime/message.h"

namespace {

// The family root posts its own notifications; subclasses get automatic ones.
bool notifiesForItselfOnly(MRObject*, MRSelector, const MRClass* cls) { return cls != TestModel::classRecord(); }

// Answers with the layer defaults, so an unset property here reads as it would on a layer.
MRObject* defaultValue(MRObject*, MRSelector, MRObject* key) {
  return LVLayerDefaultValueForKey(static_cast<MRString*>(key));
}

bool needsDisplay(MRObject*, MRSelector, MRObject*) { return false; }

}  // namespace

MR_DEFINE_CLASS(TestModel, MRObject, [](MRClass* cls) {
  LVObjectRegisterLayerClass(cls);
  LVObjectAddFamilyMethods(cls);
  cls->addClassMethod(MR_SELECTOR("LV_setterForType:"), &LVSetterForTypeHook<TestModel::Family>);
  cls->addClassMethod(MR_SELECTOR("LV_getterForType:"), &LVGetterForTypeHook<TestModel::Family>);
  cls->addClassMethod(MR_SELECTOR("LV_automaticallyNotifiesObservers:"), &notifiesForItselfOnly);
  cls->addClassMethod(MR_SELECTOR("defaultValueForKey:"), &defaultValue);
  cls->addClassMethod(MR_SELECTOR("needsDisplayForKey:"), &needsDisplay);
  // The strings follow the Objective-C property attribute encoding: T and a type, C for copy, R
  // for read-only, D for accessors supplied at run time.
  cls->addProperty("opacity", "Tf,D");
  cls->addProperty("bounds", "T{DXRect={DXPoint=dd}{DXSize=dd}},D");
  cls->addProperty("position", "T{DXPoint=dd},D");
  cls->addProperty("anchorPoint", "T{DXPoint=dd},D");
  cls->addProperty("shadowOffset", "T{DXSize=dd},D");
  cls->addProperty("transform", "T{LVTransform3D=dddddddddddddddd},D");
  cls->addProperty("affineTransform", "T{DXAffineTransform=dddddd},D");
  cls->addProperty("sublayers", "T@\"MRArray\",C,D");
  cls->addProperty("filters", "T@\"MRArray\",C,D");
  cls->addProperty("name", "T@\"MRString\",C,D");
  cls->addProperty("style", "T@\"MRDictionary\",C,D");
  cls->addProperty("delegate", "T@,D");
  cls->addProperty("hidden", "Tc,D");
  cls->addProperty("cornerRadius", "Td,D");
  cls->addProperty("edgeAntialiasingMask", "TI,D");
  cls->addProperty("contentsRect", "T{DXRect={DXPoint=dd}{DXSize=dd}},D");
  cls->addProperty("zPosition", "Td,R,D");
})

MR_DEFINE_CLASS(CountingObserver, MRObject)

TestModel::~TestModel() { LVAttrListFree(attrs_); }

// Creating the instance from isa() keeps the class of a subclass. The list is assigned directly,
// so the copy sends no notifications and its set count starts at 0.
Ref<MRObject> TestModel::mutableCopy() const {
  Ref<MRObject> copy = isa()->createInstance();
  static_cast<TestModel*>(copy.get())->attrs_ = LVAttrListCopy(attrs_);
  return copy;
}

template <int Code>
void TestModel::Family::set(MRObject* self, LVAtom atom, LVValueCType<Code> value) {
  auto* model = static_cast<TestModel*>(self);
  const MRString* key = LVAtomGetString(atom);
  // Bound setters notify observers themselves.
  model->willChangeValueForKey(key);
  // The returned list has to be stored back, because a list shared with a copy may be replaced by
  // a new one when it is changed.
  model->attrs_ = LVAttrListSet(model->attrs_, atom, static_cast<_LVValueType>(Code), &value);
  ++model->setCount_;
  model->didChangeValueForKey(key);
}

template <int Code>
LVValueCType<Code> TestModel::Family::get(MRObject* self, LVAtom atom) {
  auto* model = static_cast<TestModel*>(self);
  // Starts zeroed, so a property with neither an entry nor a default reads as zero.
  LVValueCType<Code> value{};
  if (!LVAttrListGet(model->attrs_, atom, static_cast<_LVValueType>(Code), &value))
    LVObject_defaultValueForAtom(self->isa(), atom, static_cast<_LVValueType>(Code), &value);
  return value;
}

namespace {
Ref<MRObject> superValueForKey(MRObject* self, const MRString* key) {
  // The qualified call avoids virtual dispatch. A plain valueForKey would land in the override,
  // which passes this function along again, and would recurse without end.
  return static_cast<TestModel*>(self)->MRObject::valueForKey(key);
}
void superSetValueForKey(MRObject* self, MRObject* value, const MRString* key) {
  static_cast<TestModel*>(self)->MRObject::setValue_forKey(value, key);
}
}  // namespace

Ref<MRObject> TestModel::valueForKey(const MRString* key) { return LVObject_valueForKey(this, &superValueForKey, key); }

void TestModel::setValue_forKey(MRObject* value, const MRString* key) {
  LVObject_setValueForKey(this, &superSetValueForKey, value, key);
}

Ref<MRObject> TestModel::valueForKeyPath(const MRString* keyPath) { return LVObject_valueForKeyPath(this, keyPath); }

void TestModel::setValue_forKeyPath(MRObject* value, const MRString* keyPath) {
  // The last argument is worked out from the key path and tells the shared function whether to
  // copy elements along it.
  LVObject_setValueForKeyPath(this, value, keyPath, LVLayerKeyPathCopiesElements(keyPath));
}

Ref<MRString> S(const char* text) { return MRString::stringWithUTF8String(text); }

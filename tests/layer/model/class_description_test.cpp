/*
 * Checks the descriptions that turn the declared properties of a class into records of value type,
 * flags, accessor names and defaults. The small model classes register properties and class-method
 * hooks with the runtime; asking for a description builds it, linked to that of the superclass,
 * and later calls return the same object. The tests look records up by key or atom and then send
 * messages to instances, whose accessors are bound from those records when a selector is first
 * resolved. As a built description is kept, the tests of the build itself, with hooks that ask
 * back or several threads at once, use classes of their own.
 */
#include "layer/model/class_description.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "helvin/LVTransform3DFunctions.h"
#include "layer/tree/layer_defaults.h"
#include "layer/model/object_attributes.h"
#include "platform/dizuzi/color.h"
#include "platform/dizuzi/geometry.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/null.h"
#include "platform/razador/number.h"
#include "platform/razador/value.h"
#include "platform/runtime/exception.h"
#include "platform/runtime/key_value_observing.h"
#include "platform/runtime/message.h"
#include "tests/layer/test_model.h"

// An application subclass of the model family declaring a dynamic double
// property `radius` and no accessor of its own.
class AppCircle : public TestModel {
  MR_DECLARE_CLASS(AppCircle, TestModel)
};
// The encoding says type double (Td) and dynamic (D). No method is added, so the getter and setter
// can only come from the description when the selectors are resolved.
MR_DEFINE_CLASS(AppCircle, TestModel, [](MRClass* cls) { cls->addProperty("radius", "Td,D"); })

// Overrides defaultValueForKey: for opacity with the inherited value.
class SameOpacityDefault : public TestModel {
  MR_DECLARE_CLASS(SameOpacityDefault, TestModel)
};
// And with a value of its own; and radius.
class HalfOpacityDefault : public AppCircle {
  MR_DECLARE_CLASS(HalfOpacityDefault, AppCircle)
};

namespace {

// Stands in for the class method, so keys it has no opinion on must go on to the layer table;
// otherwise the class would lose defaults such as that of anchorPoint. The number is taken out of
// its Ref and autoreleased, so the caller receives an object it does not have to release.
MRObject* sameOpacity(MRObject*, MRSelector, MRObject* key) {
  auto* k = static_cast<MRString*>(key);
  if (k->isEqualToString(MRSTR("opacity").get())) return MRNumber::numberWithFloat(1).leak()->autorelease();
  return LVLayerDefaultValueForKey(k);
}

MRObject* halfOpacity(MRObject*, MRSelector, MRObject* key) {
  auto* k = static_cast<MRString*>(key);
  if (k->isEqualToString(MRSTR("opacity").get())) return MRNumber::numberWithDouble(0.5).leak()->autorelease();
  // The hook gives an int for a property declared as double, so the description has to convert it
  // to the declared type.
  if (k->isEqualToString(MRSTR("radius").get())) return MRNumber::numberWithInt(7).leak()->autorelease();
  return LVLayerDefaultValueForKey(k);
}

// Says yes to radius as well, which DisplayCircle only inherits, so that a test can tell whether
// inherited records are put to the hook.
bool lineWidthNeedsDisplay(MRObject*, MRSelector, MRObject* key) {
  return static_cast<MRString*>(key)->isEqualToString(MRSTR("lineWidth").get()) ||
         static_cast<MRString*>(key)->isEqualToString(MRSTR("radius").get());
}

// The return type named here must match the declared double, since sends are checked against the
// method's types.
double getRadius(MRObject* o) { return MRSend<double>(o, MR_SELECTOR("radius")); }

}  // namespace

MR_DEFINE_CLASS(SameOpacityDefault, TestModel,
                [](MRClass* cls) { cls->addClassMethod(MR_SELECTOR("defaultValueForKey:"), &sameOpacity); })
MR_DEFINE_CLASS(HalfOpacityDefault, AppCircle,
                [](MRClass* cls) { cls->addClassMethod(MR_SELECTOR("defaultValueForKey:"), &halfOpacity); })

// Marks its own lineWidth (and the inherited radius) as needing display.
class DisplayCircle : public AppCircle {
  MR_DECLARE_CLASS(DisplayCircle, AppCircle)
};
MR_DEFINE_CLASS(DisplayCircle, AppCircle, [](MRClass* cls) {
  // The hook is a class method, as it is asked about the class and its keys, not about an
  // instance.
  cls->addClassMethod(MR_SELECTOR("needsDisplayForKey:"), &lineWidthNeedsDisplay);
  cls->addProperty("lineWidth", "Td,D");
})

// Properties of unusual declarations.
class OddProperties : public TestModel {
  MR_DECLARE_CLASS(OddProperties, TestModel)
};
MR_DEFINE_CLASS(OddProperties, TestModel, [](MRClass* cls) {
  cls->addProperty("packed", "T{Packed=ii},D");                  // no value type: no record
  cls->addProperty("custom", "Ti,D,GcurrentCustom,SputCustom:");  // accessor names given
  cls->addProperty("frozen", "Tf,R,D");                           // read-only: no setter
  cls->addProperty("longName", ("Ti,D,G" + std::string(300, 'g')).c_str());  // an overlong item is ignored
  cls->addProperty("plainCopy", "T@\"MRString\",C");              // not dynamic: nothing bound
})

// A class outside the model family with a dynamic property: described, but
// the root has no generic accessors to bind.
class PlainObject : public MRObject {
  MR_DECLARE_CLASS(PlainObject, MRObject)
};
MR_DEFINE_CLASS(PlainObject, MRObject, [](MRClass* cls) { cls->addProperty("weight", "Td,D"); })

namespace {

// Gives null when the description has no record for the key, which some tests expect, so others
// check the result before using it.
const LVPropertyInfo* record(const MRClass* cls, const char* key) {
  return LVObject::propertyInfoForKey(LVObject::classDescription(cls), MRSTR(key).get(), nullptr);
}

LVAtom atom(const char* key) { return LVInternAtomWithCString(key, true); }

TEST(ClassDescription, RootHasNone) {
  EXPECT_EQ(LVObject::classDescription(MRObject::classRecord()), nullptr);
  EXPECT_EQ(LVObject::classDescription(nullptr), nullptr);
  LVClassDescription* d = LVObject::classDescription(TestModel::classRecord());
  ASSERT_NE(d, nullptr);
  // The plain root object has no description, so the chain of superclass descriptions ends with
  // null at the family root.
  EXPECT_EQ(d->superDescription, nullptr);
  EXPECT_EQ(LVObject::classDescription(TestModel::classRecord()), d);
  EXPECT_EQ(LVObject::classDescription(AppCircle::classRecord())->superDescription, d);
}

TEST(ClassDescription, RecordsFromDeclaredProperties) {
  const MRClass* cls = TestModel::classRecord();
  struct Case {
    const char* key;
    int type;
    uint16_t flags;
  } cases[] = {
      {"opacity", kLVValueFloat, kLVPropertyDynamic | kLVPropertyBoundSetter},
      {"bounds", kLVValueRect, kLVPropertyDynamic | kLVPropertyBoundSetter},
      {"transform", kLVValueTransform, kLVPropertyDynamic | kLVPropertyBoundSetter},
      {"affineTransform", kLVValueAffineTransform, kLVPropertyDynamic | kLVPropertyBoundSetter},
      {"sublayers", kLVValueCopiedPointer, kLVPropertyDynamic | kLVPropertyCopy | kLVPropertyBoundSetter},
      {"delegate", kLVValueAssignedPointer, kLVPropertyDynamic | kLVPropertyLayerDelegate | kLVPropertyBoundSetter},
      {"hidden", kLVValueChar, kLVPropertyDynamic | kLVPropertyBoundSetter},
      {"edgeAntialiasingMask", kLVValueUnsignedInt, kLVPropertyDynamic | kLVPropertyBoundSetter},
      {"zPosition", kLVValueDouble, kLVPropertyDynamic | kLVPropertyReadOnly},
  };
  // Flags are compared as a whole, so an extra flag fails just as a missing one does. A dynamic
  // property also carries the bound-setter flag unless it is read-only, as zPosition is.
  for (const Case& c : cases) {
    const LVPropertyInfo* info = record(cls, c.key);
    ASSERT_NE(info, nullptr) << c.key;
    EXPECT_EQ(info->type, c.type) << c.key;
    EXPECT_EQ(info->flags, c.flags) << c.key;
    EXPECT_EQ(info->atom, atom(c.key));
    EXPECT_STREQ(info->getter.name(), c.key);
  }
  // Without names in the declaration the getter is the key itself and the setter is set, the key
  // with a capital, and a colon. A read-only property has an empty setter selector.
  EXPECT_STREQ(record(cls, "opacity")->setter.name(), "setOpacity:");
  EXPECT_FALSE(record(cls, "zPosition")->setter);
  const char* extra = nullptr;
  const MRString* extraString = nullptr;
  EXPECT_EQ(LVObject_typeForAtom(cls, atom("name"), &extra, &extraString), kLVValueCopiedPointer);
  EXPECT_STREQ(extra, "MRString");
  ASSERT_NE(extraString, nullptr);
  EXPECT_TRUE(extraString->isEqualToString(MRSTR("MRString").get()));
  EXPECT_EQ(LVObject_typeForAtom(cls, atom("noSuchProperty"), &extra, nullptr), kLVValueNone);
  // The variable still held MRString from the call before, so null shows that a failed lookup
  // clears it.
  EXPECT_EQ(extra, nullptr);
  // The records are sorted by atom.
  const LVClassDescription* d = LVObject::classDescription(cls);
  // Strictly rising atoms also rule out two records for the same property.
  for (uint64_t i = 1; i < d->propertyCount; ++i) EXPECT_LT(d->properties[i - 1].atom, d->properties[i].atom);
}

TEST(ClassDescription, UnusualDeclarations) {
  const MRClass* cls = OddProperties::classRecord();
  EXPECT_EQ(record(cls, "packed"), nullptr);
  Ref<OddProperties> o = MRMake<OddProperties>();
  EXPECT_FALSE(o->respondsToSelector(MR_SELECTOR("packed")));
  EXPECT_FALSE(o->respondsToSelector(MR_SELECTOR("setPacked:")));

  const LVPropertyInfo* custom = record(cls, "custom");
  ASSERT_NE(custom, nullptr);
  EXPECT_STREQ(custom->getter.name(), "currentCustom");
  EXPECT_STREQ(custom->setter.name(), "putCustom:");
  // The two given names work on one stored value: what goes in through putCustom: comes out of
  // currentCustom. The argument has to be an int, as declared.
  MRSend<void>(o.get(), MR_SELECTOR("putCustom:"), 42);
  EXPECT_EQ(MRSend<int>(o.get(), MR_SELECTOR("currentCustom")), 42);

  EXPECT_FALSE(record(cls, "frozen")->setter);
  EXPECT_FALSE(o->respondsToSelector(MR_SELECTOR("setFrozen:")));
  EXPECT_TRUE(o->respondsToSelector(MR_SELECTOR("frozen")));

  EXPECT_STREQ(record(cls, "longName")->getter.name(), "longName");
  // A property that is not dynamic is still described with its type, but its accessors are left to
  // the class, and here the class has none.
  const LVPropertyInfo* plain = record(cls, "plainCopy");
  EXPECT_EQ(plain->type, kLVValueCopiedPointer);
  EXPECT_EQ(plain->getterImp, nullptr);  // only dynamic properties are bound
  EXPECT_FALSE(o->respondsToSelector(MR_SELECTOR("plainCopy")));
}

TEST(ClassDescription, ApplicationSubclassGetsItsAccessorThroughResolution) {
  const LVPropertyInfo* info = record(AppCircle::classRecord(), "radius");
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->type, kLVValueDouble);
  Ref<AppCircle> c = MRMake<AppCircle>();
  // Nothing has added this method yet; asking whether the object responds is enough to have it
  // resolved and bound.
  EXPECT_TRUE(c->respondsToSelector(MR_SELECTOR("radius")));
  EXPECT_EQ(getRadius(c.get()), 0);  // the class default: none stored
  MRSend<void>(c.get(), MR_SELECTOR("setRadius:"), 2.5);
  EXPECT_EQ(getRadius(c.get()), 2.5);
  EXPECT_EQ(c->setCount(), 1);
  double stored = 0;
  // The setter stores in the object's attribute list under the atom of the record, which is where
  // the generic getter looks.
  EXPECT_TRUE(LVAttrListGet(c->attributes(), info->atom, kLVValueDouble, &stored));
  EXPECT_EQ(stored, 2.5);
  // The method went to the declaring class, with the getter encoding.
  auto method = AppCircle::classRecord()->ownMethod(MR_SELECTOR("radius"));
  ASSERT_TRUE(method.has_value());
  // The types read as a double result, the object and the selector.
  EXPECT_STREQ(method->types, "d@:");
  // Adding the method to the superclass instead would make each TestModel answer to radius, with
  // no such property declared there.
  EXPECT_FALSE(TestModel::classRecord()->ownMethod(MR_SELECTOR("radius")).has_value());
  // Calls of the wrong type are refused as for any method.
  EXPECT_THROW(MRSend<void>(c.get(), MR_SELECTOR("setRadius:"), 2), MRException);
  // Instances of the family root do not answer the subclass's selectors.
  Ref<TestModel> m = MRMake<TestModel>();
  EXPECT_FALSE(m->respondsToSelector(MR_SELECTOR("radius")));
}

TEST(ClassDescription, BoundSettersNotifyThemselves) {
  // A bound setter posts its own change notices. If the runtime wrapped it in automatic ones too,
  // an observer would hear of each change twice, so the answer for such a key must be no; an
  // unknown key keeps the usual yes.
  EXPECT_FALSE(MRObject::automaticallyNotifiesObserversForKey(AppCircle::classRecord(), MRSTR("radius").get()));
  EXPECT_TRUE(MRObject::automaticallyNotifiesObserversForKey(AppCircle::classRecord(), MRSTR("unknown").get()));
  // A record whose setter is not bound: the declaring class's own answer
  // (the family root posts its own notifications).
  EXPECT_FALSE(LVObject_automaticallyNotifiesObserversForKey(TestModel::classRecord(), MRSTR("zPosition").get()));
  EXPECT_TRUE(LVObject::classDescription(AppCircle::classRecord())->automaticNotifications);
  EXPECT_FALSE(LVObject::classDescription(TestModel::classRecord())->automaticNotifications);

  Ref<AppCircle> c = MRMake<AppCircle>();
  Ref<CountingObserver> observer = MRMake<CountingObserver>();
  c->addObserver(observer.get(), MRSTR("radius").get(), MRKeyValueObservingOptionNew, nullptr);
  MRSend<void>(c.get(), MR_SELECTOR("setRadius:"), 1.0);
  EXPECT_EQ(observer->count, 1);
  // Setting by key ends in the same bound setter, so this second change may add just one notice.
  c->setValue_forKey(MRNumber::numberWithDouble(3).get(), MRSTR("radius").get());
  EXPECT_EQ(observer->count, 2);  // once, not twice
  // The observer is removed while both objects exist; at the end of the scope it would go first,
  // being declared later.
  c->removeObserver(observer.get(), MRSTR("radius").get());
}

TEST(ClassDescription, DefaultsComeBackByType) {
  const MRClass* cls = TestModel::classRecord();
  DXRect rect{};
  // The result says whether the class has a default, but the destination is written in both cases.
  // Without a default it receives the neutral value of its type: the null rectangle, a zero point,
  // the identity transform, a null object or 0. Callers can thus use the value and ignore the
  // result.
  EXPECT_FALSE(LVObject_defaultValueForAtom(cls, atom("bounds"), kLVValueRect, &rect));
  EXPECT_TRUE(DXRectEqualToRect(rect, DXRectNull));
  EXPECT_TRUE(LVObject_defaultValueForAtom(cls, atom("contentsRect"), kLVValueRect, &rect));
  EXPECT_TRUE(DXRectEqualToRect(rect, DXRect{{0, 0}, {1, 1}}));
  DXPoint p{};
  EXPECT_TRUE(LVObject_defaultValueForAtom(cls, atom("anchorPoint"), kLVValuePoint, &p));
  EXPECT_EQ(p.x, 0.5);
  EXPECT_FALSE(LVObject_defaultValueForAtom(cls, atom("position"), kLVValuePoint, &p));
  // The point still held 0.5 from the call before, so 0 proves that it was written although the
  // call returned false.
  EXPECT_EQ(p.x, 0);
  LVTransform3D t{};
  EXPECT_FALSE(LVObject_defaultValueForAtom(cls, atom("transform"), kLVValueTransform, &t));
  EXPECT_TRUE(LVTransform3DIsIdentity(t));
  DXAffineTransform a{};
  EXPECT_FALSE(LVObject_defaultValueForAtom(cls, atom("affineTransform"), kLVValueAffineTransform, &a));
  EXPECT_TRUE(DXAffineTransformIsIdentity(a));
  float opacity = 0;
  EXPECT_TRUE(LVObject_defaultValueForAtom(cls, atom("opacity"), kLVValueFloat, &opacity));
  EXPECT_EQ(opacity, 1);
  unsigned mask = 0;
  EXPECT_TRUE(LVObject_defaultValueForAtom(cls, atom("edgeAntialiasingMask"), kLVValueUnsignedInt, &mask));
  EXPECT_EQ(mask, 15u);
  // An address that is not null and is never followed, so that the null written by the call can be
  // seen.
  MRObject* object = reinterpret_cast<MRObject*>(1);
  EXPECT_FALSE(LVObject_defaultValueForAtom(cls, atom("name"), kLVValueCopiedPointer, &object));
  EXPECT_EQ(object, nullptr);
  signed char hidden = 3;
  EXPECT_FALSE(LVObject_defaultValueForAtom(cls, atom("hidden"), kLVValueChar, &hidden));
  EXPECT_EQ(hidden, 0);

  Ref<TestModel> m = MRMake<TestModel>();
  EXPECT_EQ(MRSend<float>(m.get(), MR_SELECTOR("opacity")), 1.0f);
  DXRect bounds = MRSend<DXRect>(m.get(), MR_SELECTOR("bounds"));
  EXPECT_TRUE(DXRectIsNull(bounds));
}

TEST(ClassDescription, LayerDefaultsTable) {
  // The cast is not checked, so this is only for keys whose default is known to be a number; a key
  // without a default would give null.
  auto number = [](const char* key) { return static_cast<MRNumber*>(LVLayerDefaultValueForKey(MRSTR(key).get())); };
  EXPECT_TRUE(std::isinf(number("duration")->doubleValue()));
  EXPECT_EQ(number("speed")->doubleValue(), 1);
  EXPECT_EQ(number("shadowRadius")->doubleValue(), 3);
  EXPECT_TRUE(number("sortsSublayers")->boolValue());
  auto* offset = static_cast<MRValue*>(LVLayerDefaultValueForKey(MRSTR("shadowOffset").get()));
  EXPECT_EQ(offset->sizeValue().height, -3);
  auto* gravity = static_cast<MRString*>(LVLayerDefaultValueForKey(MRSTR("contentsGravity").get()));
  EXPECT_TRUE(gravity->isEqualToString(MRSTR("resize").get()));
  auto* color = static_cast<DXColor*>(LVLayerDefaultValueForKey(MRSTR("borderColor").get()));
  ASSERT_NE(color, nullptr);
  EXPECT_EQ(color, LVLayerDefaultValueForKey(MRSTR("shadowColor").get()));  // one shared colour
  EXPECT_EQ(color->alpha(), 1);
  // No entry in the table means that the property falls back to the neutral value of its type,
  // here 0.
  EXPECT_EQ(LVLayerDefaultValueForKey(MRSTR("cornerRadius").get()), nullptr);
}

TEST(ClassDescription, SubclassDefaultStoredOnlyWhenItDiffers) {
  LVAtom opacity = atom("opacity");
  const LVClassDescription* same = LVObject::classDescription(SameOpacityDefault::classRecord());
  // Each description spreads its defaults over four lists, picked by the low two bits of the atom.
  // The hook returned 1, the value already inherited, so nothing is stored; the loop checks that
  // none of the lists holds anything.
  EXPECT_FALSE(LVAttrListGet(same->defaults[opacity & 3], opacity, kLVValueFloat, nullptr));
  for (const _LVAttrList* list : same->defaults) EXPECT_EQ(LVAttrListCount(list), 0u);
  float value = 0;
  // The lookup still succeeds, as it goes on to the description of the superclass.
  EXPECT_TRUE(LVObject_defaultValueForAtom(SameOpacityDefault::classRecord(), opacity, kLVValueFloat, &value));
  EXPECT_EQ(value, 1);

  const LVClassDescription* half = LVObject::classDescription(HalfOpacityDefault::classRecord());
  // The hook answered with a double; the value is stored as the property's own type and reads back
  // as a float.
  EXPECT_TRUE(LVAttrListGet(half->defaults[opacity & 3], opacity, kLVValueFloat, &value));
  EXPECT_EQ(value, 0.5f);
  Ref<HalfOpacityDefault> h = MRMake<HalfOpacityDefault>();
  EXPECT_EQ(MRSend<float>(h.get(), MR_SELECTOR("opacity")), 0.5f);
  // The record of radius belongs to AppCircle, but the default of 7 is kept with the subclass,
  // which is why a plain AppCircle still reads 0 below.
  EXPECT_EQ(getRadius(h.get()), 7);  // an inherited record with a default of the subclass
  Ref<AppCircle> c = MRMake<AppCircle>();
  EXPECT_EQ(getRadius(c.get()), 0);
  EXPECT_EQ(MRSend<float>(c.get(), MR_SELECTOR("opacity")), 1.0f);
}

TEST(ClassDescription, NeedsDisplayHook) {
  EXPECT_EQ(LVObject_propertyFlagsForClass(TestModel::classRecord()), 0);
  EXPECT_EQ(LVObject_propertyFlagsForClass(AppCircle::classRecord()), 0);
  // The value for a whole class carries only the display flag, not the dynamic or setter bits that
  // its records have, so a class without such properties gives 0.
  EXPECT_EQ(LVObject_propertyFlagsForClass(DisplayCircle::classRecord()), kLVPropertyNeedsDisplay);
  // Only the class's own records are asked.
  EXPECT_EQ(LVObject_propertyFlagsForAtom(DisplayCircle::classRecord(), atom("lineWidth")),
            kLVPropertyDynamic | kLVPropertyBoundSetter | kLVPropertyNeedsDisplay);
  // The hook would say yes to radius, but that record was made for AppCircle, which has no such
  // hook, and it is used unchanged.
  EXPECT_EQ(LVObject_propertyFlagsForAtom(DisplayCircle::classRecord(), atom("radius")) & kLVPropertyNeedsDisplay, 0);
  EXPECT_EQ(LVObject_propertyFlagsForAtom(DisplayCircle::classRecord(), atom("nothing")), 0);
}

TEST(ClassDescription, OutsideTheFamily) {
  const LVPropertyInfo* info = record(PlainObject::classRecord(), "weight");
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->getterImp, nullptr);
  EXPECT_TRUE(LVObject::classDescription(PlainObject::classRecord())->automaticNotifications);
  // Resolution must report failure both for a class outside the family, even if it declares the
  // property, and for a selector within the family that belongs to no property.
  EXPECT_FALSE(LVObject_resolveInstanceMethod(PlainObject::classRecord(), MR_SELECTOR("weight")));
  EXPECT_FALSE(LVObject_resolveInstanceMethod(AppCircle::classRecord(), MR_SELECTOR("noSuchSelector")));
}

TEST(ClassDescription, PropertyKeys) {
  MRArray* keys = LVObject_propertyKeys(AppCircle::classRecord());
  ASSERT_NE(keys, nullptr);
  // The array is built once and handed out again, so the same pointer comes back.
  EXPECT_EQ(LVObject_propertyKeys(AppCircle::classRecord()), keys);
  std::set<std::string> names;
  for (MRObject* k : *keys) names.insert(static_cast<MRString*>(k)->UTF8String());
  // A set drops duplicates, so equal counts mean that no key is listed twice.
  EXPECT_EQ(names.size(), keys->count());
  EXPECT_TRUE(names.count("radius"));
  EXPECT_TRUE(names.count("opacity"));
  EXPECT_TRUE(names.count("zPosition"));
  // The keys take in the inherited ones: those of TestModel and the one property that AppCircle
  // adds.
  EXPECT_EQ(names.size(), LVObject::classDescription(TestModel::classRecord())->propertyCount + 1);
}

TEST(ClassDescription, StyleChain) {
  const MRClass* cls = TestModel::classRecord();
  LVAtom cornerRadius = atom("cornerRadius");
  // The keys and numbers are temporaries that end with this statement, so the dictionary has to
  // hold on to them itself.
  Ref<MRDictionary> nested = MRDictionary::dictionaryWithPairs(
      {{MRSTR("cornerRadius").get(), MRNumber::numberWithDouble(4).get()},
       {MRSTR("hidden").get(), MRNull::null()}});
  Ref<MRDictionary> style = MRDictionary::dictionaryWithPairs(
      {{MRSTR("opacity").get(), MRNumber::numberWithDouble(0.25).get()}, {MRSTR("style").get(), nested.get()}});
  double radius = 0;
  // The outer style has no cornerRadius, so the search follows its style entry into the nested
  // dictionary and finds 4 there. The opacity is found in the outer one and comes before the class
  // default of 1.
  EXPECT_TRUE(LVObject::defaultValueForAtom(cls, true, style.get(), cornerRadius, kLVValueDouble, &radius));
  EXPECT_EQ(radius, 4);
  float opacity = 0;
  EXPECT_TRUE(LVObject::defaultValueForAtom(cls, true, style.get(), atom("opacity"), kLVValueFloat, &opacity));
  EXPECT_EQ(opacity, 0.25f);
  // Without the style flag the class default applies.
  EXPECT_TRUE(LVObject::defaultValueForAtom(cls, false, style.get(), atom("opacity"), kLVValueFloat, &opacity));
  EXPECT_EQ(opacity, 1);
  // A null marker stands for nil.
  MRObject* found = reinterpret_cast<MRObject*>(1);
  // The result true with a null object means that the style sets the key to nil, which is not the
  // same as a key the chain does not have.
  EXPECT_TRUE(LVObject::styleValueForAtom(style.get(), atom("hidden"), &found));
  EXPECT_EQ(found, nullptr);
  // Not in the chain: the class default.
  DXPoint anchor{};
  EXPECT_TRUE(LVObject::defaultValueForAtom(cls, true, style.get(), atom("anchorPoint"), kLVValuePoint, &anchor));
  EXPECT_EQ(anchor.y, 0.5);
  // A chain that leads back into itself ends.
  Ref<MRMutableDictionary> loop = MRMutableDictionary::dictionary();
  // The dictionary is its own style, so a search that simply followed the entry would never end.
  loop->setObject(loop.get(), MRSTR("style").get());
  EXPECT_FALSE(LVObject::styleValueForAtom(loop.get(), cornerRadius, &found));
  // Taking the entry out breaks the cycle; reference counting alone does not free an object that
  // holds itself.
  loop->removeObjectForKey(MRSTR("style").get());
}

TEST(ClassDescription, AttributesAndMarkupTypes) {
  const MRClass* cls = TestModel::classRecord();
  // Joins the two entries into one text. An absent subtype leaves the part after the slash empty,
  // and none stands for a property without attributes.
  auto type = [&](const char* key) -> std::string {
    Ref<MRDictionary> d = LVObject_attributesForKey(cls, MRSTR(key).get());
    if (!d) return "none";
    auto* t = static_cast<MRString*>(d->objectForKey(MRSTR("type").get()));
    auto* s = static_cast<MRString*>(d->objectForKey(MRSTR("subtype").get()));
    return std::string(t->UTF8String()) + "/" + (s ? s->UTF8String() : "");
  };
  EXPECT_EQ(type("opacity"), "MRNumber/float");
  EXPECT_EQ(type("hidden"), "MRNumber/bool");
  EXPECT_EQ(type("edgeAntialiasingMask"), "MRNumber/int");
  EXPECT_EQ(type("bounds"), "MRValue/rect");
  EXPECT_EQ(type("transform"), "MRValue/transform");
  EXPECT_EQ(type("affineTransform"), "MRAffineTransform/");
  EXPECT_EQ(type("name"), "MRString/");
  EXPECT_EQ(type("sublayers"), "MRArray/");
  EXPECT_EQ(type("delegate"), "none");  // an object without a class name
  EXPECT_EQ(type("nothing"), "none");

  Ref<TestModel> m = MRMake<TestModel>();
  // Unlike the attributes, the markup type is asked of an instance. Scalars get simple names such
  // as real, structs the name of their C type and objects their class name.
  auto markup = [&](const char* key) -> std::string {
    Ref<MRString> s = LVObject_LVMLTypeForKey(m.get(), MRSTR(key).get());
    return s ? s->UTF8String() : "none";
  };
  EXPECT_EQ(markup("opacity"), "real");
  EXPECT_EQ(markup("hidden"), "bool");
  EXPECT_EQ(markup("edgeAntialiasingMask"), "integer");
  EXPECT_EQ(markup("position"), "DXPoint");
  EXPECT_EQ(markup("shadowOffset"), "DXSize");
  EXPECT_EQ(markup("bounds"), "DXRect");
  EXPECT_EQ(markup("transform"), "LVTransform3D");
  EXPECT_EQ(markup("affineTransform"), "DXAffineTransform");
  EXPECT_EQ(markup("style"), "MRDictionary");
  EXPECT_EQ(markup("delegate"), "none");
}

// Hooks that ask for descriptions while their own class is being built: of
// the class itself (they see it as it stands) and of another class not
// built yet.
class LateNeighbour : public TestModel {
  MR_DECLARE_CLASS(LateNeighbour, TestModel)
};
MR_DEFINE_CLASS(LateNeighbour, TestModel, [](MRClass* cls) { cls->addProperty("neighbourly", "Td,D"); })

class AskingDefaults : public TestModel {
  MR_DECLARE_CLASS(AskingDefaults, TestModel)
};
namespace {
// Runs in the middle of the build of its own class. The first call asks for the description that
// is still unfinished, the second makes another one be built from within. Their results do not
// matter: they must return, without waiting for a lock the build holds and without starting the
// same build again. As this is a class method, self is the class.
MRObject* askingDefault(MRObject* self, MRSelector, MRObject* key) {
  auto* cls = static_cast<MRClass*>(self);
  LVObject_typeForAtom(cls, LVInternAtom(static_cast<MRString*>(key), false), nullptr, nullptr);
  LVObject_propertyFlagsForAtom(LateNeighbour::classRecord(), 1);
  if (static_cast<MRString*>(key)->isEqualToString(MRSTR("cornerRadius").get()))
    return MRNumber::numberWithDouble(6).leak()->autorelease();
  return nullptr;
}
}  // namespace
MR_DEFINE_CLASS(AskingDefaults, TestModel, [](MRClass* cls) {
  cls->addClassMethod(MR_SELECTOR("defaultValueForKey:"), &askingDefault);
  cls->addProperty("asked", "Td,D");
})

TEST(ClassDescription, HooksMayAskForDescriptionsDuringABuild) {
  Ref<AskingDefaults> a = MRMake<AskingDefaults>();
  // Sending the first message is what sets off the build and with it the hook, whose 6 must come
  // through in spite of the nested requests.
  EXPECT_EQ(MRSend<double>(a.get(), MR_SELECTOR("cornerRadius")), 6);
  EXPECT_NE(record(LateNeighbour::classRecord(), "neighbourly"), nullptr);
  // The mark must be gone after the build, as it tells requests from inside it apart from ordinary
  // ones.
  EXPECT_FALSE(LVObject::classDescription(AskingDefaults::classRecord())->beingBuilt);
}

// A fresh class described from several threads at once gets one description.
class RaceModel : public TestModel {
  MR_DECLARE_CLASS(RaceModel, TestModel)
};
MR_DEFINE_CLASS(RaceModel, TestModel, [](MRClass* cls) { cls->addProperty("speedOfLight", "Td,D"); })

TEST(ClassDescription, ConcurrentFirstUse) {
  // The class record is fetched before the threads start, so that they compete for the description
  // and the accessors, not for the registration of the class.
  const MRClass* cls = RaceModel::classRecord();
  std::vector<std::thread> threads;
  std::atomic<LVClassDescription*> seen[8];
  for (int i = 0; i < 8; ++i) {
    // The index is captured by value because the loop goes on changing its variable while the
    // threads run. Each thread writes its own slot, and then uses the accessors at once, so the
    // first resolution of the selectors is raced as well.
    threads.emplace_back([&, i] {
      seen[i] = LVObject::classDescription(cls);
      Ref<RaceModel> m = MRMake<RaceModel>();
      MRSend<void>(m.get(), MR_SELECTOR("setSpeedOfLight:"), 3.0);
      EXPECT_EQ(MRSend<double>(m.get(), MR_SELECTOR("speedOfLight")), 3.0);
    });
  }
  // The threads refer to local variables, so they must all have ended before the results are read
  // and the function returns.
  for (auto& t : threads) t.join();
  // Equal pointers show that no thread was given a second description that lost the race.
  for (int i = 1; i < 8; ++i) EXPECT_EQ(seen[i].load(), seen[0].load());
}

}  // namespace

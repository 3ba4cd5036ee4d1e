/*
 * Tests reading and writing properties by string key. A key is served by an accessor method if the
 * class has or can resolve one, then by a registered field, and otherwise ends in the
 * undefined-key hooks, which raise unless a class overrides them. Scalars and structs travel boxed
 * as MRNumber or MRValue and are converted by the type encoding of the accessor or field. AppShape
 * covers accessors added on demand, Gadget the mix of methods and fields, and Sealed and Lenient
 * the class hooks.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "platform/razador/dictionary.h"
#include "platform/razador/number.h"
#include "platform/razador/string.h"
#include "platform/razador/value.h"
#include "platform/runtime/autorelease_pool.h"
#include "platform/runtime/class.h"
#include "platform/runtime/exception.h"
#include "platform/runtime/ivar.h"
#include "platform/runtime/message.h"
#include "platform/runtime/property.h"

namespace {

// The returned Ref lives to the end of the full expression, so S("x").get() stays valid for the
// call it is passed to, but must not be stored as a raw pointer.
Ref<MRString> S(const char* text) { return MRString::stringWithUTF8String(text); }

// A null value records a test failure and yields -1, so the calling test goes on without
// dereferencing null.
double doubleOf(const Ref<MRObject>& v) {
  EXPECT_TRUE(v && v->isKindOfClass(MRNumber::classRecord()));
  return v ? static_cast<MRNumber*>(v.get())->doubleValue() : -1;
}

// An application class as an application would declare it: a dynamic
// double property "radius" whose accessors the class adds through method
// resolution, backed by a dictionary of its own.
class AppShape : public MRObject {
  MR_DECLARE_CLASS(AppShape, MRObject)
 public:
  std::map<std::string, double> dynamicValues;
  int resolveCalls = 0;
  static int resolutions;
};
int AppShape::resolutions = 0;

// Turns a setter name into its key by dropping "set" and the final colon, then lowering the first
// letter: "setRadius:" has 10 characters, so 6 are taken from offset 3, giving "Radius" and then
// "radius". The name must have at least one character between "set" and the colon.
std::string keyOfSetter(const char* setter) {
  std::string key(setter + 3, std::strlen(setter) - 4);
  key[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(key[0])));
  return key;
}

double dynamicGet(MRObject* self, MRSelector cmd) {
  auto& values = static_cast<AppShape*>(self)->dynamicValues;
  // The getter's selector name is the key itself. Using find keeps a read from adding an entry,
  // and a value that was not set reads as 0.
  auto it = values.find(cmd.name());
  return it == values.end() ? 0 : it->second;
}
void dynamicSet(MRObject* self, MRSelector cmd, double v) {
  static_cast<AppShape*>(self)->dynamicValues[keyOfSetter(cmd.name())] = v;
}

// Adds accessors for the class's dynamic double properties.
bool appShapeResolve(MRObject* self, MRSelector, MRSelector sel) {
  // This is installed as a class method, so self is the class record and not an instance. The last
  // argument is the selector being looked for.
  auto* cls = static_cast<MRClass*>(self);
  for (const MRPropertyDescription& p : cls->properties()) {
    // Only dynamic properties of type double qualify, because dynamicGet and dynamicSet have
    // double in their signatures and would not fit another type.
    if (!MRPropertyAttributeValue(p.attributes, 'D') || MRPropertyAttributeValue(p.attributes, 'T') != "d") continue;
    if (sel == MRPropertyGetter(p)) {
      ++AppShape::resolutions;
      return cls->addMethod(sel, &dynamicGet);
    }
    if (sel == MRPropertySetter(p)) {
      ++AppShape::resolutions;
      return cls->addMethod(sel, &dynamicSet);
    }
  }
  // False tells the runtime that nothing was added, so the lookup fails as for any unknown
  // selector.
  return false;
}

MR_DEFINE_CLASS(AppShape, MRObject, [](MRClass* cls) {
  // "Td" gives the type double and "D" marks the property as dynamic, the two attributes that
  // appShapeResolve tests for.
  cls->addProperty("radius", "Td,D");
  cls->addClassMethod(MR_SELECTOR("resolveInstanceMethod:"), &appShapeResolve);
})

TEST(MRKeyValueCodingTest, DynamicPropertyGetsItsAccessorsThroughResolution) {
  MRAutoreleasePool pool;
  Ref<AppShape> shape = MRMake<AppShape>();
  MRClass* cls = AppShape::classRecord();
  // Added methods stay on the class, so this holds only if nothing earlier in the process has
  // resolved "radius".
  EXPECT_FALSE(cls->ownMethod(MR_SELECTOR("radius")));
  // Merely asking is enough to trigger resolution; the lookup below then finds the added method.
  EXPECT_TRUE(shape->respondsToSelector(MR_SELECTOR("radius")));
  const MRMethodDescription* getter = cls->lookupMethod(MR_SELECTOR("radius"));
  ASSERT_NE(getter, nullptr);
  // The encoding follows from the C++ signature of dynamicGet: a double result, then the object
  // and the selector.
  EXPECT_STREQ(getter->types, "d@:");

  // Key-value coding reaches the resolved accessors.
  shape->setValue_forKey(MRNumber::numberWithDouble(2.5).get(), S("radius").get());
  EXPECT_EQ(shape->dynamicValues["radius"], 2.5);
  EXPECT_STREQ(cls->lookupMethod(MR_SELECTOR("setRadius:"))->types, "v@:d");
  EXPECT_EQ(doubleOf(shape->valueForKey(S("radius").get())), 2.5);
  EXPECT_EQ(MRSend<double>(shape.get(), MR_SELECTOR("radius")), 2.5);
  // One count is for the getter and one for the setter. Further calls find the added methods and
  // do not reach the resolver.
  EXPECT_EQ(AppShape::resolutions, 2);  // once per accessor, then cached
}

TEST(MRKeyValueCodingTest, UndefinedKeyRaisesWithNameReasonAndUserInfo) {
  Ref<AppShape> shape = MRMake<AppShape>();
  // The reason text contains the object's address, so the expected message has to be put together
  // at run time.
  char address[32];
  std::snprintf(address, sizeof address, "%p", static_cast<void*>(shape.get()));
  try {
    (void)shape->valueForKey(S("diameter").get());
    FAIL() << "no exception";
  } catch (const MRException& e) {
    EXPECT_STREQ(e.name(), "MRUndefinedKeyException");
    EXPECT_EQ(std::string(e.reason()), std::string("[<AppShape ") + address +
                                           "> valueForUndefinedKey:]: this class is not key value coding-compliant "
                                           "for the key diameter.");
    ASSERT_NE(e.userInfo(), nullptr);
    auto* info = static_cast<MRDictionary*>(e.userInfo());
    // The target must be the very same object, while the key is compared with isEqual because S
    // makes its string separately.
    EXPECT_EQ(info->objectForKey(S("MRTargetObjectUserInfoKey").get()), shape.get());
    EXPECT_TRUE(info->objectForKey(S("MRUnknownUserInfoKey").get())->isEqual(S("diameter").get()));
  }
  try {
    shape->setValue_forKey(MRNumber::numberWithInt(1).get(), S("diameter").get());
    FAIL() << "no exception";
  } catch (const MRException& e) {
    EXPECT_STREQ(e.name(), "MRUndefinedKeyException");
    EXPECT_EQ(std::string(e.reason()), std::string("[<AppShape ") + address +
                                           "> setValue:forUndefinedKey:]: this class is not key value "
                                           "coding-compliant for the key diameter.");
  }
}

// Accessors of several types, written by hand, and fields.
class Gadget : public MRObject {
  MR_DECLARE_CLASS(Gadget, MRObject)
 public:
  // The members are reached in different ways. Count, enabled, frame and title have a getter and a
  // setter, child has a getter and a registered field, and _opacity, isHidden and pair have a
  // field alone.
  int count = 3;
  bool enabled = true;
  DXRect frame = {{1, 2}, {3, 4}};
  Ref<MRString> title = MRString::stringWithUTF8String("hello");
  Ref<Gadget> child;
  double _opacity = 0.5;  // reached as the field of key "opacity"
  float isHidden = 0;     // reached as the field of key "hidden"
  struct Pair {
    float a, b;
  } pair = {1, 2};
  int lastSetterCalls = 0;
};
}  // namespace
// The unnamed namespace is closed around this line so that the macro expands at global scope. It
// has to come before the class definition below, which registers the field of this type.
MR_TYPE_ENCODING(Gadget::Pair, "{Pair=ff}");
namespace {

int gadgetCount(MRObject* self, MRSelector) { return static_cast<Gadget*>(self)->count; }
void gadgetSetCount(MRObject* self, MRSelector, int v) {
  static_cast<Gadget*>(self)->count = v;
  // The count lets a test prove that a rejected value did not get as far as the setter.
  ++static_cast<Gadget*>(self)->lastSetterCalls;
}
bool gadgetIsEnabled(MRObject* self, MRSelector) { return static_cast<Gadget*>(self)->enabled; }
void gadgetSetEnabled(MRObject* self, MRSelector, bool v) { static_cast<Gadget*>(self)->enabled = v; }
DXRect gadgetFrame(MRObject* self, MRSelector) { return static_cast<Gadget*>(self)->frame; }
void gadgetSetFrame(MRObject* self, MRSelector, DXRect r) { static_cast<Gadget*>(self)->frame = r; }
MRObject* gadgetTitle(MRObject* self, MRSelector) { return static_cast<Gadget*>(self)->title.get(); }
void gadgetSetTitle(MRObject* self, MRSelector, MRObject* t) {
  static_cast<Gadget*>(self)->title = static_cast<MRString*>(t);
}
MRObject* gadgetChild(MRObject* self, MRSelector) { return static_cast<Gadget*>(self)->child.get(); }
// This result type cannot be boxed, so reading the key "name" raises although the getter exists.
const char* gadgetName(MRObject*, MRSelector) { return "gadget"; }

MR_DEFINE_CLASS(Gadget, MRObject, [](MRClass* cls) {
  cls->addMethod(MR_SELECTOR("count"), &gadgetCount);
  cls->addMethod(MR_SELECTOR("setCount:"), &gadgetSetCount);
  cls->addMethod(MR_SELECTOR("isEnabled"), &gadgetIsEnabled);
  cls->addMethod(MR_SELECTOR("setEnabled:"), &gadgetSetEnabled);
  cls->addMethod(MR_SELECTOR("frame"), &gadgetFrame);
  cls->addMethod(MR_SELECTOR("setFrame:"), &gadgetSetFrame);
  cls->addMethod(MR_SELECTOR("title"), &gadgetTitle);
  cls->addMethod(MR_SELECTOR("setTitle:"), &gadgetSetTitle);
  // There is no "setChild:", so writing this key goes to the field registered below, whose
  // encoding restricts it to Gadget objects.
  cls->addMethod(MR_SELECTOR("child"), &gadgetChild);
  cls->addMethod(MR_SELECTOR("name"), &gadgetName);
  MRAddIvar<&Gadget::_opacity>(cls, "_opacity");
  MRAddIvar<&Gadget::isHidden>(cls, "isHidden");
  MRAddIvar<&Gadget::child>(cls, "child", "@\"Gadget\"");
  MRAddIvar<&Gadget::pair>(cls, "pair");
})

TEST(MRKeyValueCodingTest, AccessorsBoxAndUnboxByTheirEncoding) {
  Ref<Gadget> g = MRMake<Gadget>();
  Ref<MRObject> count = g->valueForKey(S("count").get());
  ASSERT_TRUE(count);
  EXPECT_STREQ(static_cast<MRNumber*>(count.get())->objCType(), "i");
  EXPECT_EQ(static_cast<MRNumber*>(count.get())->intValue(), 3);
  // The number is converted to the setter's argument type, int, so 7.9 is cut to 7 and not rounded
  // to 8.
  g->setValue_forKey(MRNumber::numberWithDouble(7.9).get(), S("count").get());
  EXPECT_EQ(g->count, 7);

  // "enabled" is read through isEnabled.
  EXPECT_TRUE(static_cast<MRNumber*>(g->valueForKey(S("enabled").get()).get())->boolValue());
  g->setValue_forKey(MRNumber::numberWithBool(false).get(), S("enabled").get());
  EXPECT_FALSE(g->enabled);

  Ref<MRObject> frame = g->valueForKey(S("frame").get());
  ASSERT_TRUE(frame && frame->isKindOfClass(MRValue::classRecord()));
  EXPECT_EQ(static_cast<MRValue*>(frame.get())->rectValue().size.width, 3);
  g->setValue_forKey(MRValue::valueWithRect({{0, 0}, {8, 9}}).get(), S("frame").get());
  EXPECT_EQ(g->frame.size.height, 9);

  Ref<MRString> other = S("other");
  g->setValue_forKey(other.get(), S("title").get());
  // Object values are passed through unboxed, so the same pointer is stored and read back.
  EXPECT_EQ(g->title, other.get());
  EXPECT_EQ(g->valueForKey(S("title").get()), other.get());
}

TEST(MRKeyValueCodingTest, FieldsAreReachedWhenThereIsNoAccessor) {
  Ref<Gadget> g = MRMake<Gadget>();
  EXPECT_EQ(doubleOf(g->valueForKey(S("opacity").get())), 0.5);  // field _opacity
  g->setValue_forKey(MRNumber::numberWithDouble(0.25).get(), S("opacity").get());
  EXPECT_EQ(g->_opacity, 0.25);
  // The boxed int is converted to the field's own type, so 1 becomes 1.0f.
  g->setValue_forKey(MRNumber::numberWithInt(1).get(), S("hidden").get());  // field isHidden
  EXPECT_EQ(g->isHidden, 1.0f);
  Ref<Gadget> child = MRMake<Gadget>();
  g->setValue_forKey(child.get(), S("child").get());
  EXPECT_EQ(g->child, child.get());
  // One reference is the local variable and one is the field, which shows that writing through the
  // key respects the Ref member.
  EXPECT_EQ(child->retainCount(), 2u);
  // A struct field of its own kind is boxed as a value of its bytes.
  Ref<MRObject> pair = g->valueForKey(S("pair").get());
  ASSERT_TRUE(pair);
  EXPECT_STREQ(static_cast<MRValue*>(pair.get())->objCType(), "{Pair=ff}");
  Gadget::Pair p = {5, 6};
  // The value carries the same encoding as the field. Checking b, the second member, shows that
  // the whole struct was copied and not just its start.
  g->setValue_forKey(MRValue::valueWithBytes(&p, "{Pair=ff}").get(), S("pair").get());
  EXPECT_EQ(g->pair.b, 6);
}

TEST(MRKeyValueCodingTest, BadValuesRaiseAndChangeNothing) {
  Ref<Gadget> g = MRMake<Gadget>();
  struct Case {
    const char* key;
    Ref<MRObject> value;
    const char* name;
  };
  // Each case must raise the named exception. A string is not parsed as a number, so "12" is
  // refused for an int, and "name" has neither a setter nor a field to write to.
  const Case cases[] = {
      {"count", S("12"), "MRInvalidArgumentException"},                                    // not a number
      {"count", nullptr, "MRInvalidArgumentException"},                                     // nil for a scalar
      {"frame", MRValue::valueWithPoint({1, 1}), "MRInvalidArgumentException"},             // wrong struct
      {"frame", MRNumber::numberWithInt(1), "MRInvalidArgumentException"},                  // not a value
      {"child", S("not a gadget"), "MRInvalidArgumentException"},                           // wrong class
      {"opacity", nullptr, "MRInvalidArgumentException"},                                   // nil for a field
      {"name", MRNumber::numberWithInt(1), "MRUndefinedKeyException"},                      // read-only
  };
  for (const Case& c : cases) {
    try {
      g->setValue_forKey(c.value.get(), S(c.key).get());
      // ADD_FAILURE records the problem without leaving the test, so the remaining cases still
      // run.
      ADD_FAILURE() << c.key << ": no exception";
    } catch (const MRException& e) {
      EXPECT_STREQ(e.name(), c.name) << c.key << ": " << e.reason();
    }
  }
  EXPECT_EQ(g->count, 3);
  // Zero calls show that the value is checked before the setter is invoked, not after.
  EXPECT_EQ(g->lastSetterCalls, 0);
  EXPECT_EQ(g->frame.size.width, 3);
  EXPECT_FALSE(g->child);
  // A getter of a type that is not boxed.
  EXPECT_THROW((void)g->valueForKey(S("name").get()), MRException);
  EXPECT_THROW((void)g->valueForKey(nullptr), MRException);
}

TEST(MRKeyValueCodingTest, KeyPaths) {
  Ref<Gadget> g = MRMake<Gadget>();
  g->child = MRMake<Gadget>();
  g->child->count = 11;
  // The path is followed one key at a time: "child" gives the inner gadget and "count" is then
  // read from it.
  EXPECT_EQ(static_cast<MRNumber*>(g->valueForKeyPath(S("child.count").get()).get())->intValue(), 11);
  // Every key but the last is read, and the last one is set on the object reached.
  g->setValue_forKeyPath(MRNumber::numberWithInt(12).get(), S("child.count").get());
  EXPECT_EQ(g->child->count, 12);
  EXPECT_EQ(doubleOf(g->valueForKeyPath(S("opacity").get())), 0.5);
  // A null on the way gives null and sets nothing.
  EXPECT_FALSE(g->valueForKeyPath(S("child.child.count").get()));
  g->setValue_forKeyPath(MRNumber::numberWithInt(1).get(), S("child.child.count").get());
  // A null on the way is tolerated, but an unknown key on an object that exists still raises.
  EXPECT_THROW((void)g->valueForKeyPath(S("child.missing").get()), MRException);
}

// A class that keeps its fields to itself.
class Sealed : public MRObject {
  MR_DECLARE_CLASS(Sealed, MRObject)
 public:
  double secret = 1;
};
MR_DEFINE_CLASS(Sealed, MRObject, [](MRClass* cls) {
  // The field is registered as usual, so it is the class method below, answering false, that keeps
  // the key from reaching it.
  MRAddIvar<&Sealed::secret>(cls, "secret");
  // The unary plus turns the lambda into a plain function pointer, the form in which the other
  // methods here are passed.
  cls->addClassMethod(MR_SELECTOR("accessInstanceVariablesDirectly"), +[](MRObject*, MRSelector) { return false; });
})

// A class that takes undefined keys itself.
class Lenient : public MRObject {
  MR_DECLARE_CLASS(Lenient, MRObject)
 public:
  std::map<std::string, Ref<MRObject>> extra;
  // Indexing the map adds an empty entry for an unknown key, so such a read gives null and does
  // not raise.
  Ref<MRObject> valueForUndefinedKey(const MRString* key) override { return extra[key->utf8()]; }
  // The map holds Ref values, so a stored object stays alive as long as its entry does.
  void setValue_forUndefinedKey(MRObject* value, const MRString* key) override { extra[key->utf8()] = value; }
};
MR_DEFINE_CLASS(Lenient, MRObject)

TEST(MRKeyValueCodingTest, ClassHooksForFieldsAndUndefinedKeys) {
  Ref<Sealed> sealed = MRMake<Sealed>();
  EXPECT_THROW((void)sealed->valueForKey(S("secret").get()), MRException);
  Ref<Lenient> lenient = MRMake<Lenient>();
  Ref<MRString> v = S("v");
  lenient->setValue_forKey(v.get(), S("anything").get());
  EXPECT_EQ(lenient->valueForKey(S("anything").get()), v.get());
}

}  // namespace

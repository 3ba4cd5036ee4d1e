/*
 * Exercises key-value reads and writes on model objects through plain keys, dotted key paths,
 * numeric atoms and the attributes reported for a path. The tests build their own models, and many
 * write by key path and then read the result back with a typed message send, so a mistake in
 * boxing on the way in cannot be hidden by the same mistake on the way out. Small classes at the
 * top supply cases such as a counted setter, an element to be copied and an object that has no
 * name. Arrays are checked for identity as well as content, because some writes must change an
 * element in place and others must leave the old array untouched. The filter test installs a
 * process-wide scope hook and has to clear it again before it ends.
 */
#include "layer/model/key_value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "helvin/LVTransform3DFunctions.h"
#include "layer/model/key_path_attributes.h"
#include "platform/dizuzi/geometry.h"
#include "platform/razador/affine_transform.h"
#include "platform/razador/number.h"
#include "platform/razador/value.h"
#include "platform/runtime/exception.h"
#include "platform/runtime/key_value_observing.h"
#include "platform/runtime/message.h"
#include "tests/layer/test_model.h"

// A filter-like element: a named model object with an input.
class TestFilter : public TestModel {
  MR_DECLARE_CLASS(TestFilter, TestModel)
};
// No C++ accessor backs inputRadius, yet the filter test reads it with a message send. The D
// attribute marks the property dynamic, so its accessors have to be supplied at run time.
MR_DEFINE_CLASS(TestFilter, TestModel, [](MRClass* cls) { cls->addProperty("inputRadius", "Td,D"); })

// An object without a `name`.
class Nameless : public MRObject {
  MR_DECLARE_CLASS(Nameless, MRObject)
};
// Registered with no properties at all, so a lookup by name that reaches such an object cannot get
// an answer from it.
MR_DEFINE_CLASS(Nameless, MRObject)

// A model class with a hand-written accessor pair and one getter of an
// encoding other than its property's.
class HandWritten : public TestModel {
  MR_DECLARE_CLASS(HandWritten, TestModel)
 public:
  double width() const { return width_; }
  void setWidth(double w) { width_ = w; }
  long long count() const { return 12; }
  // Counts only the writes that arrive through the registered setWidth: implementation; a direct
  // C++ call to setWidth leaves it alone.
  int sets = 0;

 private:
  double width_ = 4;
};
namespace {
// Stands in for the member function as the implementation of setWidth:, so that a test can tell
// whether a key write went through the setter. The cast is unchecked and holds because this
// function is registered on HandWritten only.
void handSetWidth(MRObject* self, MRSelector, double w) {
  static_cast<HandWritten*>(self)->setWidth(w);
  ++static_cast<HandWritten*>(self)->sets;
}
}  // namespace
MR_DEFINE_CLASS(HandWritten, TestModel, [](MRClass* cls) {
  cls->addMethod(MR_SELECTOR("width"), MRImplementation<&HandWritten::width>());
  cls->addMethod(MR_SELECTOR("setWidth:"), &handSetWidth);
  cls->addMethod(MR_SELECTOR("count"), MRImplementation<&HandWritten::count>());
  cls->addProperty("width", "Td");
  cls->addProperty("count", "Tq,R");
})

namespace {

// Unboxes a number for comparison. A null object records a failure and yields NAN, which equals
// nothing, so the caller's own comparison fails too and the null is not dereferenced.
double num(const Ref<MRObject>& o) {
  EXPECT_TRUE(o && o->isKindOfClass(MRNumber::classRecord()));
  return o ? static_cast<MRNumber*>(o.get())->doubleValue() : NAN;
}

// The returned Ref is a temporary, so D(x).get() stays valid until the end of the full expression
// that contains it, which covers the call it is passed to.
Ref<MRNumber> D(double v) { return MRNumber::numberWithDouble(v); }

// Reads the stored matrix by message, past the key path code, so component writes are checked
// against the actual matrix entries.
LVTransform3D transformOf(TestModel* m) { return MRSend<LVTransform3D>(m, MR_SELECTOR("transform")); }

TEST(KeyValue, KeysGoThroughTheirProperties) {
  Ref<TestModel> m = MRMake<TestModel>();
  Ref<MRObject> opacity = m->valueForKey(S("opacity").get());
  // The box keeps the property's own width: a float property comes back as an "f" number, not as a
  // double.
  EXPECT_STREQ(static_cast<MRNumber*>(opacity.get())->objCType(), "f");
  EXPECT_EQ(num(opacity), 1);
  // 0.25 has an exact float form, so the exact comparison below is sound; a value such as 0.1
  // would need the float literal.
  m->setValue_forKey(D(0.25).get(), S("opacity").get());
  EXPECT_EQ(MRSend<float>(m.get(), MR_SELECTOR("opacity")), 0.25f);
  m->setValue_forKey(nullptr, S("opacity").get());  // nil sets the zero
  EXPECT_EQ(MRSend<float>(m.get(), MR_SELECTOR("opacity")), 0.0f);

  Ref<MRObject> bounds = m->valueForKey(S("bounds").get());
  // A fresh model's bounds is the null rect, not a zero rect at the origin.
  EXPECT_TRUE(DXRectIsNull(static_cast<MRValue*>(bounds.get())->rectValue()));
  m->setValue_forKey(MRValue::valueWithRect(DXRect{{1, 2}, {3, 4}}).get(), S("bounds").get());
  EXPECT_EQ(MRSend<DXRect>(m.get(), MR_SELECTOR("bounds")).size.width, 3);

  // This key is boxed as an MRAffineTransform object in both directions, unlike the rect above,
  // which travels in an MRValue.
  Ref<MRAffineTransform> t = MRAffineTransform::transform();
  t->translateXBy(5, 6);
  m->setValue_forKey(t.get(), S("affineTransform").get());
  Ref<MRObject> back = m->valueForKey(S("affineTransform").get());
  ASSERT_TRUE(back->isKindOfClass(MRAffineTransform::classRecord()));
  EXPECT_EQ(static_cast<MRAffineTransform*>(back.get())->transformStruct().tY, 6);

  // A copied string is stored as a copy.
  Ref<MRMutableString> name = MRMutableString::string();
  name->appendUTF8String("layer");
  m->setValue_forKey(name.get(), S("name").get());
  Ref<MRObject> stored = m->valueForKey(S("name").get());
  // A different pointer with equal content shows the copy; had the mutable string itself been
  // kept, a later append would change the model's name.
  EXPECT_NE(stored.get(), name.get());
  EXPECT_TRUE(stored->isEqual(name.get()));

  // The delegate is assigned, not retained.
  Ref<MRObject> delegate = MRMake<MRObject>();
  m->setValue_forKey(delegate.get(), S("delegate").get());
  // The one reference is the local Ref. The count is taken before the next line, where valueForKey
  // hands out a Ref of its own.
  EXPECT_EQ(delegate->retainCount(), 1u);
  EXPECT_EQ(m->valueForKey(S("delegate").get()).get(), delegate.get());

  // Keys without a property go to the superclass's search.
  EXPECT_THROW(m->valueForKey(S("noSuchKey").get()), MRException);
  EXPECT_THROW(m->setValue_forKey(D(1).get(), S("noSuchKey").get()), MRException);
  // A value of the wrong kind raises.
  EXPECT_THROW(m->setValue_forKey(S("x").get(), S("opacity").get()), MRException);
}

TEST(KeyValue, HandWrittenAccessors) {
  Ref<HandWritten> h = MRMake<HandWritten>();
  EXPECT_EQ(num(h->valueForKey(S("width").get())), 4);
  Ref<CountingObserver> observer = MRMake<CountingObserver>();
  h->addObserver(observer.get(), S("width").get(), 0, nullptr);
  h->setValue_forKey(D(8).get(), S("width").get());
  EXPECT_EQ(h->width(), 8);
  // Together with the new width, this shows that the key write called the registered setter
  // exactly once instead of storing the value around it.
  EXPECT_EQ(h->sets, 1);
  // The family root posts its own notifications; a subclass gets automatic ones.
  EXPECT_EQ(observer->count, 1);
  // The observer is declared after the model, so its Ref is released first; without this call the
  // model would still have it registered at that moment.
  h->removeObserver(observer.get(), S("width").get());
  // A getter whose encoding is not the property's falls back to the
  // runtime's search, which boxes by the method's own encoding.
  EXPECT_EQ(num(h->valueForKey(S("count").get())), 12);
}

TEST(KeyValue, Atoms) {
  Ref<TestModel> m = MRMake<TestModel>();
  // Starts as false so that the check below proves the call wrote to it.
  bool found = false;
  EXPECT_EQ(num(LVObject_valueForAtom(m.get(), 198, &found)), 1);  // opacity
  EXPECT_TRUE(found);
  EXPECT_TRUE(LVObject_setValueForAtom(m.get(), D(0.5).get(), 198));
  EXPECT_EQ(MRSend<float>(m.get(), MR_SELECTOR("opacity")), 0.5f);
  EXPECT_FALSE(LVObject_setValueForAtom(m.get(), D(1).get(), 315));  // zPosition: read-only
  EXPECT_THROW(LVObject_valueForAtom(m.get(), 118, &found), MRException);  // fromValue: undefined key
  EXPECT_THROW(LVObject_setValueForAtom(m.get(), D(1).get(), 118), MRException);
}

TEST(KeyValue, TransformComponents) {
  Ref<TestModel> m = MRMake<TestModel>();
  m->setValue_forKeyPath(D(1.5).get(), S("transform.rotation.z").get());
  LVTransform3D t = transformOf(m.get());
  // A rotation of 1.5 radians about z puts cos 1.5, about 0.0707, in m11 and sin 1.5, about
  // 0.9975, in m12. The tolerance leaves room for float rounding.
  EXPECT_NEAR(t.m11, std::cos(1.5f), 1e-6);
  EXPECT_NEAR(t.m12, std::sin(1.5f), 1e-6);
  Ref<MRObject> angle = m->valueForKeyPath(S("transform.rotation.z").get());
  EXPECT_STREQ(static_cast<MRNumber*>(angle.get())->objCType(), "f");
  EXPECT_EQ(static_cast<MRNumber*>(angle.get())->floatValue(), 1.5f);
  // With no axis named, rotation means the rotation about z.
  EXPECT_EQ(static_cast<MRNumber*>(m->valueForKeyPath(S("transform.rotation").get()).get())->floatValue(), 1.5f);

  Ref<TestModel> s = MRMake<TestModel>();
  LVTransform3D scaled = LVTransform3DMakeScale(1, 2, 6);
  s->setValue_forKey(MRValue::valueWithLVTransform3D(scaled).get(), S("transform").get());
  // A scale without an axis reads as the mean of the three, (1 + 2 + 6) / 3 = 3, and scale.xy as
  // the mean of two, (1 + 2) / 2 = 1.5.
  EXPECT_NEAR(num(s->valueForKeyPath(S("transform.scale").get())), 3, 1e-6);
  EXPECT_NEAR(num(s->valueForKeyPath(S("transform.scale.xy").get())), 1.5, 1e-6);
  // Writing is not the inverse of that mean: the single number replaces all three factors, so 1,
  // 2, 6 becomes 2, 2, 2.
  s->setValue_forKeyPath(D(2).get(), S("transform.scale").get());
  LVTransform3D t2 = transformOf(s.get());
  EXPECT_NEAR(t2.m11, 2, 1e-9);
  EXPECT_NEAR(t2.m22, 2, 1e-9);
  EXPECT_NEAR(t2.m33, 2, 1e-9);

  // The pair form of a translation is a size, with width as x and height as y. The z write that
  // follows must keep both, and the offsets land in m41 to m43 unscaled although the matrix
  // already scales by 2.
  s->setValue_forKeyPath(MRValue::valueWithSize(DXSize{10, 20}).get(), S("transform.translation").get());
  s->setValue_forKeyPath(D(30).get(), S("transform.translation.z").get());
  LVTransform3D t3 = transformOf(s.get());
  EXPECT_NEAR(t3.m41, 10, 1e-9);
  EXPECT_NEAR(t3.m42, 20, 1e-9);
  EXPECT_NEAR(t3.m43, 30, 1e-9);
  Ref<MRObject> translation = s->valueForKeyPath(S("transform.translation").get());
  EXPECT_EQ(static_cast<MRValue*>(translation.get())->sizeValue().height, 20);

  // A transform that cannot be decomposed reads 0 and is left as it is.
  LVTransform3D flat = LVTransform3DMakeScale(0, 1, 1);
  s->setValue_forKey(MRValue::valueWithLVTransform3D(flat).get(), S("transform").get());
  EXPECT_EQ(num(s->valueForKeyPath(S("transform.rotation.x").get())), 0);
  s->setValue_forKeyPath(D(1).get(), S("transform.rotation.x").get());
  LVTransform3D after = transformOf(s.get());
  EXPECT_TRUE(LVTransform3DEqualToTransform(after, flat));
  // Other components are the value's own key paths (which raise).
  EXPECT_THROW(s->valueForKeyPath(S("transform.shear").get()), MRException);
}

TEST(KeyValue, GeometryComponents) {
  Ref<TestModel> m = MRMake<TestModel>();
  m->setValue_forKey(MRValue::valueWithRect(DXRect{{1, 2}, {3, 4}}).get(), S("bounds").get());
  // Changes one field inside the boxed rect: the whole struct is read, altered and stored again,
  // so the origin and the height of 4 must survive.
  m->setValue_forKeyPath(D(100).get(), S("bounds.size.width").get());
  DXRect r = MRSend<DXRect>(m.get(), MR_SELECTOR("bounds"));
  EXPECT_TRUE(DXRectEqualToRect(r, DXRect{{1, 2}, {100, 4}}));
  EXPECT_EQ(num(m->valueForKeyPath(S("bounds.size.width").get())), 100);
  EXPECT_EQ(num(m->valueForKeyPath(S("bounds.origin.y").get())), 2);
  m->setValue_forKeyPath(MRValue::valueWithPoint(DXPoint{7, 8}).get(), S("bounds.origin").get());
  EXPECT_EQ(MRSend<DXRect>(m.get(), MR_SELECTOR("bounds")).origin.y, 8);
  Ref<MRObject> size = m->valueForKeyPath(S("bounds.size").get());
  EXPECT_EQ(static_cast<MRValue*>(size.get())->sizeValue().width, 100);

  m->setValue_forKeyPath(D(0.1).get(), S("position.x").get());
  // The coordinate passes through a float, so 0.1 comes back as roughly 0.1000000015 and would not
  // equal the double 0.1.
  EXPECT_EQ(MRSend<DXPoint>(m.get(), MR_SELECTOR("position")).x, static_cast<double>(0.1f));  // 32-bit
  m->setValue_forKeyPath(D(-2).get(), S("shadowOffset.height").get());
  EXPECT_EQ(num(m->valueForKeyPath(S("shadowOffset.height").get())), -2);

  Ref<MRAffineTransform> a = MRAffineTransform::transform();
  a->scaleXBy(2, 4);
  m->setValue_forKey(a.get(), S("affineTransform").get());
  // Same averaging as for the 3D transform, here over two axes: (2 + 4) / 2 = 3.
  EXPECT_NEAR(num(m->valueForKeyPath(S("affineTransform.scale").get())), 3, 1e-6);
  // Rotation and translation are written one after the other onto an already scaled matrix. The
  // reads below check that neither write disturbs the other components: the y scale is still 4 and
  // the angle still 0.5.
  m->setValue_forKeyPath(D(0.5).get(), S("affineTransform.rotation").get());
  m->setValue_forKeyPath(D(9).get(), S("affineTransform.translation.x").get());
  EXPECT_NEAR(num(m->valueForKeyPath(S("affineTransform.rotation").get())), 0.5, 1e-6);
  EXPECT_NEAR(num(m->valueForKeyPath(S("affineTransform.scale.y").get())), 4, 1e-6);
  EXPECT_NEAR(num(m->valueForKeyPath(S("affineTransform.translation.x").get())), 9, 1e-9);
}

// Builds three models with opacities 0.1, 0.2 and 0.3. The property is a float, so callers compare
// with a small tolerance or against a float literal.
Ref<MRArray> threeLayers() {
  Ref<MRMutableArray> list = MRMutableArray::array();
  for (double o : {0.1, 0.2, 0.3}) {
    Ref<TestModel> layer = MRMake<TestModel>();
    layer->setValue_forKey(D(o).get(), S("opacity").get());
    list->addObject(layer.get());
  }
  return MRArray::arrayWithArray(list.get());
}

TEST(KeyValue, ArrayElementsByIndex) {
  Ref<TestModel> m = MRMake<TestModel>();
  Ref<MRArray> layers = threeLayers();
  m->setValue_forKey(layers.get(), S("sublayers").get());
  EXPECT_NEAR(num(m->valueForKeyPath(S("sublayers.@index(1).opacity").get())), 0.2, 1e-7);
  m->setValue_forKeyPath(D(0.9).get(), S("sublayers.@index(1).opacity").get());
  // Read through the test's own array, so seeing 0.9 here means the shared element itself was
  // changed, not a copy.
  EXPECT_EQ(MRSend<float>(layers->objectAtIndex(1), MR_SELECTOR("opacity")), 0.9f);  // changed in place
  EXPECT_EQ(m->valueForKeyPath(S("sublayers.@index(2)").get()).get(), layers->objectAtIndex(2));
  // Valid indexes are 0 to 2. One past that range raises whether or not more of the path follows,
  // and so does a negative one.
  EXPECT_THROW(m->valueForKeyPath(S("sublayers.@index(5).opacity").get()), MRException);
  EXPECT_THROW(m->valueForKeyPath(S("sublayers.@index(5)").get()), MRException);
  EXPECT_THROW(m->valueForKeyPath(S("sublayers.@index(-1).opacity").get()), MRException);

  // Writing an element replaces it in a new array.
  Ref<TestModel> replacement = MRMake<TestModel>();
  // Here the path ends at the element, so the write swaps the element and not a property of it.
  // The old array must keep its first object, since others may still hold that array.
  m->setValue_forKeyPath(replacement.get(), S("sublayers.@index(0)").get());
  Ref<MRObject> now = m->valueForKey(S("sublayers").get());
  EXPECT_NE(now.get(), layers.get());
  EXPECT_EQ(static_cast<MRArray*>(now.get())->objectAtIndex(0), replacement.get());
  EXPECT_EQ(layers->objectAtIndex(0) == replacement.get(), false);

  // The array's own key path for a plain key: one value per element.
  Ref<MRObject> all = m->valueForKeyPath(S("sublayers.opacity").get());
  ASSERT_TRUE(all->isKindOfClass(MRArray::classRecord()));
  EXPECT_EQ(static_cast<MRArray*>(all.get())->count(), 3u);
}

TEST(KeyValue, ArrayElementsByName) {
  Ref<TestModel> m = MRMake<TestModel>();
  Ref<MRArray> layers = threeLayers();
  // The last element is deliberately given a name that looks like an index expression, and the
  // first is left without a name being set, which the search has to pass over.
  layers->objectAtIndex(2)->setValue_forKey(S("@index(x)").get(), S("name").get());
  layers->objectAtIndex(1)->setValue_forKey(S("middle").get(), S("name").get());
  m->setValue_forKey(layers.get(), S("sublayers").get());
  EXPECT_NEAR(num(m->valueForKeyPath(S("sublayers.middle.opacity").get())), 0.2, 1e-7);
  // An index text that is not a number is a name.
  EXPECT_NEAR(num(m->valueForKeyPath(S("sublayers.@index(x).opacity").get())), 0.3, 1e-7);
  EXPECT_THROW(m->valueForKeyPath(S("sublayers.nobody.opacity").get()), MRException);

  // An element without `name` ends the search.
  Ref<MRArray> mixed = MRArray::arrayWithObjects({MRMake<Nameless>().get(), layers->objectAtIndex(1)});
  m->setValue_forKey(mixed.get(), S("sublayers").get());
  EXPECT_THROW(m->valueForKeyPath(S("sublayers.middle.opacity").get()), MRException);
  EXPECT_EQ(num(m->valueForKeyPath(S("sublayers.@index(1).opacity").get())), 0.2f);
}

int gScopes = 0;
// Has to call run, because the work being wrapped happens inside it; without that call the new
// filter array would not be stored.
void countingScope(void (*run)(void*), void* info) {
  ++gScopes;
  run(info);
}

TEST(KeyValue, FilterElementsAreCopiedBeforeAChange) {
  Ref<TestModel> m = MRMake<TestModel>();
  Ref<TestFilter> blur = MRMake<TestFilter>();
  blur->setValue_forKey(S("blur").get(), S("name").get());
  blur->setValue_forKey(D(2).get(), S("inputRadius").get());
  Ref<MRArray> filters = MRArray::arrayWithObjects({blur.get()});
  m->setValue_forKey(filters.get(), S("filters").get());

  // Installed only after the filters were first set, so the count covers the key path write alone.
  // It is cleared straight after that write so that later stores, here and in other tests, do not
  // run through it.
  LVObjectSetActionsDisabledScope(&countingScope);
  gScopes = 0;
  m->setValue_forKeyPath(D(8).get(), S("filters.blur.inputRadius").get());
  LVObjectSetActionsDisabledScope(nullptr);
  EXPECT_EQ(gScopes, 1);  // the new array is stored with actions disabled

  EXPECT_EQ(MRSend<double>(blur.get(), MR_SELECTOR("inputRadius")), 2);  // the original is untouched
  Ref<MRObject> now = m->valueForKey(S("filters").get());
  ASSERT_NE(now.get(), filters.get());
  // A borrowed pointer, kept alive by the array that now holds.
  MRObject* copy = static_cast<MRArray*>(now.get())->objectAtIndex(0);
  EXPECT_NE(copy, blur.get());
  EXPECT_EQ(MRSend<double>(copy, MR_SELECTOR("inputRadius")), 8);
  EXPECT_EQ(num(m->valueForKeyPath(S("filters.blur.inputRadius").get())), 8);

  // Other arrays change their element in place, observed as a change of
  // the array's key.
  Ref<CountingObserver> observer = MRMake<CountingObserver>();
  Ref<MRArray> layers = threeLayers();
  m->setValue_forKey(layers.get(), S("sublayers").get());
  m->addObserver(observer.get(), S("sublayers").get(), 0, nullptr);
  m->setValue_forKeyPath(D(0.7).get(), S("sublayers.@index(0).opacity").get());
  // Only the layer's opacity was written, yet the observer of sublayers on the model is told once,
  // while the check below finds the very same array still stored.
  EXPECT_EQ(observer->count, 1);
  EXPECT_EQ(m->valueForKey(S("sublayers").get()).get(), layers.get());
  m->removeObserver(observer.get(), S("sublayers").get());
}

TEST(KeyValue, DictionaryValues) {
  Ref<TestModel> m = MRMake<TestModel>();
  Ref<MRDictionary> style = MRDictionary::dictionaryWithPairs({{S("a").get(), D(1).get()}});
  m->setValue_forKey(style.get(), S("style").get());
  EXPECT_EQ(num(m->valueForKeyPath(S("style.a").get())), 1);
  // Adding b stores a new dictionary holding both entries, a = 1 and b = 2; the local one keeps
  // its single entry.
  m->setValue_forKeyPath(D(2).get(), S("style.b").get());
  EXPECT_EQ(num(m->valueForKeyPath(S("style.b").get())), 2);
  EXPECT_EQ(num(m->valueForKeyPath(S("style.a").get())), 1);
  EXPECT_EQ(style->count(), 1u);  // the stored dictionary was replaced, not changed
  // Nil along the way gives nil and sets nothing.
  Ref<TestModel> empty = MRMake<TestModel>();
  EXPECT_EQ(empty->valueForKeyPath(S("style.a").get()), nullptr);
  // The missing dictionary is not created on demand: the value is discarded without raising, and
  // style stays nil.
  empty->setValue_forKeyPath(D(2).get(), S("style.a").get());
  EXPECT_EQ(empty->valueForKey(S("style").get()), nullptr);
}

TEST(KeyValue, AttributesOfKeyPaths) {
  Ref<TestModel> m = MRMake<TestModel>();
  // Flattens the attributes to "type/subtype" for comparison. No dictionary gives "none", a
  // missing type shows as "?", and a missing subtype leaves nothing after the slash. The text is
  // copied into a std::string because the dictionary is released on return.
  auto kind = [&](const char* path) -> std::string {
    Ref<MRDictionary> d = LVObject_attributesForKeyPath(m.get(), S(path).get());
    if (!d) return "none";
    auto* t = static_cast<MRString*>(d->objectForKey(S("type").get()));
    auto* s = static_cast<MRString*>(d->objectForKey(S("subtype").get()));
    return std::string(t ? t->UTF8String() : "?") + "/" + (s ? s->UTF8String() : "");
  };
  EXPECT_EQ(kind("opacity"), "MRNumber/float");
  EXPECT_EQ(kind("transform.rotation.z"), "MRNumber/angle");
  EXPECT_EQ(kind("transform.scale.xy"), "MRNumber/percentage");
  EXPECT_EQ(kind("transform.translation"), "MRValue/size");
  EXPECT_EQ(kind("transform.translation.x"), "MRNumber/distance");
  // Asking for attributes of an unknown component gives none, whereas reading the value of one
  // raises.
  EXPECT_EQ(kind("transform.skew"), "none");
  EXPECT_EQ(kind("bounds.origin"), "MRValue/point");
  EXPECT_EQ(kind("bounds.size.width"), "MRNumber/distance");
  EXPECT_EQ(kind("position.x"), "MRNumber/distance");
  EXPECT_EQ(kind("affineTransform.rotation"), "MRNumber/angle");
  EXPECT_EQ(kind("affineTransform.scale.y"), "MRNumber/percentage");
  EXPECT_EQ(kind("affineTransform.translation"), "MRValue/size");
  EXPECT_EQ(kind("noSuchKey.x"), "none");
  EXPECT_EQ(kind("sublayers.x"), "none");  // no subtype
  // Attributes of an indexed path depend on the live object: the array must be set for the element
  // to be found. Index 7 of three elements gives none here, where reading a value would raise.
  m->setValue_forKey(threeLayers().get(), S("sublayers").get());
  EXPECT_EQ(kind("sublayers.@index(1).bounds"), "MRValue/rect");
  EXPECT_EQ(kind("sublayers.@index(1).bounds.size"), "MRValue/size");
  EXPECT_EQ(kind("sublayers.@index(7).bounds"), "none");
}

// The flag follows from the first key of the path, matched whole: filtersX does not count as
// filters, and a filters key further along, behind sublayers, does not either.
TEST(KeyValue, CopyFlagOfLayers) {
  EXPECT_TRUE(LVLayerKeyPathCopiesElements(S("filters.blur.inputRadius").get()));
  EXPECT_TRUE(LVLayerKeyPathCopiesElements(S("backgroundFilters").get()));
  EXPECT_TRUE(LVLayerKeyPathCopiesElements(S("compositingFilter.inputAmount").get()));
  EXPECT_FALSE(LVLayerKeyPathCopiesElements(S("filtersX.a").get()));
  EXPECT_FALSE(LVLayerKeyPathCopiesElements(S("sublayers.@index(0).filters").get()));
}

}  // namespace

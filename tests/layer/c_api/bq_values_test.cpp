// The value objects of the layer C API: the shared timing and value
// functions, vectors, filters and animations, their equality and hashes,
// and their render copies.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "layer/c_api/bq_values.h"
#include "platform/dizuzi/path.h"
#include "platform/razador/array.h"
#include "platform/razador/number.h"
#include "platform/razador/string.h"
#include "render/animation/basic_animation.h"
#include "render/animation/keyframe_animation.h"
#include "render/objects/array.h"
#include "render/objects/filter.h"
#include "render/objects/vector.h"
#include "tests/layer/c_api/bq_test_support.h"

namespace {

using namespace bq_test;

// The text is copied into the string before the description is released, as the characters belong
// to it.
std::string description(BQTypeRef object) {
  BQStringRef d = BQCopyDescription(object);
  std::string s = static_cast<const MRString*>(d)->UTF8String();
  BQRelease(d);
  return s;
}

// Gives the form that descriptions share, the type name and the address in angle brackets.
std::string pointer_text(const char* type, const void* p) {
  char text[64];
  std::snprintf(text, sizeof text, "<%s %p>", type, p);
  return text;
}

TEST(BQValues, TheTimingFunctionTable) {
  // The control points of the two inner handles, as x1, y1, x2, y2. They can be compared exactly
  // because the getters return the same floats that are written here.
  const struct {
    BQStringRef name;
    float points[4];
  } table[] = {
      {kLVBQTimingFunctionDefault, {0.25f, 0.1f, 0.25f, 1}}, {kLVBQTimingFunctionLinear, {0, 0, 1, 1}},
      {kLVBQTimingFunctionEaseIn, {0.42f, 0, 1, 1}},         {kLVBQTimingFunctionEaseOut, {0, 0, 0.58f, 1}},
      {kLVBQTimingFunctionEaseInEaseOut, {0.42f, 0, 0.58f, 1}},
  };
  for (const auto& row : table) {
    LVBQTimingFunctionRef f = LVBQTimingFunctionGetFunctionWithName(row.name);
    ASSERT_TRUE(f);
    EXPECT_EQ(LVBQTimingFunctionGetFunctionWithName(row.name), f) << "one instance per name";
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(LVBQTimingFunctionGetControlPoint(f, i), row.points[i]);
    // A function built from the same numbers is another object but has to be equal to the named
    // one. Equal objects need equal hashes, or a lookup in a hashed collection would miss them.
    LVBQTimingFunctionRef same = LVBQTimingFunctionCreate(row.points[0], row.points[1], row.points[2], row.points[3]);
    EXPECT_TRUE(BQEqual(f, same));
    EXPECT_EQ(BQHash(f), BQHash(same));
    BQRelease(same);
  }
  Owned other(str("bounce"));
  // An unknown name gives null, and a null name is accepted and does the same.
  EXPECT_EQ(LVBQTimingFunctionGetFunctionWithName(other.as<BQStringRef>()), nullptr);
  EXPECT_EQ(LVBQTimingFunctionGetFunctionWithName(nullptr), nullptr);
  EXPECT_EQ(description(LVBQTimingFunctionGetFunctionWithName(kLVBQTimingFunctionLinear)),
            pointer_text("LVBQTimingFunction", LVBQTimingFunctionGetFunctionWithName(kLVBQTimingFunctionLinear)));
}

// Hashes of sums that are negative, NaN or too large for an unsigned
// integer are made from the bits of the value.
TEST(BQValues, HashesOfNegativeAndNaNValues) {
  // The points add up to -10, which an unsigned integer cannot hold, so a plain conversion of the
  // sum would be undefined.
  Owned negative(LVBQTimingFunctionCreate(-1, -2, -3, -4));
  Owned nan(LVBQTimingFunctionCreate(NAN, 0, 0, 0));
  // Four quarters add up to exactly 1 in floating point, and for that sum the hash is 1024.
  Owned plain(LVBQTimingFunctionCreate(0.25f, 0.25f, 0.25f, 0.25f));
  EXPECT_EQ(LVBQTimingFunctionHash(plain.as<LVBQTimingFunctionRef>()), 1024u);
  EXPECT_NE(LVBQTimingFunctionHash(negative.as<LVBQTimingFunctionRef>()), 0u);
  // NaN differs from itself, so the test asks just for a hash that stays the same from one call to
  // the next.
  EXPECT_EQ(LVBQTimingFunctionHash(nan.as<LVBQTimingFunctionRef>()), LVBQTimingFunctionHash(nan.as<LVBQTimingFunctionRef>()));
  // One value is negative, one is far beyond the integer range and one is not a number. Two
  // separate vectors made from them must still hash alike.
  const double values[] = {-5, 1e300, NAN};
  Owned v(LVBQVectorCreate(3, values));
  Owned w(LVBQVectorCreate(3, values));
  EXPECT_EQ(LVBQVectorHash(v.as<LVBQVectorRef>()), LVBQVectorHash(w.as<LVBQVectorRef>()));
  const double small[] = {1, 2};
  Owned s(LVBQVectorCreate(2, small));
  EXPECT_EQ(LVBQVectorHash(s.as<LVBQVectorRef>()), 35u);  // (0 * 33 + 1) * 33 + 2
}

TEST(BQValues, ValueFunctionsByName) {
  // The complete names are matched, so scale and scaleX are functions of their own.
  const char* names[] = {"rotateX", "rotateY", "rotateZ", "scale", "scaleX", "scaleY",
                         "scaleZ", "translate", "translateX", "translateY", "translateZ"};
  for (const char* name : names) {
    Owned n(str(name));
    LVBQValueFunctionRef f = LVBQValueFunctionGetFunctionWithName(n.as<BQStringRef>());
    ASSERT_TRUE(f) << name;
    // Asking again gives the same instance, so functions obtained by name can be compared by
    // pointer.
    EXPECT_EQ(LVBQValueFunctionGetFunctionWithName(n.as<BQStringRef>()), f);
    EXPECT_TRUE(BQEqual(LVBQValueFunctionGetName(f), n.object));
    EXPECT_TRUE(LVBQValueFunctionGetRenderValue(f));
  }
  Owned unknown(str("skew"));
  EXPECT_EQ(LVBQValueFunctionGetFunctionWithName(unknown.as<BQStringRef>()), nullptr);
}

TEST(BQValues, Vectors) {
  const double xy[] = {3, 4};
  Owned v(LVBQVectorCreate(2, xy));
  // A rectangle is read from four numbers as two corners, and missing ones count as 0. With 3 and
  // 4 alone the far corner is (0, 0), so the size is 0 - 3 = -3 by 0 - 4 = -4.
  const DXRect r = LVBQVectorGetRect(v.as<LVBQVectorRef>());
  EXPECT_EQ(r.origin.x, 3);
  EXPECT_EQ(r.origin.y, 4);
  EXPECT_EQ(r.size.width, -3);
  EXPECT_EQ(r.size.height, -4);
  // An index past the end reads as 0 and is not an error.
  EXPECT_EQ(LVBQVectorGetValue(v.as<LVBQVectorRef>(), 7), 0);

  // Stored as corners and not as a size: x runs from 1 to 1 + 10 = 11 and y from 2 to 2 + 20 = 22.
  Owned rect(LVBQVectorCreateRect(DXRect{{1, 2}, {10, 20}}));
  // Filled with nines so that the two zeros at the end show up as written. The vector has four
  // values, and the copy pads the rest of the six asked for.
  double out[6] = {9, 9, 9, 9, 9, 9};
  LVBQVectorCopyValues(rect.as<LVBQVectorRef>(), 6, out);
  const double expected[6] = {1, 2, 11, 22, 0, 0};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(out[i], expected[i]) << i;
  EXPECT_EQ(description(rect.object), pointer_text("LVBQVector", rect.object));

  // Takes just the first four numbers of the table, without the padding, and so equals the vector
  // made from the rectangle.
  Owned copy(LVBQVectorCreate(4, expected));
  EXPECT_TRUE(BQEqual(copy.object, rect.object));
  Ref<LV::Render::Vector> render = LVBQVectorCopyRenderValue(rect.as<LVBQVectorRef>());
  ASSERT_TRUE(render);
  EXPECT_EQ(render->count(), 4u);
  // The render form keeps the corner layout, so the last value is the far y of 22 and not the
  // height of 20.
  EXPECT_EQ(render->values()[3], 22);
}

TEST(BQValues, FiltersKeepOnlyInputsWithARenderForm) {
  Owned type(str("gaussianBlur"));
  LVBQFilterRef filter = LVBQFilterCreate(type.as<BQStringRef>());
  ASSERT_TRUE(filter);
  EXPECT_TRUE(BQEqual(LVBQFilterGetType(filter), type.object));
  EXPECT_TRUE(LVBQFilterIsEnabled(filter));
  Owned radius_key(str("inputRadius")), label_key(str("inputLabel"));
  // The number can be turned into a render object and the string cannot. The filter accepts both,
  // and the difference shows up first in the render copy.
  Owned radius(MRNumber::numberWithDouble(4).leak()), label(str("text"));
  LVBQFilterSetValue(filter, radius_key.as<BQStringRef>(), radius.object);
  LVBQFilterSetValue(filter, label_key.as<BQStringRef>(), label.object);
  // The value comes back as the same object, even though it will be left out of the render copy.
  EXPECT_EQ(LVBQilterGetValue(filter, label_key.as<BQStringRef>()), label.object);
  Owned never(str("neverInterned.bq"));
  EXPECT_EQ(LVBQilterGetValue(filter, never.as<BQStringRef>()), nullptr);
  // With false the atom is looked up and not created, and 0 means that there is none. A getter
  // that made an atom for any key would let the table grow with each unknown name.
  EXPECT_EQ(LVInternAtomWithCString("neverInterned.bq", false), 0u) << "looking up makes no atom";

  Ref<LV::Render::Object> copy = LVBQFilterCopyRenderValue(filter);
  ASSERT_TRUE(copy);
  ASSERT_EQ(copy->type(), LV::Render::kTypeFilter);
  // The type was asserted just above, which is what makes this cast valid.
  auto* render = static_cast<LV::Render::Filter*>(copy.get());
  EXPECT_EQ(render->input_count(), 1u) << "the string input has no render form";
  // Inputs are found by atom on the render side, so the string key has to have been interned when
  // the value was set.
  EXPECT_TRUE(render->get_input(LVInternAtomWithCString("inputRadius", false)));
  EXPECT_TRUE(render->flags() & LV::Render::Filter::kFlagEnabled);
  EXPECT_EQ(LVBQFilterCopyRenderValue(filter).get(), copy.get()) << "cached";
  LVBQFilterSetEnabled(filter, false);
  // The first copy is still held here. Its address cannot be used again, so a different pointer
  // really means a new object.
  Ref<LV::Render::Object> again = LVBQFilterCopyRenderValue(filter);
  EXPECT_NE(again.get(), copy.get()) << "a setter drops the cache";
  // The new copy has to show the change; a stale one would leave a disabled filter running.
  EXPECT_FALSE(again->flags() & LV::Render::Filter::kFlagEnabled);
  EXPECT_EQ(description(filter), pointer_text("LVBQFilter", filter));
  BQRelease(filter);
}

TEST(BQValues, AnimationKindsAndFlags) {
  // The text looks like one of the constants but is no known kind, so creation returns null.
  Owned other(str("kLVBQSpring"));
  EXPECT_EQ(LVBQAnimationCreate(other.as<BQStringRef>()), nullptr);
  for (BQStringRef kind : {kLVBQBasicAnimation, kLVBQKeyframeAnimation, kLVBQTransition, kLVBQAnimationGroup}) {
    LVBQAnimationRef a = LVBQAnimationCreate(kind);
    ASSERT_TRUE(a);
    // Compared by pointer: the class getter hands back the constant itself.
    EXPECT_EQ(LVBQAnimationGetClass(a), kind);
    EXPECT_TRUE(LVBQAnimationIsEnabled(a));
    EXPECT_TRUE(LVBQAnimationIsRemovedOnCompletion(a));
    EXPECT_FALSE(LVBQAnimationIsAdditive(a));
    // Without a duration of its own an animation reports infinity, not 0.
    EXPECT_EQ(LVBQAnimationGetDuration(a), INFINITY);
    EXPECT_EQ(LVBQAnimationGetEndProgress(a), 1.0f);
    // The setter may be called on any kind, but the value sticks on a basic animation alone; the
    // other three go on reporting false.
    LVBQAnimationSetRoundsToInteger(a, true);
    EXPECT_EQ(LVBQAnimationGetRoundsToInteger(a), kind == kLVBQBasicAnimation);
    BQRelease(a);
  }
}

// Animation setters refuse values of the wrong kind and keep what they had.
TEST(BQValues, AnimationSettersRefuseValuesOfTheWrongKind) {
  // A keyframe animation is used because values, key times and the calculation mode belong to this
  // kind. For a property of another kind, a null result would say little about the type check.
  LVBQAnimationRef a = LVBQAnimationCreate(kLVBQKeyframeAnimation);
  Owned text(str("text"));
  Owned number(MRNumber::numberWithInt(1).leak());
  // Pairs the setter with the getter of the same property, so that one loop can check them all.
  struct Case {
    const char* what;
    void (*set)(LVBQAnimationRef, BQTypeRef);
    BQTypeRef (*get)(LVBQAnimationRef);
    BQTypeRef value;
  };
  const Case cases[] = {
      {"key path as a number", [](LVBQAnimationRef x, BQTypeRef v) { LVBQAnimationSetKeyPath(x, (BQStringRef)v); },
       [](LVBQAnimationRef x) -> BQTypeRef { return LVBQAnimationGetKeyPath(x); }, number.object},
      {"timing function as a string",
       [](LVBQAnimationRef x, BQTypeRef v) { LVBQAnimationSetTimingFunction(x, (LVBQTimingFunctionRef)v); },
       [](LVBQAnimationRef x) -> BQTypeRef { return LVBQAnimationGetTimingFunction(x); }, text.object},
      {"value function as a string",
       [](LVBQAnimationRef x, BQTypeRef v) { LVBQAnimationSetValueFunction(x, (LVBQValueFunctionRef)v); },
       [](LVBQAnimationRef x) -> BQTypeRef { return LVBQAnimationGetValueFunction(x); }, text.object},
      {"values as a string", [](LVBQAnimationRef x, BQTypeRef v) { LVBQAnimationSetValues(x, (BQArrayRef)v); },
       [](LVBQAnimationRef x) -> BQTypeRef { return LVBQAnimationGetValues(x); }, text.object},
      {"key times as a number", [](LVBQAnimationRef x, BQTypeRef v) { LVBQAnimationSetKeyTimes(x, (BQArrayRef)v); },
       [](LVBQAnimationRef x) -> BQTypeRef { return LVBQAnimationGetKeyTimes(x); }, number.object},
      {"filter as a string", [](LVBQAnimationRef x, BQTypeRef v) { LVBQAnimationSetFilter(x, (LVBQFilterRef)v); },
       [](LVBQAnimationRef x) -> BQTypeRef { return LVBQAnimationGetFilter(x); }, text.object},
      {"calculation mode as a number",
       [](LVBQAnimationRef x, BQTypeRef v) { LVBQAnimationSetCalculationMode(x, (BQStringRef)v); },
       [](LVBQAnimationRef x) -> BQTypeRef { return LVBQAnimationGetCalculationMode(x); }, number.object},
  };
  // The cases share one animation. This works because a refused call leaves nothing behind, and
  // the conversion after the loop runs on an object that has been through all of them.
  for (const Case& c : cases) {
    c.set(a, c.value);
    EXPECT_EQ(c.get(a), nullptr) << c.what;
  }
  EXPECT_TRUE(LVBQAnimationCopyRenderValue(a)) << "still converts";
  LVBQFilterRef filter = LVBQFilterCreate((BQStringRef)number.object);
  // Creation checks its argument as the setters do and returns null, so there is nothing to
  // release.
  EXPECT_EQ(filter, nullptr) << "a filter type must be a string";
  BQRelease(a);
}

TEST(BQValues, BasicAnimationsBecomeRenderAnimations) {
  LVBQAnimationRef a = LVBQAnimationCreate(kLVBQBasicAnimation);
  // The dot splits the key path in two, position and x, which is the count of 2 checked on the
  // render side.
  Owned key(str("position.x")), fill(str("both"));
  Owned from(MRNumber::numberWithDouble(1).leak()), to(MRNumber::numberWithDouble(2).leak());
  LVBQAnimationSetKeyPath(a, key.as<BQStringRef>());
  LVBQAnimationSetFromValue(a, from.object);
  LVBQAnimationSetToValue(a, to.object);
  LVBQAnimationSetDuration(a, 3);
  LVBQAnimationSetFillMode(a, fill.as<BQStringRef>());
  LVBQAnimationSetAutoreverses(a, true);
  LVBQAnimationSetAdditive(a, true);
  // The shared function is borrowed and is not released here.
  LVBQAnimationSetTimingFunction(a, LVBQTimingFunctionGetFunctionWithName(kLVBQTimingFunctionEaseIn));
  Ref<LV::Render::Object> copy = LVBQAnimationCopyRenderValue(a);
  ASSERT_TRUE(copy);
  ASSERT_EQ(copy->type(), LV::Render::kTypeBasicAnimation);
  auto* basic = static_cast<LV::Render::BasicAnimation*>(copy.get());
  EXPECT_TRUE(basic->flags() & LV::Render::Animation::kFlagAdditive);
  EXPECT_TRUE(basic->flags() & LV::Render::Animation::kFlagEnabled);
  ASSERT_TRUE(basic->timing());
  // Duration, autoreverse and fill mode do not sit on the render animation itself but in a
  // separate timing object, so that one has to exist first.
  EXPECT_EQ(basic->timing()->duration(), 3.0f);
  EXPECT_TRUE(basic->timing()->autoreverses());
  // The fill mode both sets two flags, one for the time before the animation and one for the time
  // after it.
  EXPECT_TRUE(basic->timing()->fills_forwards() && basic->timing()->fills_backwards());
  const LV::Render::KeyPath property = basic->property();
  EXPECT_EQ(LV::Render::key_path_count(&property), 2u);
  ASSERT_TRUE(basic->from() && basic->to());
  ASSERT_TRUE(basic->timing_function());
  // The first value is x1 of the ease-in curve, 0.42. It is narrowed to float because the setter
  // took it as one.
  EXPECT_FLOAT_EQ(float(basic->timing_function()->values()[0]), 0.42f);
  EXPECT_EQ(description(a), pointer_text("LVBQAnimation", a));
  BQRelease(a);
}

TEST(BQValues, KeyframeAnimationsBecomeRenderAnimations) {
  LVBQAnimationRef a = LVBQAnimationCreate(kLVBQKeyframeAnimation);
  // The mode cubic is not among those the converter knows, while paced is.
  Owned key(str("opacity")), cubic(str("cubic")), paced(str("paced"));
  Owned one(MRNumber::numberWithDouble(1).leak()), two(MRNumber::numberWithDouble(2).leak());
  Ref<MRMutableArray> values = MRMutableArray::array();
  // The array takes pointers to mutable objects and the wrapper holds a const one, so the const
  // has to be cast away.
  values->addObject(const_cast<MRObject*>(static_cast<const MRObject*>(one.object)));
  // Placed between two numbers to show what happens to a value that cannot be converted.
  values->addObject(MRString::stringWithUTF8String("no render form").get());
  values->addObject(const_cast<MRObject*>(static_cast<const MRObject*>(two.object)));
  LVBQAnimationSetKeyPath(a, key.as<BQStringRef>());
  LVBQAnimationSetValues(a, values.get());
  LVBQAnimationSetCalculationMode(a, cubic.as<BQStringRef>());
  LVBQAnimationSetRoundsToInteger(a, true);
  // The setting is ignored for a keyframe animation, so the getter still says false.
  EXPECT_FALSE(LVBQAnimationGetRoundsToInteger(a));
  Ref<LV::Render::Object> copy = LVBQAnimationCopyRenderValue(a);
  ASSERT_TRUE(copy);
  auto* keyframe = static_cast<LV::Render::KeyframeAnimation*>(copy.get());
  EXPECT_EQ(keyframe->calculation_mode(), LV::Render::kCalculationLinear) << "unknown modes are linear";
  ASSERT_TRUE(keyframe->values());
  // The count stays at 3. Dropping the middle entry would move the last value from index 2 to 1,
  // and the values would no longer line up with key times given by position.
  ASSERT_EQ(keyframe->values()->count(), 3u);
  EXPECT_TRUE(keyframe->values()->object_at(0));
  EXPECT_FALSE(keyframe->values()->object_at(1)) << "the null entry keeps its place";
  EXPECT_TRUE(keyframe->values()->object_at(2));

  // A list without a gap for the paced mode, which spaces its times by the distance from one value
  // to the next.
  Ref<MRMutableArray> numbers = MRMutableArray::array();
  numbers->addObject(const_cast<MRObject*>(static_cast<const MRObject*>(one.object)));
  numbers->addObject(const_cast<MRObject*>(static_cast<const MRObject*>(two.object)));
  LVBQAnimationSetValues(a, numbers.get());
  LVBQAnimationSetCalculationMode(a, paced.as<BQStringRef>());
  // The copy is made again after the setters. The earlier one is a snapshot and would still show
  // the linear mode and three values.
  copy = LVBQAnimationCopyRenderValue(a);
  keyframe = static_cast<LV::Render::KeyframeAnimation*>(copy.get());
  EXPECT_EQ(keyframe->calculation_mode(), LV::Render::kCalculationPaced);
  // The test sets no key times, so the ones found here come from the conversion.
  EXPECT_TRUE(keyframe->times()) << "paced key times are computed";
  BQRelease(a);
}

// A keyframe path and a path value become render paths.
TEST(BQValues, PathsBecomeRenderPaths) {
  // Points are added to a mutable path, and the fixed copy of it is what gets converted and
  // animated.
  Ref<DXPath> mutable_path = DXPathCreateMutable();
  DXPathMoveToPoint(mutable_path.get(), nullptr, 0, 0);
  DXPathAddLineToPoint(mutable_path.get(), nullptr, 10, 0);
  Ref<DXPath> path = DXPathCreateCopy(mutable_path.get());
  // The general conversion accepts a path directly, without an animation around it.
  Ref<LV::Render::Object> value = LVBQCopyRenderValue(path.get());
  ASSERT_TRUE(value);
  EXPECT_EQ(value->type(), LV::Render::kTypePath);

  LVBQAnimationRef a = LVBQAnimationCreate(kLVBQKeyframeAnimation);
  Owned key(str("position"));
  LVBQAnimationSetKeyPath(a, key.as<BQStringRef>());
  LVBQAnimationSetPath(a, path.get());
  Ref<LV::Render::Object> copy = LVBQAnimationCopyRenderValue(a);
  ASSERT_TRUE(copy);
  auto* keyframe = static_cast<LV::Render::KeyframeAnimation*>(copy.get());
  // The path travels in a field of its own on the render animation, next to the list of values and
  // not as an entry in it.
  ASSERT_TRUE(keyframe->path());
  EXPECT_EQ(keyframe->path()->type(), LV::Render::kTypePath);
  BQRelease(a);
}

}  // namespace

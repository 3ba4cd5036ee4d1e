// Animation objects: defaults, immutability, copies, the render timing of
// their media-timing values, and their render copies.

#include "layer/animation/animation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "layer/animation/keyframe_animation.h"
#include "layer/animation/property_animation.h"
#include "layer/animation/timing_function.h"
#include "layer/animation/value_function.h"
#include "layer/model/media_timing.h"
#include "layer/model/object_attributes.h"
#include "layer/model/render_value.h"
#include "layer/tree/layer.h"
#include "platform/dizuzi/path.h"
#include "platform/razador/number.h"
#include "platform/razador/value.h"
#include "platform/runtime/autorelease_pool.h"
#include "platform/runtime/exception.h"
#include "platform/runtime/message.h"
#include "render/animation/basic_animation.h"
#include "render/animation/keyframe_animation.h"
#include "render/objects/key_path_text.h"
#include "render/objects/path.h"
#include "render/objects/vector.h"

namespace {

using LV::Render::Timing;

// Where a call takes S(...).get(), the temporary Ref keeps the string alive until the end of that
// full expression, so such a pointer must not be stored for later.
Ref<MRString> S(const char* text) { return MRString::stringWithUTF8String(text); }
// Null becomes a visible word, so a failed comparison prints something readable instead of reading
// through a null pointer.
std::string text(const MRString* s) { return s ? s->UTF8String() : "(null)"; }

// Reads the timing between lock and unlock of the timing cache. The Ref is taken before unlocking,
// so the object stays alive even if the cache later drops it. The result is null when the
// animation has the identity timing.
Ref<Timing> timing_of(LVAnimation* a) {
  LVMediaTimingLockCache();
  Ref<Timing> t = LVMediaTimingGetRenderTiming(a);
  LVMediaTimingUnlockCache();
  return t;
}

TEST(Animation, Defaults) {
  MRAutoreleasePool pool;
  Ref<LVAnimation> a = LVAnimation::animation();
  EXPECT_EQ(a->beginTime(), 0);
  EXPECT_EQ(a->duration(), 0);
  EXPECT_EQ(a->speed(), 1);
  EXPECT_EQ(a->repeatCount(), 0);
  EXPECT_FALSE(a->autoreverses());
  EXPECT_EQ(text(a->fillMode()), "removed");
  EXPECT_TRUE(a->isRemovedOnCompletion());
  EXPECT_TRUE(a->isEnabled());
  EXPECT_FALSE(a->timingFunction());
  Ref<LVKeyframeAnimation> k = MRMake<LVKeyframeAnimation>();
  EXPECT_EQ(text(k->calculationMode()), "linear");
  // Key-value access reaches the same values.
  Ref<MRObject> speed = a->valueForKey(S("speed").get());
  ASSERT_TRUE(speed);
  EXPECT_EQ(static_cast<MRNumber*>(speed.get())->doubleValue(), 1);
  // Key-value setting unwraps the number object into the plain double that duration() returns.
  a->setValue_forKey(MRNumber::numberWithDouble(3).get(), S("duration").get());
  EXPECT_EQ(a->duration(), 3);
  // A default duration fills in only where none has been given: a already has 3 and keeps it,
  // while b below is still at 0 and takes 0.25.
  a->setDefaultDuration(0.25);
  EXPECT_EQ(a->duration(), 3);
  Ref<LVAnimation> b = LVAnimation::animation();
  b->setDefaultDuration(0.25);
  EXPECT_EQ(b->duration(), 0.25);
  // Searches for a fragment, so the rest of the description may change freely.
  EXPECT_NE(text(a->debugDescription().get()).find("duration = 3"), std::string::npos);
}

TEST(Animation, ReadOnlyOnceAddedAndCopiesAreWritable) {
  MRAutoreleasePool pool;
  Ref<LVBasicAnimation> a = LVBasicAnimation::animationWithKeyPath("opacity");
  // Set before the animation becomes read-only, so that the copy further down has a duration to
  // carry over.
  a->setDuration(2);
  LVAnimationSetFlags(a.get(), kLVAnimationReadOnly, kLVAnimationReadOnly);
  // Declared outside the try block and left empty if nothing is thrown, so a missing exception
  // fails the name comparison below.
  std::string name, reason;
  try {
    a->setSpeed(2);
  } catch (const MRException& e) {
    name = e.name();
    reason = e.reason();
  }
  EXPECT_EQ(name, "LVAnimationImmutable");
  // rfind with position 0 is a prefix test. The remainder of the reason is not compared but is
  // printed on failure.
  EXPECT_EQ(reason.rfind("attempting to modify read-only animation ", 0), 0u) << reason;
  // The exception comes before the value is stored, so the speed is still the default.
  EXPECT_EQ(a->speed(), 1);

  Ref<MRObject> copied = a->copy();
  auto* b = static_cast<LVBasicAnimation*>(copied.get());
  ASSERT_TRUE(b->isKindOfClass(LVBasicAnimation::classRecord()));
  // Copying clears the flags, the read-only one included, while the class, duration and key path
  // carry over.
  EXPECT_EQ(LVAnimationGetFlags(b), 0u);
  EXPECT_EQ(b->duration(), 2);
  EXPECT_EQ(text(b->keyPath()), "opacity");
  // The copy changes alone: its own cached timing goes, the original's stays.
  Ref<Timing> before = timing_of(a.get());
  // Fills the copy's timing cache before the change, so that setSpeed has a cached timing to
  // discard. Without this call the check on b would pass even if nothing were ever invalidated.
  timing_of(b);
  b->setSpeed(4);
  EXPECT_EQ(a->speed(), 1);
  // Compares addresses, not contents. Since before still holds a reference, a newly made timing
  // could not reuse its address, so equality shows that the original's cached object survived.
  EXPECT_EQ(timing_of(a.get()).get(), before.get());
  EXPECT_EQ(timing_of(b)->speed(), 4);
}

TEST(Animation, RenderTimings) {
  MRAutoreleasePool pool;
  // The first six fields are set on the animation; repeat and flags are what its render timing
  // must then hold.
  struct Case {
    double begin, duration;
    float repeat_count;
    double repeat_duration;
    bool autoreverses;
    const char* fill;
    // Holds either a count or a time, told apart by kFlagRepeatDuration. With duration 2 and
    // autoreverse one cycle takes 4 seconds, so 3 repeats take 12: a repeat duration of 10 ends
    // sooner and is used, while 15 ends later and the count 3 stays. With a count of 0, the repeat
    // duration 7 is used as it is.
    float repeat;
    // Fill modes show up here as bits: "frozen" fills forwards, "extended" fills both ways,
    // "backwards" fills backwards. An unknown mode such as "sideways" sets neither bit, just like
    // "removed".
    uint16_t flags;
  } cases[] = {
      {5e-7, 2, 0, 0, false, "removed", 0, 0},
      {0, 2, 3, 10, true, "removed", 10, Timing::kFlagAutoreverses | Timing::kFlagRepeatDuration},
      {0, 2, 3, 15, true, "removed", 3, Timing::kFlagAutoreverses},
      {0, 2, 0, 7, false, "frozen", 7, Timing::kFlagRepeatDuration | Timing::kFlagFillsForwards},
      {0, 2, 4, 0, false, "extended", 4, Timing::kFlagFillsForwards | Timing::kFlagFillsBackwards},
      {1, 2, 0, 0, false, "backwards", 0, Timing::kFlagFillsBackwards},
      {1, 2, 0, 0, false, "sideways", 0, 0},
  };
  for (const Case& c : cases) {
    Ref<LVAnimation> a = LVAnimation::animation();
    a->setBeginTime(c.begin);
    a->setDuration(c.duration);
    a->setRepeatCount(c.repeat_count);
    a->setRepeatDuration(c.repeat_duration);
    a->setAutoreverses(c.autoreverses);
    a->setFillMode(c.fill);
    Ref<Timing> t = timing_of(a.get());
    ASSERT_TRUE(t);
    // Begin times under a millionth of a second are taken as 0, as the 5e-7 of the first case
    // shows.
    EXPECT_EQ(t->begin_time(), c.begin < 1e-6 ? 0 : c.begin);
    EXPECT_EQ(t->repeat(), c.repeat) << c.repeat_duration;
    EXPECT_EQ(t->flags(), c.flags) << c.repeat_duration << c.fill;
    EXPECT_EQ(t->duration(), float(c.duration));
  }
  // The identity timing is none.
  Ref<LVAnimation> endless = LVAnimation::animation();
  // Endless duration with every other property at its default changes nothing about time, so no
  // timing object is made and callers must expect null.
  endless->setDuration(INFINITY);
  EXPECT_FALSE(timing_of(endless.get()));
}

TEST(Animation, RenderCopyOfABasicAnimation) {
  MRAutoreleasePool pool;
  Ref<LVBasicAnimation> a = LVBasicAnimation::animationWithKeyPath("transform.rotation");
  a->setDuration(2);
  // Only the from and to values are given. The by value is left unset on purpose for the null
  // check below.
  a->setFromValue(MRNumber::numberWithDouble(0).get());
  a->setToValue(MRNumber::numberWithDouble(1).get());
  a->setCumulative(true);
  a->setAdditive(true);
  a->setRemovedOnCompletion(false);
  a->setRoundsToInteger(true);
  a->setEndAngle(0.5f);
  a->setFrameInterval(0.25);
  a->setTimingFunction(LVMediaTimingFunction::functionWithName("easeIn").get());
  a->setValueFunction(LVValueFunction::functionWithName("rotateZ"));
  // Without a layer there is no target to look the property up on, yet a copy is still made.
  Ref<LV::Render::Animation> r = a->copyRenderAnimationForLayer(nullptr);
  ASSERT_TRUE(r && r->type() == LV::Render::kTypeBasicAnimation);
  auto* b = static_cast<LV::Render::BasicAnimation*>(r.get());
  // Compares the whole flag word, so any extra bit fails too, for instance kFlagBuiltinProperty,
  // which an opacity animation gets when copied for a layer.
  EXPECT_EQ(b->flags(), LV::Render::Animation::kFlagEnabled | LV::Render::Animation::kFlagAdditive |
                            LV::Render::Animation::kFlagCumulative | LV::Render::BasicAnimation::kFlagRoundsToInteger);
  // The render side does not keep the key path as a string, so it is turned back into text for the
  // comparison.
  EXPECT_EQ(text(LV::Render::key_path_copy_string(b->property()).get()), "transform.rotation");
  ASSERT_TRUE(b->timing_function());
  // The control point is kept in single precision and widened on reading. double(0.42f) is not
  // equal to the double 0.42, so the expectation has to take the same route.
  EXPECT_EQ(b->timing_function()->values()[0], double(0.42f));
  EXPECT_EQ(b->frame_interval(), 0.25f);
  EXPECT_EQ(b->end_angle(), 0.5);
  // Never set on the animation, so it reads as 0 next to the end angle of 0.5.
  EXPECT_EQ(b->start_angle(), 0);
  ASSERT_TRUE(b->function());
  // The function's name "rotateZ" arrives as a render constant rather than as text.
  EXPECT_EQ(b->function()->name(), LV::Render::kFunctionRotateZ);
  ASSERT_TRUE(b->to() && b->to()->type() == LV::Render::kTypeVector);
  // An unset value stays null and is not replaced by a zero vector.
  EXPECT_FALSE(b->by());
  EXPECT_EQ(b->timing()->duration(), 2);
  // The render value of an animation is its copy for no layer.
  EXPECT_EQ(a->copyRenderValue()->type(), LV::Render::kTypeBasicAnimation);
  // The base class has none.
  EXPECT_FALSE(LVAnimation::animation()->copyRenderAnimationForLayer(nullptr));
}

TEST(Animation, RenderCopiesForALayer) {
  MRAutoreleasePool pool;
  Ref<LVLayer> layer = MRMake<LVLayer>();
  Ref<LVBasicAnimation> opacity = LVBasicAnimation::animationWithKeyPath("opacity");
  opacity->setToValue(MRNumber::numberWithDouble(1).get());
  // With a layer, the key path is checked against the properties the render layer has. Opacity is
  // one of them and can change without the content being drawn again.
  Ref<LV::Render::Animation> r = opacity->copyRenderAnimationForLayer(layer.get());
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->flags() & LV::Render::Animation::kFlagBuiltinProperty);
  EXPECT_FALSE(r->flags() & LV::Render::Animation::kFlagNeedsRedisplay);
  EXPECT_EQ(opacity->propertyFlagsForLayer(layer.get()), kLVAnimationEvaluatedByRender);

  Ref<LVBasicAnimation> bounds = LVBasicAnimation::animationWithKeyPath("bounds.size");
  bounds->setToValue(MRValue::valueWithSize({1, 1}).get());
  r = bounds->copyRenderAnimationForLayer(layer.get());
  ASSERT_TRUE(r);
  // Changing the size calls for redrawing, even on a layer that still has its default settings.
  EXPECT_TRUE(r->flags() & LV::Render::Animation::kFlagNeedsRedisplay);

  // A property the render layer lacks stays on the client.
  Ref<LVBasicAnimation> custom = LVBasicAnimation::animationWithKeyPath("someCustomKey");
  custom->setToValue(MRNumber::numberWithDouble(1).get());
  // Null means there is nothing to hand to the render side, so callers must check the result.
  // propertyFlagsForLayer then names the client as the evaluator.
  EXPECT_FALSE(custom->copyRenderAnimationForLayer(layer.get()));
  EXPECT_EQ(custom->propertyFlagsForLayer(layer.get()), kLVAnimationEvaluatedByClient);
  // Such a key path gets neither evaluator flag, unlike someCustomKey above. The outcome rests on
  // nothing having used this key earlier in the process, so the name should not be reused in
  // another test.
  Ref<LVBasicAnimation> unknown = LVBasicAnimation::animationWithKeyPath("neverAnAtomBeforeThisTest.x");
  EXPECT_EQ(unknown->propertyFlagsForLayer(layer.get()), 0u);
}

TEST(Animation, RenderCopyOfAKeyframeAnimation) {
  MRAutoreleasePool pool;
  Ref<LVKeyframeAnimation> k = LVKeyframeAnimation::animationWithKeyPath("opacity");
  k->setDuration(1);
  // The uneven steps of 10 and 20 matter for the paced case below, where even steps could not be
  // told apart from evenly spaced times.
  k->setValues(MRArray::arrayWithObjects({MRNumber::numberWithDouble(0).get(), MRNumber::numberWithDouble(10).get(),
                                          MRNumber::numberWithDouble(30).get()})
                   .get());
  k->setKeyTimes(MRArray::arrayWithObjects({MRNumber::numberWithDouble(0).get(), MRNumber::numberWithDouble(0.2).get(),
                                            MRNumber::numberWithDouble(1).get()})
                     .get());
  k->setTimingFunctions(MRArray::arrayWithObjects({LVMediaTimingFunction::functionWithName("easeOut").get()}).get());
  Ref<LV::Render::Animation> r = k->copyRenderAnimationForLayer(nullptr);
  ASSERT_TRUE(r && r->type() == LV::Render::kTypeKeyframeAnimation);
  auto* kr = static_cast<LV::Render::KeyframeAnimation*>(r.get());
  ASSERT_TRUE(kr->values());
  EXPECT_EQ(kr->values()->count(), 3u);
  ASSERT_TRUE(kr->times());
  // Key times pass through single precision, so the expectation is 0.2f widened to double.
  EXPECT_EQ(kr->times()->values()[1], double(0.2f));
  ASSERT_TRUE(kr->timing_functions());
  // Counts numbers, not functions: the one timing function is a curve with two control points,
  // which makes four values.
  EXPECT_EQ(kr->timing_functions()->count(), 4u);
  EXPECT_EQ(kr->calculation_mode(), LV::Render::kCalculationLinear);

  // Paced: the render copy spaces its own key times; none are sent.
  k->setCalculationMode("paced");
  r = k->copyRenderAnimationForLayer(nullptr);
  kr = static_cast<LV::Render::KeyframeAnimation*>(r.get());
  ASSERT_TRUE(kr->times());
  // Paced times follow the distance covered. The values 0, 10, 30 are 10 and 20 apart, so the
  // middle one falls at 10 / 30 instead of the 0.2 set as its key time.
  EXPECT_NEAR(kr->times()->values()[1], 1.0 / 3, 1e-12);
  // The animation still holds its easeOut function, but in paced mode it is left out of the render
  // copy.
  EXPECT_FALSE(kr->timing_functions());

  // An unknown mode is logged and counts as linear.
  k->setCalculationMode("cubic");
  // Capture starts after the mode has been set, so the message must come from
  // calculationModeCode(). The full text is compared, so a second line would fail as well.
  testing::internal::CaptureStderr();
  EXPECT_EQ(k->calculationModeCode(), LV::Render::kCalculationLinear);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "unknown animation calculation mode: cubic\n");

  // Along a path: a render path and the rotation flag.
  Ref<DXPath> path = DXPathCreateMutable();
  DXPathMoveToPoint(path.get(), nullptr, 0, 0);
  DXPathAddLineToPoint(path.get(), nullptr, 10, 0);
  Ref<LVKeyframeAnimation> along = LVKeyframeAnimation::animationWithKeyPath("position");
  // A path takes the place of a list of values, which is why the render copy's values are null
  // further down.
  along->setPath(path.get());
  along->setRotationMode("autoReverse");
  r = along->copyRenderAnimationForLayer(nullptr);
  kr = static_cast<LV::Render::KeyframeAnimation*>(r.get());
  ASSERT_TRUE(kr->path() && kr->path()->type() == LV::Render::kTypePath);
  // The animation keeps its own copy of the path.
  DXPathAddLineToPoint(path.get(), nullptr, 20, 20);
  EXPECT_FALSE(DXPathEqualToPath(along->path(), path.get()));
  // The kept copy is immutable although the caller's path was created mutable.
  EXPECT_FALSE(along->path()->isMutable());
  // One segment is the single line; the opening move is not counted. The line added to the
  // caller's path after the copy was made does not appear either.
  EXPECT_EQ(static_cast<LV::Render::Path*>(kr->path())->segment_count(), 1u);
  EXPECT_FALSE(kr->values());
  EXPECT_TRUE(kr->flags() & LV::Render::KeyframeAnimation::kFlagRotateAutoReverse);
}

// Stands in for a layer: records what runActionForKey:object:arguments:
// adds to it.
class ActionTarget : public MRObject {
  MR_DECLARE_CLASS(ActionTarget, MRObject)
 public:
  ActionTarget() = default;
  // Keeps the animation as a bare pointer without retaining it, so it may be compared only while
  // the caller still holds the animation. The key is copied as text, and a null key becomes an
  // empty string.
  void addAnimation(MRObject* animation, MRObject* key) {
    added = animation;
    this->key = key ? static_cast<MRString*>(key)->UTF8String() : "";
  }
  MRObject* added = nullptr;
  std::string key;
};

}  // namespace

MR_DEFINE_CLASS(ActionTarget, MRObject, [](MRClass* cls) {
  // The selector must be spelled exactly as the animation sends it, since the message is looked up
  // by selector and not by the C++ method's name.
  cls->addMethod(MR_SELECTOR("addAnimation:forKey:"), MRImplementation<&ActionTarget::addAnimation>());
})

namespace {

TEST(Animation, AttributeDescriptions) {
  MRAutoreleasePool pool;
  // Reduces one field of a key's description to text so that all kinds compare alike. A missing
  // description and a missing field both give "(none)", and anything that is neither string nor
  // number gives "(object)".
  auto entry = [](const MRClass* cls, const char* key, const char* field) -> std::string {
    Ref<MRDictionary> d = LVObject_attributesForKey(cls, S(key).get());
    MRObject* v = d ? d->objectForKey(S(field).get()) : nullptr;
    if (!v) return "(none)";
    if (v->isKindOfClass(MRString::classRecord())) return static_cast<MRString*>(v)->UTF8String();
    if (v->isKindOfClass(MRNumber::classRecord())) return std::to_string(static_cast<MRNumber*>(v)->doubleValue());
    return "(object)";
  };
  // Numbers go through std::to_string on both sides, so -2 is compared as "-2.000000".
  EXPECT_EQ(entry(LVAnimation::classRecord(), "speed", "sliderMin"), std::to_string(-2.0));
  EXPECT_EQ(entry(LVAnimation::classRecord(), "beginTime", "subtype"), "time");
  EXPECT_EQ(entry(LVAnimation::classRecord(), "timingFunction", "type"), "LVMediaTimingFunction");
  EXPECT_EQ(entry(LVBasicAnimation::classRecord(), "fromValue", "type"), "<keyPath>");
  // Duration is a property of the base class; asking through the subclass must still find its
  // description.
  EXPECT_EQ(entry(LVBasicAnimation::classRecord(), "duration", "subtype"), "timeInterval");
  EXPECT_EQ(entry(LVKeyframeAnimation::classRecord(), "calculationMode", "subtype"), "enum");
  EXPECT_EQ(entry(LVKeyframeAnimation::classRecord(), "keyTimes", "max"), std::to_string(1.0));
  // This shows only that a list of names is present, not what it holds.
  EXPECT_EQ(entry(LVKeyframeAnimation::classRecord(), "fillMode", "enumNames"), "(object)");
}

TEST(Animation, UndefinedKeysActionsAndRenderValues) {
  MRAutoreleasePool pool;
  Ref<LVBasicAnimation> a = LVBasicAnimation::animationWithKeyPath("opacity");
  a->setDuration(1);
  a->setToValue(MRNumber::numberWithDouble(1).get());
  // Any key stores a retained object, with the same immutability.
  Ref<MRString> note = S("a note");
  a->setValue_forKey(note.get(), S("myOwnKey").get());
  // Compares addresses: the very object that was stored comes back, not an equal copy.
  EXPECT_EQ(a->valueForKey(S("myOwnKey").get()).get(), note.get());
  // A key that was never set reads as null and raises nothing.
  EXPECT_FALSE(a->valueForKey(S("neverSetKey").get()));

  // As a layer action the animation adds itself to the object.
  Ref<ActionTarget> target = MRMake<ActionTarget>();
  // Sent as a message, the way a layer would run an action. The casts make each argument a plain
  // MRObject pointer, because the send takes its argument types from what is passed and a bare
  // nullptr has no object type.
  MRSend<void>(a.get(), MR_SELECTOR("runActionForKey:object:arguments:"), static_cast<MRObject*>(S("fade").get()),
               static_cast<MRObject*>(target.get()), static_cast<MRObject*>(nullptr));
  EXPECT_EQ(target->added, a.get());
  // The action key is handed on as the key under which the animation is added.
  EXPECT_EQ(target->key, "fade");

  // Render values: the render copy, the value function's shared function,
  // a path's render path.
  Ref<LV::Render::Object> r = LV_copyRenderValue(a.get());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->type(), LV::Render::kTypeBasicAnimation);
  LVValueFunction* f = LVValueFunction::functionWithName("scaleX");
  // Compares addresses, so both routes must return one shared render function and not a new one
  // per call.
  EXPECT_EQ(LV_copyRenderValue(f).get(), f->copyRenderValue().get());
  Ref<DXPath> path = DXPathCreateMutable();
  DXPathMoveToPoint(path.get(), nullptr, 1, 2);
  Ref<LV::Render::Object> p = LV_copyRenderValue(path.get());
  ASSERT_TRUE(p);
  EXPECT_EQ(p->type(), LV::Render::kTypePath);
}

}  // namespace

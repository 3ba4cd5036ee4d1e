// Transitions, match-moves and groups on the client: their properties and
// defaults, their render copies, where a layer keeps a transition, and the
// client-side evaluation of match-moves and of groups that hold
// themselves.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "layer/animation/animation_group.h"
#include "layer/animation/match_move_animation.h"
#include "layer/animation/property_animation.h"
#include "layer/animation/transition.h"
#include "layer/commit/context.h"
#include "layer/transaction/transaction.h"
#include "layer/transaction/transaction_class.h"
#include "layer/filters/lv_filter.h"
#include "layer/tree/layer.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/number.h"
#include "platform/razador/value.h"
#include "platform/runtime/autorelease_pool.h"
#include "platform/runtime/message.h"
#include "render/animation/match_move_animation.h"
#include "render/animation/transition_animation.h"
#include "tests/layer/layer_test_support.h"

namespace {

using LV::Render::Animation;
using LV::Render::MatchMoveAnimation;
using LV::Render::TransitionAnimation;

// Interned names compare by identity: two calls with the same text give the same atom, so the
// tests can compare a render copy's type with atom("push") through EXPECT_EQ.
LVAtom atom(const char* name) { return LVInternAtomWithCString(name, true); }

class ClientAnimationKinds : public LayerTest {};

// Copies the transition for no layer at all, so the checks that follow depend on the transition's
// own properties. The kind is tested before the downcast because the copy comes back typed as the
// base Animation, and a static_cast checks nothing at run time.
Ref<TransitionAnimation> render_copy(LVTransition* t) {
  Ref<Animation> a = t->copyRenderAnimationForLayer(nullptr);
  EXPECT_TRUE(a && a->type() == LV::Render::kTypeTransitionAnimation);
  return Ref<TransitionAnimation>(static_cast<TransitionAnimation*>(a.get()));
}

TEST_F(ClientAnimationKinds, TransitionDefaultsAndRenderCopies) {
  MRAutoreleasePool pool;
  Ref<LVTransition> t = LVTransition::transition();
  EXPECT_STREQ(t->type()->UTF8String(), "fade");
  EXPECT_EQ(t->subtype(), nullptr);
  EXPECT_EQ(t->startProgress(), 0);
  EXPECT_EQ(t->endProgress(), 1);
  // Exact equality, not a mask: the flag for evaluation on the render side must be the one flag
  // reported, even with no layer to ask.
  EXPECT_EQ(t->propertyFlagsForLayer(nullptr), kLVAnimationEvaluatedByRender);
  t->setDuration(1);
  Ref<TransitionAnimation> fade = render_copy(t.get());
  EXPECT_EQ(fade->transition_type(), atom("fade"));
  // An untouched transition must leave this bit clear. The push copy and the filtered copy below
  // have it set, so it follows from the properties set in between and is no constant of the kind.
  EXPECT_FALSE(fade->flags() & Animation::kFlagBuiltinProperty);
  EXPECT_EQ(fade->end_progress(), 1);

  t->setType(kLVTransitionPush);
  t->setSubtype(kLVTransitionFromTop);
  t->setStartProgress(0.25f);
  t->setTransitionFlags(LVTransition::kCacheOldImage);
  // A fresh copy is taken after the setters because a render copy is a snapshot: fade, made
  // earlier, is a separate object and the later setters are checked on push.
  Ref<TransitionAnimation> push = render_copy(t.get());
  EXPECT_EQ(push->transition_type(), atom("push"));
  EXPECT_EQ(push->subtype(), atom("fromTop"));
  // 0.25 is a power of two and so exact in float and double, which lets this be an equality check
  // with no tolerance.
  EXPECT_EQ(push->start_progress(), 0.25f);
  // The mask 0x0190 lets three bits through, 0x0100, 0x0080 and 0x0010. Two are expected, so the
  // check also demands that 0x0100 is clear.
  EXPECT_EQ(push->flags() & 0x0190, 0x0010 | 0x0080);  // built-in property, old image cached

  // With a filter the type is "filter", whatever type says.
  Ref<LVFilter> filter = LVFilter::filterWithType(Str("lighting").get());
  // The type is still push from above, which is what makes the next check meaningful: the filter
  // has to win over a type that was set explicitly.
  t->setFilter(filter.get());
  Ref<TransitionAnimation> filtered = render_copy(t.get());
  EXPECT_EQ(filtered->transition_type(), atom("filter"));
  ASSERT_TRUE(filtered->filter());
  // The copy carries two names once a filter is set: transition_type() gives the general filter
  // atom, and actual_type() gives the filter's own type, here lighting.
  EXPECT_EQ(filtered->actual_type(), atom("lighting"));
  EXPECT_TRUE(filtered->flags() & Animation::kFlagBuiltinProperty);
}

// The key given by the caller does not decide where a transition is stored. Both "one" and null
// lead to the key "transition", so the second add replaces the first. Reading the type back as
// reveal, and not the default fade, shows which of the two survived.
TEST_F(ClientAnimationKinds, ALayerKeepsOneTransition) {
  MRAutoreleasePool pool;
  Ref<LVLayer> layer = LVLayer::layer();
  Ref<LVTransition> first = LVTransition::transition();
  Ref<LVTransition> second = LVTransition::transition();
  second->setType(kLVTransitionReveal);
  layer->addAnimation_forKey(first.get(), Str("one").get());
  layer->addAnimation_forKey(second.get(), nullptr);
  Ref<MRArray> keys = layer->animationKeys();
  ASSERT_TRUE(keys);
  ASSERT_EQ(keys->count(), 1u);
  EXPECT_STREQ(static_cast<MRString*>(keys->objectAtIndex(0))->UTF8String(), "transition");
  Ref<LVAnimation> kept = layer->animationForKey(Str("transition").get());
  ASSERT_TRUE(kept);
  EXPECT_STREQ(static_cast<LVTransition*>(kept.get())->type()->UTF8String(), "reveal");
}

TEST_F(ClientAnimationKinds, MatchMoveDefaultsAndRenderCopy) {
  MRAutoreleasePool pool;
  Ref<LVMatchMoveAnimation> m = LVMatchMoveAnimation::animation();
  EXPECT_STREQ(m->keyPath()->UTF8String(), "position");
  EXPECT_FALSE(m->isAdditive());
  EXPECT_TRUE(m->appliesX() && m->appliesY() && m->appliesScale() && m->appliesRotation());
  Ref<LVLayer> source = LVLayer::layer();
  m->setSourceLayer(source.get());
  Ref<MRValue> p0 = MRValue::valueWithPoint({1, 2}), p1 = MRValue::valueWithPoint({3, 4});
  // The array holds bare pointers, so p0 and p1 must stay in scope until arrayWithObjects has been
  // called. They are named Refs for that reason.
  MRObject* points[] = {p0.get(), p1.get()};
  m->setSourcePoints(MRArray::arrayWithObjects(points, 2).get());
  m->setAdditive(true);
  m->setAppliesY(false);
  Ref<Animation> a = m->copyRenderAnimationForLayer(nullptr);
  ASSERT_TRUE(a && a->type() == LV::Render::kTypeMatchMoveAnimation);
  auto* r = static_cast<MatchMoveAnimation*>(a.get());
  // With appliesY off and additive on, the four terms on the right must be set and whatever else
  // the mask 0x0782 lets through must be clear. Leaving a bit out of the mask would hide a flag
  // that was set by mistake.
  EXPECT_EQ(r->flags() & 0x0782, 0x0080 | 0x0200 | 0x0400 | Animation::kFlagAdditive);
  // A layer is named on the render side by the address of its client object, widened to 64 bits.
  EXPECT_EQ(r->source_layer_id(), uint64_t(reinterpret_cast<uintptr_t>(source.get())));
  ASSERT_TRUE(r->source_points());
  // Points are flattened to x, y pairs: {1, 2} and {3, 4} become 1, 2, 3, 4, so two points count
  // as 4 values and index 3 is the second point's y.
  EXPECT_EQ(r->source_points()->count(), 4u);
  EXPECT_EQ(r->source_points()->values()[3], 4);
}

// Each row maps the layer's width onto the segment from the origin to p1. Row one: the segment is
// 10 long and the layer 20 wide, so the scale is 10 / 20 = 0.5, the position is the midpoint (5,
// 0) and the angle is 0. Row two turns the segment upright, giving (0, 5) and a quarter turn. Row
// three has no width to divide by, so the scale stays 1 while position and angle are still
// matched. The height of 10 plays no part.
TEST_F(ClientAnimationKinds, MatchMoveFollowsTwoPointsOfTheSuperlayer) {
  MRAutoreleasePool pool;
  // The source needs a presentation layer: it is committed to a context.
  LV::Context* context = new LV::Context;
  ASSERT_TRUE(context->connect_local());
  Ref<LVLayer> super = LVLayer::layer();
  LVTransaction::begin();
  super->setBounds({{0, 0}, {100, 100}});
  super->setPosition({50, 50});
  context->set_layer(super.get());
  LVTransaction::commit();
  // LVTransaction::commit() closes the transaction begun above. If one is still current after
  // that, it is committed too, so that the superlayer has reached the context before a match-move
  // reads it.
  if (LV::Transaction* t = LV::Transaction::get()) t->commit();
  struct Row {
    double width;
    double x, y, scale, angle;
    DXPoint p1;
  } rows[] = {{20, 5, 0, 0.5, 0, {10, 0}}, {20, 0, 5, 0.5, M_PI / 2, {0, 10}}, {0, 0, 5, 1, M_PI / 2, {0, 10}}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.width);
    Ref<LVLayer> layer = LVLayer::layer();
    layer->setBounds({{0, 0}, {row.width, 10}});
    super->addSublayer(layer.get());
    Ref<LVMatchMoveAnimation> m = LVMatchMoveAnimation::animation();
    m->setSourceLayer(super.get());
    Ref<MRValue> p0 = MRValue::valueWithPoint({0, 0}), p1 = MRValue::valueWithPoint(row.p1);
    MRObject* points[] = {p0.get(), p1.get()};
    m->setSourcePoints(MRArray::arrayWithObjects(points, 2).get());
    // The layer is passed in both layer arguments, so the result can be read straight back from
    // its position and transform.
    m->applyForTime(0, layer.get(), layer.get());
    EXPECT_NEAR(layer->position().x, row.x, 1e-9);
    EXPECT_NEAR(layer->position().y, row.y, 1e-9);
    const LVTransform3D t = layer->transform();
    // Checked apart from the scale because of the zero-width row, where 10 / 0 would put an
    // infinity or a NaN into the matrix.
    EXPECT_TRUE(std::isfinite(t.m11) && std::isfinite(t.m12));
    // For a scale s and an angle a, m11 is s cos a and m12 is s sin a, so hypot gives back s and
    // atan2 gives back a. Row two has m11 = 0 and m12 = 0.5.
    EXPECT_NEAR(std::hypot(t.m11, t.m12), row.scale, 1e-9);
    EXPECT_NEAR(std::atan2(t.m12, t.m11), row.angle, 1e-9);
    layer->removeFromSuperlayer();
  }
  // The context was made with a plain new and no Ref holds it, so it is shut down first and its
  // reference is then dropped by hand.
  context->invalidate();
  context->unref();
}

// Three walks over the members are tried in turn: copying, passing on the default duration and
// applying. Each meets the group again inside itself, so without a depth limit the recursion would
// run until the stack is used up. Reaching the end of the test is therefore part of what is
// checked.
TEST_F(ClientAnimationKinds, AGroupHoldingItselfStopsAtTheNestingLimit) {
  MRAutoreleasePool pool;
  Ref<LVBasicAnimation> fade = LVBasicAnimation::animationWithKeyPath("opacity");
  fade->setFromValue(MRNumber::numberWithDouble(0).get());
  fade->setToValue(MRNumber::numberWithDouble(1).get());
  fade->setDuration(1);
  Ref<LVAnimationGroup> group = MRMake<LVAnimationGroup>();
  group->setDuration(1);
  // The group's array holds the group itself beside the member.
  Ref<MRMutableArray> members = MRMutableArray::array();
  members->addObject(fade.get());
  members->addObject(group.get());
  group->setAnimations(members.get());
  EXPECT_TRUE(group->copyRenderAnimationForLayer(nullptr));
  group->setDefaultDuration(2);
  Ref<LVLayer> layer = LVLayer::layer();
  group->applyForTime(0.5, layer.get(), layer.get());
  // The fade runs from 0 to 1 over its own duration of 1, so time 0.5 gives 0.5. Had the default
  // duration of 2 replaced the explicit one, the value would be 0.5 / 2 = 0.25.
  EXPECT_NEAR(layer->opacity(), 0.5, 1e-6);
  group->setAnimations(nullptr);  // breaks the loop of references
}

}  // namespace

namespace {

// The description of a key in the class's LV_attributes table, or null.
MRDictionary* attribute_info(const MRClass* cls, const char* key) {
  // A dynamic_cast of null is null, so a missing table, a missing key and an entry of another kind
  // all come out as null. The absence checks at the end of the test rely on this. The pointer
  // returned is borrowed from the table and not retained.
  auto* table = dynamic_cast<MRDictionary*>(MRSend<MRObject*>(cls, MR_SELECTOR("LV_attributes")));
  if (!table) return nullptr;
  return dynamic_cast<MRDictionary*>(table->objectForKey(MRString::stringWithUTF8String(key).get()));
}

TEST(ClientAnimationAttributes, EachKindDescribesItsOwnKeysOverTheAnimationTable) {
  // One row checks one field of one key's description. When text is set, number is not looked at,
  // and the 0 in those rows is filler.
  struct Case {
    const MRClass* cls;
    const char* key;
    const char* field;
    const char* text;  // a string value, or null for a number
    double number;
  };
  const MRClass* group = LVAnimationGroup::classRecord();
  const MRClass* transition = LVTransition::classRecord();
  const MRClass* match = LVMatchMoveAnimation::classRecord();
  const Case cases[] = {
      {group, "animations", "type", "MRArray", 0},
      {group, "animations", "subtype", "LVAttributeAnimation", 0},
      {transition, "startProgress", "subtype", "float", 0},
      {transition, "startProgress", "min", nullptr, 0},
      {transition, "startProgress", "max", nullptr, 1},
      {transition, "endProgress", "type", "MRNumber", 0},
      {transition, "endProgress", "max", nullptr, 1},
      {transition, "filter", "type", "JXFilter", 0},
      {transition, "filter", "optional", nullptr, 1},
      {match, "sourceLayer", "type", "LVLayer", 0},
      {match, "sourcePoints", "type", "MRArray", 0},
      {match, "sourcePoints", "subtype", "point", 0},
      {match, "keyPath", "type", "MRString", 0},
      {match, "additive", "subtype", "bool", 0},
      {match, "appliesX", "subtype", "bool", 0},
      {match, "appliesY", "subtype", "bool", 0},
      {match, "appliesScale", "subtype", "bool", 0},
      {match, "appliesRotation", "subtype", "bool", 0},
      // The animation and media-timing keys come with every kind.
      {group, "removedOnCompletion", "subtype", "bool", 0},
      {transition, "duration", "subtype", "timeInterval", 0},
      {match, "fillMode", "subtype", "enum", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "." + c.field);
    MRDictionary* info = attribute_info(c.cls, c.key);
    // A fatal check, as the next line dereferences info. It ends the whole test at the first key
    // missing, and the trace set above names the row, such as startProgress.max.
    ASSERT_NE(info, nullptr);
    MRObject* value = info->objectForKey(MRString::stringWithUTF8String(c.field).get());
    ASSERT_NE(value, nullptr);
    if (c.text) {
      // Compared by value with isEqual, since the two strings are separate objects and their
      // pointers need not match.
      EXPECT_TRUE(value->isEqual(MRString::stringWithUTF8String(c.text).get()));
    } else {
      // Limits and yes-or-no fields such as optional are both stored as numbers, so one comparison
      // serves them: 1 stands for true.
      auto* n = dynamic_cast<MRNumber*>(value);
      ASSERT_NE(n, nullptr);
      EXPECT_EQ(n->doubleValue(), c.number);
    }
  }
  // The kinds' keys stay out of the shared animation table and each other's.
  EXPECT_EQ(attribute_info(LVAnimation::classRecord(), "startProgress"), nullptr);
  EXPECT_EQ(attribute_info(match, "animations"), nullptr);
  EXPECT_EQ(attribute_info(group, "sourceLayer"), nullptr);
}

}  // namespace

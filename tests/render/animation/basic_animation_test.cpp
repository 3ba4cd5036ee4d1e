// Basic animations applied by the evaluator: from, to and by values,
// additive and cumulative modes, rounding, value functions, object values,
// the order of application, validation without values, and next times.

#include <gtest/gtest.h>

#include <cmath>

#include "helvin/LVTransform3DFunctions.h"
#include "render/animation/function.h"
#include "render/context/handle.h"
#include "tests/render/animation/animation_test_support.h"

namespace {

using namespace LV::Render;
using namespace render_animation_test;

// Drives the evaluator with small animations whose results can be worked out by hand. The fixture
// gives each test a fresh model layer; its helper puts one animation on that layer, evaluates it
// and reads a key path from the presentation copy, leaving the model's own values alone. Tests
// about order, removal and scheduling go through a Handle, which keeps its own animation list. The
// final two tests need no fixture and look at how long value lists are buffered.
class BasicAnimationTest : public testing::Test {
 protected:
  Ref<Layer> model = Layer::new_layer();

  // The key path's values after evaluating the animation on the model
  // layer at the time; empty when nothing applied.
  std::vector<double> at(Animation *animation, double time, const char *property) {
    // Replaces the whole array, so animations from earlier calls in the same test no longer take
    // part.
    model->set_animations(array_of({animation}).get());
    Ref<Layer> copy = evaluate(model.get(), time);
    return copy ? read(copy.get(), property) : std::vector<double>{};
  }
};

TEST_F(BasicAnimationTest, StartAndEndValues) {
  model->set_opacity(0.2f);
  // These references own the vectors; the cases hold bare pointers to them.
  Ref<Vector> zero = values({0}), one = values({1}), half = values({0.5}), two = values({2}), three = values({3});
  // Progress is time divided by 2. From 1 by 2 runs 1 to 3 and gives 1.5 at a quarter. To 3 by 2
  // starts at 3 - 2 = 1 and gives 2 halfway. With the layer at 0.2, to 1 runs 0.2 to 1 and gives
  // 0.6, and by 0.5 runs 0.2 to 0.7 and gives 0.45.
  struct Case {
    const char *name;
    Object *from, *to, *by;
    double time;  // of a 2-second animation
    double expected;
  } cases[] = {
      {"from and to", zero.get(), one.get(), nullptr, 0.5, 0.25},
      {"from and by", one.get(), nullptr, two.get(), 0.5, 1.5},
      {"to and by", nullptr, three.get(), two.get(), 1, 2},
      {"from to the model", zero.get(), nullptr, nullptr, 1, 0.1},
      {"to from the current value", nullptr, one.get(), nullptr, 1, 0.6},
      {"by from the current value", nullptr, nullptr, half.get(), 1, 0.45},
      {"from, to and by: by is not used", zero.get(), one.get(), three.get(), 1, 0.5},
  };
  for (const Case &c : cases) {
    auto animation = basic("zPosition", c.from, c.to, c.by, {.duration = 2});
    // This is the value that stands in for a missing start or end.
    model->set_z_position(0.2);
    const std::vector<double> got = at(animation.get(), c.time, "zPosition");
    ASSERT_EQ(got.size(), 1u) << c.name;
    EXPECT_NEAR(got[0], c.expected, 1e-12) << c.name;
  }
}

TEST_F(BasicAnimationTest, OutsideTheActiveIntervalNothingIsCopied) {
  auto animation = basic("opacity", values({0}).get(), values({1}).get(), nullptr, {.begin = 1, .duration = 2});
  model->set_animations(array_of({animation.get()}).get());
  // The animation is active from 1 to 3. Outside that span the result is null, not an unchanged
  // copy, so callers can tell that nothing ran.
  EXPECT_EQ(evaluate(model.get(), 0.5), nullptr);
  EXPECT_EQ(evaluate(model.get(), 3.5), nullptr);
  EXPECT_NE(evaluate(model.get(), 1.5), nullptr);
  // Disabled animations are skipped.
  animation->change_flags(0, Animation::kFlagEnabled);
  // The same time gave a copy just above, so the cleared flag alone makes the difference.
  EXPECT_EQ(evaluate(model.get(), 1.5), nullptr);
}

TEST_F(BasicAnimationTest, PointsAndAdditiveWrites) {
  auto move = basic("position", values({0, 0}).get(), values({10, 20}).get());
  // Two numbers are enough to animate a position; the third one read back is the untouched 0.
  EXPECT_EQ(at(move.get(), 0.5, "position"), (std::vector<double>{5, 10, 0}));
  model->set_opacity(0.5f);
  auto add = basic("opacity", values({0}).get(), values({0.5}).get(), nullptr, {},
                   Animation::kFlagEnabled | Animation::kFlagAdditive);
  // Halfway the animation gives 0.25, which is added to the model's 0.5. The tolerance is wide
  // because opacity is a float.
  EXPECT_NEAR(at(add.get(), 0.5, "opacity")[0], 0.75, 1e-6);
  // The model layer is not changed.
  EXPECT_EQ(model->opacity(), 0.5f);
}

TEST_F(BasicAnimationTest, RoundsToInteger) {
  // Rounding applies to the interpolated value: 2.6 becomes 3 and 2.4 becomes 2. The middle row
  // tells the rule apart from rounding to even, which would give 2 for 2.5.
  auto animation = basic("zPosition", values({0}).get(), values({10}).get(), nullptr, {},
                         Animation::kFlagEnabled | BasicAnimation::kFlagRoundsToInteger);
  EXPECT_EQ(at(animation.get(), 0.26, "zPosition"), std::vector<double>{3});
  EXPECT_EQ(at(animation.get(), 0.25, "zPosition"), std::vector<double>{3});  // 2.5, away from zero
  EXPECT_EQ(at(animation.get(), 0.24, "zPosition"), std::vector<double>{2});
}

// At 2.5 two iterations are complete, worth a quarter turn each, and the third is halfway through
// its own: pi/2 + pi/2 + pi/4 = 1.25 pi.
TEST_F(BasicAnimationTest, CumulativeTransformsStepOncePerIteration) {
  const LVTransform3D identity = LVTransform3DIdentity;
  const LVTransform3D quarter = LVTransform3DMakeRotation(M_PI / 2, 0, 0, 1);
  auto animation = basic("transform", Vector::new_vector(16, &identity.m11).get(),
                         Vector::new_vector(16, &quarter.m11).get(), nullptr, {.duration = 1, .repeat = 3},
                         Animation::kFlagEnabled | Animation::kFlagCumulative);
  const std::vector<double> got = at(animation.get(), 2.5, "transform");
  const LVTransform3D expected = LVTransform3DMakeRotation(M_PI * 1.25, 0, 0, 1);
  ASSERT_EQ(got.size(), 16u);
  // Reads the matrix as 16 consecutive numbers starting at m11, the same layout that the vectors
  // above were filled from.
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(got[i], (&expected.m11)[i], 1e-9) << i;

  // Numbers add the last value once per iteration.
  auto number = basic("zPosition", values({1}).get(), values({3}).get(), nullptr, {.duration = 1, .repeat = 4},
                      Animation::kFlagEnabled | Animation::kFlagCumulative);
  // Three finished iterations add 3 each, and the fourth is halfway from 1 to 3 at 2, which makes
  // 11.
  EXPECT_EQ(at(number.get(), 3.5, "zPosition"), std::vector<double>{3 * 3 + 2});
}

TEST_F(BasicAnimationTest, CumulativeStepsOfHugeIterationsDoNotLoop) {
  const LVTransform3D identity = LVTransform3DIdentity;
  const LVTransform3D quarter = LVTransform3DMakeRotation(M_PI / 2, 0, 0, 1);
  auto animation = basic("transform", Vector::new_vector(16, &identity.m11).get(),
                         Vector::new_vector(16, &quarter.m11).get(), nullptr, {.duration = 1e-3f, .repeat = INFINITY},
                         Animation::kFlagEnabled | Animation::kFlagCumulative);
  // About two billion iterations at the time: computed by squaring.
  EXPECT_EQ(at(animation.get(), 3e6, "transform").size(), 16u);
}

// The angle is interpolated first and the function applied afterwards, so halfway to pi/2 gives a
// true rotation by pi/4 and not a blend of two matrices.
TEST_F(BasicAnimationTest, ValueFunctions) {
  auto rotate = basic("transform", values({0}).get(), values({M_PI / 2}).get());
  rotate->set_function(NamedFunction::new_function(kFunctionRotateZ).get());
  const std::vector<double> got = at(rotate.get(), 0.5, "transform");
  const LVTransform3D expected = LVTransform3DMakeRotation(M_PI / 4, 0, 0, 1);
  ASSERT_EQ(got.size(), 16u);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(got[i], (&expected.m11)[i], 1e-12) << i;

  // A function taking 3 inputs on a 1-value property writes nothing.
  auto scale = basic("transform", values({1}).get(), values({2}).get());
  scale->set_function(NamedFunction::new_function(kFunctionScale).get());
  model->set_animations(array_of({scale.get()}).get());
  Ref<Layer> copy = evaluate(model.get(), 0.5);
  ASSERT_TRUE(copy);
  // The animation was active, so a copy exists; its null transform shows that the property was
  // never written.
  EXPECT_EQ(copy->transform(), nullptr);
}

TEST_F(BasicAnimationTest, ObjectValuesAreBlendedAsObjects) {
  Ref<Vector> a = values({1}), b = values({2});
  auto animation = basic("contents", a.get(), b.get(), nullptr, {.duration = 2});
  model->set_animations(array_of({animation.get()}).get());
  Ref<Layer> start = evaluate(model.get(), 0);
  ASSERT_TRUE(start);
  // At the start the copy holds the from object itself, not an equal one.
  EXPECT_EQ(start->contents(), a.get());
  // Vectors do not blend as objects: the key path is cleared between.
  model->set_contents(b.get());
  Ref<Layer> middle = evaluate(model.get(), 1);
  ASSERT_TRUE(middle);
  EXPECT_EQ(middle->contents(), nullptr);
}

TEST_F(BasicAnimationTest, LaterAnimationsSeeWhatEarlierOnesWrote) {
  // Added in this order with one begin time: the handle keeps them so,
  // the layer's array holds them reversed, and they apply in the order
  // they were added.
  Ref<Handle> handle = Handle::new_handle(nullptr);
  handle->set_layer(model);
  auto first = basic("zPosition", values({5}).get(), values({5}).get());
  auto second = basic("zPosition", values({7}).get(), values({7}).get());
  auto third = basic("zPosition", values({1}).get(), values({1}).get(), nullptr, {},
                     Animation::kFlagEnabled | Animation::kFlagAdditive);
  first->set_sequence_number(1);
  second->set_sequence_number(2);
  third->set_sequence_number(3);
  // The calls run from sequence number 3 down to 1, while the expected result needs the animations
  // applied from 1 up to 3.
  handle->add_animation(third.get());
  handle->add_animation(second.get());
  handle->add_animation(first.get());
  // The evaluate helper works from the layer's array, so the handle's list has to be carried over
  // first.
  model->set_animations(handle->copy_animations().get());
  Ref<Layer> copy = evaluate(model.get(), 0.5);
  ASSERT_TRUE(copy);
  // The 7 replaces the 5 and the additive 1 comes last. Any other order would end at 5, 6 or 7.
  EXPECT_EQ(read(copy.get(), "zPosition"), std::vector<double>{8});
  handle->invalidate();
}

TEST_F(BasicAnimationTest, ValidationStartsAtWhatTheOtherAnimationsGive) {
  model->set_z_position(1);
  auto running = basic("zPosition", values({4}).get(), values({4}).get(), nullptr, {.duration = 10});
  model->set_animations(array_of({running.get()}).get());
  auto late = basic("zPosition", nullptr, nullptr, nullptr, {.begin = 2, .duration = 2});
  // Validation does more than answer yes or no: it fills in the missing from value on the
  // animation, as the next checks show.
  ASSERT_TRUE(late->validate(model.get()));
  ASSERT_TRUE(late->from() && late->from()->type() == kTypeVector);
  // The layer's own value is 1, so 4 can only come from the running animation.
  EXPECT_EQ(static_cast<Vector *>(late->from())->values()[0], 4);
  // Alone on the layer it runs from 4 to the model value 1.
  EXPECT_NEAR(at(late.get(), 3, "zPosition")[0], 2.5, 1e-12);

  // Validation fails for a property the layer does not know and, below, for an animation without a
  // timing.
  auto nothing = basic("noSuchProperty", nullptr, nullptr, nullptr);
  EXPECT_FALSE(nothing->validate(model.get()));
  auto untimed = basic("zPosition", values({1}).get(), nullptr);
  untimed->set_timing(nullptr);
  EXPECT_FALSE(untimed->validate(model.get()));
}

TEST_F(BasicAnimationTest, EvaluatingAHandleRetiresAndSchedules) {
  Ref<Handle> handle = Handle::new_handle(nullptr);
  handle->set_layer(model);
  // Active from 5 to 7. The calls below move forward through the times before, during and after
  // that span, and the last one changes the handle, so their order matters.
  auto soon = basic("zPosition", values({0}).get(), values({1}).get(), nullptr, {.begin = 5, .duration = 2},
                    Animation::kFlagEnabled | Animation::kFlagRemovedOnCompletion);
  handle->add_animation(soon.get());

  AnimationFrame before = evaluate_animations(handle.get(), 1);
  EXPECT_EQ(before.presentation, nullptr);
  // Nothing has to be drawn before the begin time, so that is when to evaluate next.
  EXPECT_EQ(before.next_time, 5);

  AnimationFrame running = evaluate_animations(handle.get(), 6);
  ASSERT_TRUE(running.presentation);
  EXPECT_EQ(read(running.presentation.get(), "zPosition"), std::vector<double>{0.5});
  EXPECT_EQ(running.next_time, 6);  // every frame

  soon->set_frame_interval(0.25f);
  // With a frame interval the next time is the current one plus the interval, 6 + 0.25.
  EXPECT_EQ(evaluate_animations(handle.get(), 6).next_time, 6.25);

  // Time 7 is exactly the end, and the animation already counts as finished there.
  AnimationFrame after = evaluate_animations(handle.get(), 7);
  EXPECT_EQ(after.presentation, nullptr);
  EXPECT_EQ(after.next_time, INFINITY);
  // The finished animation is gone from both places, and each is null instead of an empty list.
  EXPECT_EQ(handle->animation_list(), nullptr);
  EXPECT_EQ(model->animations(), nullptr);
  handle->invalidate();
}

}  // namespace

namespace {

using namespace LV::Render;
using namespace render_animation_test;

TEST(PropertyAnimationValues, LongVectorsGoToTheHeapOrAreCut) {
  std::vector<double> long_values(40);
  for (size_t i = 0; i < long_values.size(); ++i) long_values[i] = double(i);
  Ref<Vector> vector = values(long_values);
  auto animation = basic("zPosition", vector.get(), vector.get());
  double buffer[16];
  double *result = nullptr;
  // The count tells how many values there are, and the result pointer where they are: 40 do not
  // fit into 16 places, so they go to memory that the caller frees.
  ASSERT_EQ(animation->animation_value(vector.get(), 16, buffer, &result), 40u);
  // Has to hold before the free below, which must not be handed the stack buffer.
  ASSERT_NE(result, buffer);
  EXPECT_EQ(result[39], 39);
  free(result);
  // Without a result pointer there is no way to return other memory, so the list is cut to what
  // the buffer holds.
  EXPECT_EQ(animation->animation_value(vector.get(), 16, buffer, nullptr), 16u);
  EXPECT_EQ(buffer[15], 15);
  EXPECT_EQ(animation->animation_value(nullptr, 16, buffer, nullptr), 0u);
  Ref<Layer> layer = Layer::new_layer();
  layer->set_z_position(2.5);
  // Given a layer instead of a vector, the call reads the animation's own property from it.
  EXPECT_EQ(animation->animation_value(layer.get(), 16, buffer, nullptr), 1u);
  EXPECT_EQ(buffer[0], 2.5);
}

TEST(PropertyAnimationValues, ResultsAboveTheStackBufferAreWrittenFromTheHeap) {
  // 600 values: more than the stack buffer holds. No property takes that
  // many, so the layer is left as it was.
  std::vector<double> many(600, 1.0);
  Ref<Vector> vector = values(many);
  auto animation = basic("zPosition", vector.get(), vector.get(), nullptr, {.duration = 1, .repeat = 3},
                         Animation::kFlagEnabled | Animation::kFlagCumulative);
  Ref<Layer> layer = Layer::new_layer();
  layer->set_animations(array_of({animation.get()}).get());
  // Time 1.5 lies in the second iteration, so the cumulative step has to handle all 600 values
  // too.
  Ref<Layer> copy = evaluate(layer.get(), 1.5);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->z_position(), 0);
}

}  // namespace

// Client-side evaluation of basic and keyframe animations against the
// render side: each animation is evaluated on the client (applyForTime
// into a presentation object) and, through its render copy, by the render
// evaluator, at a table of times; the two must agree. A few rows also
// carry the value they must give.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "helvin/LVTransform3DFunctions.h"
#include "layer/animation/animation_group.h"
#include "layer/animation/keyframe_animation.h"
#include "layer/animation/property_animation.h"
#include "layer/animation/timing_function.h"
#include "layer/animation/value_function.h"
#include "platform/dizuzi/path.h"
#include "platform/razador/array.h"
#include "platform/razador/number.h"
#include "platform/razador/value.h"
#include "platform/runtime/autorelease_pool.h"
#include "render/animation/evaluator.h"
#include "render/layers/layer.h"
#include "render/objects/array.h"
#include "render/objects/key_path.h"
#include "tests/layer/test_model.h"

namespace {

Ref<MRObject> num(double v) { return Ref<MRObject>(MRNumber::numberWithDouble(v).get()); }
Ref<MRObject> point(double x, double y) { return Ref<MRObject>(MRValue::valueWithPoint({x, y}).get()); }
Ref<MRArray> numbers(std::vector<double> v) {
  std::vector<Ref<MRObject>> held;
  std::vector<MRObject*> items;
  for (double x : v) {
    held.push_back(num(x));
    items.push_back(held.back().get());
  }
  return MRArray::arrayWithObjects(items.data(), items.size());
}

// A value as doubles: numbers 1, points 2, transforms 16.
std::vector<double> doubles_of(MRObject* o) {
  if (!o) return {};
  if (o->isKindOfClass(MRNumber::classRecord())) return {static_cast<MRNumber*>(o)->doubleValue()};
  auto* v = static_cast<MRValue*>(o);
  if (LVCompareTypeEncoding(v->objCType(), kLVValuePoint)) return {v->pointValue().x, v->pointValue().y};
  if (LVCompareTypeEncoding(v->objCType(), kLVValueTransform)) {
    const LVTransform3D m = v->LVTransform3DValue();
    return std::vector<double>(&m.m11, &m.m11 + 16);
  }
  return {};
}

std::vector<double> client_value(LVAnimation* a, const char* key, double t) {
  Ref<TestModel> presentation = MRMake<TestModel>();
  Ref<TestModel> model = MRMake<TestModel>();
  a->applyForTime(t, presentation.get(), model.get());
  return doubles_of(presentation->valueForKeyPath(S(key).get()).get());
}

std::vector<double> render_value(LVAnimation* a, const char* key, double t) {
  Ref<LV::Render::Animation> r = a->copyRenderAnimationForLayer(nullptr);
  EXPECT_TRUE(r);
  if (!r) return {};
  Ref<LV::Render::Layer> layer = LV::Render::Layer::new_layer();
  LV::Render::Object* items[] = {r.get()};
  layer->set_animations(LV::Render::Array::new_array(1, reinterpret_cast<const void* const*>(items), true, 0).get());
  LV::Render::AnimationEvaluator e(t, layer.get());
  e.first_pass();
  e.second_pass();
  const LV::Render::Layer* source = e.presentation ? e.presentation.get() : layer.get();
  LV::Render::KeyPath path = 0;
  LV::Render::key_path_set_cstring(&path, key);
  double buffer[16];
  double* result = buffer;
  const size_t n = source->get_keypath_value(path, 16, buffer, &result);
  std::vector<double> out(result, result + n);
  if (result != buffer) free(result);
  LV::Render::key_path_free(&path);
  return out;
}

struct Row {
  Row(double t) : t(t) {}
  Row(double t, std::vector<double> expected) : t(t), expected(std::move(expected)) {}
  double t;
  std::optional<std::vector<double>> expected;
};

// Timing curves are solved to 0.005 / duration on the render side and to
// 1e-5 on the client, and the client takes a keyframe value as it is
// within 0.001 of it: eased rows agree to this.
constexpr double kEased = 1e-3;

// Client and render side agree at every time (over the client's count of
// values: the render layer's position also holds z).
void expect_both_agree(LVAnimation* a, const char* key, const std::vector<Row>& rows, double tolerance = 1e-4) {
  for (const Row& row : rows) {
    const std::vector<double> client = client_value(a, key, row.t);
    const std::vector<double> render = render_value(a, key, row.t);
    ASSERT_FALSE(client.empty()) << key << " at " << row.t;
    ASSERT_GE(render.size(), client.size()) << key << " at " << row.t;
    for (size_t i = 0; i < client.size(); ++i)
      EXPECT_NEAR(client[i], render[i], tolerance) << key << "[" << i << "] at " << row.t;
    if (row.expected) {
      ASSERT_EQ(row.expected->size(), client.size()) << key << " at " << row.t;
      for (size_t i = 0; i < client.size(); ++i)
        EXPECT_NEAR(client[i], (*row.expected)[i], tolerance) << key << "[" << i << "] at " << row.t;
    }
  }
}

TEST(Evaluation, BasicAnimationsOnBothSides) {
  MRAutoreleasePool pool;
  // Eased, delayed, autoreversing, repeated, filled both ways.
  Ref<LVBasicAnimation> fade = LVBasicAnimation::animationWithKeyPath("opacity");
  fade->setFromValue(num(0.2).get());
  fade->setToValue(num(0.8).get());
  fade->setBeginTime(1);
  fade->setDuration(2);
  fade->setAutoreverses(true);
  fade->setRepeatCount(2);
  fade->setFillMode("both");
  fade->setTimingFunction(LVMediaTimingFunction::functionWithName("easeInEaseOut").get());
  expect_both_agree(fade.get(), "opacity",
                    {{0, {0.2}}, {0.5}, {1}, {1.3}, {2, {0.5}}, {2.9}, {3.5}, {4.7}, {5.2}, {8.5}, {20, {0.2}}}, kEased);

  // from and by, cumulative over three cycles, on a curve.
  Ref<LVBasicAnimation> move = LVBasicAnimation::animationWithKeyPath("position");
  move->setFromValue(point(0, 0).get());
  move->setByValue(point(10, 20).get());
  move->setDuration(1);
  move->setRepeatCount(3);
  move->setCumulative(true);
  move->setStartAngle(0.5f);
  move->setEndAngle(-0.3f);
  expect_both_agree(move.get(), "position", {{0.1}, {0.5}, {0.99}, {1.25}, {2.5}, {2.999}});

  // A number through a value function, added to the current transform.
  Ref<LVBasicAnimation> spin = LVBasicAnimation::animationWithKeyPath("transform");
  spin->setFromValue(num(0).get());
  spin->setToValue(num(M_PI / 2).get());
  spin->setDuration(2);
  spin->setAdditive(true);
  spin->setValueFunction(LVValueFunction::functionWithName("rotateZ"));
  const LVTransform3D quarter = LVTransform3DMakeRotation(M_PI / 4, 0, 0, 1);
  expect_both_agree(spin.get(), "transform", {{0}, {0.5}, {1, std::vector<double>(&quarter.m11, &quarter.m11 + 16)}, {1.9}});

  // A cumulative transform: iteration 2 at progress 0.5 is 225 degrees.
  Ref<LVBasicAnimation> turn = LVBasicAnimation::animationWithKeyPath("transform");
  turn->setFromValue(MRValue::valueWithLVTransform3D(LVTransform3DIdentity).get());
  turn->setToValue(MRValue::valueWithLVTransform3D(LVTransform3DMakeRotation(M_PI / 2, 0, 0, 1)).get());
  turn->setDuration(1);
  turn->setRepeatCount(3);
  turn->setCumulative(true);
  const LVTransform3D r225 = LVTransform3DMakeRotation(M_PI * 1.25, 0, 0, 1);
  expect_both_agree(turn.get(), "transform", {{0.3}, {2.5, std::vector<double>(&r225.m11, &r225.m11 + 16)}}, 1e-6);
}

// Groups: the members run at the group's progress times its duration, a
// group of duration 2 at progress 0.25 at local time 0.5.
TEST(Evaluation, GroupsOnBothSides) {
  MRAutoreleasePool pool;
  Ref<LVBasicAnimation> fade = LVBasicAnimation::animationWithKeyPath("opacity");
  fade->setFromValue(num(0).get());
  fade->setToValue(num(1).get());
  fade->setDuration(1);
  Ref<LVBasicAnimation> move = LVBasicAnimation::animationWithKeyPath("position");
  move->setFromValue(point(0, 0).get());
  move->setToValue(point(8, 4).get());
  move->setBeginTime(0.5);
  move->setDuration(1);
  MRObject* members[] = {fade.get(), move.get()};
  Ref<LVAnimationGroup> group = MRMake<LVAnimationGroup>();
  group->setAnimations(MRArray::arrayWithObjects(members, 2).get());
  group->setDuration(2);
  expect_both_agree(group.get(), "opacity", {{0.5, {0.5}}, {0.9, {0.9}}});
  expect_both_agree(group.get(), "position", {{0.5}, {1, {4, 2}}, {1.25, {6, 3}}});
  // Eased: the members follow the group's eased progress, whose solving
  // gap the group's duration stretches.
  group->setTimingFunction(LVMediaTimingFunction::functionWithName("easeIn").get());
  expect_both_agree(group.get(), "opacity", {{0.3}, {0.7}}, 2 * 2 * kEased);
}

TEST(Evaluation, StartAndEndValuesOnTheClient) {
  MRAutoreleasePool pool;
  Ref<TestModel> presentation = MRMake<TestModel>();
  Ref<TestModel> model = MRMake<TestModel>();
  auto opacity = [&] { return doubles_of(presentation->valueForKeyPath(S("opacity").get()).get())[0]; };
  Ref<LVBasicAnimation> a = LVBasicAnimation::animationWithKeyPath("opacity");
  a->setDuration(1);
  a->setFromValue(num(10).get());
  a->setByValue(num(5).get());
  a->applyForTime(0.5, presentation.get(), model.get());
  EXPECT_EQ(opacity(), 12.5);
  // Only a to value: from the presentation's current value.
  presentation->setValue_forKey(num(0.5).get(), S("opacity").get());
  Ref<LVBasicAnimation> to = LVBasicAnimation::animationWithKeyPath("opacity");
  to->setDuration(1);
  to->setToValue(num(1).get());
  to->applyForTime(0.5, presentation.get(), model.get());
  EXPECT_EQ(opacity(), 0.75);
  // Only a from value: toward the model's value.
  model->setValue_forKey(num(0).get(), S("opacity").get());
  Ref<LVBasicAnimation> from = LVBasicAnimation::animationWithKeyPath("opacity");
  from->setDuration(1);
  from->setFromValue(num(1).get());
  from->applyForTime(0.25, presentation.get(), model.get());
  EXPECT_EQ(opacity(), 0.75);
  // Disabled animations and animations without a key path apply nothing.
  from->setEnabled(false);
  from->applyForTime(0.5, presentation.get(), model.get());
  EXPECT_EQ(opacity(), 0.75);
  // Cumulative, not autoreversing: iteration 2 at progress 0.5 is 25.
  Ref<LVBasicAnimation> c = LVBasicAnimation::animationWithKeyPath("opacity");
  c->setDuration(1);
  c->setRepeatCount(3);
  c->setCumulative(true);
  c->setFromValue(num(0).get());
  c->setToValue(num(10).get());
  c->applyForTime(2.5, presentation.get(), model.get());
  EXPECT_EQ(opacity(), 25);
}

TEST(Evaluation, KeyframeAnimationsOnBothSides) {
  MRAutoreleasePool pool;
  // Key times with one timing function per segment.
  Ref<LVKeyframeAnimation> timed = LVKeyframeAnimation::animationWithKeyPath("opacity");
  timed->setValues(numbers({0, 0.5, 0.2, 1}).get());
  timed->setKeyTimes(numbers({0, 0.2, 0.7, 1}).get());
  timed->setTimingFunctions(MRArray::arrayWithObjects({LVMediaTimingFunction::functionWithName("easeIn").get(),
                                                       LVMediaTimingFunction::functionWithName("linear").get(),
                                                       LVMediaTimingFunction::functionWithName("easeOut").get()})
                                .get());
  timed->setDuration(2);
  expect_both_agree(timed.get(), "opacity", {{0.1}, {0.3}, {0.4, {0.5}}, {0.9}, {1.4, {0.2}}, {1.7}, {1.99}}, kEased);

  // Values 0, 10, 20 at key times 0, 0.2, 1.
  Ref<LVKeyframeAnimation> keyed = LVKeyframeAnimation::animationWithKeyPath("opacity");
  keyed->setValues(numbers({0, 10, 20}).get());
  keyed->setKeyTimes(numbers({0, 0.2, 1}).get());
  keyed->setDuration(1);
  expect_both_agree(keyed.get(), "opacity", {{0.1, {5}}, {0.6, {15}}});

  // Two values at key times 0, 0.5: the second is held after 0.5.
  Ref<LVKeyframeAnimation> held = LVKeyframeAnimation::animationWithKeyPath("opacity");
  held->setValues(numbers({0, 10}).get());
  held->setKeyTimes(numbers({0, 0.5}).get());
  held->setDuration(1);
  expect_both_agree(held.get(), "opacity", {{0.25, {5}}, {0.7, {10}}});

  // Discrete points: a until 1/3, b until 2/3, then c.
  Ref<LVKeyframeAnimation> steps = LVKeyframeAnimation::animationWithKeyPath("position");
  steps->setValues(MRArray::arrayWithObjects({point(0, 0).get(), point(10, 0).get(), point(10, 10).get()}).get());
  steps->setCalculationMode("discrete");
  steps->setDuration(3);
  expect_both_agree(steps.get(), "position",
                    {{0.5, {0, 0}}, {0.99, {0, 0}}, {1.01, {10, 0}}, {2.5, {10, 10}}});

  // Paced values 0, 10, 30: the first segment takes the first third.
  Ref<LVKeyframeAnimation> paced = LVKeyframeAnimation::animationWithKeyPath("opacity");
  paced->setValues(numbers({0, 10, 30}).get());
  paced->setCalculationMode("paced");
  paced->setDuration(3);
  expect_both_agree(paced.get(), "opacity", {{0.5, {5}}, {1, {10}}, {2, {20}}, {2.9}});

  // Cumulative values 0, 5, 10: iteration 2 at half the last segment.
  Ref<LVKeyframeAnimation> cumulative = LVKeyframeAnimation::animationWithKeyPath("opacity");
  cumulative->setValues(numbers({0, 5, 10}).get());
  cumulative->setCumulative(true);
  cumulative->setRepeatCount(3);
  cumulative->setDuration(1);
  expect_both_agree(cumulative.get(), "opacity", {{0.2}, {1.6}, {2.75, {27.5}}});
}

TEST(Evaluation, KeyframesAlongAPathOnBothSides) {
  MRAutoreleasePool pool;
  Ref<DXPath> path = DXPathCreateMutable();
  DXPathMoveToPoint(path.get(), nullptr, 0, 0);
  DXPathAddLineToPoint(path.get(), nullptr, 10, 0);
  DXPathAddQuadCurveToPoint(path.get(), nullptr, 20, 0, 20, 10);
  DXPathAddCurveToPoint(path.get(), nullptr, 20, 20, 10, 30, 0, 30);
  for (const char* rotation : {"auto", "autoReverse"}) {
    Ref<LVKeyframeAnimation> along = LVKeyframeAnimation::animationWithKeyPath("position");
    along->setPath(path.get());
    along->setRotationMode(rotation);
    along->setDuration(3);
    along->setRepeatCount(2);
    along->setCumulative(true);
    expect_both_agree(along.get(), "position", {{0.5, {5, 0}}, {1.5}, {2.2}, {3.5, {5, 30}}, {5.9}});
    expect_both_agree(along.get(), "transform", {{0.5}, {1.5}, {2.7}});
    // Along the first line the layer turns by 0 (or by pi reversed).
    const std::vector<double> m = client_value(along.get(), "transform", 0.5);
    EXPECT_NEAR(m[0], std::string(rotation) == "auto" ? 1 : -1, 1e-12);
  }
  // Paced along the path: positions by arc length on both sides.
  Ref<LVKeyframeAnimation> paced = LVKeyframeAnimation::animationWithKeyPath("position");
  paced->setPath(path.get());
  paced->setCalculationMode("paced");
  paced->setDuration(1);
  expect_both_agree(paced.get(), "position", {{0.05}, {0.3}, {0.6}, {0.95}}, 0.05);
}

}  // namespace

// Keyframe animations applied by the evaluator: segments with and without
// key times, held values, discrete and paced modes, per-segment timing
// curves, cumulative keyframes and the discrete frame schedule.

#include <gtest/gtest.h>

#include <cmath>

#include "render/animation/timing_function.h"
#include "tests/render/animation/animation_test_support.h"

namespace {

using namespace LV::Render;
using namespace render_animation_test;

class KeyframeAnimationTest : public testing::Test {
 protected:
  Ref<Layer> model = Layer::new_layer();

  // Replaces the model's whole animation list, so repeated calls do not pile up, then reads the
  // value from the evaluated copy and not from the model. A missing copy is reported and gives
  // NAN, which fails any EXPECT_NEAR in the caller.
  double at(Animation *animation, double time) {
    model->set_animations(array_of({animation}).get());
    Ref<Layer> copy = evaluate(model.get(), time);
    EXPECT_TRUE(copy);
    return copy ? read(copy.get(), "zPosition").at(0) : NAN;
  }
};

TEST_F(KeyframeAnimationTest, ValuesAtProgress) {
  struct Case {
    const char *name;
    std::vector<double> values, times;
    uint8_t mode;
    double progress, expected;
  } cases[] = {
      {"key times", {0, 10, 20}, {0, 0.2, 1}, kCalculationLinear, 0.1, 5},
      {"key times, second segment", {0, 10, 20}, {0, 0.2, 1}, kCalculationLinear, 0.6, 15},
      {"past the last key time", {1, 2}, {0, 0.5}, kCalculationLinear, 0.7, 2},
      {"even spacing", {0, 10, 30}, {}, kCalculationLinear, 0.75, 20},
      {"discrete a", {1, 2, 3}, {}, kCalculationDiscrete, 0.3, 1},
      {"discrete b", {1, 2, 3}, {}, kCalculationDiscrete, 0.5, 2},
      {"discrete c", {1, 2, 3}, {}, kCalculationDiscrete, 0.9, 3},
      {"discrete with key times", {1, 2, 3}, {0, 0.1, 0.2}, kCalculationDiscrete, 0.15, 2},
      {"one value is held", {4}, {}, kCalculationLinear, 0.6, 4},
  };
  // The progress is passed on as a time, so the helper's default timing must make the two
  // coincide. With key times {0, 0.2, 1}, 0.6 is halfway through the second segment, giving 15.
  // Three discrete values share the range in thirds, so 0.5 falls on the second one.
  for (const Case &c : cases) {
    std::vector<std::vector<double>> list;
    for (double v : c.values) list.push_back({v});
    auto animation = keyframes("zPosition", list, c.times, c.mode);
    EXPECT_NEAR(at(animation.get(), c.progress), c.expected, 1e-12) << c.name;
  }
}

TEST_F(KeyframeAnimationTest, TheLastValueIsHeldAtTheEnd) {
  // A last key time of 1 leaves an empty segment at progress 1.
  auto animation = keyframes("zPosition", {{0}, {10}, {20}}, {0, 0.5, 1});
  AnimationEvaluator e(0, model.get());
  // Calling apply directly hands over a progress of exactly 1, without going through the timing's
  // mapping from time to progress.
  animation->apply(e, 1.0, 0);
  ASSERT_TRUE(e.presentation);
  EXPECT_EQ(read(e.presentation.get(), "zPosition"), std::vector<double>{20});
}

TEST_F(KeyframeAnimationTest, PacedKeyTimes) {
  auto animation = keyframes("zPosition", {{0}, {10}, {30}}, {}, kCalculationPaced);
  // Stores key times in proportion to the distance covered: the steps are 10 and 20 long, so the
  // middle key lies at 10/30. Progress 1/6 is then half of the first segment, which gives 5.
  animation->update_paced_key_times();
  ASSERT_TRUE(animation->times());
  const Vector *times = animation->times();
  ASSERT_EQ(times->count(), 3u);
  EXPECT_EQ(times->values()[0], 0);
  EXPECT_NEAR(times->values()[1], 1.0 / 3, 1e-15);
  EXPECT_EQ(times->values()[2], 1);
  EXPECT_NEAR(at(animation.get(), 1.0 / 6), 5, 1e-9);
  // Values without length keep even spacing.
  auto still = keyframes("zPosition", {{2}, {2}}, {}, kCalculationPaced);
  still->update_paced_key_times();
  // A total distance of 0 offers nothing to divide by, so no key times are stored.
  EXPECT_EQ(still->times(), nullptr);
}

TEST_F(KeyframeAnimationTest, SegmentTimingCurves) {
  auto animation = keyframes("zPosition", {{0}, {10}, {20}}, {}, kCalculationLinear, {.duration = 2});
  // Each segment takes four numbers, x1, y1, x2, y2: the first four ease the first segment, the
  // last four the second.
  const double curves[8] = {0.42, 0, 1, 1, 0, 0, 0.58, 1};
  animation->set_timing_functions(Vector::new_vector(8, curves).get());
  // Two segments over 2 seconds last 1 second each, so times 0.5 and 1.5 are both at fraction 0.5
  // of their own segment. The epsilon matters, as another one could move the result by more than
  // the tolerance below.
  const double eased0 = LVMediaTimingFunctionSolve(0.42, 0, 1, 1, 0.5, 0.0025);
  const double eased1 = LVMediaTimingFunctionSolve(0, 0, 0.58, 1, 0.5, 0.0025);
  // The segment fraction is blended in single precision.
  EXPECT_NEAR(at(animation.get(), 0.5), 10 * eased0, 1e-5);
  EXPECT_NEAR(at(animation.get(), 1.5), 10 + 10 * eased1, 1e-5);
  // A curve list too short for the segment leaves it linear.
  animation->set_timing_functions(Vector::new_vector(4, curves).get());
  EXPECT_NEAR(at(animation.get(), 1.5), 15, 1e-12);
}

TEST_F(KeyframeAnimationTest, CumulativeKeyframesAddTheLastValue) {
  auto animation = keyframes("zPosition", {{0}, {5}, {10}}, {}, kCalculationLinear, {.duration = 1, .repeat = 3},
                             Animation::kFlagEnabled | Animation::kFlagCumulative);
  // Time 2.75 is 0.75 into the third cycle. The keyframes give 7.5 there, and the two finished
  // cycles add the last value, 10, twice.
  EXPECT_NEAR(at(animation.get(), 2.75), 27.5, 1e-12);
}

TEST_F(KeyframeAnimationTest, VectorsOfDifferentLengthsUseTheShorter) {
  auto animation = keyframes("position", {{0, 0, 0}, {10, 20}});
  model->set_animations(array_of({animation.get()}).get());
  Ref<Layer> copy = evaluate(model.get(), 0.5);
  ASSERT_TRUE(copy);
  // Only the two components that both keyframes have are interpolated, to 5 and 10; the third
  // reads as 0.
  EXPECT_EQ(read(copy.get(), "position"), (std::vector<double>{5, 10, 0}));
}

TEST_F(KeyframeAnimationTest, DiscreteAnimationsAskForTheEndOfTheSegment) {
  auto discrete = keyframes("zPosition", {{1}, {2}, {3}}, {}, kCalculationDiscrete, {.begin = 10, .duration = 3});
  double next = INFINITY;
  // The caller's value works as a running minimum, hence the start at INFINITY. Each of the three
  // values is shown for 1 second from time 10, so at 10.5 the next change is at 11.
  discrete->next_time(10.5, &next);
  EXPECT_NEAR(next, 11, 1e-9);
  next = 10.8;
  // The current segment ends at 12, later than the 10.8 already asked for, so the earlier time
  // stays.
  discrete->next_time(11.5, &next);
  EXPECT_EQ(next, 10.8);  // only lowered
  auto linear = keyframes("zPosition", {{1}, {2}, {3}}, {}, kCalculationLinear, {.begin = 10, .duration = 3});
  next = INFINITY;
  linear->next_time(10.5, &next);
  // A linear animation changes all the time, so it asks for the very time it was given.
  EXPECT_EQ(next, 10.5);
}

}  // namespace

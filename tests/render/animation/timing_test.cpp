// Render timing: active durations, the parent-to-local mapping with repeat,
// autoreverse, speed and fill, the inverse mapping, the next cycle, the
// animation's progress and iteration, and the printout.

#include <gtest/gtest.h>

#include <cmath>

#include "render/animation/animation.h"
#include "tests/render/animation/animation_test_support.h"
#include "tests/render/render_test_support.h"

namespace {

using namespace LV::Render;
using render_animation_test::make_timing;
using render_animation_test::TimingSpec;
using render_test::captured_log;

constexpr uint16_t kAutoreverses = Timing::kFlagAutoreverses;
constexpr uint16_t kForwards = Timing::kFlagFillsForwards;
constexpr uint16_t kBackwards = Timing::kFlagFillsBackwards;
constexpr uint16_t kRepeatDuration = Timing::kFlagRepeatDuration;

// The numbers themselves are pinned because they are part of the encoded record; renumbering a
// flag would change what a record means. The end time flag has a bit of its own beside those four.
TEST(RenderTiming, FlagsAsTheRecordEncodesThem) {
  EXPECT_EQ(kAutoreverses, 0x1);
  EXPECT_EQ(kForwards, 0x2);
  EXPECT_EQ(kBackwards, 0x4);
  EXPECT_EQ(kRepeatDuration, 0x8);
  EXPECT_EQ(Timing::kFlagEndTimeCached, 0x10);
}

// The active length is duration times repeat, doubled by autoreverse and divided by the size of
// the speed: 2 * 3 * 2 = 12, and 2 / 0.5 = 4 for speed -0.5. With the repeat duration flag, repeat
// is itself the total length before speed, so 10 at speed 2 gives 5.
TEST(RenderTiming, ActiveDurations) {
  struct Case {
    TimingSpec timing;
    double active;
  } cases[] = {
      {{.duration = 2, .repeat = 3, .flags = kAutoreverses}, 12},
      {{.duration = 2, .repeat = 3}, 6},
      {{.duration = 2}, 2},
      {{.duration = 2, .flags = kAutoreverses}, 4},
      {{.duration = 2, .repeat = 5, .flags = kRepeatDuration}, 5},
      {{.duration = 2, .speed = 2}, 1},
      {{.duration = 2, .speed = -0.5f}, 4},
      {{.duration = 2, .repeat = 10, .flags = kRepeatDuration, .speed = 2}, 5},
      {{.duration = INFINITY}, INFINITY},
      {{.duration = 2, .repeat = INFINITY}, INFINITY},
      {{.duration = 2, .speed = 0}, INFINITY},
  };
  for (const Case &c : cases) {
    Ref<Timing> t = make_timing(c.timing);
    EXPECT_EQ(t->active_duration(), c.active) << c.timing.duration << " " << c.timing.repeat;
    EXPECT_EQ(t->end_time(), c.timing.begin + c.active);
    // Checked after end_time, which leaves its result cached and the flag set.
    EXPECT_TRUE(t->flags() & Timing::kFlagEndTimeCached);
  }
}

// The iteration counts single runs, backward ones included. Active time 7.5 is 1.5 into the fourth
// run, which goes backward, so local time is 2 - 1.5 = 0.5 and the iteration is 3. A time before 0
// is mirrored and stays in iteration 0.
TEST(RenderTiming, ActiveToLocal) {
  Ref<Timing> t = make_timing({.duration = 2, .repeat = 3, .flags = kAutoreverses});
  struct Case {
    double active, local;
    uint32_t iteration;
  } cases[] = {
      {0, 0, 0}, {1.5, 1.5, 0}, {2, 2, 1},  // the start of the backward run is its end
      {3, 1, 1}, {5, 1, 2}, {7.5, 0.5, 3}, {-0.5, 0.5, 0},
  };
  for (const Case &c : cases) {
    double time = c.active;
    // No row expects 99, so an iteration left unwritten shows up.
    uint32_t iteration = 99;
    t->map_active_to_local(&time, &iteration);
    EXPECT_DOUBLE_EQ(time, c.local) << c.active;
    EXPECT_EQ(iteration, c.iteration) << c.active;
  }
  // Forward only: each cycle starts again at 0.
  Ref<Timing> forward = make_timing({.duration = 2, .repeat = 3});
  double time = 5;
  forward->map_active_to_local(&time);
  EXPECT_DOUBLE_EQ(time, 1);
}

// The span from 5 to 7 includes both ends. Outside it the timing is in effect only with the fill
// flag for that side. At or past the end, active time is held 1e-6 short of 2, so that it does not
// wrap into a new cycle.
TEST(RenderTiming, ParentToActiveWithFill) {
  struct Case {
    uint16_t flags;
    double parent;
    bool in_effect;
    double active;
  } cases[] = {
      {0, 5, true, 0},          {0, 4.9, false, 0},       {kBackwards, 4, true, 0},
      {0, 6, true, 1},          {0, 7, true, 2 - 1e-6},   {0, 7.1, false, 0},
      {kForwards, 100, true, 2 - 1e-6},                   {kForwards | kBackwards, 0, true, 0},
  };
  for (const Case &c : cases) {
    Ref<Timing> t = make_timing({.begin = 5, .duration = 2, .flags = c.flags});
    double time = c.parent;
    EXPECT_EQ(t->map_parent_to_active(&time), c.in_effect) << c.parent << " " << c.flags;
    if (c.in_effect) {
      EXPECT_NEAR(time, c.active, 1e-12) << c.parent;
    }
  }
  // Speed and offset.
  Ref<Timing> fast = make_timing({.begin = 1, .duration = INFINITY, .speed = 2, .offset = 0.5});
  double time = 3;
  ASSERT_TRUE(fast->map_parent_to_active(&time));
  // Time since the beginning is scaled first and the offset added after: (3 - 1) * 2 + 0.5 = 4.5.
  EXPECT_DOUBLE_EQ(time, 4.5);
}

TEST(RenderTiming, TheEndTimeWithFillForwardsStaysInTheLastCycle) {
  Ref<Timing> t = make_timing({.duration = 2, .repeat = 3, .flags = kForwards});
  double time = t->end_time();
  uint32_t iteration = 0;
  ASSERT_TRUE(t->map_time(&time, &iteration));
  EXPECT_NEAR(time, 2, 1e-5);
  // The end, 6, is also where a fourth cycle would start, with local time 0 and iteration 3.
  // Stopping just short of it keeps the third cycle and a local time near 2.
  EXPECT_EQ(iteration, 2u);
}

TEST(RenderTiming, SpeedZeroStopsTime) {
  Ref<Timing> t = make_timing({.begin = 1, .duration = 2, .speed = 0});
  EXPECT_EQ(t->active_duration(), INFINITY);
  EXPECT_EQ(t->end_time(), INFINITY);
  // With time stopped there is no next cycle to wait for, so the time asked about comes back.
  EXPECT_EQ(t->next_begin_time(7.5), 7.5);
  double time = 3;
  // Going back would divide by a speed of 0, so the second argument is the answer instead.
  t->map_active_to_parent(&time, 42);
  EXPECT_EQ(time, 42);
}

TEST(RenderTiming, LocalBackToParentAndTheNextCycle) {
  Ref<Timing> t = make_timing({.begin = 10, .duration = 2, .repeat = 3, .flags = kAutoreverses, .speed = 2});
  for (double parent : {10.2, 10.9, 11.3, 12.6}) {
    double local = parent;
    ASSERT_TRUE(t->map_time(&local));
    // Several parent times share one local time, so the original parent time is passed along to
    // pick the cycle. Parent 11.3 maps to local 1.4 in a backward run, but 10.7 maps to 1.4 as
    // well.
    EXPECT_NEAR(t->inverse_map_time(local, parent), parent, 1e-9) << parent;
  }
  // Cycles of 2 local seconds run 1 parent second each.
  EXPECT_NEAR(t->next_begin_time(10.2), 11 - 0.5e-6, 1e-12);
  EXPECT_NEAR(t->next_begin_time(12.5), 13 - 0.5e-6, 1e-12);
  // The next cycle would start at 16, which is also the end of the timing, so the answer is held
  // 1e-6 before the end rather than the 0.5e-6 used between cycles.
  EXPECT_NEAR(t->next_begin_time(15.9), t->end_time() - 1e-6, 1e-12);
  EXPECT_EQ(t->next_begin_time(3), 10);
}

// The animation divides local time by the duration and counts a forward and backward run together
// as one iteration, unlike the timing itself. Parent time 11.5 is 1.5 into the sixth run: local
// time 0.5, progress 0.25, iteration 2.
TEST(RenderTiming, AnimationProgressAndIteration) {
  auto animation = render_animation_test::basic("opacity", nullptr, nullptr, nullptr,
                                                {.duration = 2, .repeat = 3, .flags = kAutoreverses});
  struct Case {
    double parent;
    double progress;
    int32_t iteration;
  } cases[] = {{0.5, 0.25, 0}, {3, 0.5, 0}, {5, 0.5, 1}, {9, 0.5, 2}, {11.5, 0.25, 2}};
  for (const Case &c : cases) {
    double t = c.parent;
    int32_t iteration = -1;
    ASSERT_TRUE(animation->map_time(&t, &iteration)) << c.parent;
    EXPECT_DOUBLE_EQ(t, c.progress) << c.parent;
    EXPECT_EQ(iteration, c.iteration) << c.parent;
  }
  double t = 12.5;
  // Three cycles there and back last 12 seconds, and without a fill flag nothing applies after
  // that.
  EXPECT_FALSE(animation->map_time(&t));
  // Eased progress maps back to the parent time of the same cycle.
  const double curve[4] = {0.42, 0, 0.58, 1};
  animation->set_timing_function(Vector::new_vector(4, curve).get());
  t = 4.6;
  ASSERT_TRUE(animation->map_time(&t));
  // The inverse has to undo the easing before it looks for the cycle around 4.6. Both directions
  // of the curve are approximate searches, hence the wide tolerance.
  EXPECT_NEAR(animation->inverse_map_time(t, 4.6), 4.6, 0.01);
}

TEST(RenderTiming, ATimingFunctionOfOtherThanFourValuesIsIgnored) {
  auto animation = render_animation_test::basic("opacity", nullptr, nullptr, nullptr, {.duration = 4});
  const double three[3] = {0.9, 0, 0.1};
  animation->set_timing_function(Vector::new_vector(3, three).get());
  double t = 1;
  ASSERT_TRUE(animation->map_time(&t));
  // The three numbers are not used as a curve, so progress stays linear at 1 / 4.
  EXPECT_DOUBLE_EQ(t, 0.25);
}

TEST(RenderTiming, AnimationsWithoutTimingOrDurationDoNotDivideByZero) {
  auto animation = render_animation_test::basic("opacity", nullptr, nullptr);
  animation->set_timing(nullptr);
  double t = 1;
  EXPECT_FALSE(animation->map_time(&t));
  animation->set_timing(make_timing({.duration = 0, .flags = kForwards}).get());
  t = 1;
  int32_t iteration = -1;
  ASSERT_TRUE(animation->map_time(&t, &iteration));
  // A duration of 0 has already ended at time 1, and filling forwards shows the finished state:
  // progress is set to 1 where a division would give no usable number.
  EXPECT_EQ(t, 1);
  EXPECT_EQ(iteration, 0);
}

TEST(RenderTiming, HugeTimesGiveClampedIterations) {
  Ref<Timing> t = make_timing({.duration = 1e-10f, .repeat = INFINITY});
  double time = 1e20;
  uint32_t iteration = 0;
  ASSERT_TRUE(t->map_time(&time, &iteration));
  // About 1e30 cycles have passed, far more than the integer holds. Converting such a double
  // directly is undefined in C++, so the count stops at the largest value; the animation's signed
  // count stops at INT32_MAX.
  EXPECT_EQ(iteration, UINT32_MAX);
  auto animation = render_animation_test::basic("opacity", nullptr, nullptr, nullptr,
                                                {.duration = 1e-10f, .repeat = INFINITY});
  double p = 1e20;
  int32_t k = 0;
  ASSERT_TRUE(animation->map_time(&p, &k));
  EXPECT_EQ(k, INT32_MAX);
}

TEST(RenderTiming, Printout) {
  Ref<Timing> plain = make_timing({.duration = INFINITY});
  // Fields at their defaults are left out, and an infinite duration counts as one of them.
  EXPECT_EQ(captured_log([&] { show_object(plain.get(), 0, 0); }), "(timing)");
  Ref<Timing> t = make_timing(
      {.begin = 1.5, .duration = 2, .repeat = 3, .flags = kAutoreverses | kForwards, .speed = 2, .offset = 0.25});
  EXPECT_EQ(captured_log([&] { show_object(t.get(), 0, 0); }),
            "(timing\n  (beginTime 1.500000)\n  (duration 2)\n  (autoreverses true)\n  (fillMode forwards)\n"
            "  (speed 2)\n  (timeOffset 0.250000)\n  (repeatCount 3))");
  Ref<Timing> both = make_timing({.duration = INFINITY, .repeat = 7, .flags = kForwards | kBackwards | kRepeatDuration});
  // The second argument is the nesting depth: 1 moves the fields in by two more spaces but not the
  // opening line. The flag decides whether repeat prints as a duration or as a count.
  EXPECT_EQ(captured_log([&] { show_object(both.get(), 1, 0); }),
            "(timing\n    (fillMode both)\n    (repeatDuration 7))");
}

}  // namespace

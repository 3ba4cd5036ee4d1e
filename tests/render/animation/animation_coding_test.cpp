// Render animations in the command stream: records travel whole, and
// records from another process that cannot be run with are dropped with
// one log line while the rest of the stream still applies.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "render/animation/function.h"
#include "render/coding/command_stream.h"
#include "render/context/handle.h"
#include "tests/render/animation/animation_test_support.h"
#include "tests/render/render_layer_support.h"
#include "tests/render/render_test_support.h"

namespace {

using namespace LV::Render;
using namespace render_animation_test;
using render_test::captured_log;

// Objects built with the support helpers are encoded, decoded through a context, and compared
// field by field or by their printout. The round-trip tests expect nothing to be lost. Other tests
// send a record with a bad value next to sound data and demand an exact log text, a stream that
// still reports success, and the sound data in effect. The last test cuts the bytes short, and
// there the stream itself has to fail. This id names the layer that the hand-built streams
// address.
constexpr uint64_t kLayerId = 7;

// Catches what show_object prints, so two objects can be compared as text and a printout can be
// matched against a literal.
std::string shown(const Object *object) {
  return captured_log([&] { show_object(object); });
}

TEST(AnimationCoding, BasicAnimationsTravelWhole) {
  // Timing values are chosen so that the end time below depends on begin, duration, repeat and the
  // autoreverse flag together.
  Ref<Context> context = render_layer_test::make_context();
  auto animation = basic("transform.rotation.z", values({0}).get(), values({1}).get(), values({2}).get(),
                         {.begin = 3, .duration = 2, .repeat = 4, .flags = Timing::kFlagAutoreverses},
                         Animation::kFlagEnabled | Animation::kFlagCumulative);
  animation->set_identifier(key("spin"));
  animation->set_sequence_number(42);
  animation->set_frame_interval(0.5f);
  animation->set_start_angle(0.25);
  animation->set_end_angle(-1);
  const double curve[4] = {0.42, 0, 0.58, 1};
  // Four numbers make one curve; the keyframe test below passes eight for two curves.
  animation->set_timing_function(Vector::new_vector(4, curve).get());
  animation->set_function(NamedFunction::new_function(kFunctionRotateZ).get());
  // Starts as true, so a round trip that never writes the result cannot pass by accident.
  bool failed = true;
  Ref<Object> back = render_layer_test::round_trip(context.get(), animation.get(), &failed);
  ASSERT_FALSE(failed);
  ASSERT_TRUE(back && back->type() == kTypeBasicAnimation);
  auto *b = static_cast<BasicAnimation *>(back.get());
  // The printout at the end leaves out the flags, sequence number, frame interval, angles and
  // identifier, so a loss there would go unseen unless each is compared on its own.
  EXPECT_EQ(b->flags(), animation->flags());
  EXPECT_EQ(b->sequence_number(), 42u);
  EXPECT_EQ(b->frame_interval(), 0.5f);
  EXPECT_EQ(b->start_angle(), 0.25);
  EXPECT_EQ(b->end_angle(), -1);
  KeyPath spin = key("spin");
  const KeyPath id = b->identifier();
  EXPECT_TRUE(key_path_equal(&id, &spin));
  key_path_free(&spin);
  // Compares the functions themselves, not their names: decoding rotateZ has to lead back to the
  // same function object that the sender used.
  EXPECT_EQ(b->function(), animation->function());
  // One pass takes 2 seconds, autoreversing doubles it to 4, and 4 repeats make 16, counted from
  // the begin time 3.
  EXPECT_EQ(b->timing()->end_time(), 3 + 16);
  EXPECT_EQ(shown(b), shown(animation.get()));
  // The literal pins the format as well as the content. Comparing the two printouts alone would
  // still pass if both lacked the same field.
  EXPECT_EQ(shown(b),
            "(basic-animation\n  (timing\n    (beginTime 3.000000)\n    (duration 2)\n    (autoreverses true)\n"
            "    (repeatCount 4))\n  (timingFunction (vector 0.42 0 0.58 1))\n  (keyPath transform.rotation.z)\n"
            "  (function (function rotateZ))\n  (from (vector 0))\n  (to (vector 1))\n  (by (vector 2)))\n");
}

TEST(AnimationCoding, KeyframeAnimationsTravelWhole) {
  Ref<Context> context = render_layer_test::make_context();
  // Three values span two segments, which is why the timing functions below hold two curves of
  // four numbers each.
  auto animation = keyframes("position", {{0, 0}, {5, 5}, {10, 0}}, {0, 0.25, 1}, kCalculationDiscrete);
  const double curves[8] = {0, 0, 1, 1, 0.5, 0, 0.5, 1};
  animation->set_timing_functions(Vector::new_vector(8, curves).get());
  bool failed = true;
  Ref<Object> back = render_layer_test::round_trip(context.get(), animation.get(), &failed);
  ASSERT_FALSE(failed);
  ASSERT_TRUE(back && back->type() == kTypeKeyframeAnimation);
  auto *k = static_cast<KeyframeAnimation *>(back.get());
  // The calculation mode does not show in the printout, so this is the check that covers it.
  EXPECT_EQ(k->calculation_mode(), kCalculationDiscrete);
  ASSERT_TRUE(k->values());
  EXPECT_EQ(k->values()->count(), 3u);
  EXPECT_EQ(shown(k), shown(animation.get()));
  EXPECT_EQ(shown(k),
            "(keyframe-animation\n  (timing\n    (duration 1))\n  (keyPath position)\n  (values (array\n"
            "    (vector 0 0)\n    (vector 5 5)\n    (vector 10 0)))\n  (keyTimes (vector 0 0.25 1))\n"
            "  (timingFunctions (vector 0 0 1 1 0.5 0 0.5 1)))\n");
}

// Needs no context or stream. Fields left at their defaults, such as the begin time, and the null
// by value are absent from the text, and the nested records are indented to their depth.
TEST(AnimationCoding, TheLayerPrintoutShowsItsAnimations) {
  Ref<Layer> layer = Layer::new_layer();
  auto animation = basic("opacity", values({0}).get(), values({1}).get(), nullptr, {.duration = 2});
  layer->set_animations(array_of({animation.get()}).get());
  EXPECT_EQ(shown(layer.get()),
            "(layer [0 0 0] [0 0 0 0] [0.5 0.5 0]\n  (animations (array\n    (basic-animation\n      (timing\n"
            "        (duration 2))\n      (keyPath opacity)\n      (from (vector 0))\n      (to (vector 1))))))\n");
}

// A layer with two animations sent as a commit: the first made bad by the
// case, the second good; the stream must apply, drop the bad one with one
// log line and run the good one.
class DroppedRecords : public testing::Test {
 protected:
  // Each test gets its own context, but the cases looped over inside one test share it, along with
  // the layer and animations that earlier cases left there.
  Ref<Context> context = render_layer_test::make_context();

  // Builds the complete expected log. Callers compare it for equality, so a second line, a wrong
  // type name or another context's id fails the test.
  std::string drop_line(const char *type, const char *reason) {
    return "Lumavis: dropping " + std::string(type) + " from context " + std::to_string(context->id()) + ": " +
           reason + "\n";
  }

  // Sends the layer, the bad animation and a good one; the log and
  // whether the stream applied cleanly.
  std::string send(Object *bad, bool *ok) {
    Ref<Layer> layer = render_layer_test::client_layer();
    auto good = basic("zPosition", values({0}).get(), values({10}).get(), nullptr, {.duration = 2});
    // Each case of a loop sends this animation again under the same identifier, and the list must
    // still hold one animation afterwards, so repeated sends may not pile up.
    good->set_identifier(key("good"));
    Encoder e(nullptr, 0, nullptr, context->id());
    e.encode_set_object(kLayerId, layer.get(), 0);
    // The bad record goes before the good one on purpose: the good one decodes only if the reader
    // skipped the bad one to its exact end.
    e.encode_add_animation(kLayerId, bad);
    e.encode_add_animation(kLayerId, good.get());
    e.finish();
    // The encoder accepts the bad values without complaint, so the drop that the log reports has
    // to happen on the receiving side.
    EXPECT_FALSE(e.error());
    return captured_log([&] { *ok = render_test::run_bytes(context.get(), e.bytes(), e.length()); });
  }

  // The good animation alone runs on the layer.
  void expect_only_the_good_one_runs() {
    // A failed ASSERT leaves this helper only, not the calling test, so a loop over cases carries
    // on with the next case.
    Handle *handle = context->lookup_handle(kLayerId, false);
    ASSERT_TRUE(handle);
    // Counts the entries, since a bad animation that was kept but had no visible effect would slip
    // past the value check below.
    ASSERT_EQ(x_list_length(handle->animation_list()), 1);
    AnimationFrame frame = evaluate_animations(handle, 1);
    ASSERT_TRUE(frame.presentation);
    // The good animation goes from 0 to 10 in 2 seconds, so at time 1 it stands at 5.
    EXPECT_EQ(read(frame.presentation.get(), "zPosition"), std::vector<double>{5});
  }
};

TEST_F(DroppedRecords, TimingsAndAnimationsThatCannotRun) {
  using Mutate = std::function<void(BasicAnimation *)>;
  // Replaces the whole timing, so fields not named in a case return to the TimingSpec defaults and
  // one field is at fault. The spec is captured by value because the returned closure is called
  // after this lambda has ended.
  auto timing = [](TimingSpec spec) { return [spec](BasicAnimation *a) { a->set_timing(make_timing(spec).get()); }; };
  // The reason is the exact text expected in the log. A negative repeat is refused both as a count
  // and, with kFlagRepeatDuration, as a length of time.
  struct Case {
    const char *reason;
    Mutate mutate;
  } cases[] = {
      {"timing duration is zero, negative or NaN", timing({.duration = 0})},
      {"timing duration is zero, negative or NaN", timing({.duration = -1})},
      {"timing duration is zero, negative or NaN", timing({.duration = NAN})},
      {"timing duration is zero, negative or NaN", timing({.duration = -INFINITY})},
      {"timing speed is infinite or NaN", timing({.speed = NAN})},
      {"timing speed is infinite or NaN", timing({.speed = INFINITY})},
      {"timing repeat is negative or NaN", timing({.repeat = -3})},
      {"timing repeat is negative or NaN", timing({.repeat = NAN})},
      {"timing repeat is negative or NaN", timing({.repeat = -1, .flags = Timing::kFlagRepeatDuration})},
      {"timing begin time is infinite or NaN", timing({.begin = NAN})},
      {"timing time offset is infinite or NaN", timing({.offset = -INFINITY})},
      {"animation frame interval is negative, infinite or NaN", [](BasicAnimation *a) { a->set_frame_interval(-1); }},
      {"animation frame interval is negative, infinite or NaN", [](BasicAnimation *a) { a->set_frame_interval(NAN); }},
      {"animation timing function is infinite or NaN",
       [](BasicAnimation *a) { a->set_timing_function(values({0.42, NAN, 0.58, 1}).get()); }},
      {"basic animation angle is infinite or NaN", [](BasicAnimation *a) { a->set_end_angle(INFINITY); }},
  };
  for (const Case &c : cases) {
    // Holds zPosition at 100 throughout, far from the 5 that the good animation gives, so it would
    // stand out if it ran.
    auto bad = basic("zPosition", values({100}).get(), values({100}).get());
    c.mutate(bad.get());
    bool ok = false;
    EXPECT_EQ(send(bad.get(), &ok), drop_line("basic-animation", c.reason)) << c.reason;
    EXPECT_TRUE(ok) << c.reason;
    expect_only_the_good_one_runs();
  }
}

// Marks the other side of the limits above: infinity is refused for speed and time offset but has
// to pass for duration and repeat.
TEST_F(DroppedRecords, SoundTimingsPass) {
  // Speed 0 and negative speeds, endless durations and repeats are sound.
  for (TimingSpec spec : {TimingSpec{.speed = 0}, TimingSpec{.speed = -2}, TimingSpec{.duration = INFINITY},
                          TimingSpec{.repeat = INFINITY}}) {
    auto animation = basic("opacity", values({0}).get(), values({1}).get(), nullptr, spec);
    bool failed = true;
    Ref<Object> back = render_layer_test::round_trip(context.get(), animation.get(), &failed);
    EXPECT_FALSE(failed);
    // A result that did not fail is not enough; the object must also have arrived, as a dropped
    // record does not fail the stream.
    EXPECT_TRUE(back);
  }
}

TEST_F(DroppedRecords, KeyframeListsThatDoNotMatchTheirValues) {
  // Every case is applied to three values. Two or four key times are therefore the wrong count,
  // while 0, 0.6, 0.5 has the right count and is refused for its order. An empty times or curves
  // list leaves that field unset.
  struct Case {
    const char *reason;
    std::vector<double> times;
    uint8_t mode;
    std::vector<double> curves;
  } cases[] = {
      {"keyframe key times do not match the values", {0, 1}, kCalculationLinear, {}},
      {"keyframe key times do not match the values", {0, 0.2, 0.5, 1}, kCalculationLinear, {}},
      {"keyframe key times go backwards", {0, 0.6, 0.5}, kCalculationLinear, {}},
      {"keyframe key time is infinite or NaN", {0, NAN, 1}, kCalculationLinear, {}},
      {"keyframe calculation mode is unknown", {}, 3, {}},
      {"keyframe timing function is infinite or NaN", {}, kCalculationLinear, {0, 0, 1, INFINITY}},
  };
  for (const Case &c : cases) {
    auto bad = keyframes("zPosition", {{1}, {2}, {3}}, c.times, c.mode);
    if (!c.curves.empty()) bad->set_timing_functions(values(c.curves).get());
    bool ok = false;
    EXPECT_EQ(send(bad.get(), &ok), drop_line("keyframe-animation", c.reason)) << c.reason;
    EXPECT_TRUE(ok) << c.reason;
    expect_only_the_good_one_runs();
  }
  // An empty key-time list stands for none.
  auto empty = keyframes("zPosition", {{1}, {2}, {3}});
  // Set directly because the keyframes helper skips an empty list, which would leave the key times
  // null instead of present with no entries.
  empty->set_times(values({}).get());
  bool failed = true;
  EXPECT_TRUE(render_layer_test::round_trip(context.get(), empty.get(), &failed));
  EXPECT_FALSE(failed);
}

// Shows how far a bad timing reaches. Inside an animation it takes the whole animation with it,
// and the log names the animation; on a layer just the timing is lost, and the log names the
// timing.
TEST_F(DroppedRecords, ALayerKeepsItsRecordWithoutABadTiming) {
  Ref<Layer> layer = render_layer_test::client_layer();
  layer->set_timing(make_timing({.duration = 0}).get());
  // A second field with a value of its own, to prove that the rest of the layer record was still
  // read correctly.
  layer->set_opacity(0.5f);
  Encoder e(nullptr, 0, nullptr, context->id());
  e.encode_set_object(kLayerId, layer.get(), 0);
  e.finish();
  bool ok = false;
  const std::string log = captured_log([&] { ok = render_test::run_bytes(context.get(), e.bytes(), e.length()); });
  EXPECT_TRUE(ok);
  EXPECT_EQ(log, drop_line("timing", "timing duration is zero, negative or NaN"));
  Handle *handle = context->lookup_handle(kLayerId, false);
  ASSERT_TRUE(handle && handle->layer());
  EXPECT_EQ(handle->layer()->timing(), nullptr);
  EXPECT_EQ(handle->layer()->opacity(), 0.5f);
}

// Raw records that no encoder here writes.
TEST_F(DroppedRecords, FunctionsAndInterpolatorsThatCannotRun) {
  struct Case {
    const char *type;
    const char *reason;
    std::vector<uint8_t> record;
  } cases[] = {
      {"function", "function of an unknown kind", {kTypeFunction, 1, 0}},
      {"function", "function with an unknown name code", {kTypeFunction, 0, 11}},
      {"interpolator", "interpolator factor outside (0, 1)", {kTypeInterpolator, 0xFF, 0xFF, 0, 0, 0, 0}},
      {"interpolator", "interpolator factor outside (0, 1)", {kTypeInterpolator, 0xFF, 0xFF, 0, 0, 0x80, 0x3F}},
      {"interpolator", "interpolator factor outside (0, 1)", {kTypeInterpolator, 0xFF, 0xFF, 0, 0, 0xC0, 0x7F}},
  };
  for (const Case &c : cases) {
    // Fresh slots for each case, so an object stored by an earlier case cannot be mistaken for a
    // result of this one.
    const uint32_t bad_slot = context->new_slot();
    const uint32_t good_slot = context->new_slot();
    Encoder e(nullptr, 0, nullptr, context->id());
    // Writes the set-slot command by hand, as opcode, slot number and then the raw record, so that
    // bytes the object encoders would not produce can be sent.
    e.encode_int8(kOpSetSlot);
    e.encode_int32(bad_slot);
    e.encode_bytes(c.record.data(), c.record.size());
    // Written after the bad record, so this slot is filled only if the reader found the right
    // place to resume.
    e.encode_set_slot(good_slot, values({1}).get());
    e.finish();
    bool ok = false;
    const std::string log = captured_log([&] { ok = render_test::run_bytes(context.get(), e.bytes(), e.length()); });
    EXPECT_TRUE(ok) << c.reason;
    EXPECT_EQ(log, drop_line(c.type, c.reason));
    // The bad slot must stay empty while the command after it takes effect.
    EXPECT_FALSE(Context::copy_slot(bad_slot)) << c.reason;
    EXPECT_TRUE(Context::copy_slot(good_slot)) << c.reason;
    context->delete_slot(bad_slot);
    context->delete_slot(good_slot);
  }
}

// Draws the line between a bad value and a broken stream: a complete record with a bad value can
// be stepped over, but one that runs out of bytes cannot.
TEST_F(DroppedRecords, ARecordCutShortStillFailsTheStream) {
  auto animation = basic("zPosition", values({0}).get(), values({1}).get());
  Encoder e(nullptr, 0, nullptr, context->id());
  e.encode_add_animation(kLayerId, animation.get());
  // Starts as true because failure is the expected outcome here.
  bool ok = true;
  const std::string log =
      captured_log([&] { ok = render_test::run_bytes(context.get(), e.bytes(), e.length() - 3); });
  EXPECT_FALSE(ok);
  // The equality also rules out a dropping line: the short record is reported as a stream error
  // alone.
  EXPECT_EQ(log, "Lumavis: serialization error from context " + std::to_string(context->id()) + "\n");
}

}  // namespace

// Transition animations on the render side: the built-in transitions made
// of layers, the Transition objects of the other types, the transition
// pass of the evaluator and the wire records.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "helvin/LVTransform3DFunctions.h"
#include "render/animation/transition.h"
#include "render/animation/transition_animation.h"
#include "render/layers/layer_node.h"
#include "render/objects/filter.h"
#include "tests/render/animation/animation_test_support.h"
#include "tests/render/render_layer_support.h"

namespace {

using namespace LV::Render;
using namespace render_animation_test;

constexpr double kPi = 3.14159265358979323846;

// Interning gives equal names the same atom, so the tests compare types and subtypes with plain
// equality.
LVAtom atom(const char *name) { return LVInternAtomWithCString(name, true); }

// A built-in filter of the type, with an "inputAmount" when given.
Ref<Filter> filter_of(const char *type, const double *amount = nullptr) {
  if (!amount) return Filter::new_filter(atom(type), nullptr, 0, nullptr, nullptr, false);
  const LVAtom key = atom("inputAmount");
  // leak() gives up the Ref without dropping its reference, so the raw pointer stays valid after
  // the temporary from values() is gone. The key and the value are then passed by address as
  // arrays of one element, matching the count of 1.
  Object *value = values({*amount}).leak();
  return Filter::new_filter(atom(type), nullptr, 1, &key, &value, false);
}

// A layer of the size at the position, with an opacity.
Ref<Layer> state(double w, double h, DXPoint position = {50, 25}, float opacity = 1) {
  // With the defaults the position is the middle of a 100 x 50 layer, so the tests subtract 50
  // from x and 25 from y to get the distance a transition has moved a state. The position does not
  // follow the size: a 100 x 40 state still sits at y 25.
  Ref<Layer> l = Layer::new_layer();
  l->set_bounds({{0, 0}, {w, h}});
  l->set_position(position);
  if (opacity != 1) l->set_opacity(opacity);
  return l;
}

Ref<TransitionAnimation> transition(const char *type, const char *subtype, Layer *source,
                                    const TimingSpec &timing = {}) {
  // The source plays the old state; the layer handed to builtin(), or the one that owns the
  // animation, plays the new one. A null type or subtype becomes atom 0, which stands for none.
  Ref<TransitionAnimation> a = Ref<TransitionAnimation>::adopt(new TransitionAnimation);
  a->change_flags(Animation::kFlagEnabled, 0);
  a->set_transition_type(type ? atom(type) : 0);
  a->set_subtype(subtype ? atom(subtype) : 0);
  a->set_timing(make_timing(timing).get());
  a->set_source(source);
  return a;
}

// The built-in layer function at progress t.
Ref<Layer> builtin(TransitionAnimation *a, Layer *layer, double t) {
  // Calls the layer function straight from the callback table, so timing and the start and end
  // progress play no part: t is the progress itself. It is narrowed to float, which loses nothing
  // for binary fractions such as 0.25 or 0.75, so many results can be compared exactly.
  return builtin_transition_callbacks()->layer(layer, a, a->transition_type(), float(t));
}

Layer *sublayer(const Layer *l, uint32_t i) {
  // A null layer, a layer without sublayers and an index past the end all give null, so a test has
  // to assert the list or its count before it dereferences the result.
  return l && l->sublayers() && i < l->sublayers()->count() ? l->sublayer_at(i) : nullptr;
}

// A missing vector, or one without 16 values, reads as the identity, so a layer with no transform
// compares equal to one that holds an explicit identity.
LVTransform3D transform_of(const Vector *v) {
  LVTransform3D t = LVTransform3DIdentity;
  if (v && v->count() == 16) std::memcpy(&t, v->values(), sizeof t);
  return t;
}

void expect_transform_near(const LVTransform3D &a, const LVTransform3D &b) {
  // Walks the struct as 16 doubles in a row, starting at m11. The tolerance absorbs the rounding
  // of sines, cosines and repeated concatenation, which an exact comparison would reject.
  const double *x = &a.m11, *y = &b.m11;
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(x[i], y[i], 1e-9) << "element " << i;
}

// No vector counts as finite, since there is no transform that could be broken. NaN and infinity
// both fail.
bool finite_transform(const Vector *v) {
  if (!v) return true;
  for (uint32_t i = 0; i < v->count(); ++i)
    if (!std::isfinite(v->values()[i])) return false;
  return true;
}

TEST(BuiltinTransitions, PushMovesBothStatesAndFadesThemInTurn) {
  Ref<Layer> old_state = state(100, 50);
  Ref<Layer> new_state = state(100, 50);
  auto a = transition("push", "fromLeft", old_state.get());
  // For a width of 100 the rows follow new_dx = (t - 1) * 100 and old_dx = t * 100, with opacity
  // min(1, 2t) for the new state and min(1, 2(1 - t)) for the old. At 0.25 that is -75 with 0.5
  // and 25 with 1; at 0.75 it is -25 with 1 and 75 with 0.5.
  struct Row {
    double t;
    double new_dx, new_opacity, old_dx, old_opacity;
  } rows[] = {{0.25, -75, 0.5, 25, 1}, {0.75, -25, 1, 75, 0.5}};
  for (const Row &row : rows) {
    SCOPED_TRACE(row.t);
    Ref<Layer> r = builtin(a.get(), new_state.get(), row.t);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->sublayers()->count(), 2u);
    // The new state at the back, the old one in front.
    const Layer *n = sublayer(r.get(), 0), *o = sublayer(r.get(), 1);
    EXPECT_EQ(n->position().x - 50, row.new_dx);
    EXPECT_FLOAT_EQ(n->opacity(), float(row.new_opacity));
    EXPECT_EQ(o->position().x - 50, row.old_dx);
    EXPECT_FLOAT_EQ(o->opacity(), float(row.old_opacity));
    EXPECT_EQ(n->position().y, 25);
  }
}

// In reveal the old state is in front and moves off a still new state; in moveIn the new state is
// in front and moves in. Index 1 is therefore the old state in the first two cases and the new one
// in the third.
TEST(BuiltinTransitions, RevealAndMoveInFollowTheirSubtypes) {
  Ref<Layer> old_state = state(100, 40);
  Ref<Layer> new_state = state(100, 40);
  // Without a subtype reveal moves from the left.
  auto plain = transition("reveal", nullptr, old_state.get());
  Ref<Layer> r = builtin(plain.get(), new_state.get(), 0.5);
  ASSERT_TRUE(r && r->sublayers());
  EXPECT_EQ(sublayer(r.get(), 1)->position().x, 50 + 50);
  auto top = transition("reveal", "fromTop", old_state.get());
  r = builtin(top.get(), new_state.get(), 0.5);
  ASSERT_TRUE(r && r->sublayers());
  EXPECT_EQ(sublayer(r.get(), 0), new_state.get());  // unchanged: the layer itself
  // Half of the height of 40, towards smaller y: 0.5 * 40 = 20. The vertical direction has the
  // opposite sign to the horizontal one, where coming from the left gives a positive offset.
  EXPECT_EQ(sublayer(r.get(), 1)->position().y - 25, -20);
  // moveIn at 0: the new state fully transparent, a full width to the left.
  auto in = transition("moveIn", nullptr, old_state.get());
  r = builtin(in.get(), new_state.get(), 0);
  ASSERT_TRUE(r && r->sublayers());
  const Layer *n = sublayer(r.get(), 1);
  EXPECT_EQ(n->opacity(), 0.0f);
  EXPECT_EQ(n->position().x - 50, -100);
  // An unknown subtype moves nothing; only the opacities change.
  auto odd = transition("push", "sideways", old_state.get());
  // At 0.25 the new state has opacity 2 * 0.25 = 0.5, as with a known subtype, while both states
  // stay at x 50.
  r = builtin(odd.get(), new_state.get(), 0.25);
  ASSERT_TRUE(r && r->sublayers());
  EXPECT_EQ(sublayer(r.get(), 0)->position().x, 50);
  EXPECT_EQ(sublayer(r.get(), 1)->position().x, 50);
  EXPECT_FLOAT_EQ(sublayer(r.get(), 0)->opacity(), 0.5f);
}

TEST(BuiltinTransitions, FlipTurnsTheCardAboutItsAxis) {
  Ref<Layer> old_state = state(100, 50);
  Ref<Layer> new_state = state(100, 50);
  // The size of the angle is t * pi in the first half and (1 + t) * pi from 0.5 on, so 1.5 pi at
  // 0.5 and 2 pi at 1. The extra half turn lets the new face, which takes over at 0.5 itself, end
  // upright rather than mirrored. fromRight and fromBottom turn positively, fromLeft and fromTop
  // negatively; the horizontal subtypes turn about y, the vertical ones about x.
  struct Row {
    const char *subtype;
    double t, angle;
    bool about_y;
    bool shows_new;
  } rows[] = {{"fromRight", 0.5, 1.5 * kPi, true, true},  {"fromRight", 1, 2 * kPi, true, true},
              {"fromTop", 0.5, -1.5 * kPi, false, true},  {"fromTop", 1, -2 * kPi, false, true},
              {"fromLeft", 0.25, -0.25 * kPi, true, false}, {"fromBottom", 0.25, 0.25 * kPi, false, false}};
  for (const Row &row : rows) {
    SCOPED_TRACE(std::string(row.subtype) + " " + std::to_string(row.t));
    auto a = transition("flip", row.subtype, old_state.get());
    Ref<Layer> r = builtin(a.get(), new_state.get(), row.t);
    ASSERT_TRUE(r && r->sublayers());
    // The flip holds one face at a time and swaps it half way, unlike the cube, which holds both
    // states at once.
    ASSERT_EQ(r->sublayers()->count(), 1u);
    EXPECT_EQ(r->filters(), lighting_filters());
    // The face is a copy of the state it shows.
    EXPECT_NE(sublayer(r.get(), 0), (row.shows_new ? new_state : old_state).get());
    // The expected transform is built in the order it applies: the card's centre (50, 25) goes to
    // the origin, the turn and the perspective act there, and the centre goes back. Moving back
    // before the perspective would shift the vanishing point off the centre. The perspective term
    // is 2 / 450, about 0.0044.
    LVTransform3D m = LVTransform3DIdentity;
    m.m34 = 2 / (3.0 * 150);
    LVTransform3D x = LVTransform3DMakeTranslation(-50, -25, 0);
    x = LVTransform3DConcat(x, LVTransform3DMakeRotation(row.angle, row.about_y ? 0 : 1, row.about_y ? 1 : 0, 0));
    x = LVTransform3DConcat(x, m);
    x = LVTransform3DConcat(x, LVTransform3DMakeTranslation(50, 25, 0));
    expect_transform_near(transform_of(r->sublayer_transform()), x);
  }
}

// Going from a to b from the right at t must look like going from b to a from the left at 1 - t.
// The states differ in size and position, so a formula that uses the wrong state's size shows up
// as a mismatch.
TEST(BuiltinTransitions, CubeFromTheRightIsTheCubeFromTheLeftBackwards) {
  Ref<Layer> a_state = state(100, 50, {50, 25});
  Ref<Layer> b_state = state(80, 60, {40, 30});
  for (bool aligned : {false, true}) {
    // Each of these times and its complement is exact in float, for example 0.625 and 0.375, so
    // the narrowing in builtin() adds no error to the 1e-9 comparison.
    for (double t : {0.0, 0.25, 0.625, 1.0}) {
      SCOPED_TRACE(std::to_string(t) + (aligned ? " aligned" : ""));
      const char *type = aligned ? "alignedCube" : "cube";
      auto right = transition(type, "fromRight", a_state.get());
      auto left = transition(type, "fromLeft", b_state.get());
      Ref<Layer> r = builtin(right.get(), b_state.get(), t);
      Ref<Layer> l = builtin(left.get(), a_state.get(), 1 - t);
      ASSERT_TRUE(r && l && r->sublayers() && l->sublayers());
      ASSERT_EQ(r->sublayers()->count(), 2u);
      expect_transform_near(transform_of(r->sublayer_transform()), transform_of(l->sublayer_transform()));
      for (uint32_t i = 0; i < 2; ++i) {
        // Comparing index by index also pins the order of the faces: index 0 must match index 0
        // although old and new have changed places between the two transitions.
        expect_transform_near(transform_of(sublayer(r.get(), i)->transform()),
                              transform_of(sublayer(l.get(), i)->transform()));
        // A single-sided layer is not drawn while it faces away, so the face turned from the
        // viewer does not show through.
        EXPECT_FALSE(sublayer(r.get(), i)->double_sided());
      }
    }
  }
}

// Every built-in type with every subtype at five times gives a layer whose
// transforms are finite, also where the perspective would divide by zero
// (an empty face, an amount of 0).
TEST(BuiltinTransitions, EveryTypeAndSubtypeGivesFiniteLayers) {
  const char *types[] = {"moveIn", "push", "reveal", "cube", "alignedCube", "flip", "alignedFlip"};
  const char *subtypes[] = {nullptr, "fromLeft", "fromRight", "fromTop", "fromBottom"};
  const double amount = 0;
  Ref<Filter> zero = filter_of("lighting", &amount);
  // Two sizes, seven types, five subtypes, two filters and five times make 700 combinations. A
  // bare finite check would not tell which one failed, so the trace below names all five values.
  for (double size : {100.0, 0.0}) {
    Ref<Layer> old_state = state(size, size / 2);
    Ref<Layer> new_state = state(size, size / 2);
    for (const char *type : types) {
      for (const char *subtype : subtypes) {
        // The cast gives both elements the type Filter *. A plain nullptr next to zero.get() would
        // leave the element type of the list impossible to deduce.
        for (Filter *filter : {static_cast<Filter *>(nullptr), zero.get()}) {
          for (double t : {0.0, 0.25, 0.5, 0.75, 1.0}) {
            SCOPED_TRACE(std::string(type) + " " + (subtype ? subtype : "-") + " " + std::to_string(t) +
                         " size " + std::to_string(size) + (filter ? " amount 0" : ""));
            auto a = transition(type, subtype, old_state.get());
            a->set_filter(filter);
            Ref<Layer> r = builtin(a.get(), new_state.get(), t);
            ASSERT_TRUE(r);
            EXPECT_TRUE(finite_transform(r->sublayer_transform()));
            // A result can be a single layer without a sublayer list, so the list is tested before
            // its count is read.
            for (uint32_t i = 0; r->sublayers() && i < r->sublayers()->count(); ++i)
              EXPECT_TRUE(finite_transform(sublayer(r.get(), i)->transform()));
          }
        }
      }
    }
  }
}

TEST(BuiltinTransitions, MissingStatesShowWhatExists) {
  Ref<Layer> new_state = state(100, 50);
  // A flip without the old state shows nothing in its first half.
  auto flip = transition("flip", nullptr, nullptr);
  // The result is null, not an empty container, so a caller has to be ready for no layer at all.
  // At 0.75 the new state is the face and a layer comes back.
  EXPECT_FALSE(builtin(flip.get(), new_state.get(), 0.25));
  EXPECT_TRUE(builtin(flip.get(), new_state.get(), 0.75));
  // A cube shows the face that exists.
  auto cube = transition("cube", nullptr, nullptr);
  Ref<Layer> r = builtin(cube.get(), new_state.get(), 0.5);
  ASSERT_TRUE(r && r->sublayers());
  EXPECT_EQ(r->sublayers()->count(), 1u);
  // A push without the old state is the new one alone, moved.
  auto push = transition("push", nullptr, nullptr);
  r = builtin(push.get(), new_state.get(), 0.5);
  ASSERT_TRUE(r);
  // The default direction is from the left: at 0.5 the new state is half of its width of 100 short
  // of its place, 50 - 50 = 0. With one state there is no container, so the position is read from
  // the result itself.
  EXPECT_EQ(r->position().x, 0);
  EXPECT_FALSE(r->sublayers());
}

TEST(TransitionAnimation, ProgressRunsFromStartToEnd) {
  Ref<Layer> old_state = state(10, 10);
  Ref<Layer> layer = state(10, 10);
  // Progress is start + t * (end - start): 0.2 + 0.5 * 0.4 = 0.4 in the first row. A start that is
  // not finite counts as 0 and such an end as 1, so the last row, with both replaced, gives t
  // itself, 0.75.
  struct Row {
    float start, end;
    double t, progress;
  } rows[] = {{0.2f, 0.6f, 0.5, 0.4}, {0, 1, 0.25, 0.25}, {NAN, 1, 0.5, 0.5}, {0, INFINITY, 0.5, 0.5},
              {-INFINITY, NAN, 0.75, 0.75}};
  for (const Row &row : rows) {
    SCOPED_TRACE(row.t);
    // fade is not one of the types made of layers, so the result is a Transition object whose
    // progress can be read back.
    auto a = transition("fade", nullptr, old_state.get());
    a->set_start_progress(row.start);
    a->set_end_progress(row.end);
    bool made_object = false;
    Ref<Object> result = a->apply_transition(layer.get(), row.t, &made_object);
    ASSERT_TRUE(result);
    EXPECT_TRUE(made_object);
    ASSERT_EQ(result->type(), kTypeTransition);
    EXPECT_NEAR(static_cast<Transition *>(result.get())->progress(), row.progress, 1e-6);
  }
}

TEST(TransitionAnimation, ValidationTakesTheSourceAndRefusesDepthLayers) {
  Ref<Layer> layer = state(10, 10);
  auto a = transition("push", nullptr, nullptr);
  // The flag for the old image is what brings a cache id for the old state. The one for the new
  // image stays unset, and its id is still 0 after validation.
  a->change_flags(TransitionAnimation::kFlagOldImage, 0);
  EXPECT_TRUE(a->validate(layer.get()));
  EXPECT_EQ(a->source(), layer.get());
  EXPECT_NE(a->old_cache_id(), 0u);
  EXPECT_EQ(a->new_cache_id(), 0u);
  Ref<Layer> depth = state(10, 10);
  depth->set_preserves_depth(true);
  EXPECT_FALSE(transition("push", nullptr, nullptr)->validate(depth.get()));
  // This layer has passed validation above, so the layer is not the cause of the refusal here.
  auto untimed = transition("push", nullptr, nullptr);
  untimed->set_timing(nullptr);
  EXPECT_FALSE(untimed->validate(layer.get()));
}

TEST(TransitionAnimation, FilterTransitionsTakeTheFiltersType) {
  Ref<Layer> old_state = state(10, 10);
  auto a = transition("filter", nullptr, old_state.get());
  // The type "filter" takes its real type from the filter it is given, so without one the actual
  // type is atom 0.
  EXPECT_EQ(a->actual_type(), 0u);
  Ref<Filter> builtin_filter = filter_of("push");
  a->set_filter(builtin_filter.get());
  EXPECT_EQ(a->actual_type(), atom("push"));
  // A built-in filter naming a built-in transition runs it with layers.
  bool made_object = true;
  // made_object starts as true, so the check below proves that the call writes false for a layer
  // result. The new state is a temporary that ends with this statement; after it, just the
  // references taken by others can keep that layer alive.
  Ref<Object> result = a->apply_transition(state(10, 10).get(), 0.5, &made_object);
  ASSERT_TRUE(result);
  EXPECT_FALSE(made_object);
  EXPECT_EQ(result->type(), kTypeLayer);
  // Any other type has no callbacks and becomes a Transition object.
  Ref<Filter> other = filter_of("ripple");
  a->set_filter(other.get());
  result = a->apply_transition(state(10, 10).get(), 0.5, &made_object);
  ASSERT_TRUE(result && made_object);
  auto *t = static_cast<Transition *>(result.get());
  EXPECT_EQ(t->actual_type(), atom("ripple"));
  // Null means the lookup found no callback table for the type. A type made of layers, such as
  // cube, finds the shared built-in table instead.
  EXPECT_EQ(t->callbacks(), nullptr);
  EXPECT_EQ(t->filter(), other.get());
  EXPECT_EQ(Transition::lookup_transition(atom("cube")), builtin_transition_callbacks());
}

TEST(TransitionPass, BuiltinTransitionsReplaceThePresentationAndOthersGiveObjects) {
  Ref<Layer> old_state = state(100, 50);
  auto push = transition("push", "fromLeft", old_state.get(), {.begin = 0, .duration = 2});
  Ref<Layer> layer = layer_with({push.get()});
  layer->set_bounds({{0, 0}, {100, 50}});
  layer->set_position({50, 25});
  // Time 1 of a duration of 2 is progress 0.5, so the old state ends up 0.5 * 100 = 50 to the
  // right.
  AnimationEvaluator e(1, layer.get());
  e.first_pass();
  e.second_pass();
  ASSERT_TRUE(e.flags & AnimationEvaluator::kFlagTransition);
  // A transition made of layers hands back no object, because its container has replaced the
  // presentation. The done flag tells this null apart from the null of a transition that did not
  // run.
  EXPECT_FALSE(e.copy_transition());
  EXPECT_TRUE(e.flags & AnimationEvaluator::kFlagTransitionDone);
  ASSERT_TRUE(e.presentation && e.presentation->sublayers());
  EXPECT_EQ(e.presentation->sublayers()->count(), 2u);
  EXPECT_EQ(sublayer(e.presentation.get(), 1)->position().x, 50 + 50);

  auto fade = transition("fade", nullptr, old_state.get(), {.begin = 0, .duration = 2});
  Ref<Layer> faded = layer_with({fade.get()});
  // Time 0.5 of a duration of 2 gives the progress of 0.25 expected below.
  AnimationEvaluator f(0.5, faded.get());
  f.first_pass();
  Ref<Object> object = f.copy_transition();
  ASSERT_TRUE(object && object->type() == kTypeTransition);
  EXPECT_FLOAT_EQ(static_cast<Transition *>(object.get())->progress(), 0.25f);
  EXPECT_EQ(static_cast<Transition *>(object.get())->source(), old_state.get());
  // Outside the animation's time, and on a layer that preserves depth,
  // nothing.
  AnimationEvaluator late(5, faded.get());
  EXPECT_FALSE(late.copy_transition());
  faded->set_preserves_depth(true);
  AnimationEvaluator depth(0.5, faded.get());
  EXPECT_FALSE(depth.copy_transition());
}

// What a frame's transition pass leaves on the layer's node, with the
// node's last layer held until the frame ends, as the frame update holds
// what it releases.
struct PassFrames {
  Ref<Layer> layer;
  LayerNode *node = LayerNode::new_node();
  // The body runs before the members are destroyed, so the node lets go of its layers while this
  // struct still holds its own reference to the layer.
  ~PassFrames() { node->unref(); }

  Ref<Layer> frame(double time) {
    AnimationEvaluator e(time, layer.get(), node);
    e.first_pass();
    // The node shows the layer while the transition pass runs.
    Ref<Layer> released = Ref<Layer>::adopt(node->exchange_layer(layer.get()));
    // released still holds the layer the node showed before, in place of the node's own reference.
    // Dropping it earlier would change the number of holders, on which it depends whether last
    // frame's layers may be made over.
    e.copy_transition();
    Ref<Layer> result = e.presentation;
    // The presentation goes onto the node, so the node is one of its holders when the next frame
    // starts. The layer it replaces there is let go at once. Without a presentation the node keeps
    // the plain layer.
    if (result) Ref<Layer>::adopt(node->exchange_layer(result.get()));
    return result;
  }
};

// The layers and the values of two transition results side by side.
void expect_same_result(const Layer *got, const Layer *want) {
  // ASSERT leaves this helper but not the calling test, so a mismatch in one frame does not stop
  // the checks of the later ones.
  ASSERT_TRUE(got && want && got->sublayers() && want->sublayers());
  expect_transform_near(transform_of(got->sublayer_transform()), transform_of(want->sublayer_transform()));
  EXPECT_EQ(got->filters(), want->filters());
  EXPECT_EQ(got->timing(), want->timing());
  ASSERT_EQ(got->sublayers()->count(), want->sublayers()->count());
  for (uint32_t i = 0; i < want->sublayers()->count(); ++i) {
    SCOPED_TRACE(i);
    const Layer *g = sublayer(got, i), *w = sublayer(want, i);
    expect_transform_near(transform_of(g->transform()), transform_of(w->transform()));
    EXPECT_EQ(g->position().x, w->position().x);
    EXPECT_EQ(g->bounds().size.width, w->bounds().size.width);
    EXPECT_EQ(g->background_color(), w->background_color());
    EXPECT_EQ(g->double_sided(), w->double_sided());
    // The container's timing has to match the fresh one, while a face must have none. Timing
    // copied from a state into a face would show up here.
    EXPECT_EQ(g->timing(), nullptr);
  }
}

// The layers of the last frame's cube or flip are made over for the next
// frame when only the transition and the node hold them, and give what
// fresh ones give; a result someone else still holds stays as it was.
TEST(TransitionPass, LastFramesLayersAreMadeOverOnlyWhenNothingElseHoldsThem) {
  for (const char *type : {"cube", "alignedCube", "flip"}) {
    SCOPED_TRACE(type);
    Ref<Layer> old_state = state(100, 50);
    // Both states measure 100 x 50, so the colours are what tells an old face from a new one in
    // expect_same_result.
    old_state->set_background_color(0xFF0000FFu);
    auto a = transition(type, "fromLeft", old_state.get(), {.begin = 0, .duration = 4});
    PassFrames frames;
    frames.layer = layer_with({a.get()});
    frames.layer->set_bounds({{0, 0}, {100, 50}});
    frames.layer->set_position({50, 25});
    frames.layer->set_background_color(0x0000FFFFu);
    // The reference result comes from a new transition, which has no layers kept from earlier
    // frames, run on a copy of the layer. Time over the duration of 4 is the progress, so 1.0
    // gives 0.25 and 3.0 gives 0.75.
    auto fresh = [&](double time) {
      auto b = transition(type, "fromLeft", old_state.get(), {.begin = 0, .duration = 4});
      Ref<Layer> copy = Layer::copy_layer(*frames.layer);
      return builtin(b.get(), copy.get(), time / 4);
    };

    Ref<Layer> first = frames.frame(0.4);
    const Layer *first_seen = first.get();
    // The test's own reference has to go before the next frame, or the layers would count as held
    // elsewhere. first_seen is from here on compared as an address and not dereferenced.
    first = nullptr;
    Ref<Layer> second = frames.frame(1.0);
    EXPECT_EQ(second.get(), first_seen);  // made over in place
    expect_same_result(second.get(), fresh(1.0).get());
    // Past half way the flip shows the new state: still one face.
    Ref<Layer> third_held = frames.frame(3.0);
    // second is still in scope during this frame, so this is not a case of making layers over and
    // just the values are compared.
    expect_same_result(third_held.get(), fresh(3.0).get());

    // Held here as well: the next frame makes new layers and leaves these.
    Ref<Layer> fourth = frames.frame(3.2);
    EXPECT_NE(fourth.get(), third_held.get());
    expect_same_result(third_held.get(), fresh(3.0).get());
    expect_same_result(fourth.get(), fresh(3.2).get());

    // Letting go of the source lets go of the kept layers too.
    const uint32_t before = fourth->refcount();
    // Exactly one reference goes, the transition's own. The node and fourth still hold the layer,
    // so reading its count afterwards is valid.
    a->detach_source();
    EXPECT_EQ(fourth->refcount(), before - 1);
  }
}

TEST(TransitionCoding, RecordsTravelWhole) {
  Ref<Context> context = render_layer_test::make_context();
  Ref<Layer> old_state = state(30, 20);
  auto a = transition("cube", "fromBottom", old_state.get(), {.begin = 1, .duration = 3});
  a->set_start_progress(0.25f);
  a->set_end_progress(0.75f);
  a->set_filter(filter_of("lighting").get());
  // Starts as true, so the assertion passes only when round_trip itself reports success.
  bool failed = true;
  Ref<Object> back = render_layer_test::round_trip(context.get(), a.get(), &failed);
  ASSERT_FALSE(failed);
  ASSERT_TRUE(back && back->type() == kTypeTransitionAnimation);
  auto *b = static_cast<TransitionAnimation *>(back.get());
  EXPECT_EQ(b->transition_type(), atom("cube"));
  EXPECT_EQ(b->subtype(), atom("fromBottom"));
  EXPECT_EQ(b->start_progress(), 0.25f);
  EXPECT_EQ(b->end_progress(), 0.75f);
  ASSERT_TRUE(b->source() && b->filter());
  EXPECT_EQ(b->source()->bounds().size.width, 30);
  EXPECT_EQ(b->filter()->filter_type(), atom("lighting"));
  EXPECT_EQ(b->timing()->begin_time(), 1);

  auto fade = transition("fade", "fromTop", old_state.get());
  fade->change_flags(TransitionAnimation::kFlagOldImage | TransitionAnimation::kFlagNewImage, 0);
  // Validation gives out the cache ids, so it has to run before the Transition is built from the
  // animation. The source is already set, so no layer is needed to take its place.
  fade->validate(nullptr);
  Ref<Transition> t = Ref<Transition>::adopt(new Transition(*fade, 0.375f, Transition::kFlagOldImage));
  EXPECT_NE(t->old_cache_id(), 0u);
  back = render_layer_test::round_trip(context.get(), t.get(), &failed);
  ASSERT_FALSE(failed);
  ASSERT_TRUE(back && back->type() == kTypeTransition);
  auto *u = static_cast<Transition *>(back.get());
  EXPECT_EQ(u->transition_type(), atom("fade"));
  EXPECT_EQ(u->subtype(), atom("fromTop"));
  EXPECT_EQ(u->progress(), 0.375f);
  EXPECT_EQ(u->flags(), Transition::kFlagOldImage);
  // The id was nonzero before the trip and is 0 after it: the record carries the flag and the
  // source, but not the cache id.
  EXPECT_EQ(u->old_cache_id(), 0u);
  EXPECT_TRUE(u->source());
  context->destroy();  // gives its port back
}

}  // namespace

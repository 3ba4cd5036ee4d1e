// Group and match-move animations on the render side: members on the
// group's time line, points of another layer followed through the frame's
// nodes, and their wire records.

#include <gtest/gtest.h>

#include <cmath>

#include "helvin/LVTransform3DFunctions.h"
#include "render/animation/group_animation.h"
#include "render/animation/match_move_animation.h"
#include "render/context/context.h"
#include "render/context/handle.h"
#include "render/layers/layer_node.h"
#include "tests/render/animation/animation_test_support.h"
#include "tests/render/render_layer_support.h"

namespace {

using namespace LV::Render;
using namespace render_animation_test;

Ref<GroupAnimation> group(std::vector<Object *> members, const TimingSpec &timing) {
  Ref<GroupAnimation> g = Ref<GroupAnimation>::adopt(new GroupAnimation);
  g->change_flags(Animation::kFlagEnabled, 0);
  g->set_timing(make_timing(timing).get());
  g->set_animations(array_of(members).get());
  return g;
}

TEST(GroupAnimation, MembersRunOnTheGroupsTimeLine) {
  // A member from 0 to 4 over 4 seconds of the group's time: at group
  // progress 0.5 of a 4-second group it is at local time 2.
  auto member = basic("opacity", values({0}).get(), values({4}).get(), nullptr, {.duration = 4});
  auto g = group({member.get()}, {.duration = 4});
  Ref<Layer> layer = layer_with({g.get()});
  Ref<Layer> copy = evaluate(layer.get(), 2);
  ASSERT_TRUE(copy);
  EXPECT_NEAR(read(copy.get(), "opacity")[0], 2, 1e-6);
  // A disabled member is left out.
  member->change_flags(0, Animation::kFlagEnabled);
  copy = evaluate(layer.get(), 2);
  ASSERT_TRUE(copy);
  EXPECT_EQ(read(copy.get(), "opacity")[0], 1);
}

TEST(GroupAnimation, AGroupHoldingItselfStopsAtTheNestingLimit) {
  auto member = basic("opacity", values({0}).get(), values({1}).get(), nullptr, {.duration = 1});
  auto g = group({member.get()}, {.duration = 1});
  // The group's array holds the group itself beside the member.
  g->set_animations(array_of({g.get(), member.get()}).get());
  Ref<Layer> layer = layer_with({g.get()});
  Ref<Layer> copy = evaluate(layer.get(), 0.5);
  ASSERT_TRUE(copy);
  EXPECT_NEAR(read(copy.get(), "opacity")[0], 0.5, 1e-6);
  g->set_animations(nullptr);  // breaks the loop of references
}

Ref<MatchMoveAnimation> match_move(const char *property, std::vector<double> points, uint64_t source,
                                   uint16_t flags) {
  Ref<MatchMoveAnimation> m = Ref<MatchMoveAnimation>::adopt(new MatchMoveAnimation);
  m->change_flags(Animation::kFlagEnabled | flags, 0);
  m->set_property(key(property));
  m->set_source_points(values(points).get());
  m->set_source_layer_id(source);
  return m;
}

constexpr uint16_t kAll = MatchMoveAnimation::kFlagAppliesX | MatchMoveAnimation::kFlagAppliesY |
                          MatchMoveAnimation::kFlagAppliesScale | MatchMoveAnimation::kFlagAppliesRotation;

TEST(MatchMoveAnimation, ValidationAndItsPass) {
  auto position = match_move("position", {1, 2}, 5, kAll);
  EXPECT_TRUE(position->validate(nullptr));
  EXPECT_FALSE(position->flags() & Animation::kFlagSecondPass);
  auto transform = match_move("transform", {0, 0, 1, 0, 1, 1, 0, 1}, 5, kAll);
  EXPECT_TRUE(transform->validate(nullptr));
  EXPECT_TRUE(transform->flags() & Animation::kFlagSecondPass);
  EXPECT_FALSE(match_move("position", {1, 2}, 0, kAll)->validate(nullptr));
  EXPECT_FALSE(match_move("position", {}, 5, kAll)->validate(nullptr));
}

// A frame's worth of nodes: a root, the source layer's node beside the
// animated layer's node under it.
struct Frame {
  Ref<Context> context = render_layer_test::make_context();
  LayerNode *root = LayerNode::new_node();
  LayerNode *source = LayerNode::new_node();
  LayerNode *target = LayerNode::new_node();
  Handle *source_handle = nullptr;
  Handle *target_handle = nullptr;
  Frame() {
    source_handle = context->lookup_handle(11, true);
    target_handle = context->lookup_handle(12, true);
    source->parent = root;
    target->parent = root;
    // The source's space starts at (100, 0) of the root's.
    const LVTransform3D t = LVTransform3DMakeTranslation(100, 0, 0);
    source->set_frame_transform(&t);
    source->layer = static_cast<Layer *>(Layer::new_layer().leak());
    source_handle->set_node(source);
  }
  ~Frame() {
    source_handle->set_node(nullptr);
    target->unref();
    root->unref();
  }
};

struct Result {
  std::vector<double> position, transform;
};

Result run(Frame &f, MatchMoveAnimation *m, double width) {
  m->was_added(f.target_handle, 0);
  Ref<Layer> layer = layer_with({m});
  layer->set_bounds({{0, 0}, {width, 10}});
  layer->set_position({7, 9});
  AnimationEvaluator e(0, layer.get(), f.target);
  e.first_pass();
  e.second_pass();
  m->was_removed(f.target_handle);
  if (!e.presentation) return {};
  return {read(e.presentation.get(), "position"), read(e.presentation.get(), "transform")};
}

TEST(MatchMoveAnimation, TwoPointsMoveScaleAndTurnTheLayer) {
  Frame f;
  struct Row {
    double width;
    uint16_t flags;
    std::vector<double> points;
    double x, y, scale, angle;
  } rows[] = {
      // (−100, 0) and (−90, 0) of the source are (0, 0) and (10, 0) of the
      // superlayer: the position at the anchor's x between them.
      {20, kAll, {-100, 0, -90, 0}, 5, 0, 0.5, 0},
      {20, kAll, {-100, 0, -100, 10}, 0, 5, 0.5, M_PI / 2},
      // Without width there is no scale to match; the rotation stays.
      {0, kAll, {-100, 0, -100, 10}, 0, 5, 1, M_PI / 2},
      // Only x: y keeps the layer's value.
      {20, MatchMoveAnimation::kFlagAppliesX, {-100, 0, -90, 0}, 5, 9, 1, 0},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.width);
    auto m = match_move("position", row.points, 11, row.flags);
    ASSERT_TRUE(m->validate(nullptr));
    Result r = run(f, m.get(), row.width);
    ASSERT_GE(r.position.size(), 2u);
    EXPECT_NEAR(r.position[0], row.x, 1e-9);
    EXPECT_NEAR(r.position[1], row.y, 1e-9);
    ASSERT_EQ(r.transform.size(), 16u);
    for (double v : r.transform) EXPECT_TRUE(std::isfinite(v));
    const double m11 = r.transform[0], m12 = r.transform[1];
    EXPECT_NEAR(std::hypot(m11, m12), row.scale, 1e-9);
    EXPECT_NEAR(std::atan2(m12, m11), row.angle, 1e-9);
  }
}

TEST(MatchMoveAnimation, WithoutTimingItAppliesAtEveryTime) {
  Frame f;
  auto m = match_move("position", {-97, 4}, 11, kAll);
  ASSERT_FALSE(m->timing());
  for (double t : {-5.0, 0.0, 1e9}) {
    m->was_added(f.target_handle, 0);
    Ref<Layer> layer = layer_with({m.get()});
    AnimationEvaluator e(t, layer.get(), f.target);
    e.first_pass();
    m->was_removed(f.target_handle);
    ASSERT_TRUE(e.presentation);
    const std::vector<double> p = read(e.presentation.get(), "position");
    ASSERT_GE(p.size(), 2u);
    EXPECT_EQ(p[0], 3);
    EXPECT_EQ(p[1], 4);
  }
}

TEST(MatchMoveAnimation, ASourceOutsideTheFrameChangesNothing) {
  Frame f;
  auto m = match_move("position", {1, 2}, 99, kAll);  // no node for layer 99
  Result r = run(f, m.get(), 20);
  ASSERT_GE(r.position.size(), 2u);
  EXPECT_EQ(r.position[0], 7);
  EXPECT_EQ(r.position[1], 9);
  EXPECT_EQ(r.transform, read(Layer::new_layer().get(), "transform"));
  // The handle follows its source while the animation is on it.
  m->was_added(f.target_handle, 0);
  ASSERT_TRUE(m->source_handle());
  EXPECT_TRUE(f.target_handle->dependencies());
  m->was_removed(f.target_handle);
  EXPECT_FALSE(m->source_handle());
  EXPECT_FALSE(f.target_handle->dependencies());
}

// A layer that follows another holds the other's handle until its own
// handle is cut loose.
TEST(MatchMoveAnimation, CuttingAHandleLooseLetsGoOfItsSource) {
  Ref<Context> context = render_layer_test::make_context();
  Ref<Handle> a(context->lookup_handle(21, true)), b(context->lookup_handle(22, true));
  const int32_t before = b->refcount();
  auto follows_b = match_move("position", {1, 2}, 22, kAll);
  a->add_animation(follows_b.get());
  ASSERT_TRUE(follows_b->source_handle() == b.get());
  EXPECT_EQ(b->refcount(), before + 1);
  a->invalidate();
  EXPECT_FALSE(follows_b->source_handle());
  EXPECT_EQ(b->refcount(), before);
}

TEST(GroupAndMatchMoveCoding, RecordsTravelWhole) {
  Ref<Context> context = render_layer_test::make_context();
  auto m = match_move("position", {1, 2, 3, 4}, 0x1234, kAll | Animation::kFlagAdditive);
  auto member = basic("opacity", values({0}).get(), values({1}).get());
  auto g = group({member.get(), m.get()}, {.begin = 2, .duration = 3});
  bool failed = true;
  Ref<Object> back = render_layer_test::round_trip(context.get(), g.get(), &failed);
  ASSERT_FALSE(failed);
  ASSERT_TRUE(back && back->type() == kTypeGroupAnimation);
  auto *b = static_cast<GroupAnimation *>(back.get());
  ASSERT_TRUE(b->animations());
  ASSERT_EQ(b->animations()->count(), 2u);
  EXPECT_EQ(b->timing()->duration(), 3);
  Object *second = b->animations()->object_at(1);
  ASSERT_TRUE(second && second->type() == kTypeMatchMoveAnimation);
  auto *n = static_cast<MatchMoveAnimation *>(second);
  EXPECT_EQ(n->source_layer_id(), 0x1234u);
  EXPECT_EQ(n->flags(), m->flags());
  ASSERT_TRUE(n->source_points());
  EXPECT_EQ(n->source_points()->count(), 4u);
  const KeyPath a = n->property(), p = m->property();
  EXPECT_TRUE(key_path_equal(&a, &p));
  context->destroy();  // gives its port back
}

}  // namespace

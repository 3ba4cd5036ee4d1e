// The graphs of layers in a transition: a Transition without callbacks or
// filter cross-fades the two states by its progress; one with callbacks is
// drawn by a transition node over (old, new).

#include <gtest/gtest.h>

#include <optional>

#include "compositor/context/context.h"
#include "compositor/nodes/node_kinds.h"
#include "compositor/pass/prepare_layers.h"
#include "compositor_fixture.h"
#include "helvin/LVAtom.h"
#include "helvin/LVTransform3DFunctions.h"
#include "render/animation/transition.h"
#include "render/animation/transition_animation.h"

namespace LV::OGL {
namespace {

using test::make_layer;
using test::make_node;

struct Frame {
  Frame() : clip(LV::Bounds{0, 0, 200, 200}) {
    g.clip = &clip;
    g.transform = &identity;
    g.translation_only = true;
    g.blend_function = kBlendSourceOver;
    scope.emplace(c, &g);
  }
  ~Frame() { scope.reset(); }
  test::SurfaceRecordingContext c;
  LV::Shape clip;
  LVTransform3D identity = LVTransform3DIdentity;
  Gstate g;
  Layer root;
  std::optional<Context::FrameScope> scope;
};

// A node of a red layer in a transition of the type at the progress from a
// blue old state.
LV::Render::LayerNode *node_in_transition(const char *type, float progress) {
  Ref<LV::Render::Layer> fresh = make_layer(DXRect{{0, 0}, {50, 40}});
  fresh->set_background_color(0xFF0000FFu);
  Ref<LV::Render::Layer> old = make_layer(DXRect{{0, 0}, {50, 40}});
  old->set_background_color(0x0000FFFFu);
  Ref<LV::Render::TransitionAnimation> a = Ref<LV::Render::TransitionAnimation>::adopt(new LV::Render::TransitionAnimation);
  a->set_transition_type(LVInternAtomWithCString(type, true));
  a->set_source(old.get());
  Ref<LV::Render::Transition> t = Ref<LV::Render::Transition>::adopt(new LV::Render::Transition(*a, progress, 0));
  LV::Render::LayerNode *node = make_node(fresh.get());
  node->exchange_transition(t.get());
  node->transition_node = make_node(old.get());
  return node;
}

DXRect g_bounds_seen;
void record_render(const LV::Render::Transition *, void *, const DXRect &frame, void *, void *) {
  g_bounds_seen = frame;
}
const LV::Render::TransitionCallbacks kDrawn = {nullptr, nullptr, nullptr, &record_render, nullptr};

TEST(PrepareTransition, ACrossFadeOrATransitionNode) {
  Frame f;
  LV::Render::LayerNode *fade = node_in_transition("fade", 0.25f);
  Layer *l = prepare_layer(f.c, fade, f.root, f.g, 0);
  ASSERT_TRUE(l);
  ImagingNode *head = l->head;
  // The join: a combine node of function 5 over (new, old) by the
  // progress.
  auto *combine = dynamic_cast<CombineNode *>(head);
  ASSERT_TRUE(combine);
  EXPECT_EQ(combine->function, 5u);
  EXPECT_FLOAT_EQ(combine->parameter, 0.25f);
  ASSERT_TRUE(l->other);
  EXPECT_EQ(l->other->node, fade->transition_node);
  EXPECT_TRUE(l->other->flags & kLayerMask);  // no compositing of its own
  dealloc_layer(f.c, l);
  fade->unref();

  LV::Render::add_transition(LVInternAtomWithCString("testWipe", true), &kDrawn);
  LV::Render::LayerNode *wipe = node_in_transition("testWipe", 0.5f);
  l = prepare_layer(f.c, wipe, f.root, f.g, 0);
  ASSERT_TRUE(l);
  auto *node = dynamic_cast<TransitionNode *>(l->head);
  ASSERT_TRUE(node);
  EXPECT_EQ(node->transition, wipe->transition);
  EXPECT_TRUE(node->inputs[0] && node->inputs[1]);  // the old state, the new one
  Surface *surfaces[3] = {nullptr, nullptr, nullptr};
  node->apply(surfaces);
  EXPECT_EQ(g_bounds_seen.size.width, 50);
  dealloc_layer(f.c, l);
  wipe->unref();
}

}  // namespace
}  // namespace LV::OGL

// Presentation copies made over again in place: a refreshed copy holds
// what a fresh copy of its model holds, counts its mask once, and is
// reused only while nothing but its node holds it.

#include "tests/render/animation/animation_test_support.h"

#include "render/context/handle.h"
#include "render/layers/layer_node.h"

namespace {

using namespace render_animation_test;

const char *const kKeys[] = {"opacity", "zPosition", "position", "backgroundColor", "transform", "anchorPoint"};

void expect_same_values(const Layer *a, const Layer *b, const char *what) {
  for (const char *k : kKeys) EXPECT_EQ(read(a, k), read(b, k)) << what << " " << k;
  EXPECT_EQ(a->mask(), b->mask()) << what;
  EXPECT_EQ(a->contents(), b->contents()) << what;
  EXPECT_EQ(a->handle(), b->handle()) << what;
  EXPECT_EQ(a->flags(), b->flags()) << what;
}

TEST(PresentationCopy, RefreshGivesWhatAFreshCopyGives) {
  Ref<Layer> mask = Layer::new_layer();
  Ref<Layer> source = Layer::new_layer();
  source->set_opacity(0.5f);
  source->set_z_position(2);
  source->set_position({10, 20});
  source->set_mask(mask.get());
  source->set_contents(values({1}).get());
  const uint32_t held_by_source = mask->refcount();

  Ref<Layer> copy = Layer::copy_layer(*source);
  ASSERT_TRUE(copy);
  // What animations write into a copy.
  copy->set_opacity(0.1f);
  copy->set_z_position(9);
  copy->set_position({3, 4});
  copy->set_background_color(0x11223344);
  copy->set_anchor_point({0, 1});
  ASSERT_TRUE(copy->refresh_copy(*source));
  expect_same_values(copy.get(), Layer::copy_layer(*source).get(), "refreshed");
  EXPECT_EQ(mask->refcount(), held_by_source + 1);

  // A model without an extension: the copy lets go of its own and of the
  // mask.
  Ref<Layer> plain = Layer::new_layer();
  plain->set_position({7, 8});
  ASSERT_TRUE(copy->refresh_copy(*plain));
  EXPECT_EQ(copy->ext(), nullptr);
  expect_same_values(copy.get(), Layer::copy_layer(*plain).get(), "plain");
  EXPECT_EQ(mask->refcount(), held_by_source);
}

TEST(PresentationCopy, ReusedOnlyWhileTheNodeAloneHoldsIt) {
  Ref<Layer> model = Layer::new_layer();
  Ref<Handle> handle = Handle::new_handle(nullptr);
  handle->set_layer(model);
  model->set_handle(handle.get());
  auto fade = basic("opacity", values({0}).get(), values({1}).get(), nullptr, {.duration = 10});
  model->set_animations(array_of({fade.get()}).get());
  LayerNode *node = LayerNode::new_node();
  ASSERT_TRUE(node);

  auto frame = [&](double time) {
    AnimationEvaluator e(time, model.get(), node);
    e.first_pass();
    e.second_pass();
    Ref<Layer> shown = e.presentation;
    if (Layer *old = node->exchange_layer(shown.get())) old->unref();
    return shown.get();
  };

  Layer *first = frame(1);
  ASSERT_TRUE(first);
  Layer *second = frame(2);
  EXPECT_EQ(second, first);  // made over again in place
  EXPECT_NEAR(read(second, "opacity")[0], 0.2, 1e-6);

  // Held elsewhere too: a new copy, the held one unchanged.
  Ref<Layer> held(second);
  Layer *third = frame(3);
  EXPECT_NE(third, held.get());
  EXPECT_NEAR(read(held.get(), "opacity")[0], 0.2, 1e-6);
  EXPECT_NEAR(read(third, "opacity")[0], 0.3, 1e-6);

  node->unref();
  handle->invalidate();
}

}  // namespace

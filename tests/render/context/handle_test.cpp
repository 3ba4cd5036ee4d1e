// Handles: the ordered animation list, collection, per-frame state,
// dependences and parent chains.

#include <gtest/gtest.h>

#include "render/layers/layer_node.h"
#include "tests/render/render_layer_support.h"

namespace {

using namespace render_layer_test;

// Front to back, which is the order the handle keeps. The pointers carry no references, so the
// result is good as long as the test holds the animations.
std::vector<Animation *> list_of(const Handle *handle) {
  std::vector<Animation *> out;
  for (const x_list *l = handle->animation_list(); l; l = l->next) out.push_back(static_cast<Animation *>(l->data));
  return out;
}

// The old animation with the key path goes before the new one's validity matters: the list ends up
// empty, and the invalid animation is never told that it was added.
TEST(RenderHandle, SameKeyPathReplacesEvenWhenTheNewOneIsInvalid) {
  Ref<Handle> handle = Handle::new_handle(nullptr);
  Ref<TestAnimation> first = TestAnimation::make(0, 1, "opacity");
  handle->add_animation(first.get());
  // The recorded number is the index at which the animation entered the list.
  EXPECT_EQ(first->added, std::vector<size_t>{0});
  EXPECT_EQ(handle->handle_flags() & Handle::kFlagsAnimationListChanged, Handle::kFlagsAnimationListChanged);
  Ref<TestAnimation> invalid = TestAnimation::make(0, 2, "opacity", false);
  handle->add_animation(invalid.get());
  EXPECT_EQ(first->removed, 1);
  EXPECT_EQ(first->detached, 1);
  EXPECT_TRUE(list_of(handle.get()).empty());
  EXPECT_TRUE(invalid->added.empty());
  // The test's own reference is the last one, so the handle has let go of the replaced animation.
  EXPECT_EQ(first->refcount(), 1u);
}

// The key path is left out in both calls. Two missing paths do not count as equal, so the second
// animation joins the first instead of taking its place.
TEST(RenderHandle, AnimationsWithoutKeyPathNeverReplaceEachOther) {
  Ref<Handle> handle = Handle::new_handle(nullptr);
  Ref<TestAnimation> a = TestAnimation::make(0, 1);
  Ref<TestAnimation> b = TestAnimation::make(0, 2);
  handle->add_animation(a.get());
  handle->add_animation(b.get());
  EXPECT_EQ(list_of(handle.get()).size(), 2u);
  EXPECT_EQ(a->removed, 0);
}

// The begin times 5, 1, 1 with sequences 1, 7, 3 sort to (1, 3), (1, 7), (5, 1). The second and
// third insertions each land at index 0, ahead of what was there.
TEST(RenderHandle, OrderIsBeginTimeThenSequence) {
  Ref<Handle> handle = Handle::new_handle(nullptr);
  Ref<TestAnimation> late = TestAnimation::make(5, 1);
  Ref<TestAnimation> second = TestAnimation::make(1, 7);
  Ref<TestAnimation> first = TestAnimation::make(1, 3);
  handle->add_animation(late.get());
  handle->add_animation(second.get());
  handle->add_animation(first.get());
  EXPECT_EQ(second->added, std::vector<size_t>{0});
  EXPECT_EQ(first->added, std::vector<size_t>{0});
  EXPECT_EQ(list_of(handle.get()), (std::vector<Animation *>{first.get(), second.get(), late.get()}));
  Ref<Array> array = handle->copy_animations();
  ASSERT_NE(array, nullptr);
  ASSERT_EQ(array->count(), 3u);
  // The copied array runs the other way from the list: the latest animation comes first. A handle
  // without animations gives null and not an empty array.
  EXPECT_EQ(array->object_at(0), late.get());
  EXPECT_EQ(array->object_at(2), first.get());
  EXPECT_EQ(Handle::new_handle(nullptr)->copy_animations(), nullptr);
}

TEST(RenderHandle, RemoveByKeyPathAndAll) {
  Ref<Handle> handle = Handle::new_handle(nullptr);
  Ref<TestAnimation> a = TestAnimation::make(0, 1, "position.x");
  Ref<TestAnimation> b = TestAnimation::make(0, 2, "opacity");
  handle->add_animation(a.get());
  handle->add_animation(b.get());
  // Adding has set flags already; with them cleared, the checks below see what the removals alone
  // do.
  handle->clear_flags(~0u);
  KeyPath other = 0;
  key_path_set_cstring(&other, "bounds");
  handle->remove_animation(other);
  // No animation has this key path, so nothing is marked as changed.
  EXPECT_EQ(handle->handle_flags(), 0u);
  KeyPath path = 0;
  key_path_set_cstring(&path, "position.x");
  handle->remove_animation(path);
  key_path_free(&path);
  EXPECT_EQ(a->removed, 1);
  EXPECT_EQ(handle->handle_flags(), Handle::kFlagsAnimationListChanged);
  handle->remove_all_animations();
  EXPECT_EQ(b->removed, 1);
  EXPECT_EQ(handle->animation_list(), nullptr);
}

TEST(RenderHandle, CollectRemovesAtTheEndTime) {
  Ref<Handle> handle = Handle::new_handle(nullptr);
  Ref<Layer> layer = Layer::new_layer();
  handle->set_layer(layer);
  Ref<TestAnimation> done = TestAnimation::make(1, 1);  // ends at 2
  // Both animations end at 2, but just this one may be removed on completion, which is why the
  // other survives the same collection.
  done->change_flags(Animation::kFlagRemovedOnCompletion, 0);
  Ref<TestAnimation> kept = TestAnimation::make(1, 2);
  handle->add_animation(done.get());
  handle->add_animation(kept.get());
  EXPECT_FALSE(handle->collect_animations(1.5));
  // The end time itself counts as finished: 1.5 is too early, 2 is enough.
  EXPECT_TRUE(handle->collect_animations(2));
  EXPECT_EQ(done->removed, 1);
  // Collection has already given the layer a new array without the finished animation, so the flag
  // that asks for this is clear again.
  EXPECT_EQ(handle->handle_flags() & Handle::kFlagAnimationsChanged, 0u);
  ASSERT_NE(layer->animations(), nullptr);
  EXPECT_EQ(layer->animations()->count(), 1u);
  EXPECT_EQ(layer->animations()->object_at(0), kept.get());
}

// The first update for a seed moves the flags to previous_flags, keeps kFlagChanged and empties
// the bounds. A second one with the same seed leaves the handle alone, so a flag added in between
// is not lost.
TEST(RenderHandle, UpdateClearsOncePerSeed) {
  Ref<Handle> handle = Handle::new_handle(nullptr);
  handle->add_flags(0x800078 | Handle::kFlagChanged);
  handle->set_bounds(LV::Bounds(0, 0, 5, 5));
  handle->update(1);
  EXPECT_EQ(handle->handle_flags(), uint32_t(Handle::kFlagChanged));
  EXPECT_EQ(handle->previous_flags(), 0x800078u | Handle::kFlagChanged);
  EXPECT_TRUE(handle->bounds().is_empty());
  handle->add_flags(Handle::kFlagGeometry);
  handle->update(1);
  EXPECT_EQ(handle->handle_flags(), uint32_t(Handle::kFlagChanged | Handle::kFlagGeometry));
}

TEST(RenderHandle, InvalidateCutsEverything) {
  Ref<Handle> handle = Handle::new_handle(nullptr);
  handle->set_layer(Layer::new_layer());
  auto *node = new LayerNode;
  node->handle = handle.get();
  // Without this reference the node could be gone after invalidate, and reading node->handle below
  // would touch freed memory.
  node->ref();  // the test keeps one
  handle->set_node(node);
  Ref<TestAnimation> a = TestAnimation::make(0, 1);
  handle->add_animation(a.get());
  handle->invalidate();
  EXPECT_EQ(handle->layer(), nullptr);
  EXPECT_EQ(handle->node(), nullptr);
  EXPECT_EQ(node->handle, nullptr);
  EXPECT_EQ(a->detached, 1);
  node->unref();
}

TEST(RenderHandle, DependencesLeaveWithTheHandle) {
  Ref<Handle> a = Handle::new_handle(nullptr);
  Ref<Handle> b = Handle::new_handle(nullptr);
  a->add_dependence(b.get());
  // Adding the same dependence twice leaves one entry on each side, so a single removal undoes
  // both calls.
  a->add_dependence(b.get());
  EXPECT_EQ(x_list_length(b->dependents()), 1);
  EXPECT_EQ(x_list_length(a->dependencies()), 1);
  a->remove_dependence(b.get());
  EXPECT_EQ(b->dependents(), nullptr);
  a->add_dependence(b.get());
  // Drops the last reference to a. Its end has to take it out of b's list, or b would keep a
  // dangling pointer.
  a = nullptr;
  EXPECT_EQ(b->dependents(), nullptr);
}

// The walk up the parents gives c for a, b, c. Once c points back to a there is no top, and the
// result is null instead of an endless walk. The same holds when the loop is further up and does
// not include the starting handle, as with c being its own parent.
TEST(RenderHandle, ParentChainsThatLoopAreCut) {
  Ref<Handle> a = Handle::new_handle(nullptr);
  Ref<Handle> b = Handle::new_handle(nullptr);
  Ref<Handle> c = Handle::new_handle(nullptr);
  a->set_parent(b.get());
  b->set_parent(c.get());
  EXPECT_EQ(top_handle(a.get()), c.get());
  c->set_parent(a.get());
  EXPECT_EQ(top_handle(a.get()), nullptr);
  c->set_parent(c.get());
  EXPECT_EQ(top_handle(a.get()), nullptr);
  c->set_parent(nullptr);
}

}  // namespace

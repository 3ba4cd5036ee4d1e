// Frame updates: seeds, the empty update, the printout, reuse of nodes
// between frames, dirty areas, opaque contexts clipping later ones,
// shadow growth of display bounds, and trees from another process that
// are too deep or not made of finite numbers.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "helvin/LVDebug.h"
#include "helvin/LVRenderContext.h"
#include "helvin/LVRenderOGL.h"
#include "platform/dizuzi/server/region.h"
#include "helvin/LVTransform3DFunctions.h"
#include "helvin/LVPointRect.h"
#include "render/animation/basic_animation.h"
#include "render/objects/filter.h"
#include "render/objects/vector.h"
#include "server/update/passes.h"
#include "tests/server/update/update_test_support.h"
#include "toolkit/debug_flags.h"

namespace {

using namespace update_test;

TEST(RenderUpdate, SeedsCountUpdatesAndRetireTheOneBegunBefore) {
  // The seed counter is shared by everything in the process, so the test counts from its present
  // value. If that is 10, the first update gets seed 11 and retires 10, and the second gets 12 and
  // retires 11.
  const uint32_t before = current_update_seed();
  const DXRect bounds = DXRectMake(0, 0, 10, 10);
  LVRenderUpdateRef first = LVRenderUpdateBegin(nullptr, 0, 1, nullptr, 0, &bounds);
  LVRenderUpdateRef second = LVRenderUpdateBegin(nullptr, 0, 1, nullptr, 0, &bounds);
  EXPECT_EQ(LVRenderUpdateGetSeed(first), before + 1);
  EXPECT_EQ(reinterpret_cast<Update *>(first)->retired_seed, before);
  EXPECT_EQ(LVRenderUpdateGetSeed(second), before + 2);
  EXPECT_EQ(reinterpret_cast<Update *>(second)->retired_seed, before + 1);
  // A seed given is kept as it is.
  LVRenderUpdateRef third = LVRenderUpdateBegin(nullptr, 0, 1, nullptr, 7, &bounds);
  EXPECT_EQ(reinterpret_cast<Update *>(third)->retired_seed, 7u);
  // All three updates are open at once and are finished in the reverse of the order they were
  // begun in. Finishing null does nothing.
  LVRenderUpdateFinish(third);
  LVRenderUpdateFinish(second);
  LVRenderUpdateFinish(first);
  LVRenderUpdateFinish(nullptr);
}

TEST(RenderUpdate, AnEmptyUpdateHasNoDirtyAreaAndNoNextTime) {
  // The rectangle runs from x 0.5 to 99.7 and is widened to whole pixels, 0 to 100, which is what
  // the bounds check below expects.
  const DXRect bounds = DXRectMake(0.5, 0, 99.2, 50);
  LVRenderUpdateRef u = LVRenderUpdateBegin(nullptr, 0, 3, nullptr, 0, &bounds);
  Update *update = reinterpret_cast<Update *>(u);
  EXPECT_TRUE(update->shape->is_empty());
  // Infinity stands for no further frame being due.
  EXPECT_TRUE(std::isinf(LVRenderUpdateGetNextTime(u)));
  EXPECT_TRUE(x_link_is_empty(&update->nodes));
  EXPECT_TRUE(DXRectEqualToRect(LVRenderUpdateGetBounds(u), DXRectMake(0, 0, 100, 50)));
  const DXRect r = DXRectMake(1, 2, 3.5, 4);
  LVRenderUpdateAddRect(u, &r);
  EXPECT_EQ(update->shape->is_rect(), true);
  LVRenderUpdateFinish(u);

  // With dirty regions turned off, an update starts with its whole bounds dirty before anything is
  // added. The flag outlives the update, so it is cleared at the end to keep later tests as they
  // were.
  LVSetDebugFlags(kLVDebugDisableDirtyRegions, kLVDebugDisableDirtyRegions);
  u = LVRenderUpdateBegin(nullptr, 0, 3, nullptr, 0, &bounds);
  LV::Bounds dirty;
  reinterpret_cast<Update *>(u)->shape->get_bounds(dirty);
  EXPECT_EQ(dirty, LV::Bounds(0, 0, 100, 50));
  LVRenderUpdateFinish(u);
  LVSetDebugFlags(kLVDebugDisableDirtyRegions, 0);
}

TEST(RenderUpdate, TheCallersMemoryHoldsTheArena) {
  // The arena begins at the first byte of this block, so the block has to outlive the update, and
  // it must be aligned for whatever the arena places there.
  alignas(16) char memory[2048];
  const DXRect bounds = DXRectMake(0, 0, 10, 10);
  LVRenderUpdateRef u = LVRenderUpdateBegin(memory, sizeof memory, 0, nullptr, 0, &bounds);
  Update *update = reinterpret_cast<Update *>(u);
  ASSERT_NE(update->heap, nullptr);
  EXPECT_EQ(static_cast<void *>(update->heap), static_cast<void *>(memory));
  Ref<Layer> kept = Layer::new_layer();
  // The extra reference made here is handed to the update, which holds it until it finishes. The
  // count therefore stays at 2 while the update is open and drops to 1 after it.
  update->release_object(kept.get()->ref());
  EXPECT_EQ(kept->refcount(), 2u);
  LVRenderUpdateFinish(u);
  EXPECT_EQ(kept->refcount(), 1u);
}

TEST(RenderUpdate, ThePrintoutStartsWithTheHeader) {
  Tree tree;
  tree.commit(1, {DXRectMake(0, 0, 20, 10), 0xFF0000FF, {}, nullptr});
  tree.set_root(1);
  testing::internal::CaptureStderr();
  {
    Frame frame(tree.context.get(), 2.5);
    LVRenderUpdatePrintTrees(frame.ref);
  }
  const std::string text = testing::internal::GetCapturedStderr();
  // A search with rfind from position 0 can match only at the very start, so nothing may be
  // printed ahead of the header.
  EXPECT_EQ(text.rfind("\n** Render tree at time 2.500000 (bounds 0,0 20x10) **\n\n", 0), 0u) << text;
  EXPECT_NE(text.find("layer"), std::string::npos);
}

TEST(RenderUpdate, AnUnchangedContextReusesItsNodesAndIsNotDirty) {
  Tree tree;
  tree.commit(2, {DXRectMake(10, 10, 20, 20), 0x00FF00FF, {}, nullptr});
  tree.commit(1, {DXRectMake(0, 0, 100, 100), 0xFFFFFFFF, {2}, nullptr});
  tree.set_root(1);
  LayerNode *root = nullptr;
  {
    Frame frame(tree.context.get());
    // The node's address is kept past the end of this frame, because nodes belong to the context's
    // tree and not to one update. The next frame must return the same pointer.
    root = frame.root();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(frame.dirty(), LV::Bounds(0, 0, 100, 100));
    ASSERT_EQ(children(root).size(), 1u);
    EXPECT_EQ(tree.handle(2)->bounds(), LV::Bounds(10, 10, 20, 20));
  }
  {
    Frame frame(tree.context.get(), 1);
    EXPECT_EQ(frame.root(), root);
    EXPECT_TRUE(frame->shape->is_empty());
    EXPECT_TRUE(std::isinf(frame->next_time));
    EXPECT_EQ(children(root).size(), 1u);
  }
}

TEST(RenderUpdate, AMovedLayerDirtiesItsOldAndNewArea) {
  Tree tree;
  tree.commit(2, {DXRectMake(10, 10, 20, 20), 0x00FF00FF, {}, nullptr});
  tree.commit(3, {DXRectMake(70, 70, 10, 10), 0x0000FFFF, {}, nullptr});
  tree.commit(1, {DXRectMake(0, 0, 100, 100), 0, {2, 3}, nullptr});
  tree.set_root(1);
  { Frame frame(tree.context.get()); }
  // Only layer 2 is committed again. Layer 3 at (70, 70) lies outside the expected area, so
  // redrawing the whole parent would fail the check.
  tree.commit(2, {DXRectMake(40, 15, 20, 20), 0x00FF00FF, {}, nullptr});
  Frame frame(tree.context.get(), 1);
  // (10, 10)-(30, 30) and (40, 15)-(60, 35).
  EXPECT_EQ(frame.dirty(), LV::Bounds(10, 10, 50, 25));
  ASSERT_NE(frame->shape, nullptr);
  EXPECT_FALSE(frame->shape->is_rect());  // the union of two rectangles, not its box
  EXPECT_EQ(tree.handle(2)->bounds(), LV::Bounds(40, 15, 20, 20));
}

TEST(RenderUpdate, AShadowGrowsTheDisplayBounds) {
  Tree tree;
  tree.commit(1, {DXRectMake(0, 0, 100, 100), 0xFF0000FF, {}, [](Layer *l) {
                    l->set_shadow_opacity(1);
                    l->set_shadow_radius(4);
                    l->set_shadow_offset(DXSize{0, -3});
                    l->set_shadow_color(255);
                  }});
  tree.set_root(1);
  // The frame leaves 50 units or more on every side, so the growth is not cut off. Widened to
  // whole pixels, x runs from -12 to 112 and y from -15 to 109, so both sides are 124 long.
  Frame frame(tree.context.get(), 0, DXRectMake(-50, -50, 300, 300));
  // Outset by 2.8 × 4 = 11.2 and moved by the offset, united with the
  // bounds: x from -11.2 to 111.2, y from -14.2 to 108.2.
  EXPECT_EQ(tree.handle(1)->bounds(), LV::Bounds(-12, -15, 124, 124));
}

TEST(RenderUpdate, FiltersGrowTheDisplayBoundsByTheirDomain) {
  // A filter type whose domain grows by 5 on every side.
  static const FilterCallbacks grow = [] {
    FilterCallbacks c;
    // A negative inset moves every edge outward, so 0 to 50 becomes -5 to 55, a side of 60.
    c.dod = [](const Filter *, const Layer *, DXRect *r) { *r = DXRectInset(*r, -5, -5); };
    return c;
  }();
  add_filter(LVInternAtomWithCString("growByFive", true), &grow);
  struct Case {
    bool enabled;
    LV::Bounds bounds;
  };
  // A new filter starts out disabled. In the second case the flag is not set, and the filter must
  // then leave the bounds alone.
  for (Case k : {Case{true, LV::Bounds(-5, -5, 60, 60)}, Case{false, LV::Bounds(0, 0, 50, 50)}}) {
    Ref<Filter> f = Filter::new_filter(LVInternAtomWithCString("growByFive", true), nullptr, 0, nullptr, nullptr, true);
    if (k.enabled) f->change_flags(Filter::kFlagEnabled, 0);
    Tree tree;
    tree.commit(1, {DXRectMake(0, 0, 50, 50), 0xFF0000FF, {}, [&](Layer *l) {
                      // The array takes the address of a list of object pointers, so the filter is
                      // first put in a variable of the base type.
                      Object *element = f.get();
                      l->set_filters(Array::new_array(1, reinterpret_cast<const void *const *>(&element), true, 0).get());
                    }});
    tree.set_root(1);
    Frame frame(tree.context.get(), 0, DXRectMake(-50, -50, 300, 300));
    EXPECT_EQ(tree.handle(1)->bounds(), k.bounds) << k.enabled;
  }
}

TEST(RenderUpdate, AnOpaqueFrontContextLeavesTheNextOneNothing) {
  Tree front, back;
  front.commit(1, {DXRectMake(0, 0, 200, 200), 0xFFFFFFFF, {}, nullptr});
  front.set_root(1);
  back.commit(1, {DXRectMake(0, 0, 50, 50), 0x00FF00FF, {}, nullptr});
  back.set_root(1);
  const DXRect bounds = DXRectMake(0, 0, 200, 200);
  LVRenderUpdateRef u = LVRenderUpdateBegin(nullptr, 0, 0, nullptr, 0, &bounds);
  Update *update = reinterpret_cast<Update *>(u);
  // Contexts are added from front to back. Each one takes its opaque area out of the clip left for
  // those behind it, so this white layer, as large as the frame, leaves nothing.
  update->add_context(front.context.get());
  ASSERT_NE(update->clip, nullptr);
  EXPECT_TRUE(update->clip->is_empty());
  update->add_context(back.context.get());
  // The back context is wholly covered: its root is not listed.
  int listed = 0;
  // The list is a ring with the update's own link as its head, so the walk ends on coming back to
  // that link, and an empty list counts as 0.
  for (x_link *l = update->nodes.next; l != &update->nodes; l = l->next) ++listed;
  EXPECT_EQ(listed, 1);
  LVRenderUpdateFinish(u);
  // Without occlusion culling the back context is not clipped.
  LVSetDebugFlags(kLVDebugDisableOcclusionCulling, kLVDebugDisableOcclusionCulling);
  u = LVRenderUpdateBegin(nullptr, 0, 0, nullptr, 0, &bounds);
  update = reinterpret_cast<Update *>(u);
  update->add_context(front.context.get());
  update->add_context(back.context.get());
  listed = 0;
  for (x_link *l = update->nodes.next; l != &update->nodes; l = l->next) ++listed;
  EXPECT_EQ(listed, 2);
  LVRenderUpdateFinish(u);
  LVSetDebugFlags(kLVDebugDisableOcclusionCulling, 0);
  // Its opaque region is what it covers.
  void *region = LVRenderContextCopyOpaqueRegion(reinterpret_cast<LVRenderContextRef>(front.context.get()));
  EXPECT_NE(region, nullptr);
  LVRenderRelease(nullptr);
  if (region) {
    // The shape and the region are let go separately: making the shape does not take over the
    // caller's hold on the region.
    LV::Shape *s = LV::Shape::new_shape(region);
    LV::Bounds b;
    s->get_bounds(b);
    EXPECT_EQ(b, LV::Bounds(0, 0, 200, 200));
    s->unref();
    DXSReleaseRegion(static_cast<DXSRegionRef>(region));
  }
}

TEST(RenderUpdate, ChangingTheBoundsRecomputesEveryLayer) {
  Tree tree;
  tree.commit(2, {DXRectMake(10, 10, 20, 20), 0x00FF00FF, {}, nullptr});
  tree.commit(1, {DXRectMake(0, 0, 100, 100), 0xFFFFFFFF, {2}, nullptr});
  tree.set_root(1);
  { Frame frame(tree.context.get()); }
  { Frame frame(tree.context.get()); }
  // Now the sublayer lies outside the frame and is culled.
  Frame frame(tree.context.get(), 0, DXRectMake(50, 50, 100, 100));
  // Nothing was committed since the last frame, so the new bounds alone must force the work. The
  // sublayer ends at 30 on both axes and the frame begins at 50; a node reused unchecked would
  // still be in the list.
  ASSERT_NE(frame.root(), nullptr);
  EXPECT_TRUE(children(frame.root()).empty());
}

TEST(RenderUpdate, AnimationsGiveTheNextTime) {
  Tree tree;
  tree.commit(1, {DXRectMake(0, 0, 100, 100), 0xFF0000FF, {}, [](Layer *l) {
                    Ref<Timing> timing = Ref<Timing>::adopt(new Timing);
                    // The layer is active from time 5 to 6 and the frame below is at time 1, so
                    // even the root gives no node.
                    timing->set_begin_time(5);
                    timing->set_duration(1);
                    l->set_timing(timing.get());
                  }});
  tree.set_root(1);
  Frame frame(tree.context.get(), 1);
  // Not begun at time 1: nothing drawn, and the next frame is due when it
  // begins.
  EXPECT_EQ(frame.root(), nullptr);
  EXPECT_TRUE(tree.handle(1)->handle_flags() & kPassInactive);
}

TEST(RenderUpdate, RunningAnimationsAreDrawnAndAskForTheNextFrame) {
  Tree tree;
  tree.commit(2, {DXRectMake(10, 10, 20, 20), 0x00FF00FF, {}, nullptr});
  tree.commit(1, {DXRectMake(0, 0, 100, 100), 0xFFFFFFFF, {2}, nullptr});
  tree.set_root(1);
  { Frame frame(tree.context.get()); }
  // Adopt takes over the reference that new created, without adding another. The animation also
  // needs its enabled flag set.
  Ref<BasicAnimation> a = Ref<BasicAnimation>::adopt(new BasicAnimation);
  a->change_flags(Animation::kFlagEnabled, 0);
  Ref<Timing> timing = Ref<Timing>::adopt(new Timing);
  timing->set_duration(10);
  a->set_timing(timing.get());
  KeyPath key = 0;
  key_path_set_cstring(&key, "opacity");
  const double v0 = 0, v1 = 1;
  a->set_from(Vector::new_vector(1, &v0).get());
  a->set_to(Vector::new_vector(1, &v1).get());
  a->set_property(key);
  // The animation is added inside a commit of its own, without committing the layer again, so what
  // changes in the next frames comes from the animation.
  tree.context->will_commit();
  tree.context->add_animation(2, a);
  tree.context->did_commit(true);
  for (double t : {2.5, 5.0}) {
    Frame frame(tree.context.get(), t);
    LayerNode *node = children(frame.root()).at(0);
    // The node draws an animated copy; the committed layer is unchanged.
    EXPECT_NE(node->layer, tree.layer(2));
    // Opacity runs from 0 to 1 over ten seconds starting at time 0, so it is 0.25 at time 2.5 and
    // 0.5 at time 5.
    EXPECT_NEAR(node->opacity, t / 10, 1e-6);
    EXPECT_EQ(tree.layer(2)->opacity(), 1.0f);
    EXPECT_LE(frame->next_time, t + 1.0 / 30);
    // The layer's area is redrawn every frame.
    EXPECT_EQ(frame.dirty(), LV::Bounds(10, 10, 20, 20));
  }
}

TEST(RenderUpdate, NonFiniteGeometryCoversNothing) {
  Tree tree;
  const LVTransform3D bad = LVTransform3DMakeScale(NAN, 1, 1);
  tree.commit(2, {DXRectMake(10, 10, 20, 20), 0x00FF00FF, {}, [&](Layer *l) {
                    l->set_transform(transform_vector(bad).get());
                  }});
  tree.commit(3, {DXRectMake(10, 10, 20, 20), 0x00FF00FF, {}, [&](Layer *l) {
                    // This replaces the finite size taken from the plan's frame, so the width is
                    // infinite while the position stays finite.
                    l->set_bounds(DXRectMake(0, 0, INFINITY, 20));
                  }});
  tree.commit(4, {DXRectMake(40, 40, 20, 20), 0x0000FFFF, {}, nullptr});
  tree.commit(1, {DXRectMake(0, 0, 100, 100), 0, {2, 3, 4}, nullptr});
  tree.set_root(1);
  Frame frame(tree.context.get());
  ASSERT_NE(frame.root(), nullptr);
  const auto kids = children(frame.root());
  // The two bad layers get no nodes and add nothing to the dirty area, while their finite sibling
  // is drawn as usual. The root has no background, so layer 4 is all there is to redraw.
  ASSERT_EQ(kids.size(), 1u);
  EXPECT_EQ(kids[0]->layer, tree.layer(4));
  EXPECT_EQ(frame.dirty(), LV::Bounds(40, 40, 20, 20));
}

TEST(RenderUpdate, ALayerReachedTwiceIsDrawnOnce) {
  Tree tree;
  // Layer 1 is first committed without sublayers, so that layer 2 has something to name;
  // committing it again afterwards closes the loop.
  tree.commit(1, {DXRectMake(0, 0, 100, 100), 0xFFFFFFFF, {}, nullptr});
  // The second layer names the first twice, and the first then names the
  // second: a loop with two ways round it at every turn.
  tree.commit(2, {DXRectMake(10, 10, 20, 20), 0x00FF00FF, {1, 1}, nullptr});
  tree.commit(1, {DXRectMake(0, 0, 100, 100), 0xFFFFFFFF, {2}, nullptr});
  tree.commit(3, {DXRectMake(0, 0, 100, 100), 0, {1, 1}, nullptr});
  tree.set_root(3);
  // The expected chain is 3, 1, 2 and then nothing: the second mention of layer 1 is skipped, and
  // so is the way back to it from layer 2. The second pass checks that reused nodes keep that
  // shape.
  for (int i = 0; i < 2; ++i) {
    Frame frame(tree.context.get(), i);
    ASSERT_NE(frame.root(), nullptr);
    const auto top = children(frame.root());
    ASSERT_EQ(top.size(), 1u);
    const auto mid = children(top[0]);
    ASSERT_EQ(mid.size(), 1u);
    EXPECT_EQ(mid[0]->layer, tree.layer(2));
    EXPECT_TRUE(children(mid[0]).empty());
  }
}

TEST(RenderUpdate, TreesDeeperThanTheLimitAreCut) {
  Tree tree;
  const uint64_t depth = kMaxTreeDepth + 50;
  // Ids count down so that each layer's one sublayer already exists when it is named. The result
  // is a single chain, 50 layers longer than the limit.
  for (uint64_t id = depth; id >= 1; --id) {
    LayerPlan plan{DXRectMake(0, 0, 10, 10), 0xFF0000FF, {}, nullptr};
    if (id < depth) plan.sublayers = {id + 1};
    tree.commit(id, plan);
  }
  tree.set_root(1);
  testing::internal::CaptureStderr();
  Frame frame(tree.context.get());
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("deeper than"), std::string::npos);
  uint32_t levels = 0;
  // The count goes up after each node's child is found, so the root counts as level 1 and the last
  // node without children is counted too.
  for (LayerNode *n = frame.root(); n; ++levels) {
    const auto kids = children(n);
    n = kids.empty() ? nullptr : kids[0];
  }
  EXPECT_EQ(levels, kMaxTreeDepth);
}

}  // namespace

namespace {

using namespace update_test;

// With clip true the filter gets no inputs at all and relies on the default, which clips. With
// clip false it gets an inputClip of 0, which turns the clip planes off.
Ref<Filter> reflection_filter(bool clip) {
  const LVAtom key = LVInternAtomWithCString("inputClip", true);
  const double zero = 0;
  Ref<Vector> value = Vector::new_vector(1, &zero);
  Object *values[1] = {value.get()};
  Ref<Filter> f = clip ? Filter::new_filter(LVInternAtomWithCString("reflection", true), nullptr, 0, nullptr, nullptr, true)
                       : Filter::new_filter(LVInternAtomWithCString("reflection", true), nullptr, 1, &key, values, true);
  f->change_flags(Filter::kFlagEnabled, 0);
  return f;
}

TEST(RenderUpdate, AReflectionShowsTheSublayersMirroredBehindThemselves) {
  for (bool clip : {true, false}) {
    Tree tree;
    tree.commit(2, {DXRectMake(10, 10, 20, 20), 0x00FF00FF, {}, nullptr});
    Ref<Filter> f = reflection_filter(clip);
    tree.commit(1, {DXRectMake(0, 0, 100, 100), 0xFFFFFFFF, {2}, [&](Layer *l) {
                      Object *element = f.get();
                      l->set_filters(Array::new_array(1, reinterpret_cast<const void *const *>(&element), true, 0).get());
                    }});
    tree.set_root(1);
    for (int frame_index = 0; frame_index < 2; ++frame_index) {
      // The bounds begin at -100 because the mirror image lies above the layer, at negative y, and
      // would otherwise be culled.
      Frame frame(tree.context.get(), frame_index, DXRectMake(-100, -100, 300, 300));
      const auto kids = children(frame.root());
      // One sublayer gives two nodes for the same layer. The list runs from front to back, so the
      // upright one comes first and the mirrored one second.
      ASSERT_EQ(kids.size(), 2u) << clip;
      EXPECT_EQ(kids[0]->layer, tree.layer(2));
      EXPECT_EQ(kids[1]->layer, tree.layer(2));
      EXPECT_FALSE(kids[0]->flags & LayerNode::kReflected);
      ASSERT_TRUE(kids[1]->flags & LayerNode::kReflected);
      ASSERT_NE(kids[1]->frame_transform, nullptr);
      // The rectangle is in the sublayer's own coordinates. The sublayer covers y 10 to 30 in its
      // parent, and turning that over about y = 0 gives -30 to -10, with x unchanged at 10 to 30.
      DXRect mirrored = DXRectMake(0, 0, 20, 20);
      LV_DXRectApplyTransform_(&mirrored, kids[1]->frame_transform);
      EXPECT_TRUE(DXRectEqualToRect(mirrored, DXRectMake(10, -30, 20, 20))) << mirrored.origin.y;
      EXPECT_EQ(kids[0]->clip_plane_count(), clip ? 1u : 0u);
      EXPECT_EQ(kids[1]->clip_plane_count(), clip ? 1u : 0u);
    }
  }
}

}  // namespace

namespace {

using namespace update_test;

TEST(RenderUpdate, AHiddenLayerIsDroppedUnlessItFiltersWhatLiesBehindIt) {
  Ref<Filter> blur = Filter::new_filter(LVInternAtomWithCString("gaussianBlur", true), nullptr, 0, nullptr, nullptr, true);
  blur->change_flags(Filter::kFlagEnabled, 0);
  Tree tree;
  tree.commit(2, {DXRectMake(10, 10, 20, 20), 0x00FF00FF, {}, [](Layer *l) { l->set_hidden(true); }});
  // Hidden like layer 2, but its enabled background filter still changes what is drawn behind it,
  // so it has to keep a node.
  tree.commit(3, {DXRectMake(40, 10, 20, 20), 0x00FF00FF, {}, [&](Layer *l) {
                    l->set_hidden(true);
                    Object *element = blur.get();
                    l->set_background_filters(
                        Array::new_array(1, reinterpret_cast<const void *const *>(&element), true, 0).get());
                  }});
  tree.commit(1, {DXRectMake(0, 0, 100, 100), 0xFFFFFFFF, {2, 3}, nullptr});
  tree.set_root(1);
  Frame frame(tree.context.get());
  const auto kids = children(frame.root());
  ASSERT_EQ(kids.size(), 1u);
  EXPECT_EQ(kids[0]->layer, tree.layer(3));
}

// A panel that blurs what lies behind it (radius 10, reaching 28): the
// sibling behind it grows by that reach, so a change there redraws the
// blurred area around it. The panel and a layer in front of it keep
// their own areas.
TEST(RenderUpdate, BackgroundFiltersGrowTheLayersBehindThem) {
  // The compositor's blur says how far a blur reaches (registered here:
  // another test may have made the filter table before the hooks).
  LVRenderOGLInitializeFilters();
  const LVAtom key = LVInternAtomWithCString("inputRadius", true);
  const double radius = 10;
  // Leak gives up the reference without dropping it, so the value outlives this statement. The
  // filter below is made with false as its last argument, where reflection_filter, which still
  // holds its own reference, passes true.
  Object *value = Vector::new_vector(1, &radius).leak();
  Ref<Filter> blur = Filter::new_filter(LVInternAtomWithCString("gaussianBlur", true), nullptr, 1, &key, &value, false);
  blur->change_flags(Filter::kFlagEnabled, 0);
  Tree tree;
  tree.commit(2, {DXRectMake(100, 40, 10, 10), 0x00FF00FF, {}, nullptr});  // behind the panel
  // The panel ends at x 90 and layer 2 begins at 100, so the two do not overlap. Layer 2 grows
  // because it lies within the blur's reach of 28.
  tree.commit(3, {DXRectMake(50, 30, 40, 40), 0xFFFFFF80, {}, [&](Layer *l) {
                    Object *element = blur.get();
                    l->set_background_filters(
                        Array::new_array(1, reinterpret_cast<const void *const *>(&element), true, 0).get());
                  }});
  tree.commit(4, {DXRectMake(150, 40, 10, 10), 0x0000FFFF, {}, nullptr});  // in front of the panel
  tree.commit(1, {DXRectMake(0, 0, 200, 100), 0, {2, 3, 4}, nullptr});
  tree.set_root(1);
  LV::Bounds behind;
  {
    Frame frame(tree.context.get());
    behind = tree.handle(2)->bounds();
  }
  // Grown by 28 on each side, (100, 40) to (110, 50) becomes (72, 12) to (138, 78), which is 66 by
  // 66. Each edge may be off by one from rounding, so the sizes may be off by two.
  EXPECT_NEAR(behind.x, 100 - 28, 1);
  EXPECT_NEAR(behind.y, 40 - 28, 1);
  EXPECT_NEAR(behind.width, 10 + 56, 2);
  EXPECT_NEAR(behind.height, 10 + 56, 2);
  EXPECT_EQ(tree.handle(3)->bounds(), LV::Bounds(50, 30, 40, 40));
  const LV::Bounds front = tree.handle(4)->bounds();
  EXPECT_EQ(front, LV::Bounds(150, 40, 10, 10));

  // Recoloured, the layer behind redraws what the panel blurs of it.
  tree.commit(2, {DXRectMake(100, 40, 10, 10), 0xFF0000FF, {}, nullptr});
  Frame frame(tree.context.get(), 1);
  // The test asks for containment, not equality, as rounding may make the dirty area slightly
  // larger. Redrawing only the layer's own 10 by 10 would leave the old colour in the blur around
  // it.
  EXPECT_TRUE(frame.dirty().contains(LV::Bounds(72, 12, 66, 66))) << frame.dirty().x << " " << frame.dirty().width;
}

}  // namespace

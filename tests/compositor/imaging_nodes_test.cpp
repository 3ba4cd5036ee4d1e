/*
 * Checks how a graph of imaging nodes passes regions down, domains up, and references between its
 * nodes. A region set on the head travels to the inputs, growing, moving or being cut on the way,
 * and render() then applies the leaves whose region is not empty. Leaves with a chosen domain log
 * each apply, so a test can count what was drawn. Nodes are allocated from the context and take
 * over one reference to each input, so releasing the head lets go of the whole graph.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "compositor/context/context.h"
#include "compositor/nodes/node_kinds.h"
#include "compositor/pass/prepared_layer.h"
#include "compositor_fixture.h"
#include "helvin/LVTransform3DFunctions.h"

namespace LV::OGL {
namespace {

// A leaf with a fixed domain that logs the regions it is asked for and
// the times it is applied.
struct Leaf : ImagingNode {
  // The log is borrowed and shared by the leaves of one graph, so it must outlive them.
  Leaf(Context &c, Layer *l, LV::Bounds d, std::vector<std::string> *log)
      : ImagingNode(c, l), domain(d), log(log) {}
  void compute_dod(LV::Bounds &out) override { out = domain; }
  void apply(Surface **) override { log->push_back("apply"); }
  LV::Bounds domain;
  std::vector<std::string> *log;
};

// Owns what the nodes point to, so nodes have to be released before it goes. scope is the last
// member and is therefore destroyed first, ending the frame while the context, root state and
// layer still exist.
struct Graph {
  Graph() : clip(LV::Bounds{0, 0, 100, 100}) {
    root.clip = &clip;
    root.transform = &identity;
    root.translation_only = true;
    scope.emplace(c, &root);
    record.layer = layer.get();
  }
  // A node's gstate drawing under the identity.
  template <class T>
  T *plain(T *n) {
    // The gstate keeps a pointer to the Graph's matrix, not a copy.
    n->gstate.transform = &identity;
    n->gstate.translation_only = true;
    return n;
  }
  test::SurfaceRecordingContext c;
  LV::Shape clip;
  LVTransform3D identity = LVTransform3DIdentity;
  Gstate root;
  Ref<LV::Render::Layer> layer = test::make_layer(DXRect{{0, 0}, {10, 10}});
  Layer record;
  std::vector<std::string> log;
  std::optional<Context::FrameScope> scope;
};

TEST(ImagingNodes, ShadowRegionsGrowByTheBlurAndMoveAgainstTheOffset) {
  Graph g;  // the layer's shadow: radius 3, offset (0, -3)
  auto *input = g.plain(new (g.c) Leaf(g.c, &g.record, LV::Bounds::infinity_, &g.log));
  auto *shadow = g.plain(new (g.c) ShadowNode(g.c, &g.record, input));
  shadow->set_roi(LV::Bounds{0, 0, 10, 10});
  LV::Bounds const s = shadow->roi_bounds(), i = input->roi_bounds();
  // Radius 3 grows the region by 9 on each side, and the offset is subtracted: x is 0 - 9 = -9, y
  // is 0 - 9 + 3 = -6, the extent 10 + 18 = 28. The input's region repeats the step from there: -9
  // - 9 = -18, -6 - 9 + 3 = -12 and 28 + 18 = 46.
  EXPECT_EQ(std::vector<int>({s.x, s.y, s.width, s.height}), std::vector<int>({-9, -6, 28, 28}));
  EXPECT_EQ(std::vector<int>({i.x, i.y, i.width, i.height}),
            std::vector<int>({-18, -12, 46, 46}));
  // Forward, the domain moves with the offset.
  input->domain = LV::Bounds{0, 0, 10, 10};
  // A width of -1 clears the stored domains, so that dod() works them out again from the leaf's
  // new one.
  shadow->dod_ = LV::Bounds{0, 0, -1, 0};
  input->dod_ = LV::Bounds{0, 0, -1, 0};
  LV::Bounds const d = shadow->dod();
  // Here the offset is added: y is 0 - 9 - 3 = -12, where the region above had -6.
  EXPECT_EQ(std::vector<int>({d.x, d.y, d.width, d.height}), std::vector<int>({-9, -12, 28, 28}));
  ImagingNode::release(shadow);
}

TEST(ImagingNodes, RegionsAreCutToTheInputsGrownDomains) {
  Graph g;
  auto *near = g.plain(new (g.c) Leaf(g.c, &g.record, LV::Bounds{0, 0, 10, 10}, &g.log));
  auto *everywhere = g.plain(new (g.c) Leaf(g.c, &g.record, LV::Bounds::infinity_, &g.log));
  auto *head = g.plain(new (g.c) CombineNode(g.c, &g.record, 5, near, everywhere));
  head->set_roi(LV::Bounds{5, 5, 20, 20});
  LV::Bounds const a = near->roi_bounds(), b = everywhere->roi_bounds();
  // Grown by one pixel on each side: (-1, -1, 12, 12).
  EXPECT_EQ(std::vector<int>({a.x, a.y, a.width, a.height}), std::vector<int>({5, 5, 6, 6}));
  // An infinite domain is not grown and cuts nothing.
  EXPECT_EQ(std::vector<int>({b.x, b.y, b.width, b.height}), std::vector<int>({5, 5, 20, 20}));

  // Outside the grown domain the region is the null bounds: not rendered.
  head->set_roi(LV::Bounds{50, 50, 10, 10});
  EXPECT_TRUE(near->roi_bounds().is_empty());
  head->gstate.clip = &g.clip;
  head->render(nullptr);
  EXPECT_EQ(g.log, std::vector<std::string>({"apply"}));  // only the infinite one
  ASSERT_EQ(g.c.made.size(), 1u);
  // The surface starts at 50, not 5: the second set_roi() replaced the first region instead of
  // being joined to it.
  EXPECT_EQ(g.c.made[0].x, 50);
  ImagingNode::release(head);
}

TEST(ImagingNodes, CombineDomainsFollowTheTextureFunction) {
  Graph g;
  auto *a = new (g.c) Leaf(g.c, &g.record, LV::Bounds{0, 0, 10, 10}, &g.log);
  auto *b = new (g.c) Leaf(g.c, &g.record, LV::Bounds{20, 0, 10, 10}, &g.log);
  // Two consumers will each release both leaves, so each leaf needs a second reference besides the
  // one it was created with.
  a->retain();
  b->retain();
  auto *meet = new (g.c) CombineNode(g.c, &g.record, 3, a, b);
  auto *join = new (g.c) CombineNode(g.c, &g.record, 4, a, b);
  // Function 3 intersects the domains: x 0 to 10 and 20 to 30 do not meet, and the result is
  // zeroed, x included. Function 4 takes the union, 0 to 30, gap included.
  EXPECT_EQ(meet->dod().width, 0);
  EXPECT_EQ(meet->dod().x, 0);
  EXPECT_EQ(std::vector<int>({join->dod().x, join->dod().width}), std::vector<int>({0, 30}));
  ImagingNode::release(meet);
  ImagingNode::release(join);
}

TEST(ImagingNodes, SharedBackdropOutlivesEveryHolder) {
  Graph g;
  auto *backdrop = new (g.c) BackdropNode(g.c, &g.record);  // the layer's reference
  auto *image = new (g.c) Leaf(g.c, &g.record, LV::Bounds{0, 0, 10, 10}, &g.log);
  auto *mask = new (g.c) Leaf(g.c, &g.record, LV::Bounds{0, 0, 10, 10}, &g.log);
  // One retain before each consumer that takes the backdrop: 1 from creation, 1 for blend and 1
  // for head make 3. Releasing the head drops its own and, through blend, the other, leaving the
  // layer's.
  backdrop->retain();
  auto *blend = new (g.c) BlendNode(g.c, &g.record, backdrop, image);
  backdrop->retain();
  auto *head = new (g.c) CombineNode(g.c, &g.record, 6, blend, backdrop, mask);
  // Both consumers deliver the backdrop's region to it together.
  head->set_roi(LV::Bounds{0, 0, 10, 10});
  EXPECT_EQ(backdrop->roi_bounds().width, 10);
  ImagingNode::release(head);
  EXPECT_EQ(backdrop->refcount, 1);
  EXPECT_NE(g.c.node_free_, static_cast<void *>(backdrop));
  ImagingNode::release(backdrop);
  // The last release puts the memory at the front of the context's free list, which is why the
  // next node of this type gets the same address.
  EXPECT_EQ(g.c.node_free_, static_cast<void *>(backdrop));
  // The next node reuses the freed memory.
  auto *again = new (g.c) BackdropNode(g.c, &g.record);
  EXPECT_EQ(static_cast<void *>(again), static_cast<void *>(backdrop));
  ImagingNode::release(again);
}

}  // namespace
}  // namespace LV::OGL

namespace LV::OGL {
namespace {

TEST(ImagingNodes, CacheNodeKeepsItsSurfaceUntilItNoLongerCovers) {
  Graph g;
  // Every frame builds and releases its own nodes, so a surface that lasts into the next frame
  // cannot be held by the nodes alone. The record and the final argument 7 stay the same across
  // frames.
  auto frame = [&](LV::Bounds roi) {
    auto *input = g.plain(new (g.c) Leaf(g.c, &g.record, LV::Bounds::infinity_, &g.log));
    auto *cache = new (g.c) CacheNode(g.c, &g.record, input, 7);
    auto *head = g.plain(new (g.c) CombineNode(g.c, &g.record, 1, cache));
    head->set_roi(roi);
    head->gstate.clip = &g.clip;
    head->render(nullptr);
    ImagingNode::release(head);
  };
  frame(LV::Bounds{0, 0, 50, 50});
  frame(LV::Bounds{10, 10, 20, 20});  // inside what is cached: not drawn again
  EXPECT_EQ(g.log.size(), 1u);
  EXPECT_EQ(g.c.made.size(), 1u);
  // 80 reaches past the cached 50, so the input is applied again into a newly made surface,
  // bringing both counts to 2.
  frame(LV::Bounds{0, 0, 80, 80});  // larger: rewritten
  EXPECT_EQ(g.log.size(), 2u);
  EXPECT_EQ(g.c.made.size(), 2u);
  g.c.purge();
}

}  // namespace
}  // namespace LV::OGL

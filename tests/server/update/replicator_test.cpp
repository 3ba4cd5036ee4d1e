// Layer kinds in the frame update: kinds that change by themselves, and
// replicator layers: one node per instance with the
// instance transform applied once more each time, the instance colour with
// its offsets, instance times and delays, and the node limit.
#include <gtest/gtest.h>

#include <cmath>

#include "helvin/LVTransform3DFunctions.h"
#include "platform/dizuzi/geometry.h"
#include "render/animation/timing.h"
#include "render/layers/replicator_layer.h"
#include "server/update/passes.h"
#include "tests/server/update/update_test_support.h"
#include "toolkit/point_rect.h"

namespace {

using namespace update_test;

Ref<ReplicatorLayer> replicator(int32_t count, double dx, float delay = 0) {
  Ref<ReplicatorLayer> r = ReplicatorLayer::new_replicator();
  r->set_instance_count(count);
  if (dx != 0) r->set_instance_transform(transform_vector(LVTransform3DMakeTranslation(dx, 0, 0)).get());
  r->parameters()[ReplicatorLayer::kDelay] = delay;
  return r;
}

void commit_replicator(Tree &tree, ReplicatorLayer *rep) {
  tree.commit(2, {DXRectMake(0, 0, 10, 10), 0xFF0000FF, {}, nullptr});
  tree.commit(1, {DXRectMake(0, 0, 200, 200), 0, {2}, [&](Layer *l) { l->set_subclass(rep); }});
  tree.set_root(1);
}

TEST(Replicator, EachInstanceIsMovedOnceMoreThanTheOneBefore) {
  Tree tree;
  Ref<ReplicatorLayer> rep = replicator(12, 15);
  rep->parameters()[ReplicatorLayer::kColor + 1] = 0.5f;  // green half
  rep->parameters()[ReplicatorLayer::kRedOffset] = -0.25f;
  commit_replicator(tree, rep.get());
  Frame frame(tree.context.get());
  const auto kids = children(frame.root());
  ASSERT_EQ(kids.size(), 12u);
  // Front-most first: the last instance heads the list.
  for (size_t k = 0; k < 12; ++k) {
    LayerNode *node = kids[11 - k];
    EXPECT_EQ(node->layer, tree.layer(2));
    DXRect r = DXRectMake(0, 0, 10, 10);
    if (node->frame_transform) LV_DXRectApplyTransform_(&r, node->frame_transform);
    EXPECT_NEAR(r.origin.x, 15.0 * double(k), 1e-9) << k;
    const double red = std::max(0.0, 1 - 0.25 * double(k));
    const uint32_t want_red = uint32_t(red * 255 + 0.5);
    EXPECT_EQ(node->color >> 24, want_red) << k;
    EXPECT_EQ((node->color >> 16) & 0xFF, 128u) << k;
  }
}

TEST(Replicator, ACountBelowOneStillShowsOneInstance) {
  for (int32_t count : {0, -5}) {
    Tree tree;
    Ref<ReplicatorLayer> rep = replicator(count, 10);
    commit_replicator(tree, rep.get());
    Frame frame(tree.context.get());
    EXPECT_EQ(children(frame.root()).size(), 1u) << count;
  }
}

TEST(Replicator, ADelayAsksForTheNextInstancesStart) {
  Tree tree;
  Ref<ReplicatorLayer> rep = replicator(4, 10, 0.5f);
  commit_replicator(tree, rep.get());
  Frame frame(tree.context.get(), 0.75);
  // Instances 2 and 3 have not begun: only two nodes, and the next frame
  // when the third starts.
  EXPECT_EQ(children(frame.root()).size(), 2u);
  EXPECT_NEAR(frame->next_time, 1.0, 1e-9);
}

// A peer can ask for any count: the instances stop at the update's node
// limit instead of running two billion times.
TEST(Replicator, TheInstanceLoopStopsAtTheNodeLimit) {
  Tree tree;
  Ref<ReplicatorLayer> rep = replicator(INT32_MAX, 0);
  commit_replicator(tree, rep.get());
  Frame frame(tree.context.get());
  EXPECT_LE(children(frame.root()).size(), size_t(kMaxNodesPerContext));
}

// A kind whose drawing changes by itself (as emitters do) answers update.
class Changing : public LayerSubclass {
 public:
  Changing() : LayerSubclass(kTypeEmitter) {}
  Type type() const override { return kTypeEmitter; }
  bool update(Layer *, double) override { return true; }
  void visit_subclass(LayerSubclassVisitor &) override {}
};

TEST(LayerKindUpdate, AKindThatChangesByItselfAsksForTheNextFrameNow) {
  Tree tree;
  Ref<Changing> kind = Ref<Changing>::adopt(new Changing);
  tree.commit(1, {DXRectMake(0, 0, 20, 20), 0xFF0000FF, {}, [&](Layer *l) { l->set_subclass(kind.get()); }});
  tree.set_root(1);
  Frame frame(tree.context.get(), 3.0);
  EXPECT_EQ(frame->next_time, 3.0);
}

}  // namespace

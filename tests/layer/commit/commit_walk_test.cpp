// The commit walk of local client contexts: layers changed in a
// transaction reach the context's render context when it commits.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "layer/commit/commit_walk.h"
#include "layer/commit/context.h"
#include "layer/tree/layer.h"
#include "layer/transaction/transaction.h"
#include "layer/transaction/transaction_class.h"
#include "render/context/context.h"
#include "render/layers/layer.h"
#include "tests/layer/commit/commit_walk_support.h"
#include "tests/layer/layer_test_support.h"

namespace {

using namespace commit_test;
using CommitWalkTest = LayerTest;

// A local context showing root, whose sublayer is sub and whose mask is
// mask, committed once.
struct Shown {
  LV::Context* context = new LV::Context;
  Ref<LVLayer> root = LVLayer::layer();
  Ref<LVLayer> sub = LVLayer::layer();
  Ref<LVLayer> mask = LVLayer::layer();
  Ref<LV::Render::Context> render;

  Shown() {
    EXPECT_TRUE(context->connect_local());
    render = context->retain_render_ctx();
    LVTransaction::begin();
    root->addSublayer(sub.get());
    root->setMask(mask.get());
    sub->setOpacity(0.5f);
    context->set_layer(root.get());
    commitAll();
  }
  ~Shown() {
    render = nullptr;
    context->invalidate();
    context->unref();
  }
};

TEST_F(CommitWalkTest, TheFirstCommitSendsTheWholeTreeAndTheRoot) {
  Shown shown;
  ASSERT_TRUE(shown.render);
  EXPECT_EQ(shown.render->layer_id(), idOf(shown.root.get()));
  ASSERT_NE(renderLayer(shown.render.get(), shown.root.get()), nullptr);
  ASSERT_NE(renderLayer(shown.render.get(), shown.mask.get()), nullptr);
  LV::Render::Layer* sub = renderLayer(shown.render.get(), shown.sub.get());
  ASSERT_NE(sub, nullptr);
  EXPECT_FLOAT_EQ(sub->opacity(), 0.5f);
  for (LVLayer* l : {shown.root.get(), shown.sub.get(), shown.mask.get()})
    EXPECT_EQ(LVLayerGetFlags(l) & kLVLayerFlagCommit, 0u);
}

TEST_F(CommitWalkTest, APropertyChangeAppearsAfterTheTransactionCommits) {
  Shown shown;
  ASSERT_TRUE(shown.render);
  const uint32_t seed = shown.render->commit_seed();
  LVTransaction::begin();
  shown.sub->setOpacity(0.25f);
  shown.mask->setPosition({3, 4});
  LV::Render::Layer* before = renderLayer(shown.render.get(), shown.sub.get());
  ASSERT_NE(before, nullptr);
  EXPECT_FLOAT_EQ(before->opacity(), 0.5f) << "nothing is sent before the commit";
  commitAll();

  EXPECT_NE(shown.render->commit_seed(), seed);
  LV::Render::Layer* sub = renderLayer(shown.render.get(), shown.sub.get());
  ASSERT_NE(sub, nullptr);
  EXPECT_FLOAT_EQ(sub->opacity(), 0.25f);
  LV::Render::Layer* mask = renderLayer(shown.render.get(), shown.mask.get());
  ASSERT_NE(mask, nullptr);
  EXPECT_EQ(mask->position().x, 3);
  EXPECT_EQ(mask->position().y, 4);
  for (LVLayer* l : {shown.root.get(), shown.sub.get(), shown.mask.get()})
    EXPECT_EQ(LVLayerGetFlags(l) & kLVLayerFlagCommit, 0u);
}

TEST_F(CommitWalkTest, LayersOfNoContextAreNotSent) {
  Shown shown;
  Ref<LVLayer> loose = LVLayer::layer();
  LVTransaction::begin();
  loose->setOpacity(0.75f);
  commitAll();
  EXPECT_EQ(renderLayer(shown.render.get(), loose.get()), nullptr);
}

// More contexts than the walk's buffer holds: every one gets its commit.
TEST_F(CommitWalkTest, EveryOneOfManyContextsIsCommitted) {
  constexpr int kCount = 20;
  LV::Context* contexts[kCount];
  Ref<LVLayer> roots[kCount];
  LVTransaction::begin();
  for (int i = 0; i < kCount; ++i) {
    contexts[i] = new LV::Context;
    ASSERT_TRUE(contexts[i]->connect_local());
    roots[i] = LVLayer::layer();
    roots[i]->setOpacity(float(i + 1) / kCount);
    contexts[i]->set_layer(roots[i].get());
  }
  commitAll();
  for (int i = 0; i < kCount; ++i) {
    Ref<LV::Render::Context> render = contexts[i]->retain_render_ctx();
    LV::Render::Layer* copy = renderLayer(render.get(), roots[i].get());
    ASSERT_NE(copy, nullptr) << i;
    EXPECT_FLOAT_EQ(copy->opacity(), float(i + 1) / kCount);
    render = nullptr;
    contexts[i]->invalidate();
    contexts[i]->unref();
  }
}

// A tree moved to another context is sent there whole, though none of its
// layers changed since its last commit.
TEST_F(CommitWalkTest, ATreeMovedToAnotherContextIsSentThereWhole) {
  Shown shown;
  LV::Context* other = new LV::Context;
  ASSERT_TRUE(other->connect_local());
  Ref<LV::Render::Context> render = other->retain_render_ctx();
  LVTransaction::begin();
  shown.context->set_layer(nullptr);
  other->set_layer(shown.root.get());
  commitAll();
  EXPECT_EQ(render->layer_id(), idOf(shown.root.get()));
  for (LVLayer* l : {shown.root.get(), shown.sub.get(), shown.mask.get()})
    EXPECT_NE(renderLayer(render.get(), l), nullptr);
  ASSERT_NE(renderLayer(render.get(), shown.sub.get()), nullptr);
  EXPECT_FLOAT_EQ(renderLayer(render.get(), shown.sub.get())->opacity(), 0.5f);
  render = nullptr;
  other->invalidate();
  other->unref();
}

// A changed leaf among many siblings takes its place in its branch's array
// on the render side: the branch's new version keeps that array, and the
// render tree stays the client's.
TEST_F(CommitWalkTest, AChangedLeafTakesItsPlaceInItsBranchsArray) {
  Shown shown;
  Ref<LVLayer> branch = LVLayer::layer();
  std::vector<Ref<LVLayer>> leaves;
  LVTransaction::begin();
  shown.root->addSublayer(branch.get());
  for (int i = 0; i < 50; ++i) {
    leaves.push_back(LVLayer::layer());
    leaves.back()->setPosition({double(i), 0});
    branch->addSublayer(leaves.back().get());
  }
  commitAll();
  LV::Render::Layer* before = renderLayer(shown.render.get(), branch.get());
  ASSERT_NE(before, nullptr);
  const LV::Render::Array* array = before->sublayers();
  ASSERT_NE(array, nullptr);

  for (int round = 0; round < 2; ++round) {
    LVTransaction::begin();
    leaves[17]->setOpacity(round ? 0.5f : 0.25f);
    leaves[40]->setPosition({-1, double(round)});
    commitAll();
    LV::Render::Layer* after = renderLayer(shown.render.get(), branch.get());
    ASSERT_NE(after, nullptr);
    EXPECT_NE(after, before) << "the branch gets a new version";
    EXPECT_EQ(after->sublayers(), array);
    ASSERT_EQ(after->sublayers()->count(), 50u);
    for (uint32_t i = 0; i < 50; ++i)
      EXPECT_EQ(after->sublayer_at(i), renderLayer(shown.render.get(), leaves[i].get())) << i;
    EXPECT_FLOAT_EQ(after->sublayer_at(17)->opacity(), round ? 0.5f : 0.25f);
    EXPECT_EQ(after->sublayer_at(40)->position().y, round);
    EXPECT_EQ(renderLayer(shown.render.get(), shown.root.get())->sublayer_at(1), after);
  }
}

}  // namespace

namespace {

// The flagged children grouped by parent: each parent's children in the
// order they were given, however the parents' slots collide, and none for
// a parent that has none.
TEST(FlaggedLayersTest, ChildrenAreGroupedByParentInTheOrderGiven) {
  std::vector<Ref<LVLayer>> parents, children;
  for (int i = 0; i < 70; ++i) parents.push_back(LVLayer::layer());
  std::vector<LV::FlaggedLayers::Child> given;
  // Parent p gets p % 5 + 1 children, interleaved with the others'.
  for (int round = 0; round < 5; ++round)
    for (int p = 0; p < 70; ++p) {
      if (round > p % 5) continue;
      children.push_back(LVLayer::layer());
      given.push_back({parents[size_t(p)].get(), children.back().get()});
    }
  const std::vector<LV::FlaggedLayers::Child> original = given;
  LV::FlaggedLayers flagged;
  flagged.group(given);
  ASSERT_EQ(flagged.children.size(), original.size());
  for (int p = 0; p < 70; ++p) {
    SCOPED_TRACE(p);
    std::vector<LVLayer*> expected;
    for (const LV::FlaggedLayers::Child& c : original)
      if (c.parent == parents[size_t(p)].get()) expected.push_back(c.layer);
    const auto [first, last] = flagged.children_of(parents[size_t(p)].get());
    std::vector<LVLayer*> found;
    for (const LV::FlaggedLayers::Child* c = first; c != last; ++c) {
      EXPECT_EQ(c->parent, parents[size_t(p)].get());
      found.push_back(c->layer);
    }
    EXPECT_EQ(found, expected);
  }
  Ref<LVLayer> stranger = LVLayer::layer();
  const auto [first, last] = flagged.children_of(stranger.get());
  EXPECT_EQ(first, last);

  // Grouped again with nothing: no children for anyone.
  std::vector<LV::FlaggedLayers::Child> none;
  flagged.group(none);
  const auto [f, l] = flagged.children_of(parents[0].get());
  EXPECT_EQ(f, l);
}

}  // namespace

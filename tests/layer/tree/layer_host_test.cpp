// The layer host kind: its contextId travels as a host record in its
// render copy, sent again whenever the id changes.
#include <gtest/gtest.h>

#include "layer/commit/context.h"
#include "layer/tree/layer.h"
#include "layer/tree/layer_host.h"
#include "render/layers/layer_host.h"
#include "tests/layer/commit/commit_walk_support.h"
#include "tests/layer/layer_test_support.h"

namespace {

using commit_test::commitAll;
using commit_test::renderLayer;

using LayerHostTest = LayerTest;

// Gives 0 both for a layer without a render copy and for a copy without a host record, so the
// tests use ids other than 0.
uint32_t hostedId(LV::Render::Context* render, LVLayer* layer) {
  LV::Render::Layer* copy = renderLayer(render, layer);
  if (!copy) return 0;
  auto* record = static_cast<LV::Render::LayerHost*>(copy->subclass(LV::Render::kTypeLayerHost));
  return record ? record->hosted_context_id() : 0;
}

TEST_F(LayerHostTest, TheHostedContextIdIsSentWhenItChanges) {
  LV::Context* context = new LV::Context;
  ASSERT_TRUE(context->connect_local());
  Ref<LV::Render::Context> render = context->retain_render_ctx();
  Ref<LVLayer> root = LVLayer::layer();
  Ref<LVLayerHost> host = LVLayerHost::layer();
  LVTransaction::begin();
  // Set before the host's first commit, so this id has to arrive with the new render copy.
  host->setContextId(7);
  root->addSublayer(host.get());
  context->set_layer(root.get());
  commitAll();
  EXPECT_EQ(host->contextId(), 7u);
  EXPECT_EQ(hostedId(render.get(), host.get()), 7u);

  // The second transaction changes nothing but the id; that alone must be enough to send the
  // record again.
  LVTransaction::begin();
  host->setContextId(9);
  commitAll();
  EXPECT_EQ(hostedId(render.get(), host.get()), 9u);

  // contextId counts as a render property for the host class only, while opacity does for a plain
  // layer too.
  EXPECT_TRUE(host->renderLayerDefinesProperty(LVInternAtomWithCString("contextId", false)));
  EXPECT_FALSE(root->renderLayerDefinesProperty(LVInternAtomWithCString("contextId", false)));
  EXPECT_TRUE(root->renderLayerDefinesProperty(LVInternAtomWithCString("opacity", false)));
  // The extra reference to the render context is dropped first; then the context is invalidated
  // and the reference from new given back.
  render = nullptr;
  context->invalidate();
  context->unref();
}

}  // namespace

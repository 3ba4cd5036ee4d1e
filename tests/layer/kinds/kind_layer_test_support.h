// A fixture for the layer kinds' tests: a local context with a committed
// root layer, and the record of a kind found on a layer's render copy.
#pragma once

#include "layer/commit/context.h"
#include "render/layers/layer.h"
#include "tests/layer/commit/commit_walk_support.h"
#include "tests/layer/layer_test_support.h"

class KindLayerTest : public LayerTest {
 protected:
  void SetUp() override {
    LayerTest::SetUp();
    context_ = new LV::Context;
    ASSERT_TRUE(context_->connect_local());
    render_ = context_->retain_render_ctx();
    root_ = LVLayer::layer();
    LVTransaction::begin();
    context_->set_layer(root_.get());
    commit_test::commitAll();
  }
  void TearDown() override {
    render_ = nullptr;
    context_->invalidate();
    context_->unref();
    LayerTest::TearDown();
  }
  // Adds the layer to the tree, commits, and answers its record of the type.
  template <class Record>
  Record* commitAndRecord(LVLayer* layer, LV::Render::Type type) {
    LVTransaction::begin();
    if (!layer->superlayer()) root_->addSublayer(layer);
    commit_test::commitAll();
    LV::Render::Layer* copy = commit_test::renderLayer(render_.get(), layer);
    return copy ? static_cast<Record*>(copy->subclass(type)) : nullptr;
  }

  LV::Context* context_ = nullptr;
  Ref<LV::Render::Context> render_;
  Ref<LVLayer> root_;
};

// Client contexts: the list and ids, local render contexts, attaching root
// layers and invalidation.
#include <gtest/gtest.h>

#include <vector>

#include "layer/commit/context.h"
#include "layer/tree/layer.h"
#include "layer/tree/layer_marking.h"
#include "layer/transaction/transaction.h"
#include "layer/transaction/transaction_class.h"
#include "platform/runtime/exception.h"
#include "tests/layer/layer_test_support.h"

namespace {

using ContextTest = LayerTest;

struct Commands {
  std::vector<int32_t> kinds;
  std::vector<MRObject*> values;
};

struct Watch {
  uint32_t local_id;
  Commands seen;
};

// The commands that the next commit hands over for the context.
Commands commit_and_collect(uint32_t local_id) {
  Watch watch{local_id, {}};
  LV::Context::set_commit_hook(
      [](LV::Transaction* t, void* info) {
        auto* w = static_cast<Watch*>(info);
        t->foreach_command(
            w->local_id,
            [](int32_t kind, uint64_t, MRObject* value, void* out) {
              static_cast<Commands*>(out)->kinds.push_back(kind);
              static_cast<Commands*>(out)->values.push_back(value);
            },
            &w->seen);
      },
      &watch);
  LVTransaction::commit();
  LV::Context::set_commit_hook(nullptr, nullptr);
  return watch.seen;
}

TEST_F(ContextTest, LocalContextsAreListedWithTheirOwnIds) {
  auto* a = new LV::Context;
  auto* b = new LV::Context;
  ASSERT_TRUE(a->connect_local());
  ASSERT_TRUE(b->connect_local());
  EXPECT_NE(a->local_id(), 0u);
  EXPECT_NE(a->local_id(), b->local_id());
  EXPECT_NE(a->client_id(), b->client_id());
  EXPECT_EQ(a->retain_render_ctx()->id(), a->client_id());

  {
    std::vector<Ref<LV::Context>> all = LV::Context::retain_all_contexts();
    ASSERT_GE(all.size(), 2u);
    EXPECT_EQ(all[0].get(), b) << "newest first";
    EXPECT_EQ(all[1].get(), a);
  }

  LV::Context* found = LV::Context::retain_context_with_id(a->local_id());
  EXPECT_EQ(found, a);
  found->unref();
  const uint32_t gone = b->local_id();
  b->unref();
  EXPECT_EQ(LV::Context::retain_context_with_id(gone), nullptr);
  EXPECT_EQ(LV::GenericContext::committing_context(), nullptr);
  a->unref();
}

TEST_F(ContextTest, WindowServerContextsFailCleanly) {
  auto* c = new LV::Context;
  EXPECT_FALSE(c->connect_dxs(0));
  EXPECT_FALSE(c->connect_dxs(7));
  c->unref();
}

TEST_F(ContextTest, SettingARootQueuesOneCommandAndMarksItVisible) {
  auto* c = new LV::Context;
  ASSERT_TRUE(c->connect_local());
  Ref<LVLayer> root = LVLayer::layer();
  c->set_layer(root.get());
  c->set_layer(root.get());
  EXPECT_TRUE(LVLayerIsVisible(root.get()));
  Commands queued = commit_and_collect(c->local_id());
  ASSERT_EQ(queued.kinds, std::vector<int32_t>{LV::Context::kCommandSetRootLayer});
  EXPECT_EQ(queued.values[0], root.get());
  EXPECT_TRUE(LVLayerIsVisible(root.get()));

  auto* other = new LV::Context;
  try {
    other->set_layer(root.get());
    ADD_FAILURE() << "no exception";
  } catch (const MRException& e) {
    EXPECT_STREQ(e.name(), "LVContextInvalidLayer");
  }
  other->unref();

  c->invalidate();
  EXPECT_FALSE(LVLayerIsVisible(root.get()));
  EXPECT_EQ(c->layer(), nullptr);
  EXPECT_EQ(c->client_id(), 0u);
  EXPECT_FALSE(c->retain_render_ctx());
  EXPECT_EQ(LV::Context::retain_context_with_id(c->local_id()), nullptr);
  c->unref();
  LVTransaction::commit();
}

}  // namespace

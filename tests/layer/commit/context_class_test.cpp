// The object classes of client contexts: local contexts and the context
// list, the context being committed, colour space and display changes told
// to every layer of the tree, the layers' look-ups of their context, and
// slots.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "layer/commit/context.h"
#include "layer/commit/context_class.h"
#include "layer/commit/context_layer_helpers.h"
#include "layer/tree/layer.h"
#include "layer/model/render_value.h"
#include "layer/transaction/transaction.h"
#include "layer/transaction/transaction_class.h"
#include "platform/dizuzi/color_space.h"
#include "platform/razador/array.h"
#include "platform/razador/number.h"
#include "platform/runtime/autorelease_pool.h"
#include "platform/runtime/message.h"
#include "render/context/context.h"
#include "render/objects/proxy.h"
#include "tests/layer/layer_test_support.h"
#include "toolkit/color.h"

namespace {

// A layer that records what its context tells it, and what the commit
// sees while it is committed.
class ProbeLayer : public LVLayer {
  MR_DECLARE_CLASS(ProbeLayer, LVLayer)

 public:
  ProbeLayer() : LVLayer(ProbeLayer::classRecord()) {}
  int colorspaceChanges = 0;
  std::vector<uint32_t> displays;
  LVContext* committedBy = nullptr;
  LV::GenericContext* generic = nullptr;
  DXColorSpace* commitSpace = nullptr;
};

void colorspaceDidChange(MRObject* self, MRSelector) { ++static_cast<ProbeLayer*>(self)->colorspaceChanges; }

void displayDidChange(MRObject* self, MRSelector, uint32_t display) {
  static_cast<ProbeLayer*>(self)->displays.push_back(display);
}

void didCommit(MRObject* self, MRSelector, LV::Transaction*) {
  auto* probe = static_cast<ProbeLayer*>(self);
  probe->committedBy = LVContext::currentContext();
  probe->generic = LV::GenericContext::committing_context();
  probe->commitSpace = LV::render_value_colorspace();
}

}  // namespace

MR_DEFINE_CLASS(ProbeLayer, LVLayer, [](MRClass* cls) {
  cls->addMethod(MR_SELECTOR("_colorspaceDidChange"), &colorspaceDidChange);
  cls->addMethod(MR_SELECTOR("layerDidChangeDisplay:"), &displayDidChange);
  cls->addMethod(MR_SELECTOR("_didCommitLayer:"), &didCommit);
})

namespace {

using ContextClassTest = LayerTest;

bool contains(const MRArray* array, const MRObject* object) {
  for (size_t i = 0; i < array->count(); ++i)
    if (array->objectAtIndex(i) == object) return true;
  return false;
}

TEST_F(ContextClassTest, LocalContextsAreListedWhileTheyLive) {
  Ref<LVContext> a = LVContext::localContext();
  Ref<LVContext> b = LVContext::localContext();
  ASSERT_TRUE(a && b);
  EXPECT_NE(a->contextId(), 0u);
  EXPECT_NE(a->contextId(), b->contextId());
  ASSERT_TRUE(a->renderContext());
  EXPECT_EQ(a->renderContext()->id(), a->contextId());
  EXPECT_TRUE(a->valid());
  EXPECT_EQ(a->colorSpace(), LVGetColorSpace(kLVColorSpaceDisplayRGB));

  Ref<MRArray> all = LVContext::allContexts();
  EXPECT_TRUE(contains(all.get(), a.get()));
  EXPECT_TRUE(contains(all.get(), b.get()));
  LVContext* gone = b.get();
  all = nullptr;
  b = nullptr;
  all = LVContext::allContexts();
  EXPECT_TRUE(contains(all.get(), a.get()));
  EXPECT_FALSE(contains(all.get(), gone));

  EXPECT_EQ(LVContext::currentContext(), nullptr);
  EXPECT_EQ(LV::GenericContext::committing_context(), nullptr);
  EXPECT_FALSE(LVContext::contextWithDXSConnection(1, nullptr));
}

// Another thread listing the contexts while their owners go never gets an
// owner that is already dying (under the address sanitizer a dying owner
// handed out shows as a use after free).
TEST_F(ContextClassTest, ListingRacesOwnersThatGo) {
  std::atomic<bool> done{false};
  std::thread lister([&] {
    while (!done.load()) {
      MRAutoreleasePool pool;
      Ref<MRArray> all = LVContext::allContexts();
      for (size_t i = 0; i < all->count(); ++i) EXPECT_NE(all->objectAtIndex(i), nullptr);
    }
  });
  for (int i = 0; i < 300; ++i) {
    Ref<LVContext> context = LVContext::localContext();
    ASSERT_TRUE(context);
  }
  done = true;
  lister.join();
}

TEST_F(ContextClassTest, TheCommitSeesTheContextItCommits) {
  Ref<LVContext> context = LVContext::localContext();
  LV::Context* record = static_cast<LVContextImpl*>(context.get())->context();
  DXColorSpace* gray = LVGetColorSpace(kLVColorSpaceGenericGray);
  context->setColorSpace(gray);
  Ref<ProbeLayer> root = MRMake<ProbeLayer>();
  context->setLayer(root.get());
  LVTransaction::commit();

  EXPECT_EQ(root->committedBy, context.get());
  ASSERT_NE(root->generic, nullptr);
  EXPECT_EQ(root->generic->local_id(), record->local_id());
  EXPECT_EQ(root->generic->layer_context(), record);
  EXPECT_EQ(root->commitSpace, gray) << "render values are made in the committed context's space";
  EXPECT_EQ(LVContext::currentContext(), nullptr);
  EXPECT_EQ(LV::render_value_colorspace(), LVGetColorSpace(kLVColorSpaceDisplayRGB));

  // The preparation pass names the context before its commit state
  // exists: images are prepared in its space already.
  LV::Transaction* t = LV::Transaction::ensure();
  t->context = record;
  EXPECT_EQ(LV::Context::current_colorspace(t), gray);
  EXPECT_EQ(LVContext::currentContext(), nullptr);
  t->context = nullptr;
}

TEST_F(ContextClassTest, ColorSpaceAndDisplayChangesReachEveryLayerOfTheTree) {
  Ref<LVContext> context = LVContext::localContext();
  Ref<ProbeLayer> root = MRMake<ProbeLayer>();
  Ref<ProbeLayer> child = MRMake<ProbeLayer>();
  Ref<ProbeLayer> mask = MRMake<ProbeLayer>();
  Ref<ProbeLayer> loose = MRMake<ProbeLayer>();
  root->addSublayer(child.get());
  child->setMask(mask.get());
  context->setLayer(root.get());
  const std::vector<ProbeLayer*> tree = {root.get(), child.get(), mask.get()};

  DXColorSpace* gray = LVGetColorSpace(kLVColorSpaceGenericGray);
  context->setColorSpace(gray);
  context->setColorSpace(gray);
  for (ProbeLayer* layer : tree) EXPECT_EQ(layer->colorspaceChanges, 1);
  EXPECT_EQ(context->colorSpace(), gray);
  EXPECT_EQ(LVLayerRetainColorSpace(mask.get()).get(), gray);

  context->setDisplayNumber(2);
  context->setDisplayNumber(2);
  for (ProbeLayer* layer : tree) EXPECT_EQ(layer->displays, std::vector<uint32_t>{2});
  EXPECT_EQ(context->displayNumber(), 2u);
  EXPECT_EQ(context->renderContext()->display_mask(), 1u);

  EXPECT_EQ(loose->colorspaceChanges, 0);
  EXPECT_EQ(LVLayerRetainContext(loose.get()), nullptr);
  EXPECT_EQ(LVLayerRetainColorSpace(loose.get()).get(), LVGetColorSpace(kLVColorSpaceDisplayRGB));
  LV::Context* found = LVLayerRetainContext(child.get());
  EXPECT_EQ(found, static_cast<LVContextImpl*>(context.get())->context());
  if (found) found->unref();
}

TEST_F(ContextClassTest, SlotsCarryTheirObjectsToTheRenderSide) {
  Ref<LVContext> context = LVContext::localContext();
  const uint32_t slot = context->createSlot();
  ASSERT_NE(slot, 0u);
  EXPECT_NE(context->createSlot(), slot);

  context->setObject_forSlot(MRNumber::numberWithDouble(0.5).get(), slot);
  LVTransaction::commit();
  Ref<LV::Render::Object> shown = LV::Render::Context::copy_slot(slot);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->type(), LV::Render::kTypeVector);

  context->deleteSlot(slot);
  LVTransaction::commit();
  EXPECT_FALSE(LV::Render::Context::copy_slot(slot));

  Ref<LVSlotProxy> proxy = LVContext::objectForSlot(slot);
  Ref<LV::Render::Object> value = LV_copyRenderValue(proxy.get());
  ASSERT_TRUE(value);
  ASSERT_EQ(value->type(), LV::Render::kTypeProxy);
  auto* render = static_cast<LV::Render::Proxy*>(value.get());
  EXPECT_EQ(render->kind(), LV::Render::Proxy::kKindSlot);
  EXPECT_EQ(render->id(), slot);
}

}  // namespace

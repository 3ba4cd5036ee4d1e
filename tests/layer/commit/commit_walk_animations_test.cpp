// (Named to run after the tests that fork before any thread is started: it
// starts the render server on a thread of this process.)
// The animation share of commits: a remote commit sends a layer's
// animations, and the server's render layer shows the same presentation
// value at a media time as the client's copy of the layer at that time.
#include <gtest/gtest.h>

#include <mutex>

#include "helvin/LVMediaTime.h"
#include "helvin/LVRenderServer.h"
#include "layer/animation/layer_animation.h"
#include "layer/animation/property_animation.h"
#include "layer/commit/context.h"
#include "layer/transaction/callback_timer.h"
#include "platform/boquel/runloop.h"
#include "platform/boquel/runloop_items.h"
#include "layer/tree/layer.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/number.h"
#include "platform/razador/value.h"
#include "platform/runtime/autorelease_pool.h"
#include "render/animation/evaluator.h"
#include "render/context/context.h"
#include "render/context/handle.h"
#include "tests/layer/commit/commit_walk_support.h"
#include "tests/layer/layer_test_support.h"

namespace {

using namespace commit_test;

class CommitAnimationsTest : public LayerTest {
 protected:
  void SetUp() override {
    LayerTest::SetUp();
    ASSERT_TRUE(LVRenderServerStart());
  }
};

// Commits what is open and runs the main run loop until the callback timer
// has delivered everything due.
void DeliverAnimationCallbacks() {
  LVTransaction::begin();
  commitAll();
  for (int i = 0; i < 200 && (LV::pending_callback_count() || LVLayerPendingAnimationCallbacks()); ++i)
    BQRunLoop::main()->runInMode(kBQRunLoopDefaultMode, 0.01, false);
  EXPECT_EQ(LVLayerPendingAnimationCallbacks(), 0u);
}

LV::Context* remoteContext() {
  Ref<MRDictionary> options = MRDictionary::dictionaryWithPairs(
      {{Str("port_number").get(), MRNumber::numberWithUnsignedInt(LVRenderServerGetPort()).get()}});
  auto* c = new LV::Context(options.get());
  EXPECT_TRUE(c->connect_remote());
  return c;
}

TEST_F(CommitAnimationsTest, RemoteRenderLayerShowsTheClientsValueAtAMediaTime) {
  LV::Context* c = remoteContext();
  Ref<LVLayer> root = LVLayer::layer();
  Ref<LVLayer> sub = LVLayer::layer();
  LVTransaction::begin();
  root->addSublayer(sub.get());
  sub->setPosition({0, 0});
  c->set_layer(root.get());
  commitAll();

  Ref<LVBasicAnimation> move = LVBasicAnimation::animationWithKeyPath("position");
  move->setFromValue(MRValue::valueWithPoint({0, 0}).get());
  move->setToValue(MRValue::valueWithPoint({100, 40}).get());
  move->setDuration(2);
  const double begin = LVCurrentMediaTime() + 1000;
  move->setBeginTime(begin);
  LVTransaction::begin();
  sub->addAnimation_forKey(move.get(), Str("move").get());
  ASSERT_TRUE(sub->animationKeys());
  commitAll();
  LV::Context::synchronize();
  ASSERT_NE(LVLayerGetAnimations(sub.get()), nullptr);
  ASSERT_TRUE(LVLayerGetAnimations(sub.get())->timing);

  Ref<LV::Render::Context> render = LV::Render::Context::context_by_id(c->client_id());
  ASSERT_TRUE(render);
  for (double offset : {0.5, 1.0, 1.5}) {
    const double time = begin + offset;
    MRAutoreleasePool pool;
    LVTransaction::begin();
    LVLayer* copy = sub->layerAtTime(time);
    ASSERT_NE(copy, sub.get());
    const DXPoint client = copy->position();
    LVTransaction::commit();
    DXPoint server{};
    {
      std::lock_guard<LV::Render::Context> lock(*render);
      LV::Render::Handle* handle = render->lookup_handle(idOf(sub.get()), false);
      ASSERT_NE(handle, nullptr);
      LV::Render::AnimationFrame frame = LV::Render::evaluate_animations(handle, time);
      ASSERT_TRUE(frame.presentation);
      server = frame.presentation->position();
    }
    EXPECT_NEAR(client.x, server.x, 1e-6) << time;
    EXPECT_NEAR(client.y, server.y, 1e-6) << time;
    EXPECT_NEAR(client.x, offset / 2 * 100, 1e-6) << time;  // linear
  }
  LVTransaction::begin();
  sub->removeAllAnimations();
  commitAll();
  LV::Context::synchronize();
  c->invalidate();
  c->unref();
  root = nullptr;
  sub = nullptr;
  DeliverAnimationCallbacks();
}

}  // namespace

// Animations on layers: implicit animations from presentation values,
// presentation copies and copies at a time, and the delivery of delegate
// callbacks on the main thread.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "helvin/LVMediaTime.h"
#include "layer/animation/layer_animation.h"
#include "layer/animation/property_animation.h"
#include "layer/commit/context.h"
#include "layer/transaction/callback_timer.h"
#include "layer/transaction/transaction.h"
#include "layer/transaction/transaction_class.h"
#include "layer/tree/layer.h"
#include "layer/tree/layer_array.h"
#include "platform/boquel/runloop.h"
#include "platform/boquel/runloop_items.h"
#include "platform/razador/value.h"
#include "platform/runtime/autorelease_pool.h"
#include "platform/runtime/exception.h"
#include "tests/layer/layer_test_support.h"

// Records the callbacks it gets; raises in the one for the animation whose
// key path is `raiseFor`.
class RecordingDelegate : public MRObject {
  MR_DECLARE_CLASS(RecordingDelegate, MRObject)

 public:
  std::vector<std::string> calls;
  std::vector<std::thread::id> threads;
  std::string raiseFor;
  void record(MRObject* animation, const char* what) {
    const std::string path = static_cast<LVPropertyAnimation*>(animation)->keyPath()->UTF8String();
    calls.push_back(std::string(what) + " " + path);
    threads.push_back(std::this_thread::get_id());
    if (path == raiseFor) MRException::raise("TestRaise", "raised by %s", what);
  }
};

MR_DEFINE_CLASS(RecordingDelegate, MRObject, [](MRClass* cls) {
  cls->addMethod(MR_SELECTOR("animationDidStart:"), +[](MRObject* self, MRSelector, MRObject* a) {
    static_cast<RecordingDelegate*>(self)->record(a, "start");
  });
  cls->addMethod(MR_SELECTOR("animationDidStop:finished:"), +[](MRObject* self, MRSelector, MRObject* a, bool done) {
    static_cast<RecordingDelegate*>(self)->record(a, done ? "stop finished" : "stop");
  });
})

namespace {

Ref<MRObject> point(double x, double y) { return Ref<MRObject>(MRValue::valueWithPoint({x, y}).get()); }

void commitAll() {
  LVTransaction::commit();
  if (LV::Transaction* t = LV::Transaction::get()) t->commit();
}

// A committed layer shown by a local context.
class LayerAnimationTest : public LayerTest {
 protected:
  void SetUp() override {
    LayerTest::SetUp();
    ASSERT_TRUE(context->connect_local());
    LVTransaction::begin();
    layer->setPosition({10, 20});
    layer->setOpacity(1);
    context->set_layer(layer.get());
    commitAll();
  }
  void TearDown() override {
    context->invalidate();
    context->unref();
    layer = nullptr;
    deliver();
    LayerTest::TearDown();
  }
  // Commits and runs the main run loop until every callback was delivered.
  void deliver() {
    LVTransaction::begin();
    commitAll();
    for (int i = 0; i < 200 && LVLayerPendingAnimationCallbacks(); ++i)
      BQRunLoop::main()->runInMode(kBQRunLoopDefaultMode, 0.01, false);
    EXPECT_EQ(LVLayerPendingAnimationCallbacks(), 0u);
  }
  Ref<LVBasicAnimation> move(double begin) {
    Ref<LVBasicAnimation> a = LVBasicAnimation::animationWithKeyPath("position");
    a->setFromValue(point(0, 0).get());
    a->setToValue(point(100, 200).get());
    a->setBeginTime(begin);
    a->setDuration(2);
    return a;
  }
  LV::Context* context = new LV::Context;
  Ref<LVLayer> layer = LVLayer::layer();
};

TEST_F(LayerAnimationTest, AChangeInATransactionWithADurationAnimatesFromThePresentationValue) {
  LVTransaction::begin();
  LVTransaction::setAnimationDuration(0.5);
  layer->setPosition({50, 60});
  Ref<LVAnimation> a = layer->animationForKey(Str("position").get());
  ASSERT_TRUE(a);
  auto* basic = dynamic_cast<LVBasicAnimation*>(a.get());
  ASSERT_NE(basic, nullptr);
  EXPECT_EQ(static_cast<MRValue*>(basic->fromValue())->pointValue().x, 10);
  EXPECT_EQ(static_cast<MRValue*>(basic->fromValue())->pointValue().y, 20);
  EXPECT_EQ(a->duration(), 0.5);
  EXPECT_TRUE(LVAnimationGetFlags(a.get()) & kLVAnimationReadOnly);
  commitAll();

  // Actions off, also in a nested scope: no animation.
  LVTransaction::begin();
  layer->removeAllAnimations();
  LVTransaction::setDisableActions(true);
  LVTransaction::begin();
  layer->setOpacity(0.5f);
  LVTransaction::commit();
  layer->setPosition({1, 2});
  EXPECT_FALSE(layer->animationKeys());
  commitAll();
}

TEST_F(LayerAnimationTest, ALayerNeverCommittedGetsNoImplicitAnimation) {
  Ref<LVLayer> fresh = LVLayer::layer();
  LVTransaction::begin();
  fresh->setPosition({5, 5});
  EXPECT_FALSE(fresh->animationKeys());
  EXPECT_EQ(fresh->presentationLayer(), nullptr);
  commitAll();
}

TEST_F(LayerAnimationTest, CopiesCarryTheAnimatedValues) {
  LVTransaction::begin();
  const double begin = LVCurrentMediaTime() - 0.5;
  layer->addAnimation_forKey(move(begin).get(), Str("move").get());
  commitAll();

  MRAutoreleasePool pool;
  LVTransaction::begin();
  for (double offset : {0.0, 0.5, 1.5}) {
    LVLayer* copy = layer->layerAtTime(begin + offset);
    ASSERT_NE(copy, layer.get());
    EXPECT_NEAR(copy->position().x, offset * 50, 1e-9);
    EXPECT_NEAR(copy->position().y, offset * 100, 1e-9);
    EXPECT_EQ(copy->modelLayer(), layer.get());
  }
  LVLayer* shown = layer->presentationLayer();
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(layer->presentationLayer(), shown) << "made once per transaction";
  EXPECT_EQ(shown->modelLayer(), layer.get());
  const double now = LV::Transaction::get()->shared->time();
  EXPECT_NEAR(shown->position().x, (now - begin) * 50, 1e-4);
  EXPECT_THROW(shown->setOpacity(0.1f), MRException);
  // The model keeps its own value.
  EXPECT_EQ(layer->position().x, 10);
  commitAll();
}

// Within a transaction a committed layer's presentation copy shows the
// values from before the transaction's first change, whichever setter
// changed them.
TEST_F(LayerAnimationTest, ThePresentationCopyShowsTheValuesFromBeforeTheTransaction) {
  struct Case {
    const char* what;
    void (*change)(LVLayer*);
  };
  const Case cases[] = {
      {"position", [](LVLayer* l) { l->setPosition({50, 60}); }},
      {"bounds", [](LVLayer* l) { l->setBounds({{0, 0}, {7, 9}}); }},
      {"frame", [](LVLayer* l) { l->setFrame({{30, 40}, {7, 9}}); }},
      {"hidden", [](LVLayer* l) { l->setHidden(true); }},
  };
  for (const Case& c : cases) {
    MRAutoreleasePool pool;
    LVTransaction::begin();
    LVTransaction::setDisableActions(true);
    layer->setPosition({10, 20});
    layer->setBounds({{0, 0}, {0, 0}});
    layer->setHidden(false);
    commitAll();
    LVTransaction::begin();
    LVTransaction::setDisableActions(true);
    c.change(layer.get());
    LVLayer* shown = layer->presentationLayer();
    ASSERT_NE(shown, nullptr) << c.what;
    EXPECT_EQ(shown->position().x, 10) << c.what;
    EXPECT_EQ(shown->position().y, 20) << c.what;
    EXPECT_EQ(shown->bounds().size.width, 0) << c.what;
    EXPECT_FALSE(shown->isHidden()) << c.what;
    commitAll();
  }
}

// A copy at a time shares its layer's record while the copy's animations
// change nothing in it. The layer's changes after the copy was made leave
// the copy as it was, also when the layer changed earlier in the same
// transaction, committed or not.
TEST_F(LayerAnimationTest, ACopyAtATimeKeepsItsValuesWhenItsLayerChangesLater) {
  Ref<LVLayer> fresh = LVLayer::layer();
  for (LVLayer* l : {layer.get(), fresh.get()}) {
    MRAutoreleasePool pool;
    LVTransaction::begin();
    LVTransaction::setDisableActions(true);
    l->setBounds({{0, 0}, {0, 0}});
    l->setPosition({1, 2});
    Ref<LVBasicAnimation> still = LVBasicAnimation::animationWithKeyPath("position");
    still->setFromValue(point(1, 2).get());
    still->setToValue(point(1, 2).get());
    const double begin = LVCurrentMediaTime() - 1;
    still->setBeginTime(begin);
    still->setDuration(100);
    l->addAnimation_forKey(still.get(), Str("still").get());
    LVLayer* copy = l->layerAtTime(begin + 1);
    ASSERT_NE(copy, l);
    l->setPosition({5, 6});
    l->setBounds({{0, 0}, {3, 4}});
    l->setOpacity(0.5f);
    EXPECT_EQ(copy->position().x, 1);
    EXPECT_EQ(copy->position().y, 2);
    EXPECT_EQ(copy->bounds().size.width, 0);
    EXPECT_EQ(copy->opacity(), 1.0f);
    EXPECT_EQ(l->position().x, 5);
    EXPECT_EQ(l->opacity(), 0.5f);
    l->removeAllAnimations();
    commitAll();
  }
}

// A presentation copy's tree links are the presentation copies of the
// model's links, leaving out layers never committed; a copy at a time links
// to the model layers themselves.
TEST_F(LayerAnimationTest, CopiesLinkToTheirTreesCopies) {
  Ref<LVLayer> child = LVLayer::layer(), mask = LVLayer::layer(), fresh = LVLayer::layer();
  LVTransaction::begin();
  LVTransaction::setDisableActions(true);
  layer->addSublayer(child.get());
  layer->setMask(mask.get());
  commitAll();
  LVTransaction::begin();
  LVTransaction::setDisableActions(true);
  layer->addSublayer(fresh.get());  // not committed yet

  LVLayer* shown = layer->presentationLayer();
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->superlayer(), nullptr) << "the root has no superlayer";
  LVLayerArray* sublayers = shown->sublayers();
  ASSERT_NE(sublayers, nullptr);
  ASSERT_EQ(sublayers->count(), 1u) << "the uncommitted sublayer is left out";
  EXPECT_EQ(sublayers->layerAtIndex(0), child->presentationLayer());
  EXPECT_EQ(shown->sublayers(), sublayers) << "built once";
  EXPECT_EQ(shown->mask(), mask->presentationLayer());
  EXPECT_EQ(child->presentationLayer()->superlayer(), shown);
  EXPECT_EQ(fresh->presentationLayer(), nullptr);

  MRAutoreleasePool pool;
  layer->addAnimation_forKey(move(LVCurrentMediaTime()).get(), Str("move").get());
  LVLayer* atTime = layer->layerAtTime(LVCurrentMediaTime());
  ASSERT_NE(atTime, layer.get());
  EXPECT_EQ(atTime->sublayers(), layer->sublayers());
  EXPECT_EQ(atTime->mask(), mask.get());
  commitAll();
}

TEST_F(LayerAnimationTest, CallbacksArriveOnTheMainThreadInOrderAndARaiseStopsNoOther) {
  Ref<RecordingDelegate> delegate = MRMake<RecordingDelegate>();
  delegate->raiseFor = "opacity";
  LVTransaction::begin();
  for (const char* path : {"position", "opacity", "zPosition"}) {
    Ref<LVBasicAnimation> a = LVBasicAnimation::animationWithKeyPath(path);
    a->setDelegate(delegate.get());
    a->setDuration(1);
    layer->addAnimation_forKey(a.get(), Str(path).get());
  }
  // Removed before any commit: each hears of its start and its unfinished
  // stop after the next commit.
  layer->removeAllAnimations();
  EXPECT_FALSE(layer->animationKeys());
  deliver();
  EXPECT_EQ(delegate->calls, (std::vector<std::string>{"start zPosition", "start opacity", "start position",
                                                       "stop zPosition", "stop opacity", "stop position"}));
  for (std::thread::id id : delegate->threads) EXPECT_EQ(id, std::this_thread::get_id());
}

TEST_F(LayerAnimationTest, AnAnimationWithoutDurationIsNotAddedAndHearsBothCallbacksAtOnce) {
  Ref<RecordingDelegate> delegate = MRMake<RecordingDelegate>();
  LVTransaction::begin();
  LVTransaction::setAnimationDuration(0);
  Ref<LVBasicAnimation> a = LVBasicAnimation::animationWithKeyPath("opacity");
  a->setDelegate(delegate.get());
  layer->addAnimation_forKey(a.get(), nullptr);
  EXPECT_FALSE(layer->animationKeys());
  EXPECT_EQ(delegate->calls, (std::vector<std::string>{"start opacity", "stop finished opacity"}));
  commitAll();
}

TEST_F(LayerAnimationTest, KeysListLiveEntriesAndNilKeysGetKeysOfTheirOwn) {
  LVTransaction::begin();
  const double begin = LVCurrentMediaTime() + 100;
  layer->addAnimation_forKey(move(begin + 5).get(), nullptr);
  layer->addAnimation_forKey(move(begin + 2).get(), nullptr);
  Ref<MRArray> keys = layer->animationKeys();
  ASSERT_TRUE(keys);
  ASSERT_EQ(keys->count(), 2u);
  EXPECT_FALSE(keys->objectAtIndex(0)->isEqual(keys->objectAtIndex(1)));
  commitAll();
  // Ordered by begin time once committed.
  LVTransaction::begin();
  _LVLayerAnimation* first = LVLayerGetAnimations(layer.get());
  ASSERT_TRUE(first && first->next);
  EXPECT_LT(first->animation->beginTime(), first->next->animation->beginTime());
  layer->removeAllAnimations();
  commitAll();
}

}  // namespace

namespace {

// A layer hidden with an animation that was never committed (its context
// went away first) leaves, once a commit drops the animation, the list of
// hidden layers with animations; freeing the layer and committing again
// reads nothing freed.
TEST_F(LayerAnimationTest, AHiddenLayerWhoseAnimationsWereDroppedCanBeFreed) {
  {
    LV::Context* context = new LV::Context;
    ASSERT_TRUE(context->connect_local());
    Ref<LVLayer> layer = LVLayer::layer();
    LVTransaction::begin();
    context->set_layer(layer.get());
    commitAll();
    LVTransaction::begin();
    Ref<LVBasicAnimation> fade = LVBasicAnimation::animationWithKeyPath("opacity");
    fade->setDuration(10);
    layer->addAnimation_forKey(fade.get(), Str("fade").get());
    context->invalidate();
    context->unref();
    commitAll();
    EXPECT_FALSE(layer->animationKeys());
  }
  LVTransaction::begin();
  Ref<LVLayer> other = LVLayer::layer();
  other->setOpacity(0.5f);
  commitAll();
}

}  // namespace

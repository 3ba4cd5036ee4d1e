// The render timing of a layer's media timing: the values it carries, the
// identity timing that carries nothing, and its way to the render layer.
#include <gtest/gtest.h>

#include <cmath>

#include "layer/commit/context.h"
#include "layer/tree/layer.h"
#include "layer/tree/layer_state.h"
#include "layer/model/media_timing.h"
#include "platform/razador/string.h"
#include "render/animation/timing.h"
#include "tests/layer/commit/commit_walk_support.h"
#include "tests/layer/layer_test_support.h"

namespace {

using LV::Render::Timing;
using commit_test::commitAll;
using commit_test::renderLayer;

using MediaTimingTest = LayerTest;

Ref<Timing> timingOf(LVLayer* layer) {
  LVMediaTimingLockCache();
  Ref<Timing> timing = LVMediaTimingGetRenderTiming(layer);
  LVMediaTimingUnlockCache();
  return timing;
}

TEST_F(MediaTimingTest, DefaultsGiveTheIdentityTiming) {
  Ref<LVLayer> layer = LVLayer::layer();
  EXPECT_FALSE(timingOf(layer.get()));
  // A begin time too small to matter counts as none.
  layer->setBeginTime(5e-7);
  LVMediaTimingInvalidate(layer.get());
  EXPECT_FALSE(timingOf(layer.get()));
}

TEST_F(MediaTimingTest, ValuesAndFlags) {
  struct Case {
    const char* fill_mode;
    bool autoreverses;
    double repeat_count, repeat_duration;
    uint16_t flags;
    float repeat;
  } cases[] = {
      {"forwards", false, 0, 0, Timing::kFlagFillsForwards, 0},
      {"frozen", false, 0, 0, Timing::kFlagFillsForwards, 0},
      {"backwards", false, 0, 0, Timing::kFlagFillsBackwards, 0},
      {"both", false, 0, 0, Timing::kFlagFillsForwards | Timing::kFlagFillsBackwards, 0},
      {"extended", false, 0, 0, Timing::kFlagFillsForwards | Timing::kFlagFillsBackwards, 0},
      {"removed", false, 4, 0, 0, 4},
      // Three autoreversing cycles of 2 take 12: a repeat duration of 10
      // ends them first, one of 15 does not.
      {nullptr, true, 3, 10, Timing::kFlagAutoreverses | Timing::kFlagRepeatDuration, 10},
      {nullptr, true, 3, 15, Timing::kFlagAutoreverses, 3},
      {nullptr, false, 0, 7, Timing::kFlagRepeatDuration, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fill_mode ? c.fill_mode : "no fill mode");
    Ref<LVLayer> layer = LVLayer::layer();
    layer->setDuration(2);
    layer->setSpeed(0.5f);
    layer->setTimeOffset(1.5);
    if (c.fill_mode) layer->setFillMode(MRString::stringWithUTF8String(c.fill_mode).get());
    layer->setAutoreverses(c.autoreverses);
    layer->setRepeatCount(float(c.repeat_count));
    layer->setRepeatDuration(c.repeat_duration);
    Ref<Timing> timing = timingOf(layer.get());
    ASSERT_TRUE(timing);
    EXPECT_EQ(timing->flags() & 0x000F, c.flags);
    EXPECT_EQ(timing->repeat(), c.repeat);
    EXPECT_EQ(timing->duration(), 2.0f);
    EXPECT_EQ(timing->speed(), 0.5f);
    EXPECT_EQ(timing->time_offset(), 1.5);
    EXPECT_EQ(timing->begin_time(), 0.0);
  }
}

TEST_F(MediaTimingTest, ATimingChangeReachesTheRenderLayerAndReplacesTheCachedOne) {
  LV::Context* context = new LV::Context;
  ASSERT_TRUE(context->connect_local());
  Ref<LV::Render::Context> render = context->retain_render_ctx();
  Ref<LVLayer> root = LVLayer::layer();
  LVTransaction::begin();
  context->set_layer(root.get());
  commitAll();
  ASSERT_NE(renderLayer(render.get(), root.get()), nullptr);
  EXPECT_EQ(renderLayer(render.get(), root.get())->timing(), nullptr);
  EXPECT_FALSE(lv_state::get(LVLayerGetState(root.get()), lv_state::kTimingMayDiffer))
      << "a default timing found at a commit is not looked up again";

  LVTransaction::begin();
  root->setSpeed(2);
  commitAll();
  LV::Render::Timing* sent = renderLayer(render.get(), root.get())->timing();
  ASSERT_NE(sent, nullptr);
  EXPECT_EQ(sent->speed(), 2.0f);

  LVTransaction::begin();
  root->setSpeed(3);
  root->setBeginTime(4);
  commitAll();
  sent = renderLayer(render.get(), root.get())->timing();
  ASSERT_NE(sent, nullptr);
  EXPECT_EQ(sent->speed(), 3.0f);
  EXPECT_EQ(sent->begin_time(), 4.0);

  LVTransaction::begin();
  root->setSpeed(1);
  root->setBeginTime(0);
  commitAll();
  EXPECT_EQ(renderLayer(render.get(), root.get())->timing(), nullptr) << "back to the identity timing";
  render = nullptr;
  context->invalidate();
  context->unref();
}

}  // namespace

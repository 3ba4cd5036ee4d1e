// A layer composited with an LVFilter compositing mode, drawn by both
// compositor back ends: opaque grey 0.5 multiplied over opaque orange.

#include <gtest/gtest.h>

#include "layer/commit/context.h"
#include "layer/filters/lv_filter.h"
#include "layer/tree/layer.h"
#include "platform/dizuzi/color.h"
#include "platform/dizuzi/color_space.h"
#include "tests/compositor/scene_renderers.h"
#include "tests/layer/commit/commit_walk_support.h"
#include "tests/layer/layer_test_support.h"

namespace {

using scene_renderers::Picture;

constexpr int kSide = 40;

uint32_t pixel(double r, double g, double b) {
  auto level = [](double v) { return uint32_t(v * 255 + 0.5); };
  return 0xFF000000u | level(r) << 16 | level(g) << 8 | level(b);
}

class CompositingFilterPixels : public LayerTest {};

TEST_F(CompositingFilterPixels, MultiplyDrawsTheProductOfTheColoursOnBothBackEnds) {
  auto* context = new LV::Context;
  ASSERT_TRUE(context->connect_local());
  Ref<DXColorSpace> space = DXColorSpaceCreateDisplayRGB();
  const double orange[4] = {1, 0.5, 0, 1};
  const double grey[4] = {0.5, 0.5, 0.5, 1};
  Ref<LVLayer> root = LVLayer::layer();
  Ref<LVLayer> top = LVLayer::layer();
  LVTransaction::begin();
  root->setBounds(DXRectMake(0, 0, kSide, kSide));
  root->setPosition({kSide / 2.0, kSide / 2.0});
  root->setBackgroundColor(DXColorCreate(space.get(), orange).get());
  top->setBounds(DXRectMake(0, 0, kSide / 2.0, kSide / 2.0));
  top->setPosition({kSide / 2.0, kSide / 2.0});
  top->setBackgroundColor(DXColorCreate(space.get(), grey).get());
  top->setCompositingFilter(LVFilter::filterWithType(Str("multiply").get()).get());
  root->addSublayer(top.get());
  context->set_layer(root.get());
  commit_test::commitAll();
  Ref<LV::Render::Context> render = context->retain_render_ctx();
  ASSERT_TRUE(render);

  const struct {
    const char* name;
    Picture picture;
  } drawn[] = {
      {"software", scene_renderers::draw_software(render.get(), kSide, kSide)},
      {"OpenGL", scene_renderers::draw_opengl(render.get(), kSide, kSide)},
  };
  context->invalidate();
  context->unref();
  for (const auto& d : drawn) {
    if (d.picture.empty()) {
      ADD_FAILURE() << d.name << " drew nothing";
      continue;
    }
    const uint32_t centre = d.picture[size_t(kSide / 2) * kSide + kSide / 2];
    const uint32_t corner = d.picture[size_t(2) * kSide + 2];
    EXPECT_LE(scene_renderers::difference(centre, pixel(0.5, 0.25, 0)), 2) << d.name << std::hex << " " << centre;
    EXPECT_LE(scene_renderers::difference(corner, pixel(1, 0.5, 0)), 2) << d.name << std::hex << " " << corner;
  }
}

}  // namespace

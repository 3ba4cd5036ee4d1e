// Layers with filters drawn by both compositor back ends: a compositing
// mode (opaque grey 0.5 multiplied over opaque orange), and a chain of
// image filters on a layer away from the frame's origin beside a plain
// one.

#include <gtest/gtest.h>

#include "filters/builtin_filters.h"
#include "image/api/filters/jx_filter.h"
#include "layer/commit/context.h"
#include "layer/filters/lv_filter.h"
#include "layer/tree/layer.h"
#include "platform/dizuzi/color.h"
#include "platform/dizuzi/color_space.h"
#include "platform/razador/array.h"
#include "platform/razador/number.h"
#include "tests/compositor/scene_renderers.h"
#include "tests/layer/commit/commit_walk_support.h"
#include "tests/layer/layer_test_support.h"

namespace {

using scene_renderers::Picture;

constexpr int kSide = 40;

// Packs opaque ARGB with rounding: 0.5 becomes 128 and 0.25 becomes 64, so pixel(0.5, 0.25, 0) is
// 0xFF804000.
uint32_t pixel(double r, double g, double b) {
  auto level = [](double v) { return uint32_t(v * 255 + 0.5); };
  return 0xFF000000u | level(r) << 16 | level(g) << 8 | level(b);
}

class CompositingFilterPixels : public LayerTest {};

TEST_F(CompositingFilterPixels, MultiplyDrawsTheProductOfTheColoursOnBothBackEnds) {
  auto* context = new LV::Context;
  ASSERT_TRUE(context->connect_local());
  // Both colours are made in this one space, and the expected pixels are computed directly from
  // the same component values.
  Ref<DXColorSpace> space = DXColorSpaceCreateDisplayRGB();
  const double orange[4] = {1, 0.5, 0, 1};
  const double grey[4] = {0.5, 0.5, 0.5, 1};
  Ref<LVLayer> root = LVLayer::layer();
  Ref<LVLayer> top = LVLayer::layer();
  LVTransaction::begin();
  root->setBounds(DXRectMake(0, 0, kSide, kSide));
  root->setPosition({kSide / 2.0, kSide / 2.0});
  root->setBackgroundColor(DXColorCreate(space.get(), orange).get());
  // Half the root's side and centred on it, so it covers 10 to 30 in both directions and leaves a
  // margin of plain orange.
  top->setBounds(DXRectMake(0, 0, kSide / 2.0, kSide / 2.0));
  top->setPosition({kSide / 2.0, kSide / 2.0});
  top->setBackgroundColor(DXColorCreate(space.get(), grey).get());
  top->setCompositingFilter(LVFilter::filterWithType(Str("multiply").get()).get());
  root->addSublayer(top.get());
  context->set_layer(root.get());
  // The tree must be committed before the render context is fetched, because the back ends draw
  // the render context and not the layers.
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
  // Both pictures are already taken, so the context can go before the checks, and a failed check
  // leaves nothing behind.
  context->invalidate();
  context->unref();
  for (const auto& d : drawn) {
    // A back end that drew nothing counts as a failure, but the other one is still checked.
    if (d.picture.empty()) {
      ADD_FAILURE() << d.name << " drew nothing";
      continue;
    }
    // Row 20, column 20 lies inside the grey square and must show the product: orange (1, 0.5, 0)
    // times 0.5 is (0.5, 0.25, 0). Row 2, column 2 lies outside it and must remain orange.
    const uint32_t centre = d.picture[size_t(kSide / 2) * kSide + kSide / 2];
    const uint32_t corner = d.picture[size_t(2) * kSide + 2];
    EXPECT_LE(scene_renderers::difference(centre, pixel(0.5, 0.25, 0)), 2) << d.name << std::hex << " " << centre;
    EXPECT_LE(scene_renderers::difference(corner, pixel(1, 0.5, 0)), 2) << d.name << std::hex << " " << corner;
  }
}

TEST_F(CompositingFilterPixels, AnImageFilterChainAwayFromTheOriginDrawsInPlaceOnBothBackEnds) {
  constexpr int kW = 160, kH = 64;
  auto* context = new LV::Context;
  ASSERT_TRUE(context->connect_local());
  Ref<DXColorSpace> space = DXColorSpaceCreateDisplayRGB();
  const double white[4] = {1, 1, 1, 1}, green[4] = {0, 0.8, 0, 1}, red[4] = {0.9, 0.1, 0.1, 1};
  auto box = [&](DXRect frame, const double* colour) {
    Ref<LVLayer> l = LVLayer::layer();
    l->setBounds(DXRectMake(0, 0, frame.size.width, frame.size.height));
    // The position is the centre of the frame: the frame at (112, 16) with sides of 32 gets the
    // position (128, 32).
    l->setPosition({frame.origin.x + frame.size.width / 2, frame.origin.y + frame.size.height / 2});
    l->setBackgroundColor(DXColorCreate(space.get(), colour).get());
    return l;
  };
  Ref<LVLayer> root = box(DXRectMake(0, 0, kW, kH), white);
  // Comes before the lookup by name, which needs the built-in filters to be defined.
  JXBuiltinFiltersDefine();
  Ref<JXFilter> grey = JXFilter::filterWithName(Str("JXColorControls").get());
  ASSERT_TRUE(grey);
  // The defaults go in first; set afterwards, they would overwrite the saturation of 0 that turns
  // the red square grey.
  grey->setDefaults();
  grey->setValue_forKey(MRNumber::numberWithDouble(0).get(), Str("inputSaturation").get());
  LVTransaction::begin();
  root->addSublayer(box(DXRectMake(8, 8, 24, 24), green).get());
  // Far from the origin on purpose: a filter result placed without its layer's offset would land
  // elsewhere in the picture.
  Ref<LVLayer> filtered = box(DXRectMake(112, 16, 32, 32), red);
  filtered->setFilters(MRArray::arrayWithObjects({grey.get()}).get());
  root->addSublayer(filtered.get());
  context->set_layer(root.get());
  commit_test::commitAll();
  Ref<LV::Render::Context> render = context->retain_render_ctx();
  ASSERT_TRUE(render);
  const Picture software = scene_renderers::draw_software(render.get(), kW, kH);
  const Picture opengl = scene_renderers::draw_opengl(render.get(), kW, kH);
  context->invalidate();
  context->unref();
  ASSERT_FALSE(software.empty());
  // The software picture is required, while a machine without OpenGL skips the rest of the test.
  if (opengl.empty()) GTEST_SKIP() << "no OpenGL";
  // Rows top first: the green square at (8, 8) from the bottom, the grey
  // one at (112, 16).
  const uint32_t at_green = software[size_t(kH - 20) * kW + 20];
  // Row 32, column 128 is the middle of the filtered square, which spans x 112 to 144 and y 16 to
  // 48.
  const uint32_t at_grey = software[size_t(kH - 32) * kW + 128];
  EXPECT_LE(scene_renderers::difference(at_green, pixel(0, 0.8, 0)), 2) << std::hex << at_green;
  // Unfiltered, red would be 0.9 and blue 0.1; without saturation the two must be equal. The exact
  // level of grey is left open.
  EXPECT_EQ((at_grey >> 16) & 0xFF, at_grey & 0xFF) << "grey: " << std::hex << at_grey;
  int worst = 0;
  // Compares the whole pictures, so a filtered square that one back end shifts or crops shows up
  // even where no single pixel is checked. Both were drawn at the same size, which lets one index
  // serve both.
  for (size_t i = 0; i < software.size(); i++) worst = std::max(worst, scene_renderers::difference(software[i], opengl[i]));
  EXPECT_LE(worst, 2);
}

}  // namespace

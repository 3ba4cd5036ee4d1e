// Interpolated contents on the recording back end: the one-pass mix, the
// cross-fade through a surface and one side fading alone.

#include <gtest/gtest.h>

#include <optional>

#include "compositor/context/context.h"
#include "compositor/pass/prepared_layer.h"
#include "compositor/primitives/gradients.h"
#include "compositor/primitives/interpolator.h"
#include "compositor_fixture.h"
#include "helvin/LVTransform3DFunctions.h"
#include "render/animation/interpolator.h"
#include "render/images/image.h"
#include "render/images/pixel_format.h"
#include "render/objects/vector.h"

namespace LV::OGL {
namespace {

using test::image_of;

struct Drawing {
  Drawing() : clip(LV::Bounds{0, 0, 200, 200}) {
    g.clip = &clip;
    g.transform = &identity;
    g.translation_only = true;
    g.blend_function = kBlendSourceOver;
    record.layer = layer.get();
    record.flags = kLayerContents;
    record.edge_blend = 0x20;  // no anti-aliased edges
    scope.emplace(c, &g);
  }
  void draw(LV::Render::Object *from, LV::Render::Object *to, float f) {
    Ref<LV::Render::Object> mix = LV::Render::Interpolator::new_interpolator(from, to, f);
    ASSERT_TRUE(mix);
    ASSERT_EQ(mix->type(), LV::Render::kTypeInterpolator);
    render_interpolator(c, &record, static_cast<LV::Render::Interpolator *>(mix.get()));
  }
  test::SurfaceRecordingContext c;
  LV::Shape clip;
  LVTransform3D identity = LVTransform3DIdentity;
  Gstate g;
  Ref<LV::Render::Layer> layer = test::make_layer(DXRect{{0, 0}, {50, 50}});
  Layer record;
  std::optional<Context::FrameScope> scope;
};

TEST(InterpolatedContents, SameGeometryMixesInOnePass) {
  Drawing d;  // two images of one size stretched over the layer
  Ref<LV::Render::Image> a = image_of(2, 2), b = image_of(2, 2);
  d.draw(a.get(), b.get(), 0.3f);
  ASSERT_EQ(d.c.draws.size(), 1u);
  auto const &draw = d.c.draws[0];
  EXPECT_EQ(draw.state.function, 5);
  EXPECT_FLOAT_EQ(draw.state.function_arg, 0.3f);
  EXPECT_EQ(draw.vertices.size(), 4u);  // one quad for the one clip rectangle
  EXPECT_TRUE(d.c.made.empty());        // no surface
  ASSERT_EQ(d.c.bound_images.size(), 2u);
  EXPECT_EQ(d.c.bound_images[0].texture, b.get());  // B in slot 0
  EXPECT_EQ(d.c.bound_images[1].texture, a.get());  // A in slot 1
  EXPECT_EQ(d.c.pending_state().function, 0);
  EXPECT_EQ(d.c.pending_state().function_arg, 0);
}

TEST(InterpolatedContents, DifferentSizesAddUpInASurface) {
  Drawing d;
  d.layer->set_contents_gravity(LV::Render::kGravityTopLeft);
  Ref<LV::Render::Image> a = image_of(2, 2), b = image_of(4, 8);
  d.draw(a.get(), b.get(), 0.5f);
  ASSERT_EQ(d.c.made.size(), 1u);
  ASSERT_EQ(d.c.draws.size(), 3u);
  // B weighted by 128 copied in, A by 127 added, both with plus; then the
  // surface composited onto the destination.
  auto const &fill_b = d.c.draws[0], &fill_a = d.c.draws[1], &combine = d.c.draws[2];
  EXPECT_EQ(fill_b.state.color, 0x80808080u);
  EXPECT_FALSE(fill_b.state.blending());
  EXPECT_EQ(fill_b.state.blend_function(), 11u);
  EXPECT_EQ(fill_a.state.color, 0x7f7f7f7fu);
  EXPECT_TRUE(fill_a.state.blending());
  EXPECT_EQ(fill_a.state.blend_function(), 11u);
  EXPECT_EQ(combine.state.function, 1);
  EXPECT_TRUE(combine.state.blending());
  EXPECT_EQ(combine.state.blend_function(), unsigned(kBlendSourceOver));
  // The surface spans both device rectangles.
  EXPECT_EQ(d.c.made[0].width, 4);
  EXPECT_EQ(d.c.made[0].height, 8);
  EXPECT_EQ(d.c.gstate(), &d.g);
}

TEST(InterpolatedContents, OneSideFadesAlone) {
  Ref<LV::Render::Image> image = image_of(2, 2);
  struct Case {
    bool from;  // the image is the first object, else the second
    float f;
    uint32_t color;
  } cases[] = {
      {false, 0.25f, 0x40404040u},  // k = 64: bytes × 65 / 256
      {true, 0.25f, 0xbfbfbfbfu},   // 255 - 64 = 191: × 192 / 256
      {false, 0.5f, 0x80808080u},
  };
  for (Case const &k : cases) {
    SCOPED_TRACE(k.from);
    Drawing d;
    // An interpolator keeps both sides; one that is no texture drops out.
    Ref<LV::Render::Object> nothing = LV::Render::Vector::new_vector(0, nullptr);
    d.draw(k.from ? image.get() : nothing.get(), k.from ? nothing.get() : image.get(), k.f);
    ASSERT_EQ(d.c.draws.size(), 1u);
    EXPECT_EQ(d.c.draws[0].state.color, k.color);
    EXPECT_TRUE(d.c.made.empty());
  }
}

TEST(InterpolatedContents, ColourGradientIsWeightedOnACopy) {
  Drawing d;
  d.layer->set_contents_gravity(LV::Render::kGravityTopLeft);
  Gradient ramp{LVTransform3DIdentity, 0xff0000ffu, 0xffff0000u, 0, 0, 256, 0, 1.0 / 256};
  d.g.color_gradient = &ramp;
  Ref<LV::Render::Image> a = image_of(2, 2), b = image_of(4, 8);
  d.draw(a.get(), b.get(), 0.5f);
  ASSERT_EQ(d.c.draws.size(), 3u);
  // The vertices of B's fill take the ramp's red weighted by 129/256.
  EXPECT_EQ(d.c.draws[0].vertices[0].color, 0x80000080u);
  // The shared ramp is as it was, and the composite is tinted (function 2).
  EXPECT_EQ(ramp.color0, 0xff0000ffu);
  EXPECT_EQ(ramp.color1, 0xffff0000u);
  EXPECT_EQ(d.c.draws[2].state.function, 2);
  EXPECT_EQ(d.c.gstate(), &d.g);
}

TEST(InterpolatedContents, NothingVisibleDrawsNothing) {
  Drawing d;
  d.layer->set_bounds(DXRect{{500, 500}, {10, 10}});  // outside the clip
  Ref<LV::Render::Image> a = image_of(2, 2), b = image_of(4, 4);
  d.draw(a.get(), b.get(), 0.5f);
  EXPECT_TRUE(d.c.draws.empty());
  EXPECT_TRUE(d.c.made.empty());
}

}  // namespace
}  // namespace LV::OGL

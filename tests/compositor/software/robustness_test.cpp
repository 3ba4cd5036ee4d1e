// Vertices from the sane to the absurd (huge, negative w, not numbers) draw
// through every texture source of the software rasteriser without faults
// and without writing outside the target.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "compositor/ogl/gl_context.h"
#include "tests/compositor/software/sw_fixture.h"

namespace LV::OGL {
namespace {

TEST(SWRobustness, AbsurdVerticesDrawSafely) {
  constexpr int kW = 24, kH = 20, kGuard = 64;
  // The target sits inside a larger buffer whose guard bands must stay
  // untouched.
  std::vector<uint32_t> buffer(size_t(kW) * (kH + 2 * kGuard), 0xA5A5A5A5u);
  // The target starts after 64 guard rows of 24 words, at word 1536, and ends before word 2016;
  // the same number of guard words follows.
  uint32_t *pixels = buffer.data() + size_t(kW) * kGuard;
  SWContext c;
  c.set_feature_flags(kFeatureFlippedDestination);
  c.set_destination(pixels, kW * 4, 32, pixels, kW * 4, 0, 0, kW, kH);
  LV::Shape clip(LV::Bounds{0, 0, kW, kH});
  Gstate root;
  root.clip = &clip;
  // Declared after the clip and the root state it refers to, so it is destroyed before them.
  Context::FrameScope scope(c, &root);
  Ref<LV::Render::Image> image = test::make_image(3, 2, {1, 2, 3, 4, 5, 6});
  LV::Bounds const sb{0, 0, 5, 5};
  Surface *surface = c.create_surface(&sb);
  ASSERT_NE(surface, nullptr);

  // A fixed seed makes the generator yield the same numbers on every run, so a failure can be
  // repeated.
  std::mt19937 rng(32);
  float const specials[] = {0.0f, 1.0f, -1.0f, 0.5f, 1e-7f, 1e7f, -1e7f, 1e30f, -1e30f, 33000.0f,
                            std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()};
  // One call in four gives a special value, unscaled. The others lie between -0.5 and 1.5 times
  // the scale: value(60) runs from -30 to 90, on and around a 24 by 20 target.
  auto value = [&](double scale) -> double {
    if (rng() % 4 == 0) return specials[rng() % std::size(specials)];
    return (double(rng() % 20001) / 10000.0 - 0.5) * scale;
  };
  for (int round = 0; round < 3000; round++) {
    ContextState &s = c.pending_state();
    s.function = uint8_t(rng() % 13);
    s.blend = uint8_t((rng() % 2 ? ContextState::kBlendEnabled : 0) | (rng() % 13));
    s.function_arg = float(value(2));
    float range[2], rect[4];
    for (unsigned slot = 0; slot < 3; slot++) {
      s.texcoord_mode[slot] = uint8_t(rng() % 3);
      // Each slot picks its source separately, so one draw can mix shapes, a surface, an image and
      // empty slots. The ranges and rect handed to the binds are not read, and texture coordinates
      // stay arbitrary.
      switch (rng() % 5) {
        case 0: c.bind_square(slot, range); break;
        case 1: c.bind_circle(slot, range); break;
        case 2: c.bind_surface(surface, slot, kFilterLinear, kFilterNearest); break;
        case 3: c.bind_image_impl(slot, image.get(), 0, TextureFilter(rng() % 2), TextureFilter(rng() % 2), 0, rect); break;
        default: c.unbind_image(nullptr, slot); break;
      }
    }
    c.pending_scissor_enabled_ = rng() % 3 == 0;
    // The origin runs from -5 to 24 and the size from 0 to 29, so the scissor can be empty,
    // overhang the target or miss it.
    c.pending_scissor_ = LV::Bounds{int(rng() % 30) - 5, int(rng() % 30) - 5, int(rng() % 30), int(rng() % 30)};
    Vertex v[6] = {};
    for (Vertex &x : v) {
      x.x = value(60), x.y = value(60), x.z = value(2);
      // Half the vertices keep w = 1; the rest also get zero, negative and non-finite values.
      x.w = rng() % 2 ? 1.0 : value(4);
      x.s0 = float(value(4)), x.t0 = float(value(4)), x.s1 = float(value(4)), x.t1 = float(value(4));
      x.s2 = float(value(4)), x.t2 = float(value(4));
      x.color = uint32_t(rng());
    }
    LVTransform3D perspective{1, 0, 0, float(value(0.1)), 0, 1, 0, float(value(0.1)), 0, 0, 1, 0, 2, 3, 0, 1};
    // Points at a local of this round, so it has to be set again in every round before drawing.
    c.vertex_transform_ = rng() % 3 == 0 ? &perspective : nullptr;
    c.render_flags_ = uint8_t(rng() % 2 ? kRenderTranslationOnly : 0);
    uint16_t const indices[6] = {0, 1, 2, 3, 4, 5};
    // The count is 1 to 6, within both the six vertices and the six indices.
    c.draw_elements(PrimitiveMode(rng() % 4), 1 + rng() % 6, rng() % 2 ? indices : nullptr, v, 0, 6);
  }
  // The matrix it may point to ended with the loop, while the context lives on.
  c.vertex_transform_ = nullptr;
  c.release_surface(surface);
  // Walks both guard bands at once, the upper from its first word and the lower backwards from the
  // buffer's last.
  for (size_t i = 0; i < size_t(kW) * kGuard; i++) {
    ASSERT_EQ(buffer[i], 0xA5A5A5A5u) << "above, at " << i;
    ASSERT_EQ(buffer[buffer.size() - 1 - i], 0xA5A5A5A5u) << "below, at " << i;
  }
}

// A destination whose row bytes cannot hold a row of its width, or are
// negative, is refused before any pixel is addressed; sound layouts, and
// empty rectangles whatever their row bytes, are taken.
TEST(SWRobustness, DestinationsWhoseRowsDoNotFitAreRefused) {
  constexpr int kW = 16, kH = 16;
  // Twice the size of a tight layout, so the case with row bytes of kW * 8 describes memory that
  // exists.
  std::vector<uint32_t> pixels(size_t(kW) * kH * 2);
  std::vector<uint8_t> alpha(size_t(kW) * kH * 2);
  struct Case {
    long rowbytes;
    unsigned long depth;
    // Zero stands for no separate alpha plane: the colour pointer and its row bytes are then
    // passed for alpha as well.
    long alpha_rowbytes;
    int width;
    bool taken;
  } const cases[] = {
      {kW * 4, 32, 0, kW, true},       {kW * 8, 32, 0, kW, true},   {8, 32, 0, kW, false},
      {kW * 4 - 1, 32, 0, kW, false},  {-64, 32, 0, kW, false},     {0, 32, 0, kW, false},
      {kW * 4, 32, kW, kW, true},      {kW * 4, 32, kW - 1, kW, false}, {kW * 4, 32, -kW, kW, false},
      {8, 32, 0, 0, true},             {kW * 4, 4, 0, kW, false},
  };
  for (Case const &k : cases) {
    // A new context for each case keeps an accepted layout from affecting the next. The limits are
    // exact: 16 pixels of 32 bits need 64 bytes, so 63 is refused, and a separate alpha row needs
    // 16, so 15 is refused.
    SWContext c;
    void *a = k.alpha_rowbytes ? static_cast<void *>(alpha.data()) : static_cast<void *>(pixels.data());
    long const ab = k.alpha_rowbytes ? k.alpha_rowbytes : k.rowbytes;
    EXPECT_EQ(c.set_destination(pixels.data(), k.rowbytes, k.depth, a, ab, 0, 0, k.width, kH), k.taken)
        << "row bytes " << k.rowbytes << ", depth " << k.depth << ", alpha row bytes " << k.alpha_rowbytes;
  }
}

}  // namespace
}  // namespace LV::OGL

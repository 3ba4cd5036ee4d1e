// The image-filter bridge on the OpenGL back end: a chain of image filters
// drawn through it agrees with the software back end, and images of
// surfaces drawn in the current batch flush the GL commands first.

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "compositor/jx/jx_bridge.h"
#include "compositor/prepare/filter_items.h"
#include "filters/builtin_filters.h"
#include "gl_test_support.h"
#include "image/api/filters/jx_filter.h"
#include "platform/razador/number.h"
#include "platform/razador/string.h"
#include "render/objects/filter.h"
#include "../jx_test_support.h"
#include "../software/sw_fixture.h"

namespace LV::OGL {
namespace {

using RFilter = LV::Render::Filter;
using test::image_filter;
// Format of the pattern words when they are uploaded: blue is in the lowest byte, matching the
// shifts that unpack the software pixels below.
constexpr unsigned kGLBGRA = 0x80E1;



// Draws the chain item over a surface of the pattern into the current
// destination, in the region roi.
void draw_chain(Context &c, Surface *s, std::vector<Ref<RFilter>> const &chain, LV::Bounds roi) {
  // Sized once before any address is taken, because the links point at one another and growing the
  // vector would move them. The links only borrow the filters.
  std::vector<FilterChainLink> links(chain.size());
  for (size_t i = 0; i < chain.size(); i++) {
    links[i].filter = chain[i].get();
    // For two filters the first link points to the second and the second ends the chain with null.
    links[i].next = i + 1 < chain.size() ? &links[i + 1] : nullptr;
  }
  Filter item;
  item.chain = links.data();
  Layer l;
  Gstate g;
  LVTransform3D identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  g.transform = &identity;
  // The item, the layer, the state and the links are locals, so the drawing must be done with them
  // when this returns.
  emit_filter(c, item, l, s, g, &roi);
}

class GLImageBridge : public test::GLTest {};

TEST_F(GLImageBridge, AChainAgreesWithTheSoftwareBackEnd) {
  int const w = 48, h = 40;
  std::vector<uint32_t> const words = test::filter_pattern(w, h);
  std::vector<Ref<RFilter>> const chain = {
      image_filter("JXColorControls", {{"inputSaturation", 0.4}, {"inputBrightness", 0.1}, {"inputContrast", 1.3}}),
      image_filter("JXGaussianBlur", {{"inputRadius", 3}})};

  test::SWFrame sw(w, h);
  LV::Bounds const b{0, 0, w, h};
  auto *ss = static_cast<SWSurface *>(sw.ctx.create_surface(&b));
  // Copied row by row, because the surface may have rows longer than w * 4 bytes.
  for (int y = 0; y < h; y++) std::memcpy(ss->pixels + y * ss->rowbytes, &words[size_t(y * w)], size_t(w) * 4);
  draw_chain(sw.ctx, ss, chain, b);
  sw.ctx.release_surface(ss);

  test::SurfaceFrame frame(*ctx, w, h);
  ASSERT_TRUE(frame.ok());
  Surface *gs = ctx->create_surface(&b);
  ASSERT_NE(gs, nullptr);
  gl->BindTexture(gs->target, gs->texture);
  gl->TexSubImage2D(gs->target, 0, 0, 0, w, h, kGLBGRA, 0x1401, words.data());
  gl->BindTexture(gs->target, 0);
  // The destination is the surface that the frame pushed; gs is only the source.
  draw_chain(*ctx, gs, chain, b);
  std::vector<uint32_t> const got = frame.read();
  ctx->release_surface(gs);

  int worst = 0, drawn = 0;
  for (size_t i = 0; i < got.size(); i++) {
    uint32_t const s = sw.pixels[i];
    // Reorders a software word to the layout read from GL: 0xff102030 has red 0x10 and blue 0x30
    // and becomes 0xff302010.
    uint32_t const rgba = test::rgba((s >> 16) & 0xff, (s >> 8) & 0xff, s & 0xff, s >> 24);
    for (int k = 0; k < 32; k += 8)
      worst = std::max(worst, std::abs(int((got[i] >> k) & 0xff) - int((rgba >> k) & 0xff)));
    if (got[i]) drawn++;
  }
  EXPECT_LE(worst, 3);
  // Two empty results would agree perfectly, so at least one pixel must have been drawn.
  EXPECT_GT(drawn, 0);
}

TEST_F(GLImageBridge, ASurfaceDrawnInTheCurrentBatchIsFlushedOnce) {
  struct Counting : DXLDispatch {};
  // Static because the replaced entries are plain functions without captures.
  static int flushes = 0;
  static DXLDispatch const *real = nullptr;
  real = gl;
  static Counting wrapper;
  wrapper = Counting{*gl};
  wrapper.FlushRender = +[] {
    flushes++;
    real->FlushRender();
  };
  wrapper.Flush = +[] {
    flushes++;
    real->Flush();
  };
  test::SurfaceFrame frame(*ctx, 8, 8);
  ASSERT_TRUE(frame.ok());
  ctx->set_dispatch(&wrapper);
  LV::Bounds const b{0, 0, 8, 8};
  Surface *drawn = ctx->create_surface(&b);
  Surface *other = ctx->create_surface(&b);
  // Dated one update back, so it does not count as drawn in the current batch and needs no flush.
  other->last_used = ctx->update_count() - 1;
  ctx->push_surface(drawn, true);
  ctx->set_surface(drawn);
  ctx->surface_set_ = drawn;
  ctx->pop_surface();  // set away from it: marked used in this batch
  ctx->set_surface(nullptr);
  ctx->surface_set_ = nullptr;
  // The pushes and pops above may have flushed, so counting starts here.
  flushes = 0;
  void const *a = ctx->create_jximage(drawn, nullptr);
  EXPECT_EQ(flushes, 1);
  void const *a2 = ctx->create_jximage(drawn, nullptr);
  EXPECT_EQ(flushes, 1) << "flushed once";
  void const *o = ctx->create_jximage(other, nullptr);
  EXPECT_EQ(flushes, 1);
  EXPECT_TRUE(a && a2 && o);
  delete_jximage(a);
  delete_jximage(a2);
  delete_jximage(o);
  // The frame's destructor runs after this and should use the real table again.
  ctx->set_dispatch(real);
  ctx->release_surface(drawn);
  ctx->release_surface(other);
}

}  // namespace
}  // namespace LV::OGL

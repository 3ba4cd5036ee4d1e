// GL texture objects on the software rasteriser: border colours and filters
// from wrap and filter modes, the null texture, application textures whose
// parameters are saved and put back, and split textures on paired units.

#include <GL/gl.h>
#include <GL/glext.h>

#include "image/engine/format.h"
#include "image/gpu/gl/gl_texture.h"
#include "platform/plexa/plexa.h"
#include "tests/image/gpu/gl/gl_fixture.h"

namespace {

using fe_gl_test::GLEngineTest;

class TexturesTest : public GLEngineTest {};

// A rectangle texture of the client context with one 1x1 image.
unsigned make_texture(DXLContextObj context) {
  // The context must already be current. The new texture stays bound to the rectangle target,
  // which the tests below rely on; one that needs the target empty binds 0 itself. The caller
  // deletes the name.
  const DXLDispatch *d = DXLGetDispatch(context);
  unsigned name = 0;
  d->GenTextures(1, &name);
  d->BindTexture(GL_TEXTURE_RECTANGLE_ARB, name);
  const unsigned char pixel[4] = {1, 2, 3, 4};
  d->TexImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
  return name;
}

// fe_gl_texture_set_modes acts on whatever texture is bound, here the one make_texture left, so
// nothing may rebind the target inside the loop.
TEST_F(TexturesTest, BlackWrapBorderColourOfEachHalf) {
  fe_context_gl_struct *c = make();
  ASSERT_NE(c, nullptr);
  fe_gl_scoped_current current(context);
  const unsigned name = make_texture(context);
  const struct {
    uint32_t format;
    int half;
    float border;
  } table[] = {
      {FE_FORMAT_RGBA_14v0, -1, 0.25f},       {FE_FORMAT_RGBA_14v0, 0, 0.25000098f},
      {FE_FORMAT_RGBA_14v0, 1, 0.0019531327f}, {FE_FORMAT_RGBA_14, -1, 0.2510004937648773f},
      {FE_FORMAT_RGBA_14, 0, 0.25000098f},     {FE_FORMAT_RGBA_14, 1, 0.25808054f},
      {FE_FORMAT_RGBA_8, -1, 0.0f},
  };
  for (const auto &row : table) {
    fe_gl_texture_set_modes(c, context, GL_TEXTURE_RECTANGLE_ARB, row.format, 1, 3, row.half);
    float border[4] = {-1, -1, -1, -1};
    DXLGetDispatch(context)->GetTexParameterfv(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_BORDER_COLOR, border);
    // EXPECT_FLOAT_EQ allows four units in the last place, roughly 1.2e-7 near 0.25, so borders of
    // 0.25 and 0.25000098 still count as different and a mixed-up half is caught.
    for (float v : border) EXPECT_FLOAT_EQ(v, row.border) << row.format << " half " << row.half;
    int wrap = 0;
    DXLGetDispatch(context)->GetTexParameteriv(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_WRAP_S, &wrap);
    EXPECT_EQ(wrap, GL_CLAMP_TO_BORDER);
  }
  DXLGetDispatch(context)->DeleteTextures(1, &name);
}

TEST_F(TexturesTest, LinearHalfFloatIsNearestOnlyOnClassFour) {
  const struct {
    int32_t renderer_id;
    int filter;
  } table[] = {{0x022402, GL_NEAREST}, {0x020400, GL_LINEAR}};
  for (const auto &row : table) {
    // The ID is set before the engine is created so that the engine is built for that renderer.
    // That is why this test makes an engine per row instead of calling make(), and releases it
    // itself.
    DXLTestSetRendererID(row.renderer_id);
    fe_context_struct *engine = fe_context_gl_new(context, format, fe_accel_dxl_vtable(), nullptr);
    ASSERT_NE(engine, nullptr);
    {
      fe_gl_scoped_current current(context);
      const unsigned name = make_texture(context);
      fe_texture_object_struct *t =
          fe_gl_texture_wrap(engine, name, FE_FORMAT_RGBA_H, 1, 2, 3, nullptr);
      fe_gl_set_texture_modes(engine, t, 1, FE_FORMAT_RGBA_H, 2, 2);
      DXLGetDispatch(context)->BindTexture(GL_TEXTURE_RECTANGLE_ARB, name);
      int min = 0, mag = 0;
      DXLGetDispatch(context)->GetTexParameteriv(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MIN_FILTER, &min);
      DXLGetDispatch(context)->GetTexParameteriv(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MAG_FILTER, &mag);
      EXPECT_EQ(min, row.filter) << std::hex << row.renderer_id;
      EXPECT_EQ(mag, row.filter);
      // The object goes on recording the filter asked for, 2, even where GL was given GL_NEAREST;
      // the substitution shows in the GL parameters alone.
      EXPECT_EQ(t->filter, 2);
      fe_release(t);
      DXLGetDispatch(context)->DeleteTextures(1, &name);
    }
    fe_release(engine);
  }
}

// The second call returns the same object, and both results are released. Because the object is
// shared, a request for wrap 1 and filter 2 must leave its wrap 2 and filter 3 alone, or one user
// would change it for the others.
TEST_F(TexturesTest, NullTextureIsOneTransparentTexelAndKeepsItsModes) {
  fe_context_gl_struct *c = make();
  ASSERT_NE(c, nullptr);
  fe_texture_object_struct *t = fe_gl_null_texture(c, 1);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->wrap, 2);
  EXPECT_EQ(t->filter, 3);
  EXPECT_EQ(t->flags & FE_TEXTURE_OBJECT_FORMAT_MASK, FE_FORMAT_BGRA_8);
  // The recorded size is 0 by 0 although GL holds a 1x1 image, so code must not take the object's
  // size for that of the GL image.
  EXPECT_EQ(t->width, 0u);
  EXPECT_EQ(t->height, 0u);
  fe_texture_object_struct *again = fe_gl_null_texture(c, 1);
  EXPECT_EQ(again, t);
  fe_release(again);
  fe_gl_set_texture_modes(c, t, 1, FE_FORMAT_BGRA_8, 1, 2);
  EXPECT_EQ(t->wrap, 2);
  EXPECT_EQ(t->filter, 3);
  fe_gl_scoped_current current(static_cast<DXLContextObj>(fe_gl_current_context(c)));
  const DXLDispatch *d = DXLGetDispatch(context);
  d->BindTexture(GL_TEXTURE_RECTANGLE_ARB, static_cast<fe_gl_texture_struct *>(t)->name);
  int filter = 0, wrap = 0;
  d->GetTexParameteriv(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MIN_FILTER, &filter);
  d->GetTexParameteriv(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_WRAP_S, &wrap);
  EXPECT_EQ(filter, GL_NEAREST);
  EXPECT_EQ(wrap, GL_CLAMP_TO_EDGE);
  // Four bytes hold exactly one RGBA texel, so the read relies on the image being 1x1. The nines
  // make sure the zeros come from GL.
  unsigned char texel[4] = {9, 9, 9, 9};
  d->GetTexImage(GL_TEXTURE_RECTANGLE_ARB, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
  for (unsigned char v : texel) EXPECT_EQ(v, 0);
  d->BindTexture(GL_TEXTURE_RECTANGLE_ARB, 0);
  fe_release(t);
}

// A dispatch entry is a plain function pointer and can't carry state, so the count and the real
// entry live in globals. The real entry has to be stored before the counting one is installed.
int g_param_reads = 0;
void (*g_get_tex_parameteriv)(unsigned, unsigned, int *) = nullptr;
void counting_get_tex_parameteriv(unsigned target, unsigned pname, int *out) {
  g_param_reads++;
  g_get_tex_parameteriv(target, pname, out);
}

// The wrapped texture is bound on units 0 and 1. The first bind saves the application's parameters
// and sets the engine's; the second must not save again, since it would record the engine's values
// as the application's. The saved values go back when the last unit lets go.
TEST_F(TexturesTest, ForeignTextureSavedOnceAndRestoredAfterLastUnbind) {
  fe_context_gl_struct *c = make();
  ASSERT_NE(c, nullptr);
  DXLContextObj gl_context = static_cast<DXLContextObj>(fe_gl_current_context(c));
  ASSERT_EQ(gl_context, context);
  fe_gl_scoped_current current(context);
  const DXLDispatch *d = DXLGetDispatch(context);
  const unsigned name = make_texture(context);
  d->TexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  d->TexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
  d->BindTexture(GL_TEXTURE_RECTANGLE_ARB, 0);
  DXRect rect = {{0, 0}, {1, 1}};
  fe_texture_object_struct *t = fe_gl_texture_wrap(c, name, FE_FORMAT_RGBA_8, 1, 2, 3, &rect);
  ASSERT_NE(t, nullptr);
  DXLDispatch *m = DXLTestMutableDispatch(context);
  g_get_tex_parameteriv = m->GetTexParameteriv;
  m->GetTexParameteriv = counting_get_tex_parameteriv;
  g_param_reads = 0;
  auto param = [&](unsigned pname) {
    // The query works on the bound texture, and an unbind may have cleared it, so the name is
    // bound first. Going through the stored entry keeps these reads out of g_param_reads.
    d->BindTexture(GL_TEXTURE_RECTANGLE_ARB, name);
    int v = 0;
    g_get_tex_parameteriv(GL_TEXTURE_RECTANGLE_ARB, pname, &v);
    return v;
  };
  fe_gl_bind_texture_object(c, t, 0);
  fe_gl_bind_texture_object(c, t, 1);
  EXPECT_EQ(g_param_reads, 5);
  EXPECT_EQ(param(GL_TEXTURE_MIN_FILTER), GL_NEAREST);
  // Unit 0 still uses the texture, so the engine's parameters have to survive this unbind.
  fe_gl_unbind_texture_object(c, 1, 0);
  EXPECT_EQ(param(GL_TEXTURE_MIN_FILTER), GL_NEAREST);
  EXPECT_EQ(param(GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
  fe_gl_unbind_texture_object(c, 0, 0);
  EXPECT_EQ(param(GL_TEXTURE_MIN_FILTER), GL_LINEAR);
  EXPECT_EQ(param(GL_TEXTURE_WRAP_S), GL_CLAMP_TO_BORDER);
  EXPECT_EQ(g_param_reads, 5);
  m->GetTexParameteriv = g_get_tex_parameteriv;
  d->BindTexture(GL_TEXTURE_RECTANGLE_ARB, 0);
  fe_release(t);
  d->DeleteTextures(1, &name);
}

TEST_F(TexturesTest, SplitTextureHoldsItsPairedUnitAndRefusesUnitsFromEight) {
  fe_context_gl_struct *c = make();
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(fe_gl_current_context(c), context);
  fe_gl_scoped_current current(context);
  const DXLDispatch *d = DXLGetDispatch(context);
  const unsigned high = make_texture(context), low = make_texture(context);
  d->BindTexture(GL_TEXTURE_RECTANGLE_ARB, 0);
  fe_gl_texture_struct *t = fe_gl_texture_new(c, high, FE_FORMAT_RGBA_16, 1, 2, 3, 1, 1);
  ASSERT_NE(t, nullptr);
  t->second = low;
  t->gl_flags = FE_GL_TEXTURE_SPLIT | FE_GL_TEXTURE_NOT_OWNED;
  auto bound_on = [&](int unit) {
    d->ActiveTexture(GL_TEXTURE0 + unsigned(unit));
    int name = 0;
    d->GetIntegerv(GL_TEXTURE_BINDING_RECTANGLE_ARB, &name);
    // The engine tracks the active unit in its own state, so the probe goes back to that unit;
    // otherwise the engine's next GL calls could land on the probed one.
    d->ActiveTexture(GL_TEXTURE0 + unsigned(c->current_state->active_unit));
    return unsigned(name);
  };
  // The high half goes on the unit asked for and the low half eight units up: 2 + 8 = 10.
  // Unbinding unit 2 has to clear both.
  fe_gl_bind_texture_object(c, t, 2);
  EXPECT_EQ(c->units[2], t);
  EXPECT_EQ(bound_on(2), high);
  EXPECT_EQ(bound_on(10), low);
  EXPECT_EQ(c->unit_targets[10], unsigned(GL_TEXTURE_RECTANGLE_ARB));
  fe_gl_unbind_texture_object(c, 2, 0);
  EXPECT_EQ(c->units[2], nullptr);
  EXPECT_EQ(bound_on(2), 0u);
  EXPECT_EQ(bound_on(10), 0u);
  EXPECT_EQ(c->unit_targets[2], 0u);
  EXPECT_EQ(c->unit_targets[10], 0u);
  // Unit 8 would put the low half on unit 16, past the unit slots.
  for (int unit : {8, 15}) {
    // A refused bind must leave no trace: no object, no target, and the saved-state pointer
    // unchanged. Unit 15 would need unit 23.
    fe_gl_bind_texture_object(c, t, unit);
    EXPECT_EQ(c->units[unit], nullptr) << unit;
    EXPECT_EQ(c->unit_targets[unit], 0u) << unit;
    EXPECT_EQ(c->own_state.saved, &c->saved_state);
  }
  fe_release(t);
  d->DeleteTextures(1, &high);
  d->DeleteTextures(1, &low);
}

}  // namespace

namespace {

TEST_F(TexturesTest, PlexaSurfaceTextureIsBGRAWithTheLockedPixels) {
  fe_context_gl_struct *c = make();
  ASSERT_NE(c, nullptr);
  constexpr uint32_t w = 5, h = 3;
  // A 4:2:2 pixel format code: the texture is BGRA_8 all the same.
  PlexaRef surface = PlexaCreateWithSize(w, h, 4, 0x32767579);
  ASSERT_NE(surface, nullptr);
  ASSERT_EQ(PlexaLock(surface, 0, nullptr), 0);
  auto *base = static_cast<uint8_t *>(PlexaGetBaseAddress(surface));
  // The surface's rows may be longer than the 20 bytes of five BGRA pixels, so the stride comes
  // from the surface. The pattern gives rows 0 to 19, 40 to 59 and 80 to 99, so no two bytes are
  // equal and a shifted row or swapped channel shows.
  for (uint32_t y = 0; y < h; y++)
    for (uint32_t x = 0; x < w * 4; x++) base[y * PlexaGetBytesPerRow(surface) + x] = uint8_t(y * 40 + x);
  PlexaUnlock(surface, 0, nullptr);
  fe_texture_object_struct *t = fe_gl_texture_surface(c, surface, 1, 2, 3, w, h);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->flags & FE_TEXTURE_OBJECT_FORMAT_MASK, FE_FORMAT_BGRA_8);
  EXPECT_EQ(t->width, w);
  EXPECT_EQ(t->height, h);
  {
    fe_gl_scoped_current current(context);
    const DXLDispatch *d = DXLGetDispatch(context);
    d->BindTexture(GL_TEXTURE_RECTANGLE_ARB, static_cast<fe_gl_texture_struct *>(t)->name);
    uint8_t texels[w * h * 4] = {};
    d->PixelStorei(GL_PACK_ALIGNMENT, 1);
    d->GetTexImage(GL_TEXTURE_RECTANGLE_ARB, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels);
    d->PixelStorei(GL_PACK_ALIGNMENT, 4);
    d->BindTexture(GL_TEXTURE_RECTANGLE_ARB, 0);
    for (uint32_t y = 0; y < h; y++)
      for (uint32_t x = 0; x < w * 4; x++) ASSERT_EQ(texels[y * w * 4 + x], uint8_t(y * 40 + x)) << x << "," << y;
  }
  fe_release(t);
  PlexaRelease(surface);
}

}  // namespace

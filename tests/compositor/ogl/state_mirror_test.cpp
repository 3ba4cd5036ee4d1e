/*
 * Checks that the context remembers what it last sent to GL and skips calls that would change
 * nothing, and that GL is back at its defaults once a frame is over. The first test swaps in a
 * dispatch table that counts chosen calls before forwarding them, then compares the counts between
 * flushes. The second sets several non-default states, lets the frame end and queries GL directly.
 * The counting table must stay alive until the real one is put back.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tests/compositor/ogl/gl_test_support.h"

namespace LV::OGL::test {
namespace {

// A dispatch table that counts the state calls it forwards to the real one.
struct Counting {
  // The counters and the real table are static because the replacements are lambdas stored as
  // plain function pointers, which cannot capture anything. Only one counting table can therefore
  // be in use at a time, and make() resets the counts.
  static DXLDispatch const *real;
  static std::map<std::string, int> calls;

  static DXLDispatch make(DXLDispatch const *r) {
    real = r;
    calls.clear();
    // Starting from a full copy keeps every entry that is not replaced below working, but
    // uncounted. The uniform calls share a single key, so any of the replaced ones shows up under
    // "Uniform".
    DXLDispatch d = *r;
    d.Enable = [](unsigned c) { calls["Enable"]++; real->Enable(c); };
    d.Disable = [](unsigned c) { calls["Disable"]++; real->Disable(c); };
    d.BlendFunc = [](unsigned s, unsigned t) { calls["BlendFunc"]++; real->BlendFunc(s, t); };
    d.Scissor = [](int x, int y, int w, int h) { calls["Scissor"]++; real->Scissor(x, y, w, h); };
    d.ActiveTexture = [](unsigned u) { calls["ActiveTexture"]++; real->ActiveTexture(u); };
    d.BindTexture = [](unsigned t, unsigned n) { calls["BindTexture"]++; real->BindTexture(t, n); };
    d.UseProgram = [](unsigned p) { calls["UseProgram"]++; real->UseProgram(p); };
    d.Uniform1f = [](int l, float v) { calls["Uniform"]++; real->Uniform1f(l, v); };
    d.Uniform2fv = [](int l, int n, float const *v) { calls["Uniform"]++; real->Uniform2fv(l, n, v); };
    d.Uniform3fv = [](int l, int n, float const *v) { calls["Uniform"]++; real->Uniform3fv(l, n, v); };
    d.UniformMatrix4fv = [](int l, int n, unsigned char t, float const *m) {
      calls["Uniform"]++;
      real->UniformMatrix4fv(l, n, t, m);
    };
    d.VertexAttribPointer = [](unsigned i, int s, unsigned t, unsigned char n, int st, void const *p) {
      calls["VertexAttribPointer"]++;
      real->VertexAttribPointer(i, s, t, n, st, p);
    };
    d.DrawRangeElements = [](unsigned m, unsigned s, unsigned e, int c, unsigned t, void const *i) {
      calls["Draw"]++;
      real->DrawRangeElements(m, s, e, c, t, i);
    };
    return d;
  }
};
DXLDispatch const *Counting::real = nullptr;
std::map<std::string, int> Counting::calls;

using StateMirror = GLTest;

TEST_F(StateMirror, AnUnchangedStateSendsNothingButTheDraw) {
  DXLDispatch const counting = Counting::make(gl);
  ctx->set_dispatch(&counting);
  unsigned const t = make_texture(GL_TEXTURE_RECTANGLE_ARB, 1, 1, {rgba(9, 9, 9, 255)});
  {
    SurfaceFrame f(*ctx, 32, 32);
    ASSERT_TRUE(f.ok());
    ContextState &s = ctx->pending_state();
    s.function = kFunctionTextureColor;
    s.texture_target[0] = GL_TEXTURE_RECTANGLE_ARB;
    s.texture_name[0] = t;
    s.blend = ContextState::kBlendEnabled | kBlendFunctionSourceOver;
    ctx->pending_scissor_enabled_ = true;
    ctx->pending_scissor_ = LV::Bounds(0, 0, 16, 16);
    ctx->array_rect(0, 0, 8, 8);
    ctx->array_color(0xffffffff);
    // The first flush has to send the whole state, which sets the baseline for the repeats below.
    ctx->array_flush();  // the array stays filled: the same vertex address
    EXPECT_EQ(Counting::calls["Draw"], 1);
    EXPECT_GT(Counting::calls["BindTexture"], 0);
    EXPECT_EQ(Counting::calls["BlendFunc"], 1);
    EXPECT_GT(Counting::calls["UseProgram"], 0);

    // Reading a count with [] inserts a zero entry for an absent key, so the map is emptied before
    // it is compared as a whole. With that comparison, any counted call other than the draw makes
    // the test fail.
    Counting::calls.clear();
    ctx->array_flush();
    std::map<std::string, int> const want = {{"Draw", 1}};
    EXPECT_EQ(Counting::calls, want);

    // A new blend function sends the factors only; the enable bit stays.
    Counting::calls.clear();
    // The blend bits change only in their function part, so neither Enable nor Disable may appear
    // beside BlendFunc.
    s.blend = ContextState::kBlendEnabled | kBlendFunctionPlus;
    ctx->array_flush();
    std::map<std::string, int> const want_blend = {{"BlendFunc", 1}, {"Draw", 1}};
    EXPECT_EQ(Counting::calls, want_blend);

    // Another texture on the same unit: one bind, no unit switch.
    Counting::calls.clear();
    s.texture_name[0] = t + 1000;  // never drawn with real data: only counted
    ctx->update_texture(0);
    // Going back to the real texture costs the second of the two binds and leaves the unit ready
    // for the final flush.
    s.texture_name[0] = t;
    ctx->update_texture(0);
    EXPECT_EQ(Counting::calls["BindTexture"], 2);
    EXPECT_EQ(Counting::calls["ActiveTexture"], 0);
    f.flush();
  }
  // The real table goes back before the local counting table is destroyed, and the clean-up calls
  // below use it directly.
  ctx->set_dispatch(gl);
  // Binding an unused name creates a texture object for it, so both names are deleted.
  unsigned const names[2] = {t, t + 1000};
  gl->DeleteTextures(2, names);
  EXPECT_EQ(gl->GetError(), unsigned(GL_NO_ERROR));
}

TEST_F(StateMirror, RestoreStateReturnsTheGLToItsDefaults) {
  unsigned const t = make_texture(GL_TEXTURE_2D, 1, 1, {rgba(1, 2, 3, 255)});
  {
    SurfaceFrame f(*ctx, 16, 16);
    ASSERT_TRUE(f.ok());
    ContextState &s = ctx->pending_state();
    s.function = kFunctionTexture;
    s.texture_target[0] = GL_TEXTURE_2D;
    s.texture_name[0] = t;
    s.blend = ContextState::kBlendEnabled | kBlendFunctionXor;
    ctx->pending_scissor_enabled_ = true;
    // Blend, scissor, program and texture are all moved away from their defaults, so the values
    // read afterwards cannot be right merely because nothing was set.
    ctx->pending_scissor_ = LV::Bounds(1, 1, 4, 4);
    ctx->array_rect(0, 0, 8, 8);
    f.flush();
  }
  // The queries run after the frame has left its scope. Starting at -1 keeps a first query that
  // writes nothing from passing as 0.
  int v = -1;
  gl->GetIntegerv(GL_BLEND, &v);
  EXPECT_EQ(v, 0);
  gl->GetIntegerv(GL_SCISSOR_TEST, &v);
  EXPECT_EQ(v, 0);
  gl->GetIntegerv(GL_CURRENT_PROGRAM, &v);
  EXPECT_EQ(v, 0);
  gl->GetIntegerv(GL_TEXTURE_BINDING_2D, &v);
  EXPECT_EQ(v, 0);
  gl->GetIntegerv(GL_BLEND_SRC, &v);
  EXPECT_EQ(v, GL_ONE);
  gl->GetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &v);
  EXPECT_EQ(v, 0);
  gl->GetIntegerv(GL_ACTIVE_TEXTURE, &v);
  EXPECT_EQ(v, GL_TEXTURE0);
  gl->DeleteTextures(1, &t);
}

}  // namespace
}  // namespace LV::OGL::test

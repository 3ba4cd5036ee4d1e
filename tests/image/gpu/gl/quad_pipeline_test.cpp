// The quad pipeline and the GL state view on the software rasteriser: calls
// that reach GL, the client's state put back after a render, local
// parameters, quads with bad vertices, and the clipped axis-aligned quad.

#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <set>
#include <string>

#include "image/engine/format.h"
#include "image/engine/nodes/kernel_object.h"
#include "tests/image/gpu/gl/gl_fixture.h"

namespace {

using fe_gl_test::GLEngineTest;

// Counts of the wrapped GL entries.
struct Counts {
  // Each count is of calls that reach GL. Assigning a fresh Counts sets them all to zero, the set
  // of units included, which tests do just before the step they measure.
  int active = 0, enable = 0, disable = 0, bind = 0, locals = 0;
  std::set<unsigned> active_units;
};
Counts g_counts;
// A copy of the whole table by value, not a pointer. Calls through it go to the driver without
// being counted, even while the context's own table holds the wrappers.
DXLDispatch g_real;

void count_active(unsigned unit) {
  g_counts.active++;
  // GL names units as GL_TEXTURE0 + n, so the set keeps plain numbers: GL_TEXTURE3 is stored as 3.
  g_counts.active_units.insert(unit - GL_TEXTURE0);
  g_real.ActiveTexture(unit);
}
void count_enable(unsigned cap) {
  g_counts.enable++;
  g_real.Enable(cap);
}
void count_disable(unsigned cap) {
  g_counts.disable++;
  g_real.Disable(cap);
}
void count_bind(unsigned target, unsigned name) {
  g_counts.bind++;
  g_real.BindTexture(target, name);
}
void count_locals(unsigned target, unsigned index, const float *v) {
  g_counts.locals++;
  g_real.ProgramLocalParameter4fvARB(target, index, v);
}

class QuadPipelineTest : public GLEngineTest {
 protected:
  void SetUp() override {
    GLEngineTest::SetUp();
    if (IsSkipped()) return;
    DXLDispatch *d = DXLTestMutableDispatch(context);
    // Must come before the assignments below. A copy taken afterwards would hold the wrappers, and
    // each would call itself.
    g_real = *d;
    d->ActiveTexture = count_active;
    d->Enable = count_enable;
    d->Disable = count_disable;
    d->BindTexture = count_bind;
    d->ProgramLocalParameter4fvARB = count_locals;
    g_counts = Counts{};
  }
  void TearDown() override {
    if (context != nullptr) {
      // Released while the context and the wrapped table still exist. The pointer is then cleared,
      // so the base TearDown does not release the engine a second time.
      fe_release(engine_);
      engine_ = nullptr;
      *DXLTestMutableDispatch(context) = g_real;
    }
    GLEngineTest::TearDown();
  }
};

TEST_F(QuadPipelineTest, ActivatingAUnitTwiceReachesGLOnce) {
  fe_context_gl_struct *c = make();
  ASSERT_NE(c, nullptr);
  // Chooses the state view that current_state points to, so it has to run before a call that uses
  // that view.
  fe_gl_before_render(c);
  ASSERT_EQ(fe_gl_current_context(c), context);
  fe_gl_scoped_current current(context);
  g_counts = Counts{};
  fe_gl_active_texture(c->current_state, context, 3);
  fe_gl_active_texture(c->current_state, context, 3);
  // Unit 3 is recorded in the view by the first call, so the second stops there.
  EXPECT_EQ(g_counts.active, 1);
  // After the next before_render the unit is read from GL again.
  fe_gl_before_render(c);
  // A negative unit means not known. The view must not rely on its old record, since the client
  // may have changed the unit between two renders.
  EXPECT_LT(c->own_state.active_unit, 0);
  fe_gl_active_texture(c->current_state, context, 3);
  // The unit read from GL is kept as the client's state, to be put back later. It is 3 already, so
  // activating 3 makes no call and the count stays at 1.
  EXPECT_EQ(c->saved_state.active_unit, 3);
  EXPECT_EQ(g_counts.active, 1);
  // The test left unit 3 active; GL's default unit is put back without touching the counts.
  g_real.ActiveTexture(GL_TEXTURE0);
}

TEST_F(QuadPipelineTest, AfterRenderPutsBackTheClientStateOnTouchedUnitsOnly) {
  fe_context_gl_struct *c = make();
  ASSERT_NE(c, nullptr);
  fe_gl_scoped_current current(context);
  // The client's state for this test: unit 0 active, rectangle texturing on, texture 7 bound. It
  // is set through g_real, so the engine's views learn of it only by asking GL.
  g_real.ActiveTexture(GL_TEXTURE0);
  g_real.Enable(GL_TEXTURE_RECTANGLE_ARB);
  g_real.BindTexture(GL_TEXTURE_RECTANGLE_ARB, 7);
  fe_gl_before_render(c);
  ASSERT_EQ(fe_gl_current_context(c), context);
  fe_gl_state_view *view = c->current_state;
  ASSERT_EQ(view, &c->own_state);
  // What a render changes.
  fe_gl_active_texture(view, context, 0);
  fe_gl_disable_texture_RECT(view, context);
  fe_gl_bind_texture_RECT(view, context, 0);
  fe_gl_active_texture(view, context, 3);
  fe_gl_enable_texture_RECT(view, context);
  fe_gl_disable_program(view, context, 1);
  // Cleared here so that the units collected below are those the restore visits, not those the
  // render used.
  g_counts = Counts{};
  fe_gl_after_render(c);
  for (unsigned unit : g_counts.active_units) EXPECT_TRUE(unit == 0 || unit == 3) << unit;
  EXPECT_NE(g_counts.active, 0);
  int active = 0, bound = 0;
  g_real.GetIntegerv(GL_ACTIVE_TEXTURE, &active);
  EXPECT_EQ(active, GL_TEXTURE0);
  g_real.GetIntegerv(GL_TEXTURE_BINDING_RECTANGLE_ARB, &bound);
  // The render bound 0 on this unit, so finding 7 shows that the name was read before it was
  // changed.
  EXPECT_EQ(bound, 7);
  EXPECT_TRUE(g_real.IsEnabled(GL_TEXTURE_RECTANGLE_ARB));
  g_real.ActiveTexture(GL_TEXTURE3);
  // Off on unit 3 before the render, so the enable made there has to be undone too, not only the
  // changes on unit 0.
  EXPECT_FALSE(g_real.IsEnabled(GL_TEXTURE_RECTANGLE_ARB));
  g_real.ActiveTexture(GL_TEXTURE0);
  // A second restore walks the units again but finds nothing to change.
  g_counts = Counts{};
  fe_gl_after_render(c);
  // ActiveTexture is left out of the sum, because walking the units still selects them even when
  // their state is already right.
  EXPECT_EQ(g_counts.enable + g_counts.disable + g_counts.bind, 0);
  g_real.Disable(GL_TEXTURE_RECTANGLE_ARB);
  g_real.BindTexture(GL_TEXTURE_RECTANGLE_ARB, 0);
}

TEST_F(QuadPipelineTest, LocalVariablesGoOneByOneToEachBoundProgram) {
  fe_context_gl_struct *c = make();
  ASSERT_NE(c, nullptr);
  // A precondition of the count below: with answer 0 the variables are sent singly, through the
  // entry that count_locals wraps.
  ASSERT_EQ(fe_accel_get(accel(), 14, 0), 0);
  const std::string text =
      "##kernel scale\n##params sampler#0:src vec4#0:amount\n!!ARBfp1.0\nTEMP r0;\n"
      "TEX r0, fragment.texcoord[0], texture[0], RECT;\nMUL result.color, r0, program.local[0];\nEND\n";
  fe_kernel_struct *kernel = fe_kernel_new_with_string(text.c_str(), 0);
  ASSERT_NE(kernel, nullptr);
  fe_kernel_request_entry sampler = {FE_FORMAT_RGBA_8, 0, {}}, output = {FE_FORMAT_RGBA_8, 0, {}};
  fe_kernel_request request = {1, 1, &sampler, &output};
  fe_kernel_target key;
  fe_context_kernel_target(c, &request, &key);
  ASSERT_TRUE(fe_gl_load_kernel(c, kernel, &key, false));
  const float values[4][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}};
  // Four vectors are stored, although the kernel declares one parameter. Nothing is counted yet,
  // as the counts are cleared after this call.
  fe_gl_set_local_variables(c, 4, values);
  g_counts = Counts{};
  {
    fe_gl_scoped_current current(context);
    EXPECT_TRUE(fe_gl_update_kernel(c, context));
    EXPECT_EQ(g_counts.locals, 4);  // the kernel has a fragment program only
    // Turned off while the context is still current, so that no fragment program stays enabled in
    // it.
    fe_gl_disable_program(c->current_state, context, 1);
  }
  fe_release(kernel);
}

TEST_F(QuadPipelineTest, SplitKernelInputPastUnitSevenFallsBack) {
  DXLTestHideExtension("GL_DUZIDE_float_pixels");
  fe_context_gl_struct *c = make();
  ASSERT_NE(c, nullptr);
  const std::string text =
      "##kernel nine\n##params sampler#0:src vec4#0:amount\n!!ARBfp1.0\nTEMP r0;\n"
      "TEX r0, fragment.texcoord[0], texture[0], RECT;\nMUL result.color, r0, program.local[0];\nEND\n";
  fe_kernel_struct *kernel = fe_kernel_new_with_string(text.c_str(), 0);
  ASSERT_NE(kernel, nullptr);
  fe_kernel_request_entry samplers[9];
  for (auto &s : samplers) s = {FE_FORMAT_RGBA_8, 0, {}};
  // Only the last of nine samplers has 16-bit channels, so the first eight need no splitting and
  // the marked one sits at index 8.
  samplers[8].format = FE_FORMAT_RGBA_16;
  fe_kernel_request_entry output = {FE_FORMAT_RGBA_8, 0, {}};
  fe_kernel_request request = {9, 1, samplers, &output};
  fe_kernel_target key;
  fe_context_kernel_target(c, &request, &key);
  ASSERT_EQ(key.pairing, 1u << 8);
  testing::internal::CaptureStderr();
  // True because fallback is on in a new context. The flag checked below tells this apart from a
  // native program that loaded.
  EXPECT_TRUE(fe_gl_load_kernel(c, kernel, &key, false));
  // Ends the capture and drops its text: the fallback is expected to log, and the wording is
  // checked elsewhere.
  testing::internal::GetCapturedStderr();
  ASSERT_NE(c->current_program, nullptr);
  EXPECT_NE(c->current_program->flags & FE_GL_PROGRAM_SOFTWARE, 0);
  fe_release(kernel);
}

// Texture coordinates equal the position, so after clipping the right coordinate at a point is
// simply that point. The fourth component is 1 in both, which means no perspective.
fe_vertex_struct vertex(float x, float y) {
  fe_vertex_struct v = {};
  v.position[0] = x;
  v.position[1] = y;
  v.position[3] = 1;
  v.n_texcoords = 1;
  v.texcoord[0][0] = x;
  v.texcoord[0][1] = y;
  v.texcoord[0][3] = 1;
  return v;
}

TEST(ClipAlignRect, ClippedQuadKeepsItsTextureCoordinates) {
  const fe_vertex_struct in[4] = {vertex(0.5f, 0.5f), vertex(10.5f, 0.5f), vertex(10.5f, 10.5f), vertex(0.5f, 10.5f)};
  fe_vertex_struct out[4];
  const DXRect clip = {{0, 0}, {8, 8}};
  // The corners at 0.5 move out to 0 and those at 10.5 are cut to 8, the far edge of the clip
  // rectangle. Coordinates follow the moved corners: 0.5 + (0 - 0.5) = 0 and 0.5 + (8 - 0.5) = 8.
  fe_clip_align_rect(in, out, &clip);
  const float expected[4][2] = {{0, 0}, {8, 0}, {8, 8}, {0, 8}};
  for (int v = 0; v < 4; v++) {
    EXPECT_EQ(out[v].position[0], expected[v][0]) << v;
    EXPECT_EQ(out[v].position[1], expected[v][1]) << v;
    EXPECT_EQ(out[v].n_texcoords, 1u);
    // Interpolated values, so a rounding difference is allowed here, while the positions above lie
    // on whole pixels and must match exactly.
    EXPECT_FLOAT_EQ(out[v].texcoord[0][0], expected[v][0]) << v;
    EXPECT_FLOAT_EQ(out[v].texcoord[0][1], expected[v][1]) << v;
    EXPECT_EQ(out[v].texcoord[0][3], 1.0f);
  }
}

TEST(ClipAlignRect, QuadWithNaNVertexIsEmpty) {
  fe_vertex_struct in[4] = {vertex(0, 0), vertex(4, 0), vertex(4, 4), vertex(0, 4)};
  // A single bad coordinate in one corner; the other three corners are ordinary and lie inside the
  // clip rectangle.
  in[2].position[0] = std::nanf("");
  fe_vertex_struct out[4];
  const DXRect clip = {{0, 0}, {8, 8}};
  fe_clip_align_rect(in, out, &clip);
  // All four corners collapse to the origin, not just the bad one. The quad then covers no area,
  // and no NaN is passed on in a position.
  for (const auto &v : out) {
    EXPECT_EQ(v.position[0], 0.0f);
    EXPECT_EQ(v.position[1], 0.0f);
  }
}

}  // namespace

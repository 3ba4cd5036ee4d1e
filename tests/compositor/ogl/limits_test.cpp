/*
 * Checks how the back end arrives at its limits and capabilities: first through static functions
 * that need no GL context, then by calling update() on a real one. The environment cases set a
 * variable, build a fresh DXLContext over the fixture's GL context and update it, because the
 * setting has to be in place before the limits are read. Stderr is captured around those updates,
 * and its exact text is part of what is checked. The last case uses a lowered limit to test which
 * surface sizes are refused, padded and reused.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "compositor/ogl/gl_environment.h"
#include "tests/compositor/ogl/gl_test_support.h"

namespace LV::OGL::test {
namespace {

// Sets one of the back end's environment variables for a scope.
class ScopedEnv {
 public:
  // The variable is set before reload(), so the reload sees the new value; the destructor unsets
  // it and reloads again so later tests do not inherit it. Only the pointer to the name is kept,
  // so the name must outlive the object, as a string literal does. The destructor removes the
  // variable rather than putting back an earlier value.
  ScopedEnv(char const *name, char const *value) : name_(name) {
    setenv(name, value, 1);
    GLEnvironment::reload();
  }
  ~ScopedEnv() {
    unsetenv(name_);
    GLEnvironment::reload();
  }

 private:
  char const *name_;
};

TEST(ExtensionList, NamesMatchOnlyWholeWords) {
  struct Case {
    char const *list, *name;
    bool found;
  } const cases[] = {
      {"GL_A GL_B GL_C", "GL_A", true},
      {"GL_A GL_B GL_C", "GL_B", true},
      {"GL_A GL_B GL_C", "GL_C", true},
      {"GL_AB GL_B", "GL_A", false},   // only the start of a longer name
      {"XGL_A GL_B", "GL_A", false},   // only the end of a longer name
      {"GL_AB GL_A", "GL_A", true},    // a later whole match still counts
      {"", "GL_A", false},
      {nullptr, "GL_A", false},
  };
  // The failure message prints the word null for a null list, because streaming a null char
  // pointer is undefined behaviour.
  for (Case const &c : cases)
    EXPECT_EQ(search_extension_list(c.list, c.name), c.found) << (c.list ? c.list : "null") << " / " << c.name;
}

// Each row feeds one renderer identifier and a set of input bits to derive_capabilities and lists
// bits that must come out set and bits that must come out clear. A bit named in neither mask is
// not checked. The no_workarounds rows repeat an identifier with the same input to show which bits
// return: 0x21900 regains both kCapNonPowerOfTwo2D and kCapFloatTextures, while 0x21800 regains
// only the first.
TEST(Capabilities, DerivedBitsAndWorkaroundsFollowTheRendererIdentifier) {
  uint32_t const npot = kCapTextureNonPowerOfTwo;
  uint32_t const floats = kCapFloatPixels | npot;
  struct Case {
    uint32_t id;
    bool no_workarounds;
    uint32_t in, want_set, want_clear;
  } const cases[] = {
      {0x20400, false, floats, kCapNonPowerOfTwo2D | kCapAnalyticShapes | kCapFloatTextures,
       kCapSlowBranches | kCapColorLookupTables | kCapColorCubes},
      {0, false, npot, kCapNonPowerOfTwo2D, kCapAnalyticShapes},
      {0x21800, false, floats, kCapSlowBranches, kCapNonPowerOfTwo2D | kCapAnalyticShapes | kCapFloatTextures},
      {0x21800, true, floats, kCapSlowBranches | kCapNonPowerOfTwo2D, kCapFloatTextures},
      {0x21900, false, floats, kCapSlowBranches | kCapAnalyticShapes, kCapNonPowerOfTwo2D | kCapFloatTextures},
      {0x21900, true, floats, kCapNonPowerOfTwo2D | kCapFloatTextures, 0},
      {0x22400, false, floats, kCapSlowBranches | kCapColorLookupTables, kCapColorCubes | kCapFloatTextures},
      {0x22600, false, 0, kCapColorLookupTables, kCapSlowBranches | kCapColorCubes},
      {0x24200, false, 0, kCapSlowBranches | kCapColorLookupTables | kCapColorCubes, kCapAnalyticShapes},
  };
  for (Case const &c : cases) {
    uint32_t const caps = DXLContext::derive_capabilities(c.in, c.id, c.no_workarounds);
    // Comparing with the whole mask demands every wanted bit; a plain non-zero test would pass
    // with just one of them.
    EXPECT_EQ(caps & c.want_set, c.want_set) << std::hex << c.id << " " << caps;
    EXPECT_EQ(caps & c.want_clear, 0u) << std::hex << c.id << " " << caps;
  }
}

TEST(Capabilities, ShaderPreambleDefinesPrecisionAwayAndSlowBranchesUnderTheFlag) {
  EXPECT_EQ(DXLContext::shader_preamble_for(0), "#define lowp\n#define mediump\n#define highp\n\n");
  EXPECT_EQ(DXLContext::shader_preamble_for(kCapSlowBranches),
            "#define lowp\n#define mediump\n#define highp\n#define SLOW_BRANCHES\n\n");
}

using Limits = GLTest;

TEST_F(Limits, MesaIsSupportedAndItsLimitsAreRead) {
  testing::internal::CaptureStderr();
  EXPECT_TRUE(ctx->update());
  // An empty log shows that update() found nothing to disable, lower or reject, so the limits
  // below are the driver's own.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_GE(ctx->texture_units(), 2u);
  EXPECT_GE(ctx->max_texture_size(), 2048);
  EXPECT_GT(ctx->get(kPropertyMaxIndices), 0u);
  EXPECT_GT(ctx->get(kPropertyMaxVertices), 0u);
  EXPECT_EQ(ctx->get(kPropertyTextureUnits), ctx->texture_units());
  EXPECT_EQ(ctx->get(kPropertyQuads), 1u);
  EXPECT_EQ(ctx->get(kPropertyHardwareScissor), 1u);
  EXPECT_EQ(ctx->get(kPropertyImageSlots), 2u);
  EXPECT_EQ(ctx->get(kPropertyVertexBuffers), 1u);
  uint32_t const need = kCapTextureRectangle | kCapFramebufferObject | kCapShaderObjects |
                        kCapShadingLanguage100 | kCapFragmentShader | kCapVertexShader;
  EXPECT_EQ(ctx->capabilities() & need, need);
  EXPECT_EQ(std::string(ctx->shader_preamble()), DXLContext::shader_preamble_for(ctx->capabilities()));
  EXPECT_EQ(ctx->update_count(), 1u);
  // Limits are read once per screen: a second update logs and reads nothing new.
  EXPECT_TRUE(ctx->update());
  EXPECT_EQ(ctx->update_count(), 2u);
}

TEST_F(Limits, DisabledFramebufferObjectsMakeTheHardwareUnsupported) {
  {
    ScopedEnv env("LV_DISABLED_EXTENSIONS", "GL_EXT_framebuffer_object");
    // The fixture's context is left alone and a second one is made over the same GL context, so
    // the changed setting affects only this object's first update.
    DXLContext c(ctx->dxl_context());
    testing::internal::CaptureStderr();
    EXPECT_FALSE(c.update());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Lumavis: disabling OpenGL extension GL_EXT_framebuffer_object\n"
              "Lumavis: unsupported graphics hardware; need EXT_framebuffer_object extension\n");
    EXPECT_EQ(c.capabilities() & kCapFramebufferObject, 0u);
  }
  // Several names, each missing piece named in order.
  ScopedEnv env("LV_DISABLED_EXTENSIONS", "GL_ARB_vertex_shader GL_ARB_texture_rectangle");
  DXLContext c(ctx->dxl_context());
  testing::internal::CaptureStderr();
  EXPECT_FALSE(c.update());
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Lumavis: disabling OpenGL extension GL_ARB_texture_rectangle\n"
            "Lumavis: disabling OpenGL extension GL_ARB_vertex_shader\n"
            "Lumavis: unsupported graphics hardware; need ARB_texture_rectangle extension; need "
            "ARB shader extensions\n");
}

TEST_F(Limits, EnvironmentLimitsOnlyLower) {
  struct Case {
    char const *size;
    bool lowered;
  } const cases[] = {{"0", false}, {"-5", false}, {"1000000", false}, {"512", true}};
  // Zero, negative and very large values must leave the limit as GL reports it and log nothing;
  // only 512 takes effect. The 1000000 row assumes a driver whose own limit is below that.
  for (Case const &k : cases) {
    SCOPED_TRACE(k.size);
    ScopedEnv env("LV_MAX_TEXTURE_SIZE", k.size);
    DXLContext c(ctx->dxl_context());
    testing::internal::CaptureStderr();
    EXPECT_TRUE(c.update());
    std::string const log = testing::internal::GetCapturedStderr();
    if (k.lowered) {
      EXPECT_EQ(c.max_texture_size(), 512);
      EXPECT_EQ(log, "Lumavis: maximum texture 512 pixels\n");
    } else {
      int gl_size = 0, rect_size = 0;
      gl->GetIntegerv(GL_MAX_TEXTURE_SIZE, &gl_size);
      gl->GetIntegerv(GL_MAX_RECTANGLE_TEXTURE_SIZE_ARB, &rect_size);
      // Without an override the limit is the smaller of the plain and rectangle texture limits, so
      // one number holds for both targets.
      EXPECT_EQ(c.max_texture_size(), std::min(gl_size, rect_size));
      EXPECT_EQ(log, "");
    }
  }
  ScopedEnv units("LV_MAX_TEXTURE_UNITS", "2");
  DXLContext c(ctx->dxl_context());
  testing::internal::CaptureStderr();
  EXPECT_TRUE(c.update());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Lumavis: maximum 2 texture units\n");
  EXPECT_EQ(c.get(kPropertyTextureUnits), 2u);
}

TEST_F(Limits, SurfacesLargerThanTheGPUAllowsAreRefused) {
  // The limit is pinned to 8192 so that the sizes below sit exactly on and just past it. The
  // driver must itself allow at least 8192, since the variable cannot raise the limit.
  ScopedEnv env("LV_MAX_TEXTURE_SIZE", "8192");
  DXLContext c(ctx->dxl_context());
  testing::internal::CaptureStderr();
  ASSERT_TRUE(c.update());
  // Ends the capture and drops the text, as the lowered limit is logged here too.
  testing::internal::GetCapturedStderr();
  // The four cases are a width far over the limit, a height one past it, an empty width and a
  // negative height. Each must give null rather than a clamped surface.
  for (LV::Bounds const b : {LV::Bounds(0, 0, 65536, 1), LV::Bounds(0, 0, 1, 8193),
                             LV::Bounds(0, 0, 0, 10), LV::Bounds(0, 0, 10, -1)})
    EXPECT_EQ(c.create_surface(&b), nullptr) << b.width << "x" << b.height;
  // The width equals the limit and is accepted, while the height of 2 is raised to 64. The
  // non-zero origin plays no part in the allocated size.
  LV::Bounds const ok(5, 6, 8192, 2);
  Surface *s = c.create_surface(&ok);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->width, 8192u);
  EXPECT_EQ(s->height, 64u);  // at least 64 x 64
  EXPECT_EQ(s->target, unsigned(GL_TEXTURE_RECTANGLE_ARB));
  // A released surface is pooled and handed out again for a request it fits.
  c.release_surface(s);
  // 100 by 30 fits the pooled 8192 by 64 surface, so the same pointer comes back, now carrying the
  // new bounds.
  LV::Bounds const smaller(0, 0, 100, 30);
  EXPECT_EQ(c.create_surface(&smaller), s);
  EXPECT_EQ(s->bounds, smaller);
  c.finalize_surface(s);
}

}  // namespace
}  // namespace LV::OGL::test

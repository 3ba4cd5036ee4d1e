// The dissolve of two surfaces by a mask (texture function 6) on the
// OpenGL back end: in one pass with three texture units, in two through
// emulate_dissolve with two, the same s0 × a + s1 × (1 - a) either way.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "compositor/ogl/gl_environment.h"
#include "compositor/primitives/combine.h"
#include "tests/compositor/ogl/gl_test_support.h"

namespace LV::OGL::test {
namespace {

using GLDissolve = GLTest;

// A w x h surface at the origin filled with one colour (bytes r, g, b, a).
Surface *filled(DXLContext &c, int w, int h, uint32_t color) {
  LV::Bounds const b{0, 0, w, h};
  Surface *s = c.create_surface(&b);
  if (!s) return nullptr;
  c.push_surface(s, true);
  c.pending_state().function = kFunctionColor;
  c.pending_state().blend &= uint8_t(~ContextState::kBlendEnabled);
  c.array_rect(0, 0, w, h);
  c.array_color(color);
  c.array_flush();
  c.array_empty();
  c.pop_surface();
  return s;
}

TEST_F(GLDissolve, TwoTextureUnitsGiveTheSameMix) {
  for (const char *units : {"", "2"}) {
    SCOPED_TRACE(std::string("units ") + units);
    if (*units) {
      setenv("LV_MAX_TEXTURE_UNITS", units, 1);
    } else {
      unsetenv("LV_MAX_TEXTURE_UNITS");
    }
    GLEnvironment::reload();
    {
      DXLContext c(ctx->dxl_context());
      SurfaceFrame f(c, 8, 8);
      ASSERT_TRUE(f.ok());
      EXPECT_EQ(c.get(kPropertyTextureUnits) < 3, *units != 0);
      // A pooled surface of other pixels, which the two passes draw through.
      c.release_surface(filled(c, 8, 8, rgba(0, 255, 0, 255)));
      Surface *s0 = filled(c, 4, 8, rgba(255, 0, 0, 255));
      Surface *s1 = filled(c, 8, 8, rgba(0, 0, 255, 255));
      Surface *mask = filled(c, 8, 8, rgba(128, 128, 128, 128));
      ASSERT_TRUE(s0 && s1 && mask);
      c.pending_state().blend &= uint8_t(~ContextState::kBlendEnabled);
      LV::Shape const clip(LV::Bounds{0, 0, 8, 8});
      emit_combine(c, 6, s0, s1, mask, &clip, 0);
      auto const p = f.read();
      // Within s0 both mix; beside it, s1's half alone (s0 is clear there).
      EXPECT_TRUE(near_pixel(p[size_t(2 * 8 + 1)], rgba(128, 0, 127, 255), 1)) << std::hex << p[size_t(2 * 8 + 1)];
      EXPECT_TRUE(near_pixel(p[size_t(2 * 8 + 6)], rgba(0, 0, 127, 127), 1)) << std::hex << p[size_t(2 * 8 + 6)];
      for (Surface *s : {s0, s1, mask}) c.release_surface(s);
    }
  }
  unsetenv("LV_MAX_TEXTURE_UNITS");
  GLEnvironment::reload();
}

}  // namespace
}  // namespace LV::OGL::test

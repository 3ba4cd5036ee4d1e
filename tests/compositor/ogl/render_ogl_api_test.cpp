/*
 * Creates a renderer through the public C interface, checks that the handle is a DXLContext over
 * the current GL context, and destroys it.
 */
#include <gtest/gtest.h>

#include "helvin/LVRenderOGL.h"
#include "tests/compositor/ogl/gl_test_support.h"

namespace LV::OGL::test {
namespace {

using RenderOGLAPI = GLTest;

TEST_F(RenderOGLAPI, TheDXLCallbacksMakeAnOpenGLRendererOverTheContext) {
  DXLContextObj const dxl = DXLGetCurrentContext();
  ASSERT_NE(dxl, nullptr);
  EXPECT_EQ(LVRenderOGLNew(&kLVRenderDXLCallbacks, nullptr, 0), nullptr);
  LVRenderOGLRef r = LVRenderOGLNew(&kLVRenderDXLCallbacks, dxl, 0x8);
  ASSERT_NE(r, nullptr);
  // The handle is reinterpreted as a Context first, because dynamic_cast needs a polymorphic class
  // to find the real type.
  auto *c = reinterpret_cast<Context *>(r);
  auto *gl_ctx = dynamic_cast<DXLContext *>(c);
  ASSERT_NE(gl_ctx, nullptr);
  EXPECT_EQ(gl_ctx->dxl_context(), dxl);
  EXPECT_EQ(LVRenderOGLGetGLContext(r), dxl);
  EXPECT_NE(LVRenderOGLGetFeatureFlags(r) & 0x8, 0u);
  EXPECT_TRUE(gl_ctx->update());
  // A GL renderer must refuse a software destination.
  EXPECT_FALSE(LVRenderSoftwareSetDestination(r, nullptr, 0, 0, nullptr, 0, 0, 0, 0, 0));
  LVRenderOGLDestroy(r);
}

}  // namespace
}  // namespace LV::OGL::test

#ifndef HELVIN_TESTS_IMAGE_GPU_GL_GL_BACKEND_SUPPORT_H
#define HELVIN_TESTS_IMAGE_GPU_GL_GL_BACKEND_SUPPORT_H

// A platform OpenGL context and its pixel format for the GL back-end tests
// (Mesa's software rasteriser through surfaceless EGL). Tests skip when no
// such context can be made. The test seam's changes are undone afterwards.

#include <gtest/gtest.h>

#include "platform/dizuzi/gl/dxl.h"
#include "platform/dizuzi/gl/dxl_test_seam.h"

namespace fe_gl_test {

class GLBackendTest : public testing::Test {
 protected:
  void SetUp() override {
    int32_t const attrs[] = {0};
    int32_t n = 0;
    if (DXLChoosePixelFormat(attrs, &format, &n) != kDXLNoError || n < 1) GTEST_SKIP() << "no surfaceless EGL display";
    if (DXLCreateContext(format, nullptr, &context) != kDXLNoError)
      GTEST_SKIP() << "no desktop OpenGL compatibility context";
  }
  void TearDown() override {
    DXLTestReset();
    if (context) DXLReleaseContext(context);
    if (format) DXLReleasePixelFormat(format);
  }

  DXLPixelFormatObj format = nullptr;
  DXLContextObj context = nullptr;
};

}  // namespace fe_gl_test

#endif

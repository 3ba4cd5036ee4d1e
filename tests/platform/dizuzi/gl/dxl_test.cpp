/*
 * Checks the DXL calls from choosing a pixel format to destroying a context, mostly by their error
 * codes. Argument errors are tested first, since they must be reported even where no driver
 * exists. The rest needs a surfaceless EGL display and skips without one.
 */
#include <gtest/gtest.h>

#include "platform/dizuzi/gl/dxl.h"

namespace {

constexpr unsigned kGLVersion = 0x1F02;

TEST(DXL, PixelFormatsAndTheirAttributes) {
  int32_t const bad[] = {12345, 0};
  DXLPixelFormatObj f = nullptr;
  // Starts at -1 so that the zero expected below shows the call wrote the count.
  int32_t n = -1;
  EXPECT_EQ(DXLChoosePixelFormat(bad, &f, &n), kDXLBadAttribute);
  EXPECT_EQ(f, nullptr);

  // A display mask that names no display of the virtual screen finds nothing.
  int32_t const elsewhere[] = {kDXLPFADisplayMask, 0x4, 0};
  // No match counts as success with zero formats, not as an error.
  EXPECT_EQ(DXLChoosePixelFormat(elsewhere, &f, &n), kDXLNoError);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(f, nullptr);

  int32_t const attrs[] = {kDXLPFADoubleBuffer, kDXLPFADisplayMask,
                           int32_t(DXLDisplayMaskForScreen(0)), 0};
  DXLError const e = DXLChoosePixelFormat(attrs, &f, &n);
  if (e == kDXLNoDriver) GTEST_SKIP() << "no surfaceless EGL display";
  ASSERT_EQ(e, kDXLNoError);
  ASSERT_EQ(n, 1);
  int32_t v = 0;
  EXPECT_EQ(DXLDescribePixelFormat(f, 0, kDXLPFADoubleBuffer, &v), kDXLNoError);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(DXLDescribePixelFormat(f, 0, kDXLPFARendererID, &v), kDXLNoError);
  EXPECT_NE(v & 0xfe7f00, 0);
  // The attribute is valid here, so the refusal comes from screen index 3.
  EXPECT_EQ(DXLDescribePixelFormat(f, 3, kDXLPFADoubleBuffer, &v), kDXLBadValue);
  EXPECT_EQ(DXLDestroyPixelFormat(f), kDXLNoError);
}

TEST(DXL, ContextsScreensAndFlush) {
  EXPECT_EQ(DXLCreateContext(nullptr, nullptr, nullptr), kDXLBadValue);
  EXPECT_EQ(DXLFlushDrawable(nullptr), kDXLBadContext);
  int32_t const attrs[] = {0};
  DXLPixelFormatObj f = nullptr;
  int32_t n = 0;
  if (DXLChoosePixelFormat(attrs, &f, &n) == kDXLNoDriver) GTEST_SKIP() << "no surfaceless EGL display";
  ASSERT_EQ(n, 1);
  DXLContextObj c = nullptr;
  DXLError const e = DXLCreateContext(f, nullptr, &c);
  // Released before the result is examined, so the skip below does not leak it.
  DXLReleasePixelFormat(f);  // the context keeps its format
  if (e == kDXLNoDriver) GTEST_SKIP() << "no desktop OpenGL compatibility context";
  ASSERT_EQ(e, kDXLNoError);
  EXPECT_NE(DXLGetPixelFormat(c), nullptr);
  int32_t screen = -1;
  EXPECT_EQ(DXLGetVirtualScreen(c, &screen), kDXLNoError);
  EXPECT_EQ(screen, 0);
  EXPECT_EQ(DXLSetVirtualScreen(c, 1), kDXLBadValue);
  // GL calls act on the current context, so this must precede GetString.
  ASSERT_EQ(DXLSetCurrentContext(c), kDXLNoError);
  EXPECT_EQ(DXLGetCurrentContext(), c);
  DXLDispatch const *gl = DXLGetDispatch(c);
  ASSERT_NE(gl->GetString, nullptr);
  EXPECT_NE(gl->GetString(kGLVersion), nullptr);
  EXPECT_EQ(DXLFlushDrawable(c), kDXLNoError);
  EXPECT_EQ(DXLLockContext(c), kDXLNoError);
  EXPECT_EQ(DXLUnlockContext(c), kDXLNoError);
  EXPECT_EQ(DXLDestroyContext(c), kDXLNoError);
  // Destroying the current context must also clear it as current.
  EXPECT_EQ(DXLGetCurrentContext(), nullptr);
}

}  // namespace

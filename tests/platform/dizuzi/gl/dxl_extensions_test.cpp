// The platform's GL extensions, pbuffers and the test seam on the software
// rasteriser.

#include <GL/gl.h>
#include <GL/glext.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/dizuzi/gl/dxl.h"
#include "platform/dizuzi/gl/dxl_test_seam.h"

namespace {

// Gives each test a new current context and the dispatch table that its GL calls go through. A
// machine without a suitable display or desktop OpenGL skips the tests instead of failing them.
// GoogleTest runs TearDown after a skip too, so the handles start as null and are checked before
// release.
class DXLExtensions : public testing::Test {
 protected:
  void SetUp() override {
    int32_t const attrs[] = {0};
    int32_t n = 0;
    // Choosing can succeed and still match nothing, so the count is checked as well as the error.
    if (DXLChoosePixelFormat(attrs, &format_, &n) != kDXLNoError || n < 1) GTEST_SKIP() << "no surfaceless EGL display";
    if (DXLCreateContext(format_, nullptr, &ctx) != kDXLNoError) GTEST_SKIP() << "no desktop OpenGL context";
    ASSERT_EQ(DXLSetCurrentContext(ctx), kDXLNoError);
    gl = DXLGetDispatch(ctx);
  }
  void TearDown() override {
    // The seam functions take no context, so what a test hides, adds or renames is undone here
    // before it can reach the next test.
    DXLTestReset();
    // The context stops being current before it is released.
    DXLSetCurrentContext(nullptr);
    if (ctx) DXLReleaseContext(ctx);
    if (format_) DXLReleasePixelFormat(format_);
  }
  std::string extensions() const { return reinterpret_cast<const char *>(gl->GetString(GL_EXTENSIONS)); }
  // The list and the name are both padded with spaces, so that only whole names match: a longer
  // name that merely starts with the wanted one does not count, and the first and last names in
  // the list are still found.
  bool has(const char *name) const { return (" " + extensions() + " ").find(std::string(" ") + name + " ") != std::string::npos; }
  // The pixels of the texture bound on the target, as RGBA bytes.
  std::vector<uint8_t> read(unsigned target, int w, int h) const {
    std::vector<uint8_t> p(size_t(w) * size_t(h) * 4);
    // Rows come back without padding, which fits the w * h * 4 bytes reserved above.
    gl->PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl->GetTexImage(target, 0, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
    return p;
  }

  DXLContextObj ctx = nullptr;
  DXLDispatch const *gl = nullptr;

 private:
  // Can be set while ctx is still null, when the format was found but the context could not be
  // made, so TearDown checks the two separately.
  DXLPixelFormatObj format_ = nullptr;
};

TEST_F(DXLExtensions, ReportedNamesAndTheSeam) {
  for (const char *name : {"GL_DUZIDE_client_storage", "GL_DUZIDE_flush_render", "GL_DUZIDE_fence",
                           "GL_DUZIDE_ycbcr_422", "GL_EXT_texture_rectangle", "GL_DUZIDE_float_pixels"})
    EXPECT_TRUE(has(name)) << name;
  // Must be absent at first, or adding it below would prove nothing.
  EXPECT_FALSE(has("GL_DUZIDE_texture_range"));
  DXLTestHideExtension("GL_DUZIDE_fence");
  DXLTestAddExtension("GL_DUZIDE_texture_range");
  DXLTestSetRendererString("Generic");
  EXPECT_FALSE(has("GL_DUZIDE_fence"));
  EXPECT_TRUE(has("GL_DUZIDE_texture_range"));
  EXPECT_STREQ(reinterpret_cast<const char *>(gl->GetString(GL_RENDERER)), "Generic");
  // The format was chosen in SetUp, before this call, yet describing it gives the new id: the
  // override is looked up when asked, not fixed when choosing.
  DXLTestSetRendererID(0x021800);
  int32_t id = 0;
  EXPECT_EQ(DXLDescribePixelFormat(DXLGetPixelFormat(ctx), 0, kDXLPFARendererID, &id), kDXLNoError);
  EXPECT_EQ(id, 0x021800);
  // The hidden name returns in the same context; no new one is needed.
  DXLTestReset();
  EXPECT_TRUE(has("GL_DUZIDE_fence"));
}

TEST_F(DXLExtensions, PixelFormatAttributesAndParameters) {
  // Some attributes stand alone and others, such as the colour size, take the next entry as their
  // value; a 0 in attribute position ends the list.
  const int32_t wanted[] = {kDXLPFAMinimumPolicy, kDXLPFAColorSize, 64, kDXLPFAColorFloat, kDXLPFANoRecovery,
                            kDXLPFAAllowOfflineRenderers, kDXLPFARendererID, kDXLRendererIDSoftwareFloat, 0};
  DXLPixelFormatObj f = nullptr;
  int32_t n = 0;
  ASSERT_EQ(DXLChoosePixelFormat(wanted, &f, &n), kDXLNoError);
  ASSERT_EQ(n, 1);
  // Starts at a value no check expects, so a call that writes nothing is noticed.
  int32_t v = -1;
  EXPECT_EQ(DXLDescribePixelFormat(f, 0, kDXLPFAVirtualScreenCount, &v), kDXLNoError);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(DXLDescribePixelFormat(f, 0, kDXLPFAAccelerated, &v), kDXLNoError);
  EXPECT_EQ(v, 0);
  DXLReleasePixelFormat(f);
  // Another renderer id finds nothing; a colour size below 1 is refused.
  const int32_t other[] = {kDXLPFARendererID, 0x021800, 0};
  // Finding no match is not an error; only the count of 0 tells the caller.
  EXPECT_EQ(DXLChoosePixelFormat(other, &f, &n), kDXLNoError);
  EXPECT_EQ(n, 0);
  // The first 0 is the colour size and the second ends the list.
  const int32_t empty[] = {kDXLPFAColorSize, 0, 0};
  EXPECT_EQ(DXLChoosePixelFormat(empty, &f, &n), kDXLBadAttribute);

  EXPECT_TRUE(DXLSwapLimitEnabled(ctx));
  EXPECT_EQ(DXLDisable(ctx, kDXLCESwapLimit), kDXLNoError);
  EXPECT_FALSE(DXLSwapLimitEnabled(ctx));
  const int32_t interval = 0;
  EXPECT_EQ(DXLSetParameter(ctx, kDXLCPSwapInterval, &interval), kDXLNoError);
  EXPECT_EQ(DXLSetParameter(ctx, 9999, &interval), kDXLBadAttribute);

  DXLRendererInfoObj info = nullptr;
  int32_t count = 0;
  ASSERT_EQ(DXLQueryRendererInfo(DXLDisplayMaskForScreen(0), &info, &count), kDXLNoError);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(DXLDescribeRenderer(info, 0, kDXLRPVideoMemory, &v), kDXLNoError);
  EXPECT_EQ(v, 64 << 20);
  // With one renderer the only valid index is 0.
  EXPECT_EQ(DXLDescribeRenderer(info, 1, kDXLRPVideoMemory, &v), kDXLBadValue);
  EXPECT_EQ(DXLDestroyRendererInfo(info), kDXLNoError);
  // This mask is refused outright, unlike the format search above, which succeeds with a count of
  // 0.
  EXPECT_EQ(DXLQueryRendererInfo(0x8, &info, &count), kDXLBadValue);
}

TEST_F(DXLExtensions, YCbCrUploadsBecomeRGBA) {
  unsigned t = 0;
  gl->GenTextures(1, &t);
  gl->BindTexture(GL_TEXTURE_RECTANGLE_ARB, t);
  // Two pairs: white and black in Cb Y0 Cr Y1 order, then one with red
  // chroma in Y0 Cb Y1 Cr order.
  const uint8_t cbycry[8] = {128, 235, 128, 235, 128, 16, 128, 16};
  // With client storage on, the GL may go on using the caller's pixels after the upload; the
  // object test at the end checks that it does not.
  gl->PixelStorei(kGL_UNPACK_CLIENT_STORAGE_DUZIDE, 1);
  gl->TexImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, GL_RGBA8, 4, 1, 0, kGL_YCBCR_422_DUZIDE,
                 kGL_UNSIGNED_SHORT_8_8_DUZIDE, cbycry);
  EXPECT_EQ(gl->GetError(), unsigned(GL_NO_ERROR));
  std::vector<uint8_t> p = read(GL_TEXTURE_RECTANGLE_ARB, 4, 1);
  // Chroma 128 is neutral and luma has video range, so 235 becomes 255 and 16 becomes 0. Alpha is
  // filled in as 255.
  const uint8_t expected[16] = {255, 255, 255, 255, 255, 255, 255, 255, 0, 0, 0, 255, 0, 0, 0, 255};
  EXPECT_EQ(std::memcmp(p.data(), expected, 16), 0);
  const uint8_t ycbycr[4] = {81, 90, 81, 240};  // BT.601 red
  // Replaces pixels 2 and 3 only. Both have luma 81 and share Cb 90 and Cr 240: red is about 1.164
  // * 65 + 1.596 * 112 = 254, while green and blue fall to about 0.
  gl->TexSubImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, 2, 0, 2, 1, kGL_YCBCR_422_DUZIDE,
                    kGL_UNSIGNED_SHORT_8_8_REV_DUZIDE, ycbycr);
  p = read(GL_TEXTURE_RECTANGLE_ARB, 4, 1);
  // Pixel 2 starts at byte 2 * 4 = 8. The bounds are loose to leave room for rounding.
  EXPECT_GT(p[8], 240);
  EXPECT_LT(p[9], 16);
  EXPECT_LT(p[10], 16);
  EXPECT_EQ(gl->GetError(), unsigned(GL_NO_ERROR));
  // The client's memory is never read after the upload: the object is done.
  EXPECT_EQ(gl->TestObjectDUZIDE(GL_TEXTURE, t), 1);
  gl->DeleteTextures(1, &t);
}

TEST_F(DXLExtensions, FencesFinish) {
  unsigned f[2] = {0, 0};
  gl->GenFencesDUZIDE(2, f);
  EXPECT_NE(f[0], f[1]);
  EXPECT_EQ(gl->TestFenceDUZIDE(f[0]), 1);  // never set
  gl->SetFenceDUZIDE(f[0]);
  // Waits until the fence has passed, so the test after it needs no polling.
  gl->FinishFenceDUZIDE(f[0]);
  EXPECT_EQ(gl->TestFenceDUZIDE(f[0]), 1);
  EXPECT_EQ(gl->TestObjectDUZIDE(kGL_FENCE_DUZIDE, f[0]), 1);
  gl->SetFenceDUZIDE(f[1]);  // left set: the context deletes it
  // A count of 1 deletes f[0] alone, so f[1] is still there when TearDown releases the context.
  gl->DeleteFencesDUZIDE(1, f);
}

TEST_F(DXLExtensions, PbufferDrawnThenTexturedFrom) {
  DXLPBufferObj pb = nullptr;
  EXPECT_EQ(DXLCreatePBuffer(0, 4, GL_TEXTURE_RECTANGLE_ARB, GL_RGBA8, 0, &pb), kDXLBadValue);
  ASSERT_EQ(DXLCreatePBuffer(4, 2, GL_TEXTURE_RECTANGLE_ARB, GL_RGBA8, 0, &pb), kDXLNoError);
  ASSERT_EQ(DXLSetPBuffer(ctx, pb, 0, 0, 0), kDXLNoError);
  gl->Viewport(0, 0, 4, 2);
  gl->ClearColor(1, 0, 0, 1);
  gl->Clear(GL_COLOR_BUFFER_BIT);
  // The pbuffer is detached before it is textured from, so it is not drawn to and read at once.
  ASSERT_EQ(DXLClearDrawable(ctx), kDXLNoError);
  unsigned t = 0;
  gl->GenTextures(1, &t);
  gl->BindTexture(GL_TEXTURE_RECTANGLE_ARB, t);
  // The texture has no image of its own; its pixels come from the pbuffer, whose target matches
  // the one bound here.
  ASSERT_EQ(DXLTexImagePBuffer(ctx, pb, GL_FRONT_LEFT), kDXLNoError);
  std::vector<uint8_t> p = read(GL_TEXTURE_RECTANGLE_ARB, 4, 2);
  for (size_t i = 0; i < p.size(); i += 4) {
    EXPECT_EQ(p[i], 255);
    EXPECT_EQ(p[i + 1], 0);
    EXPECT_EQ(p[i + 3], 255);
  }
  // The texture goes before the pbuffer that supplies its pixels.
  gl->DeleteTextures(1, &t);
  EXPECT_EQ(DXLDestroyPBuffer(pb), kDXLNoError);
}

}  // namespace

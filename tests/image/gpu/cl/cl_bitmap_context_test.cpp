// Bitmap contexts on OpenCL: the choice of OpenCL, the fallback to the CPU
// for formats OpenCL cannot hold, the destination image over the caller's
// memory, and rows that are no multiple of a work-group size.

#include <gtest/gtest.h>

#include <string>

#include "image/api/jx_color.h"
#include "image/engine/format.h"
#include "image/gpu/cl/cl_buffer.h"
#include "platform/runtime/autorelease_pool.h"
#include "tests/image/gpu/cl/cl_test_support.h"

namespace {

JXBitmapContextImpl *impl(JXBitmapContext *context) {
  return static_cast<JXBitmapContextImpl *>(context->_impl());
}

Ref<JXImage> solid(double r, double g, double b, double a) {
  return JXImage::imageWithColor(JXColor::colorWithRed(r, g, b, a).get());
}

}  // namespace

// "use_cl_context" makes the context render through OpenCL, into the
// caller's memory; "use_cl_context" false keeps it on the CPU.
TEST(CLBitmapContext, ChoosesOpenCLByOption) {
  CL_TEST_REQUIRE_OPENCL();
  MRAutoreleasePool pool;
  Ref<JXImage> grey = solid(0.5, 0.5, 0.5, 1);
  for (bool opencl : {true, false}) {
    bool used = !opencl;
    std::vector<uint8_t> out = cl_test::render(grey.get(), DXRectMake(0, 0, 3, 2), kJXFormatBGRA8, 4, opencl, &used);
    EXPECT_EQ(used, opencl);
    ASSERT_EQ(out.size(), 24u);
    for (size_t i = 0; i < out.size(); i++) EXPECT_NEAR(out[i], i % 4 == 3 ? 255 : 128, 1) << opencl;
  }
}

// A format OpenCL cannot hold moves the context to the CPU back end for
// good: later bindings of formats OpenCL holds stay on the CPU.
TEST(CLBitmapContext, UnheldFormatFallsBackForGood) {
  CL_TEST_REQUIRE_OPENCL();
  MRAutoreleasePool pool;
  for (const int32_t format : {kJXFormatI8, kJXFormatI16}) {
    const int bytes = format == kJXFormatI8 ? 1 : 2;
    cl_image_format held;
    if (format == kJXFormatI8 && fe_cl_create_format(nullptr, FE_FORMAT_INTEN_8, &held)) {
      fe_context_struct *probe = cl_test::cpu_context();
      const bool device_holds = fe_cl_create_format(probe, FE_FORMAT_INTEN_8, &held);
      fe_release(probe);
      if (device_holds) continue;  // this device holds intensity images
    }
    std::vector<uint8_t> intensity(size_t(8 * 2 * bytes), 0);
    Ref<JXBitmapContext> context = JXBitmapContext::contextWithBitmap(
        intensity.data(), 8 * bytes, DXRectMake(0, 0, 8, 2), format, cl_test::options(true).get());
    ASSERT_TRUE(context) << format;
    EXPECT_FALSE(impl(context.get())->usesOpenCL()) << format;
    Ref<JXImage> white = solid(1, 1, 1, 1);
    context->render(white.get());
    for (uint8_t b : intensity) EXPECT_EQ(b, 255) << format;
  }
  std::vector<uint8_t> intensity(8 * 2 * 2, 0);
  Ref<JXBitmapContext> context = JXBitmapContext::contextWithBitmap(
      intensity.data(), 16, DXRectMake(0, 0, 8, 2), kJXFormatI16, cl_test::options(true).get());
  ASSERT_TRUE(context);
  Ref<JXImage> white = solid(1, 1, 1, 1);
  std::vector<uint8_t> rgba(4 * 4, 0);
  ASSERT_TRUE(context->setBitmap(rgba.data(), 16, DXRectMake(0, 0, 4, 1), kJXFormatRGBA8));
  EXPECT_FALSE(impl(context.get())->usesOpenCL());
  context->render(white.get());
  for (uint8_t b : rgba) EXPECT_EQ(b, 255);
}

// Rows drawn one work item each: 37 rows (no multiple of any work-group
// size) are all drawn, on a bitmap that is not a multiple of the 4-pixel
// vector width either.
TEST(CLBitmapContext, EveryRowOfAnOddHeightIsDrawn) {
  CL_TEST_REQUIRE_OPENCL();
  MRAutoreleasePool pool;
  Ref<JXImage> white = solid(1, 1, 1, 1);
  bool used = false;
  std::vector<uint8_t> out = cl_test::render(white.get(), DXRectMake(0, 0, 7, 37), kJXFormatRGBA8, 4, true, &used);
  ASSERT_TRUE(used);
  for (size_t i = 0; i < out.size(); i++) ASSERT_EQ(out[i], 255) << "row " << i / 28;
}

// A bitmap wider than the device's images renders on the CPU back end, as
// it would without OpenCL; nothing goes to standard output.
TEST(CLBitmapContext, BitmapsBeyondTheImageLimitsRenderOnTheCPU) {
  CL_TEST_REQUIRE_OPENCL();
  MRAutoreleasePool pool;
  std::vector<uint8_t> small(4 * 4 * 4, 0);
  Ref<JXBitmapContext> context = JXBitmapContext::contextWithBitmap(
      small.data(), 16, DXRectMake(0, 0, 4, 4), kJXFormatRGBA8, cl_test::options(true).get());
  ASSERT_TRUE(context);
  ASSERT_TRUE(impl(context.get())->usesOpenCL());
  fe_context_struct *engine = impl(context.get())->_feContext();
  double most[2] = {0, 0};
  fe_cl_texture_limits(engine, most, nullptr);
  const auto wide = static_cast<size_t>(most[0]) + 1;
  std::vector<uint8_t> memory(wide * 4, 0);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const bool bound = context->setBitmap(memory.data(), int64_t(wide * 4), DXRectMake(0, 0, double(wide), 1),
                                        kJXFormatRGBA8);
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string log = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(bound);
  EXPECT_EQ(out, "");
  EXPECT_EQ(log.find("clCreateImage2D() failed."), std::string::npos) << log;
  EXPECT_FALSE(impl(context.get())->usesOpenCL());
  Ref<JXImage> white = solid(1, 1, 1, 1);
  context->render(white.get());
  for (uint8_t b : small) EXPECT_EQ(b, 0);
  for (uint8_t b : memory) ASSERT_EQ(b, 255);
  ASSERT_TRUE(context->setBitmap(small.data(), 16, DXRectMake(0, 0, 4, 4), kJXFormatRGBA8));
  context->render(white.get());
  for (uint8_t b : small) EXPECT_EQ(b, 255);
}

// After the facade lets go the implementation holds no image over the
// caller's memory.
TEST(CLBitmapContext, InvalidateLetsTheMemoryGo) {
  CL_TEST_REQUIRE_OPENCL();
  MRAutoreleasePool pool;
  std::vector<uint8_t> memory(4 * 4, 0);
  Ref<JXBitmapContext> context = JXBitmapContext::contextWithBitmap(
      memory.data(), 16, DXRectMake(0, 0, 4, 1), kJXFormatRGBA8, cl_test::options(true).get());
  ASSERT_TRUE(context);
  Ref<JXContextImpl> kept(context->_impl());
  context->invalidate();
  Ref<JXImage> white = solid(1, 1, 1, 1);
  static_cast<JXBitmapContextImpl *>(kept.get())->render(white.get());
  for (uint8_t b : memory) EXPECT_EQ(b, 0);
}

// A compositing kernel reads no locals but declares one: its two textures
// still reach their own parameters, and a square composited over a ground
// is drawn as the CPU back end draws it.
TEST(CLBitmapContext, CompositingKernelsReadBothInputs) {
  CL_TEST_REQUIRE_OPENCL();
  MRAutoreleasePool pool;
  Ref<JXImage> ground = solid(0.5, 0.5, 0.5, 1)->imageByCroppingToRect(DXRectMake(0, 0, 4, 4));
  Ref<JXImage> square = solid(1, 0, 0, 1)->imageByCroppingToRect(DXRectMake(1, 2, 1, 1));
  Ref<JXImage> composite = square->imageByCompositingOverImage(ground.get());
  std::vector<uint8_t> drawn[2];
  for (bool opencl : {true, false}) {
    bool used = !opencl;
    drawn[opencl] = cl_test::render(composite.get(), DXRectMake(0, 0, 4, 4), kJXFormatRGBA8, 4, opencl, &used);
    ASSERT_EQ(used, opencl);
  }
  ASSERT_EQ(drawn[1].size(), 64u);
  EXPECT_EQ(drawn[1], drawn[0]);
  // The square lies in row 2 from the bottom, column 1; the rest is grey.
  const size_t square_at = (size_t(4 - 1 - 2) * 4 + 1) * 4;
  EXPECT_EQ(drawn[1][square_at], 255);
  EXPECT_EQ(drawn[1][square_at + 1], 0);
  EXPECT_NEAR(drawn[1][0], 128, 1);
}

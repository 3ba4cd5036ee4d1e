// OpenCL image contexts: the GPU question, destination formats of
// 2D-graphics and GL targets, output colour spaces, a context without a
// target, rendering into a 2D-graphics bitmap context held against a
// bitmap-context render, and the software-renderer switch.

#include <gtest/gtest.h>
#include <lcms2.h>

#include <limits>

#include "helvin/JXContextOptions.h"
#include "image/api/jx_cl_context.h"
#include "image/api/jx_environment.h"
#include "image/engine/format.h"
#include "platform/dizuzi/bitmap_context.h"
#include "platform/runtime/autorelease_pool.h"
#include "tests/image/gpu/cl/cl_test_support.h"

namespace {

using cl_test::S;

// A CMYK colour space from an ink-limiting profile made by lcms2.
Ref<DXColorSpace> cmyk_space() {
  cmsHPROFILE profile = cmsCreateInkLimitingDeviceLink(cmsSigCmykData, 300);
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(profile, nullptr, &size);
  std::vector<uint8_t> bytes(size);
  cmsSaveProfileToMem(profile, bytes.data(), &size);
  cmsCloseProfile(profile);
  return DXColorSpaceCreateWithICCProfile(bytes.data(), bytes.size());
}

TEST(CLImageContext, NoGPU) {
  EXPECT_FALSE(JXCLContext::hasCL_GPU());
  Ref<JXContext> c = JXCLContext::context();
  ASSERT_TRUE(c);
  // The environment asks the OpenCL contexts once they are in use.
  EXPECT_FALSE(JXEnvironment::useOpenCLForGPUWithContextOptions(
      MRDictionary::dictionaryWithPairs({{S("use_cl_context").get(), MRNumber::trueValue()}}).get()));
}

TEST(CLImageContext, DestinationFormats) {
  const struct {
    size_t bpc, bpp;
    uint32_t info;
    uint32_t format;
    const char *message;
  } rows[] = {
      {8, 32, kDXImageAlphaPremultipliedLast, FE_FORMAT_RGBA_8, nullptr},
      {8, 32, kDXImageAlphaPremultipliedFirst, FE_FORMAT_ARGB_8, nullptr},
      {8, 24, kDXImageAlphaNone, FE_FORMAT_RGB_8, nullptr},
      {8, 8, kDXImageAlphaNone, FE_FORMAT_INTEN_8, nullptr},
      {8, 32, kDXImageAlphaNoneSkipFirst, FE_FORMAT_ARGB_8, "unsupported bpc (8) /bpp (32) /bm/alpha (6)"},
      {16, 48, kDXImageAlphaNone, FE_FORMAT_RGB_16, nullptr},
      {16, 64, kDXImageAlphaPremultipliedLast | kDXBitmapFloatComponents, FE_FORMAT_RGBA_H, nullptr},
      {16, 64, kDXImageAlphaPremultipliedLast, FE_FORMAT_RGBA_16, nullptr},
      {16, 16, kDXImageAlphaNone, FE_FORMAT_ARGB_8, nullptr},
      {32, 128, kDXImageAlphaPremultipliedLast, FE_FORMAT_RGBA_F, nullptr},
      {0, 0, 0, FE_FORMAT_ARGB_8, "This isn't a bitmap context. Forcing destination format to ARGB_8 for DXContext."},
      {5, 16, 0, FE_FORMAT_ARGB_8, "Unsupported bits per componentrendering destination: 5 bpp"},
  };
  for (const auto &row : rows) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(JXCLDestinationFormatForDX(row.bpc, row.bpp, row.info), row.format) << row.bpc << "/" << row.bpp;
    const std::string log = testing::internal::GetCapturedStderr();
    if (row.message != nullptr)
      EXPECT_NE(log.find(row.message), std::string::npos) << log;
    else
      EXPECT_EQ(log, "");
  }
  EXPECT_EQ(JXCLDestinationFormatForGL(128, false), FE_FORMAT_RGBA_F);
  EXPECT_EQ(JXCLDestinationFormatForGL(64, true), FE_FORMAT_RGBA_H);
  EXPECT_EQ(JXCLDestinationFormatForGL(64, false), FE_FORMAT_RGBA_16);
  EXPECT_EQ(JXCLDestinationFormatForGL(32, true), FE_FORMAT_ARGB_8);
  // Layouts of the read-back, and one for a format without a layout.
  EXPECT_EQ(JXCLDXLayoutForFormat(FE_FORMAT_RGBA_H, 16).bitmapInfo, 0x1101u);
  EXPECT_EQ(JXCLDXLayoutForFormat(FE_FORMAT_RGBA_F, 32).bitmapInfo, 0x2101u);
  testing::internal::CaptureStderr();
  EXPECT_EQ(JXCLDXLayoutForFormat(FE_FORMAT_LUM_8, 8).components, 4u);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("unknown destination format for use with CL."),
            std::string::npos);
}

TEST(CLImageContext, OutputColorSpace) {
  CL_TEST_REQUIRE_OPENCL();
  MRAutoreleasePool pool;
  Ref<JXContext> none = JXCLContext::contextWithOptions(
      MRDictionary::dictionaryWithPairs({{S(kJXContextOutputColorSpace).get(), MRNull::null()}}).get());
  ASSERT_TRUE(none);
  EXPECT_EQ(JXCLContext::clImpl(none.get())->outputSpace(), nullptr);
  Ref<DXColorSpace> cmyk = cmyk_space();
  ASSERT_TRUE(cmyk);
  ASSERT_EQ(DXColorSpaceGetModel(cmyk.get()), kDXColorSpaceModelCMYK);
  Ref<DXColorSpace> fallback = DXColorSpaceCreateSystemDefaultRGB();
  EXPECT_TRUE(JXOutputSpaceForTarget(cmyk.get(), true)->isEqual(fallback.get()));
  EXPECT_TRUE(JXOutputSpaceForTarget(nullptr, true)->isEqual(fallback.get()));
  Ref<DXColorSpace> gray = DXColorSpaceCreateDeviceGray();
  EXPECT_EQ(JXOutputSpaceForTarget(gray.get(), true), gray.get());
  EXPECT_TRUE(JXOutputSpaceForTarget(gray.get(), false)->isEqual(fallback.get()));
  Ref<DXColorSpace> rgb = DXColorSpaceCreateDisplayRGB();
  EXPECT_EQ(JXOutputSpaceForTarget(rgb.get(), false), rgb.get());
  // A bitmap context's own space becomes the output space.
  DXContextRef target = DXBitmapContextCreate(nullptr, 4, 4, 8, 16, rgb.get(), kDXImageAlphaPremultipliedLast);
  ASSERT_NE(target, nullptr);
  Ref<JXContext> c = JXCLContext::contextWithTargetDXContext(target);
  ASSERT_TRUE(c);
  EXPECT_EQ(JXCLContext::clImpl(c.get())->outputSpace(), rgb.get());
  EXPECT_EQ(JXCLContext::clImpl(c.get())->destinationFormat(), FE_FORMAT_RGBA_8);
  c->invalidate();
  DXContextRelease(target);
}

// Without a target a render runs and keeps nothing.
TEST(CLImageContext, NoTargetDrawsNothing) {
  CL_TEST_REQUIRE_OPENCL();
  MRAutoreleasePool pool;
  std::vector<uint8_t> bytes = cl_test::pattern(9, 7);
  Ref<JXImage> image = cl_test::image_of(bytes, 9, 7);
  Ref<JXContext> c = JXCLContext::context();
  ASSERT_TRUE(c);
  c->render(image.get());
  c->drawImage(image.get(), DXRectMake(0, 0, 9, 7), DXRectMake(0, 0, 9, 7));
  SUCCEED();
}

// Into a 2D-graphics bitmap context of premultiplied-last bytes: the same
// pixels as a bitmap context renders. After the software-renderer option
// changes the context still draws.
TEST(CLImageContext, RendersIntoBitmapContext) {
  CL_TEST_REQUIRE_OPENCL();
  MRAutoreleasePool pool;
  constexpr int W = 33, H = 21;
  std::vector<uint8_t> bytes = cl_test::pattern(W, H, true);
  Ref<JXImage> image = cl_test::image_of(bytes, W, H);
  const std::vector<uint8_t> reference =
      cl_test::render(image.get(), DXRectMake(0, 0, W, H), kJXFormatRGBA8, 4, false);
  std::vector<uint8_t> memory(size_t(W) * H * 4, 0);
  Ref<DXColorSpace> rgb = DXColorSpaceCreateDeviceRGB();
  DXContextRef target =
      DXBitmapContextCreate(memory.data(), W, H, 8, W * 4, rgb.get(), kDXImageAlphaPremultipliedLast);
  ASSERT_NE(target, nullptr);
  Ref<JXContext> c = JXCLContext::contextWithTargetDXContext(target, cl_test::options(true).get());
  ASSERT_TRUE(c);
  for (int pass = 0; pass < 2; pass++) {
    DXContextClearRect(target, DXRectMake(0, 0, W, H));
    c->drawImage(image.get(), DXRectMake(0, 0, W, H), DXRectMake(0, 0, W, H));
    DXContextFlush(target);
    EXPECT_LE(cl_test::largest_difference(memory, reference), 2) << "pass " << pass;
    // The change lets the engine context go; the next render makes one.
    c->setObject_forKey(MRNumber::numberWithBool(pass == 0 ? false : true).get(), S("software_renderer").get());
    c->setObject_forKey(MRNumber::trueValue(), S("software_renderer").get());
  }
  c->invalidate();
  DXContextRelease(target);
}

// Areas that are empty or no numbers draw nothing.
TEST(CLImageContext, DegenerateBounds) {
  CL_TEST_REQUIRE_OPENCL();
  MRAutoreleasePool pool;
  std::vector<uint8_t> bytes = cl_test::pattern(4, 4);
  Ref<JXImage> image = cl_test::image_of(bytes, 4, 4);
  Ref<JXContext> c = JXCLContext::context();
  ASSERT_TRUE(c);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Made first: its messages are not the renders'.
  ASSERT_NE(c->_impl()->_lockfeContext(), nullptr);
  for (DXRect bounds : {DXRectMake(0, 0, 0, 0), DXRectMake(nan, 0, 4, 4), DXRectMake(0, 0, 1e300, 1e300),
                        DXRectMake(-1e18, -1e18, 2e18, 2e18)}) {
    testing::internal::CaptureStderr();
    c->setBounds(bounds);
    c->render(image.get());
    c->setCTM(DXAffineTransformMakeScale(1e200, 1e200));
    c->render(image.get());
    c->setCTM(DXAffineTransformIdentity);
    // Nothing is asked of memory or OpenCL for such areas.
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.find("Unable to create memory"), std::string::npos) << log;
    EXPECT_EQ(log.find("failed"), std::string::npos) << log;
  }
}

}  // namespace

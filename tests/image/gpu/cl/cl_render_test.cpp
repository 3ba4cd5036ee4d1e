// Graphs drawn through OpenCL on the CPU device, held against the CPU back
// end drawing the same graphs.

#include <gtest/gtest.h>

#include "image/api/jx_color.h"
#include "image/api/jx_kernel.h"
#include "platform/razador/array.h"
#include "image/api/jx_sampler.h"
#include "image/api/jx_vector.h"
#include "platform/runtime/autorelease_pool.h"
#include "tests/image/gpu/cl/cl_test_support.h"

using cl_test::S;

TEST(CLRender, KernelMatchesCPU) {
  CL_TEST_REQUIRE_OPENCL();
  MRAutoreleasePool pool;
  constexpr int W = 37, H = 30;
  Ref<JXImage> source = cl_test::image_of(cl_test::pattern(W, H), W, H);
  Ref<MRMutableArray> kernels = JXKernel::kernelsWithString(
      S("kernel vec4 mix(sampler src, vec4 scale, vec4 bias) {\n"
        "  vec4 p = sample(src, samplerCoord(src));\n"
        "  return vec4(p.g * scale.r + bias.r, p.r * scale.g + bias.g, p.b * scale.b + bias.b, p.a);\n"
        "}\n")
          .get());
  ASSERT_TRUE(kernels);
  auto *kernel = dynamic_cast<JXKernel *>(kernels->objectAtIndex(0));
  Ref<JXSampler> sampler = JXSampler::samplerWithImage(source.get());
  Ref<JXVector> scale = JXVector::vectorWithX(0.5, 0.75, 1.0, 1.0);
  Ref<JXVector> bias = JXVector::vectorWithX(0.25, 0.125, 0.0, 0.0);
  Ref<JXImage> out = kernel->apply_to(nullptr, {sampler.get(), scale.get(), bias.get()});
  bool used = false;
  // The CPU picture first: with the OpenCL driver loaded before the CPU back
  // end's first render, the leak checker of sanitizer builds trips over the
  // driver's thread-local storage when the process ends.
  std::vector<uint8_t> cpu = cl_test::render(out.get(), DXRectMake(0, 0, W, H), kJXFormatRGBA8, 4, false);
  std::vector<uint8_t> cl = cl_test::render(out.get(), DXRectMake(0, 0, W, H), kJXFormatRGBA8, 4, true, &used);
  EXPECT_TRUE(used);
  EXPECT_LE(cl_test::largest_difference(cl, cpu), 2);
  int nonzero = 0;
  for (uint8_t b : cl) nonzero += b != 0;
  EXPECT_GT(nonzero, W * H);
}

TEST(CLRender, SolidColourFillsTheBitmap) {
  CL_TEST_REQUIRE_OPENCL();
  MRAutoreleasePool pool;
  Ref<JXImage> white = JXImage::imageWithColor(JXColor::colorWithRed(1, 1, 1, 1).get());
  bool used = false;
  std::vector<uint8_t> cl = cl_test::render(white.get(), DXRectMake(0, 0, 5, 3), kJXFormatRGBA8, 4, true, &used);
  EXPECT_TRUE(used);
  for (uint8_t b : cl) ASSERT_EQ(b, 255);
}

// With colour matching the output is clamped to its alpha in parts (colour,
// then alpha): the four-pixel form once dropped such writes and drew
// nothing.
TEST(CLRender, ColourMatchedSolidColour) {
  CL_TEST_REQUIRE_OPENCL();
  MRAutoreleasePool pool;
  Ref<JXImage> white = JXImage::imageWithColor(JXColor::colorWithRed(1, 1, 1, 1).get());
  std::vector<uint8_t> dest(4 * 4 * 4, 0);
  Ref<JXBitmapContext> context = JXBitmapContext::contextWithBitmap(dest.data(), 16, DXRectMake(0, 0, 4, 4), kJXFormatRGBA8,
      MRDictionary::dictionaryWithPairs({{S("use_cl_context").get(), MRNumber::numberWithBool(true).get()}}).get());
  context->render(white.get());
  for (uint8_t b : dest) ASSERT_EQ(b, 255);
}

#include "image/api/jx_bitmap_context.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "helvin/JXImageFormats.h"
#include "image/api/jx_image.h"
#include "image/api/jx_kernel.h"
#include "image/api/jx_sampler.h"
#include "image/api/jx_vector.h"
#include "platform/razador/array.h"
#include "platform/razador/data.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/null.h"
#include "platform/runtime/autorelease_pool.h"
#include "tests/image/api/api_test_support.h"

using api_test::S;

namespace {

// A side x side RGBA_8 pattern, premultiplied, opaque, rows bottom first.
std::vector<uint8_t> pattern(int width, int height) {
  std::vector<uint8_t> bytes(static_cast<size_t>(width) * height * 4);
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) {
      uint8_t* p = &bytes[(static_cast<size_t>(y) * width + x) * 4];
      p[0] = static_cast<uint8_t>(x * 16 + 3);
      p[1] = static_cast<uint8_t>(y * 20 + 5);
      p[2] = static_cast<uint8_t>((x * y * 7) & 0xFF);
      p[3] = 255;
    }
  return bytes;
}

// Options that keep the pixels as they are: no colour matching.
Ref<MRDictionary> unmatched() {
  return MRDictionary::dictionaryWithPairs({{S("color_space").get(), MRNull::null()}});
}

Ref<MRDictionary> plain_output() {
  return MRDictionary::dictionaryWithPairs({{S("output_color_space").get(), MRNull::null()},
                                            {S("working_color_space").get(), MRNull::null()}});
}

}  // namespace

// A kernel of the kernel language applied through a sampler to an image of
// pixel data, drawn into caller memory, against the same arithmetic in C++
// over every pixel.
TEST(JXBitmapContextRender, KernelOverPixelDataMatchesReference) {
  MRAutoreleasePool pool;
  constexpr int W = 13, H = 9;
  std::vector<uint8_t> source = pattern(W, H);
  Ref<MRData> data = MRData::dataWithBytes(source.data(), source.size());
  Ref<JXImage> image = JXImage::imageWithBitmapData(data.get(), W * 4, DXSizeMake(W, H), kJXFormatRGBA8, unmatched().get());
  ASSERT_TRUE(image);
  Ref<MRMutableArray> kernels = JXKernel::kernelsWithString(
      S("kernel vec4 mix(sampler src, vec4 scale, vec4 bias) {\n"
        "  vec4 p = sample(src, samplerCoord(src));\n"
        "  return vec4(p.g * scale.r + bias.r, p.r * scale.g + bias.g, p.b * scale.b + bias.b, p.a);\n"
        "}\n")
          .get());
  ASSERT_TRUE(kernels);
  auto* kernel = dynamic_cast<JXKernel*>(kernels->objectAtIndex(0));
  ASSERT_NE(kernel, nullptr);
  Ref<JXSampler> sampler = JXSampler::samplerWithImage(image.get());
  Ref<JXVector> scale = JXVector::vectorWithX(0.5, 0.75, 1.0, 1.0);
  Ref<JXVector> bias = JXVector::vectorWithX(0.25, 0.125, 0.0, 0.0);
  Ref<JXImage> out = kernel->apply_to(nullptr, {sampler.get(), scale.get(), bias.get()});
  ASSERT_TRUE(out);

  std::vector<uint8_t> dest(W * H * 4, 0xEE);
  Ref<JXBitmapContext> context =
      JXBitmapContext::contextWithBitmap(dest.data(), W * 4, DXRectMake(0, 0, W, H), kJXFormatRGBA8, plain_output().get());
  ASSERT_TRUE(context);
  context->render(out.get());
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      // The memory holds the top row first; the data's first row is the bottom.
      const uint8_t* s = &source[((H - 1 - y) * W + x) * 4];
      const uint8_t* d = &dest[(y * W + x) * 4];
      const double r = s[0] / 255.0, g = s[1] / 255.0, b = s[2] / 255.0;
      const double expected[4] = {g * 0.5 + 0.25, r * 0.75 + 0.125, b, 1.0};
      for (int c = 0; c < 4; c++)
        ASSERT_NEAR(d[c], std::min(1.0, expected[c]) * 255.0, 1.01) << x << "," << y << " channel " << c;
    }
}

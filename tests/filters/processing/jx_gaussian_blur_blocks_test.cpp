// JXGaussianBlur on an image of colour blocks with translucent and
// transparent blocks, rendered with a transparent margin so that the blur's
// spread beyond the image is compared too, against a double-precision
// separable Gaussian. Blocks keep sharp edges and wide flat areas, so the
// result shows the kernel's full width where blurred noise is nearly flat.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "filters/processing/jx_gaussian_blur.h"
#include "helvin/JXImageFormats.h"
#include "image/api/jx_bitmap_context.h"
#include "platform/razador/data.h"
#include "platform/razador/null.h"
#include "platform/runtime/autorelease_pool.h"
#include "tests/filters/processing/filter_test_support.h"

using api_test::S;

namespace {

struct Blocks {
  int width = 0, height = 0;
  std::vector<uint8_t> bytes;  // premultiplied RGBA_8, top row first
  Ref<JXImage> image;
};

// Blocks of side `block` in a cols × rows grid, each a colour of a small
// palette at one of several alphas (some blocks fully transparent).
Blocks blocks(int cols, int rows, int block) {
  static const uint8_t palette[][3] = {{255, 0, 0},   {0, 255, 0},     {0, 0, 255},   {255, 255, 255},
                                       {0, 0, 0},     {255, 255, 0},   {0, 255, 255}, {255, 0, 255},
                                       {128, 64, 32}, {32, 200, 160}};
  static const int alphas[] = {255, 255, 0, 128, 255, 64, 200, 255, 255, 16, 255};
  Blocks b{cols * block, rows * block, {}, nullptr};
  b.bytes.resize(static_cast<size_t>(b.width) * b.height * 4);
  for (int y = 0; y < b.height; y++)
    for (int x = 0; x < b.width; x++) {
      const int index = (y / block) * cols + x / block;
      const uint8_t* colour = palette[(index * 7 + 3) % 10];
      const int a = alphas[(index * 5 + 1) % 11];
      uint8_t* p = &b.bytes[(static_cast<size_t>(y) * b.width + x) * 4];
      for (int c = 0; c < 3; c++) p[c] = static_cast<uint8_t>((colour[c] * a + 127) / 255);
      p[3] = static_cast<uint8_t>(a);
    }
  Ref<MRData> data = MRData::dataWithBytes(b.bytes.data(), b.bytes.size());
  Ref<MRDictionary> unmatched = MRDictionary::dictionaryWithPairs({{S("color_space").get(), MRNull::null()}});
  b.image = JXImage::imageWithBitmapData(data.get(), b.width * 4, DXSizeMake(b.width, b.height), kJXFormatRGBA8,
                                         unmatched.get());
  return b;
}

std::vector<uint8_t> render(JXImage* image, int width, int height, int margin, bool workingSpace) {
  return filter_test::renderGrown(image, width, height, margin, workingSpace);
}

// The blocks, placed in the grown rectangle, blurred by a separable
// Gaussian of standard deviation sigma whose taps are its mass over each
// pixel; transparent outside the image.
std::vector<double> reference(const Blocks& b, int margin, double sigma) {
  const int reach = static_cast<int>(std::ceil(6 * sigma));
  std::vector<double> taps(2 * reach + 1);
  const double k = 1 / (sigma * std::sqrt(2.0));
  for (int t = -reach; t <= reach; t++) taps[t + reach] = 0.5 * (std::erf((t + 0.5) * k) - std::erf((t - 0.5) * k));
  const int w = b.width + 2 * margin, h = b.height + 2 * margin;
  // Horizontal pass over the image's rows only (the margin rows are 0).
  std::vector<double> rows(static_cast<size_t>(w) * b.height * 4, 0), out(static_cast<size_t>(w) * h * 4, 0);
  for (int y = 0; y < b.height; y++)
    for (int x = 0; x < w; x++) {
      const int from = std::max(0, x - margin - reach), to = std::min(b.width - 1, x - margin + reach);
      for (int s = from; s <= to; s++) {
        const double t = taps[s - (x - margin) + reach];
        for (int c = 0; c < 4; c++) rows[(static_cast<size_t>(y) * w + x) * 4 + c] += t * b.bytes[(y * b.width + s) * 4 + c];
      }
    }
  for (int y = 0; y < h; y++) {
    const int from = std::max(0, y - margin - reach), to = std::min(b.height - 1, y - margin + reach);
    for (int s = from; s <= to; s++) {
      const double t = taps[s - (y - margin) + reach];
      for (int x = 0; x < w; x++)
        for (int c = 0; c < 4; c++)
          out[(static_cast<size_t>(y) * w + x) * 4 + c] += t * rows[(static_cast<size_t>(s) * w + x) * 4 + c];
    }
  }
  return out;
}

// The largest error in 8-bit levels of colour and of alpha.
struct Errors {
  double colour = 0, alpha = 0;
};

Errors compare(const std::vector<uint8_t>& rendered, const std::vector<double>& want) {
  Errors e;
  for (size_t i = 0; i < want.size(); i++) {
    const double d = std::fabs(rendered[i] - std::clamp(want[i], 0.0, 255.0));
    double& slot = i % 4 == 3 ? e.alpha : e.colour;
    slot = std::max(slot, d);
  }
  return e;
}

// Every radius and every plan it takes (the tiny plan, unreduced passes,
// reductions by 2 and by 4, near the thresholds between them), within 2
// levels of the Gaussian with 8-bit intermediate images, whose rounding
// takes most of that, and within 1 level with 14-bit ones.
TEST(JXGaussianBlurBlocks, EveryRadiusWithinTwoLevelsOfADoublePrecisionGaussian) {
  MRAutoreleasePool pool;
  JXGaussianBlur::classRecord();
  const Blocks small = blocks(6, 5, 16), large = blocks(6, 5, 40);
  for (double sigma : {0.3, 0.5, 1.0, 2.0, 2.5, 3.0, 3.39, 3.4, 4.0, 5.0, 7.0, 7.5, 10.0, 14.2, 20.0, 30.0, 50.0}) {
    const Blocks& b = sigma < 8 ? small : large;
    const int margin = static_cast<int>(std::ceil(3 * sigma)) + 2;
    Ref<MRNumber> radius = MRNumber::numberWithDouble(sigma);
    Ref<JXFilter> f = filter_test::make("JXGaussianBlur", {{"inputImage", b.image.get()}, {"inputRadius", radius.get()}});
    ASSERT_TRUE(f);
    auto* image = dynamic_cast<JXImage*>(f->valueForKey(S("outputImage").get()).get());
    ASSERT_NE(image, nullptr) << sigma;
    const std::vector<double> want = reference(b, margin, sigma);
    for (bool workingSpace : {false, true}) {
      const std::vector<uint8_t> rendered = render(image, b.width, b.height, margin, workingSpace);
      ASSERT_FALSE(rendered.empty());
      const Errors e = compare(rendered, want);
      const double bound = workingSpace ? 1 : 2;
      EXPECT_LE(e.colour, bound) << "radius " << sigma << (workingSpace ? ", 14-bit" : ", 8-bit") << " intermediates";
      EXPECT_LE(e.alpha, bound) << "radius " << sigma << (workingSpace ? ", 14-bit" : ", 8-bit") << " intermediates";
    }
  }
}

}  // namespace

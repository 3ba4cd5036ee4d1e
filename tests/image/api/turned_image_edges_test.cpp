// A square RGBA_8 image of random opaque pixels turned (and scaled) about
// its centre (JXAffineTransform, bilinear) and drawn by the CPU back end
// into a bitmap context, held against bilinear sampling done in double with
// transparent texels outside the image: the pixels along the turned
// image's border, which blend its edge texels with transparency, must agree
// as well as those inside.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "filters/processing/jx_affine_transform.h"
#include "helvin/JXImageFormats.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/jx_bitmap_context.h"
#include "image/api/jx_image.h"
#include "platform/razador/affine_transform.h"
#include "platform/razador/data.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/null.h"
#include "platform/runtime/autorelease_pool.h"
#include "tests/image/api/api_test_support.h"

using api_test::S;

namespace {

struct Miss {
  uint64_t values = 0, off = 0;
  int worst = 0;
  int worst_x = 0, worst_y = 0;
};

// A square image of `side` pixels turned by `degrees` and scaled by
// `scale` about its centre, then moved by (dx, dy).
struct Case {
  const char *name;
  int side;
  double degrees, scale, dx, dy;
};

Miss turned_against_reference(const Case &k) {
  const int side = k.side;
  MRAutoreleasePool pool;
  Miss miss;
  // Random opaque pixels, rows top first (xorshift: quick also unoptimised).
  std::vector<uint8_t> bytes(size_t(side) * side * 4);
  uint64_t bits = 0x9E3779B97F4A7C15u;
  for (size_t i = 0; i < bytes.size(); i += 4) {
    bits ^= bits << 13, bits ^= bits >> 7, bits ^= bits << 17;
    bytes[i] = uint8_t(bits >> 16), bytes[i + 1] = uint8_t(bits >> 24), bytes[i + 2] = uint8_t(bits >> 32);
    bytes[i + 3] = 255;
  }
  Ref<MRDictionary> unmatched = MRDictionary::dictionaryWithPairs({{S("color_space").get(), MRNull::null()}});
  Ref<MRData> data = MRData::dataWithBytes(bytes.data(), bytes.size());
  Ref<JXImage> input =
      JXImage::imageWithBitmapData(data.get(), size_t(side) * 4, DXSizeMake(side, side), kJXFormatRGBA8, unmatched.get());

  // p' = m + scale R (p - m) + (dx, dy) in image space (y up).
  const double angle = k.degrees * M_PI / 180, m = side / 2.0;
  const double c = std::cos(angle), s = std::sin(angle), sc = k.scale * c, ss = k.scale * s;
  JXAffineTransform::classRecord();
  Ref<JXFilter> f = JXFilter::filterWithName(S("JXAffineTransform").get());
  if (!f) return miss;
  f->setDefaults();
  f->setValue_forKey(input.get(), S("inputImage").get());
  Ref<MRAffineTransform> t =
      MRAffineTransform::transformWithStruct({sc, ss, -ss, sc, m - sc * m + ss * m + k.dx, m - ss * m - sc * m + k.dy});
  f->setValue_forKey(t.get(), S("inputTransform").get());
  auto *out = dynamic_cast<JXImage *>(f->valueForKey(S("outputImage").get()).get());
  if (out == nullptr) return miss;

  std::vector<uint8_t> got(bytes.size(), 0);
  Ref<MRDictionary> options = MRDictionary::dictionaryWithPairs({{S("output_color_space").get(), MRNull::null()},
                                                                 {S("working_color_space").get(), MRNull::null()}});
  Ref<JXBitmapContext> context = JXBitmapContext::contextWithBitmap(got.data(), size_t(side) * 4,
                                                                    DXRectMake(0, 0, side, side), kJXFormatRGBA8,
                                                                    options.get());
  if (!context) return miss;
  context->render(out);

  // Texel (i, j) of image space (j from the bottom), transparent outside.
  auto texel = [&](int64_t i, int64_t j, int ch) -> double {
    if (i < 0 || j < 0 || i >= side || j >= side) return 0;
    return bytes[(size_t(side - 1 - j) * side + size_t(i)) * 4 + size_t(ch)];
  };
  for (int py = 0; py < side; py++) {
    for (int px = 0; px < side; px++) {
      // The source point of the pixel's centre, by the inverse transform.
      const double dx = (px + 0.5 - m - k.dx) / k.scale, dy = (py + 0.5 - m - k.dy) / k.scale;
      const double u = m + c * dx + s * dy - 0.5, v = m - s * dx + c * dy - 0.5;
      const double fi = std::floor(u), fj = std::floor(v), fx = u - fi, fy = v - fj;
      const auto i = int64_t(fi), j = int64_t(fj);
      const uint8_t *p = &got[(size_t(side - 1 - py) * side + size_t(px)) * 4];
      for (int ch = 0; ch < 4; ch++) {
        const double want = (texel(i, j, ch) * (1 - fx) + texel(i + 1, j, ch) * fx) * (1 - fy) +
                            (texel(i, j + 1, ch) * (1 - fx) + texel(i + 1, j + 1, ch) * fx) * fy;
        const int d = int(std::lround(std::fabs(p[ch] - want)));
        miss.values++;
        if (d > 2) miss.off++;
        if (d > miss.worst) miss.worst = d, miss.worst_x = px, miss.worst_y = py;
      }
    }
  }
  return miss;
}

// Small images, and one large enough that its turned outline is kept as
// a region of tiles.
const Case kCases[] = {
    {"turn of 10 degrees", 96, 10, 1, 0, 0},
    {"turn of 10 degrees, large", 1024, 10, 1, 0, 0},
    {"turn of -30 degrees, shrink and move", 96, -30, 0.8, 3.25, -5.5},
    {"turn of 25 degrees and move", 96, 25, 1, 10.375, 7.75},
};

TEST(TurnedImageEdges, CpuBackEndMatchesBilinearReference) {
  for (const Case &k : kCases) {
    const Miss miss = turned_against_reference(k);
    ASSERT_GT(miss.values, 0u) << k.name;
    EXPECT_EQ(miss.off, 0u) << k.name << ": " << miss.off << " of " << miss.values
                            << " values more than two levels off, at worst " << miss.worst << " at (" << miss.worst_x
                            << ", " << miss.worst_y << ")";
  }
}

}  // namespace

// An image with a colour space, turned and mirrored by imageByApplyingTransform
// and drawn with colour matching, lands where the same image lands drawn
// without it: matching changes colours, never places.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "helvin/JXImageFormats.h"
#include "image/api/jx_bitmap_context.h"
#include "image/api/jx_image.h"
#include "platform/dizuzi/bitmap_context.h"
#include "platform/dizuzi/color_space.h"
#include "platform/dizuzi/geometry.h"
#include "platform/dizuzi/image.h"
#include "platform/razador/data.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/null.h"
#include "platform/runtime/autorelease_pool.h"
#include "tests/image/api/api_test_support.h"

using api_test::S;

namespace {

// What a rendering shows: where the brightest red sample is (rows top
// first) and how much is covered.
struct Seen {
  int x = -1, y = -1;
  double coverage = 0;
};

Seen render(JXImage *image, DXRect rect, MRDictionary *options) {
  const int w = int(rect.size.width), h = int(rect.size.height);
  std::vector<float> px(size_t(w) * h * 4, 0.0f);
  Ref<JXBitmapContext> context = JXBitmapContext::contextWithBitmap(px.data(), size_t(w) * 16, rect, kJXFormatRGBAf, options);
  if (!context) return {};
  context->render(image);
  Seen seen;
  int best = 0;
  for (int i = 0; i < w * h; ++i) {
    if (px[size_t(i) * 4] > px[size_t(best) * 4]) best = i;
    seen.coverage += px[size_t(i) * 4 + 3];
  }
  seen.x = best % w;
  seen.y = best / w;
  return seen;
}

TEST(MatchedTransform, TurnedImagesLandWhereUnmatchedOnesDo) {
  MRAutoreleasePool pool;
  const int W = 16, H = 24;
  // Dark grey with a bright 2 x 2 mark in the top-left corner of the rows.
  std::vector<uint8_t> bytes(size_t(W) * H * 4);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      uint8_t *p = &bytes[(size_t(y) * W + x) * 4];
      p[0] = p[1] = p[2] = x < 2 && y < 2 ? 230 : 20;
      p[3] = 255;
    }
  Ref<MRData> data = MRData::dataWithBytes(bytes.data(), bytes.size());
  // No options: the image is in the default (sRGB) colour space.
  Ref<JXImage> fromData =
      JXImage::imageWithBitmapData(data.get(), size_t(W) * 4, DXSizeMake(W, H), kJXFormatRGBA8, nullptr);
  // The same rows as a 2D-graphics image.
  Ref<DXColorSpace> rgb = DXColorSpaceCreateDeviceRGB();
  DXContextRef bitmap = DXBitmapContextCreate(bytes.data(), W, H, 8, size_t(W) * 4, rgb.get(), kDXImageAlphaNoneSkipLast);
  ASSERT_TRUE(bitmap);
  Ref<DXImage> dx = DXBitmapContextCreateImage(bitmap);
  DXContextRelease(bitmap);
  Ref<JXImage> fromDX = JXImage::imageWithDXImage(dx.get());
  ASSERT_TRUE(fromData && fromDX);
  for (JXImage *image : {fromData.get(), fromDX.get()}) {
  Ref<MRDictionary> unmatched = MRDictionary::dictionaryWithPairs(
      {{S("output_color_space").get(), MRNull::null()}, {S("working_color_space").get(), MRNull::null()}});
  // The eight turns and mirrors that keep the picture in the positive
  // quadrant, and moves by whole and part pixels.
  const double w = W, h = H;
  const DXAffineTransform kTurns[] = {{1, 0, 0, 1, 0, 0},  {-1, 0, 0, 1, w, 0},   {-1, 0, 0, -1, w, h},
                                      {1, 0, 0, -1, 0, h}, {0, -1, -1, 0, h, w},  {0, -1, 1, 0, 0, w},
                                      {0, 1, 1, 0, 0, 0},  {0, 1, -1, 0, h, 0},   {1, 0, 0, 1, 37, -12},
                                      {1, 0, 0, 1, 20.5, 9.25}};
  for (size_t i = 0; i < sizeof kTurns / sizeof kTurns[0]; ++i) {
    Ref<JXImage> turned = image->imageByApplyingTransform(kTurns[i]);
    ASSERT_TRUE(turned);
    const DXRect e = DXRectIntegral(turned->extent());
    const Seen plain = render(turned.get(), e, unmatched.get());
    const Seen matched = render(turned.get(), e, nullptr);
    const char *kind = image == fromDX.get() ? "DX image" : "bitmap data";
    EXPECT_EQ(plain.x, matched.x) << kind << ", transform " << i;
    EXPECT_EQ(plain.y, matched.y) << kind << ", transform " << i;
    EXPECT_NEAR(plain.coverage, matched.coverage, 1e-2) << kind << ", transform " << i;
    EXPECT_GT(plain.coverage, W * H - 2 * (W + H)) << kind << ", transform " << i;
  }
  }
}

}  // namespace

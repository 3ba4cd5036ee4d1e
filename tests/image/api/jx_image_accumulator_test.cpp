#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "helvin/JXImageFormats.h"
#include "image/api/jx_bitmap_context.h"
#include "image/api/jx_color.h"
#include "image/api/jx_context.h"
#include "image/api/jx_image_accumulator.h"
#include "platform/razador/data.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/null.h"
#include "platform/runtime/autorelease_pool.h"
#include "tests/image/api/api_test_support.h"

using api_test::S;

namespace {

Ref<MRDictionary> plain() {
  return MRDictionary::dictionaryWithPairs(
      {{S("output_color_space").get(), MRNull::null()}, {S("working_color_space").get(), MRNull::null()}});
}

Ref<MRDictionary> no_space() { return MRDictionary::dictionaryWithPairs({{S("color_space").get(), MRNull::null()}}); }

std::vector<uint8_t> render(JXImage* image, int w, int h) {
  std::vector<uint8_t> out(size_t(w) * h * 4, 0x11);
  Ref<JXBitmapContext> context =
      JXBitmapContext::contextWithBitmap(out.data(), w * 4, DXRectMake(0, 0, w, h), kJXFormatRGBA8, plain().get());
  context->render(image);
  return out;
}

Ref<JXImage> red() {
  return JXImage::imageWithColor(JXColor::colorWithRed(1, 0, 0, 1).get())->imageByCroppingToRect(DXRectMake(0, 0, 4, 4));
}

}  // namespace

// Extents: made integral; NaN, infinite and empty ones give no accumulator.
TEST(JXImageAccumulator, Extents) {
  MRAutoreleasePool pool;
  Ref<JXImageAccumulator> a =
      JXImageAccumulator::imageAccumulatorWithExtent(DXRectMake(0.5, 0.5, 10, 10), kJXFormatRGBA8);
  ASSERT_TRUE(a);
  EXPECT_TRUE(DXRectEqualToRect(a->extent(), DXRectMake(0, 0, 11, 11)));
  EXPECT_EQ(a->format(), kJXFormatRGBA8);
  for (DXRect bad : {DXRectMake(NAN, 0, 10, 10), DXRectMake(0, 0, INFINITY, 10), DXRectInfinite,
                     DXRectMake(0, 0, 0, 10), DXRectMake(0, 0, 10, NAN)})
    EXPECT_FALSE(JXImageAccumulator::imageAccumulatorWithExtent(bad, kJXFormatRGBA8));
}

// image() gives one node until an update; its pixels show queued updates
// without a commit; NaN and empty rectangles queue nothing; clear empties.
TEST(JXImageAccumulator, UpdatesAndImages) {
  MRAutoreleasePool pool;
  Ref<JXImageAccumulator> a =
      JXImageAccumulator::imageAccumulatorWithExtent(DXRectMake(0, 0, 8, 8), kJXFormatRGBA8, no_space().get());
  ASSERT_TRUE(a);
  Ref<JXImage> first = a->image(), second = a->image();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->_feImage(), second->_feImage());

  a->setImage_dirtyRect(red().get(), DXRectMake(0, 0, 4, 4));
  Ref<JXImage> third = a->image();
  EXPECT_NE(third->_feImage(), first->_feImage());
  std::vector<uint8_t> out = render(third.get(), 8, 8);
  // Rows are top first: the update covers the bottom left quarter.
  const uint8_t* inside = &out[(7 * 8 + 0) * 4];
  const uint8_t* outside = &out[(0 * 8 + 7) * 4];
  EXPECT_EQ(inside[0], 255);
  EXPECT_EQ(inside[3], 255);
  EXPECT_EQ(outside[3], 0);

  // A NaN rectangle queues nothing (the image is not changed by it).
  Ref<JXImage> before = a->image();
  a->setImage_dirtyRect(red().get(), DXRectMake(NAN, 0, 4, 4));
  out = render(a->image().get(), 8, 8);
  EXPECT_EQ(out[(0 * 8 + 7) * 4 + 3], 0);

  // Committed through a context, then cleared.
  Ref<JXContext> context = JXContext::contextWithOptions(plain().get());
  a->setImage(red().get());
  a->commitUpdates(context.get());
  a->commitUpdates(nullptr);
  a->clear();
  out = render(a->image().get(), 8, 8);
  EXPECT_EQ(out[(7 * 8 + 0) * 4 + 3], 0);
  // An image obtained before the clear keeps the old content.
  out = render(third.get(), 8, 8);
  EXPECT_EQ(out[(7 * 8 + 0) * 4 + 3], 255);
}

// Updates accumulate: later ones composite over earlier ones, committed
// together or apart.
TEST(JXImageAccumulator, UpdatesAccumulate) {
  MRAutoreleasePool pool;
  for (bool commit_between : {false, true}) {
    Ref<JXImageAccumulator> a =
        JXImageAccumulator::imageAccumulatorWithExtent(DXRectMake(0, 0, 8, 8), kJXFormatRGBA8, no_space().get());
    Ref<JXContext> context = JXContext::contextWithOptions(plain().get());
    a->setImage_dirtyRect(red().get(), DXRectMake(0, 0, 4, 4));
    if (commit_between) a->commitUpdates(context.get());
    Ref<JXImage> moved = red()->imageByApplyingTransform(DXAffineTransformMake(1, 0, 0, 1, 4, 4));
    a->setImage_dirtyRect(moved.get(), DXRectMake(4, 4, 4, 4));
    a->commitUpdates(context.get());
    std::vector<uint8_t> out = render(a->image().get(), 8, 8);
    EXPECT_EQ(out[(7 * 8 + 0) * 4 + 3], 255) << commit_between;  // the first, bottom left
    EXPECT_EQ(out[(0 * 8 + 7) * 4 + 3], 255) << commit_between;  // the second, top right
  }
}

// Overlapping translucent updates: each is composited over what the
// accumulator holds, so the earlier one survives beside and under the later
// one, committed together or apart.
TEST(JXImageAccumulator, OverlappingUpdatesKeepEarlierPixels) {
  MRAutoreleasePool pool;
  Ref<JXImage> half = JXImage::imageWithColor(JXColor::colorWithRed(0.5, 0, 0, 0.5).get())
                          ->imageByCroppingToRect(DXRectMake(0, 0, 4, 4));
  Ref<JXImage> moved = half->imageByApplyingTransform(DXAffineTransformMake(1, 0, 0, 1, 2, 0));
  for (bool commit_between : {false, true}) {
    Ref<JXImageAccumulator> a =
        JXImageAccumulator::imageAccumulatorWithExtent(DXRectMake(0, 0, 8, 8), kJXFormatRGBA8, no_space().get());
    Ref<JXContext> context = JXContext::contextWithOptions(plain().get());
    a->setImage_dirtyRect(half.get(), DXRectMake(0, 0, 4, 4));
    if (commit_between) a->commitUpdates(context.get());
    a->setImage_dirtyRect(moved.get(), DXRectMake(2, 0, 4, 4));
    a->commitUpdates(context.get());
    std::vector<uint8_t> out = render(a->image().get(), 8, 8);
    // Rows are top first.
    auto alpha = [&](int x, int y) { return int(out[((7 - y) * 8 + x) * 4 + 3]); };
    for (int y : {0, 3}) {
      EXPECT_NEAR(alpha(0, y), 128, 1) << commit_between << " " << y;  // the first alone
      EXPECT_NEAR(alpha(3, y), 192, 1) << commit_between << " " << y;  // the second over the first
      EXPECT_NEAR(alpha(5, y), 128, 1) << commit_between << " " << y;  // the second alone
      EXPECT_EQ(alpha(7, y), 0) << commit_between << " " << y;
    }
  }
}

// The accumulated image read through a region away from its origin: its
// pixels are sampled where the accumulated buffer holds them.
TEST(JXImageAccumulator, ImageReadAwayFromTheOrigin) {
  MRAutoreleasePool pool;
  Ref<JXImageAccumulator> a =
      JXImageAccumulator::imageAccumulatorWithExtent(DXRectMake(0, 0, 16, 16), kJXFormatRGBA8, no_space().get());
  Ref<JXImage> placed = red()->imageByApplyingTransform(DXAffineTransformMake(1, 0, 0, 1, 8, 8));
  a->setImage_dirtyRect(placed.get(), DXRectMake(8, 8, 4, 4));
  std::vector<uint8_t> out = render(a->image()->imageByCroppingToRect(DXRectMake(8, 8, 4, 4)).get(), 16, 16);
  // (A render covers the cropped extent only.)
  for (int y = 8; y < 12; y++)
    for (int x = 8; x < 12; x++) {
      EXPECT_EQ(out[((15 - y) * 16 + x) * 4 + 0], 255) << x << "," << y;
      EXPECT_EQ(out[((15 - y) * 16 + x) * 4 + 3], 255) << x << "," << y;
    }
}

// An update that reads the accumulator's own image, shifted: it reads the
// pixels as they were before it, not the ones it is writing (a row long
// enough to be drawn in several runs).
TEST(JXImageAccumulator, AnUpdateReadingTheAccumulatorSeesItsFormerPixels) {
  MRAutoreleasePool pool;
  constexpr int kWidth = 512, kHalf = 256;
  Ref<JXImage> half = JXImage::imageWithColor(JXColor::colorWithRed(0.5, 0, 0, 0.5).get())
                          ->imageByCroppingToRect(DXRectMake(0, 0, kHalf, 1));
  Ref<JXImageAccumulator> a =
      JXImageAccumulator::imageAccumulatorWithExtent(DXRectMake(0, 0, kWidth, 1), kJXFormatRGBA8, no_space().get());
  Ref<JXContext> context = JXContext::contextWithOptions(plain().get());
  a->setImage_dirtyRect(half.get(), DXRectMake(0, 0, kHalf, 1));
  a->commitUpdates(context.get());
  Ref<JXImage> shifted = a->image()->imageByApplyingTransform(DXAffineTransformMake(1, 0, 0, 1, 1, 0));
  a->setImage_dirtyRect(shifted.get(), DXRectMake(0, 0, kWidth, 1));
  a->commitUpdates(context.get());
  std::vector<uint8_t> out = render(a->image().get(), kWidth, 1);
  // Half over half where the shifted copy meets the first pixels.
  for (int x = 0; x < kWidth; x++) {
    const int expected = x == 0 || x == kHalf ? 128 : x < kHalf ? 192 : 0;
    EXPECT_NEAR(out[x * 4 + 3], expected, 1) << x;
  }
}

// Bitmap images placed on whole pixels, overlapping: each pixel is the later
// image's texel composited over the earlier one's (and the earlier over
// nothing), as the premultiplied formula gives it in single precision.
TEST(JXImageAccumulator, PlacedBitmapsCompositeTexelByTexel) {
  MRAutoreleasePool pool;
  constexpr int W = 13, H = 5, kSide = 24;
  auto texel = [](int i, int x, int y, int c) {
    const int a = ((x + 2 * y + i) % 3 == 0) ? 255 : 96 + 40 * i;
    return c == 3 ? a : ((x * 37 + y * 11 + c * 71 + i * 13) % 256) * a / 255;
  };
  Ref<JXImage> images[2];
  for (int i = 0; i < 2; i++) {
    std::vector<uint8_t> bytes(size_t(W) * H * 4);
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++)
        for (int c = 0; c < 4; c++) bytes[(size_t(y) * W + x) * 4 + c] = uint8_t(texel(i, x, y, c));
    images[i] = JXImage::imageWithBitmapData(MRData::dataWithBytes(bytes.data(), bytes.size()).get(), W * 4,
                                             DXSizeMake(W, H), kJXFormatRGBA8, no_space().get());
    ASSERT_TRUE(images[i]);
  }
  const DXPoint places[2] = {{3, 2}, {9, 4}};
  Ref<JXImageAccumulator> a = JXImageAccumulator::imageAccumulatorWithExtent(DXRectMake(0, 0, kSide, kSide),
                                                                             kJXFormatRGBA8, no_space().get());
  Ref<JXContext> context = JXContext::contextWithOptions(plain().get());
  for (int i = 0; i < 2; i++) {
    Ref<JXImage> placed =
        images[i]->imageByApplyingTransform(DXAffineTransformMake(1, 0, 0, 1, places[i].x, places[i].y));
    a->setImage_dirtyRect(placed.get(), DXRectMake(places[i].x, places[i].y, W, H));
  }
  a->commitUpdates(context.get());
  std::vector<uint8_t> out = render(a->image().get(), kSide, kSide);
  // The reference, rows upwards; an image's first row is its top one.
  const float inv255 = 1.0f / 255.0f;
  for (int y = 0; y < kSide; y++)
    for (int x = 0; x < kSide; x++) {
      float d[4] = {0, 0, 0, 0};
      for (int i = 0; i < 2; i++) {
        const int tx = x - int(places[i].x), ty = H - 1 - (y - int(places[i].y));
        if (tx < 0 || tx >= W || ty < 0 || ty >= H) continue;
        float s[4];
        for (int c = 0; c < 4; c++) s[c] = float(texel(i, tx, ty, c)) * inv255;
        const float keep = 1.0f - s[3];
        for (int c = 0; c < 4; c++) {
          const float o = s[c] + d[c] * keep;
          d[c] = float(int(std::max(std::min(o, 1.0f), 0.0f) * 255.0f + 0.5f)) * inv255;
        }
      }
      for (int c = 0; c < 4; c++) {
        const int expected = int(d[c] * 255.0f + 0.5f);
        EXPECT_NEAR(out[(size_t(kSide - 1 - y) * kSide + x) * 4 + c], expected, 1) << x << "," << y << " " << c;
      }
    }
}

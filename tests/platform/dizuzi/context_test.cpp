// Drawing contexts: exact fills, the graphics state stack, clipping, fill
// rules, alpha, transparency layers, shadows, lines, blend modes, the
// bitmap layouts and the context's image.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/dizuzi/bitmap_context.h"
#include "platform/dizuzi/geometry.h"
#include "platform/dizuzi/image_mask.h"

namespace {

constexpr uint32_t kBGRA = kDXBitmapByteOrder32Little | kDXImageAlphaPremultipliedFirst;

// A small premultiplied BGRA canvas; pixel (x, y) counts y from the bottom.
struct Canvas {
  size_t w, h;
  std::vector<uint8_t> memory;
  Ref<DXColorSpace> rgb = DXColorSpaceCreateDeviceRGB();
  DXContextRef c;
  Canvas(size_t width, size_t height) : w(width), h(height), memory(width * height * 4) {
    c = DXBitmapContextCreate(memory.data(), w, h, 8, w * 4, rgb.get(), kBGRA);
  }
  ~Canvas() { DXContextRelease(c); }
  // B, G, R, A.
  const uint8_t *at(size_t x, size_t y) {
    DXContextFlush(c);
    return &memory[((h - 1 - y) * w + x) * 4];
  }
  uint8_t alpha(size_t x, size_t y) { return at(x, y)[3]; }
  uint8_t red(size_t x, size_t y) { return at(x, y)[2]; }
  uint8_t blue(size_t x, size_t y) { return at(x, y)[0]; }
};

TEST(DXContext, PixelAlignedFillsAreExactWithTheOriginBottomLeft) {
  Canvas k(4, 4);
  ASSERT_TRUE(k.c);
  DXContextSetRGBFillColor(k.c, 1, 0, 0, 1);
  DXContextFillRect(k.c, DXRectMake(1, 0, 2, 1));
  for (size_t y = 0; y < 4; ++y)
    for (size_t x = 0; x < 4; ++x) {
      const bool inside = y == 0 && (x == 1 || x == 2);
      EXPECT_EQ(k.red(x, y), inside ? 255 : 0) << x << "," << y;
      EXPECT_EQ(k.alpha(x, y), inside ? 255 : 0) << x << "," << y;
    }
  // Alpha multiplies every drawing; the memory is premultiplied.
  DXContextSetAlpha(k.c, 0.5);
  DXContextSetRGBFillColor(k.c, 0, 0, 1, 1);
  DXContextFillRect(k.c, DXRectMake(0, 3, 1, 1));
  EXPECT_EQ(k.blue(0, 3), 128);
  EXPECT_EQ(k.alpha(0, 3), 128);
}

TEST(DXContext, SavedStatesComeBackWhole) {
  Canvas k(8, 8);
  DXContextSetRGBFillColor(k.c, 1, 0, 0, 1);
  DXContextSetLineWidth(k.c, 3);
  const DXAffineTransform before = DXContextGetCTM(k.c);
  EXPECT_TRUE(DXAffineTransformIsIdentity(before));
  DXContextSaveGState(k.c);
  DXContextTranslateCTM(k.c, 2, 3);
  DXContextScaleCTM(k.c, 2, 2);
  DXContextClipToRect(k.c, DXRectMake(0, 0, 1, 1));
  DXContextSetRGBFillColor(k.c, 0, 0, 1, 1);
  DXContextSetAlpha(k.c, 0.25);
  DXContextSetLineWidth(k.c, 7);
  DXContextSetBlendMode(k.c, kDXBlendModeMultiply);
  EXPECT_TRUE(DXAffineTransformEqualToTransform(DXContextGetCTM(k.c), DXAffineTransformMake(2, 0, 0, 2, 2, 3)));
  DXContextRestoreGState(k.c);
  EXPECT_TRUE(DXAffineTransformEqualToTransform(DXContextGetCTM(k.c), before));
  double fill[4];
  DXContextGetFillColorComponents(k.c, fill);
  EXPECT_EQ(fill[0], 1);
  EXPECT_EQ(fill[2], 0);
  EXPECT_EQ(DXContextGetAlpha(k.c), 1);
  EXPECT_EQ(DXContextGetLineWidth(k.c), 3);
  EXPECT_EQ(DXContextGetBlendMode(k.c), kDXBlendModeNormal);
  // The clip is gone: a full fill reaches every pixel.
  DXContextFillRect(k.c, DXRectMake(0, 0, 8, 8));
  EXPECT_EQ(k.red(7, 7), 255);
  EXPECT_EQ(k.red(0, 0), 255);
  // A restore without a save does nothing.
  DXContextRestoreGState(k.c);
  DXContextRestoreGState(k.c);
  EXPECT_EQ(DXContextGetLineWidth(k.c), 3);
}

TEST(DXContext, ClippingToRectsAndPathsWithBothRules) {
  Canvas k(10, 10);
  DXContextSetRGBFillColor(k.c, 1, 0, 0, 1);
  DXContextSaveGState(k.c);
  const DXRect rects[2] = {DXRectMake(0, 0, 2, 2), DXRectMake(8, 8, 2, 2)};
  DXContextClipToRects(k.c, rects, 2);
  DXContextFillRect(k.c, DXRectMake(0, 0, 10, 10));
  DXContextRestoreGState(k.c);
  EXPECT_EQ(k.alpha(1, 1), 255);
  EXPECT_EQ(k.alpha(9, 9), 255);
  EXPECT_EQ(k.alpha(5, 5), 0);

  // Two nested squares drawn the same way round: the non-zero rule fills
  // the hole, the even-odd rule leaves it.
  for (bool eo : {false, true}) {
    Canvas m(10, 10);
    DXContextSetRGBFillColor(m.c, 0, 0, 1, 1);
    DXContextAddRect(m.c, DXRectMake(0, 0, 10, 10));
    DXContextAddRect(m.c, DXRectMake(3, 3, 4, 4));
    if (eo) {
      DXContextEOFillPath(m.c);
    } else {
      DXContextFillPath(m.c);
    }
    EXPECT_EQ(m.alpha(5, 5), eo ? 0 : 255) << eo;
    EXPECT_EQ(m.alpha(1, 1), 255) << eo;
    EXPECT_TRUE(DXContextIsPathEmpty(m.c));  // drawing consumes the path
    // The same two squares as an even-odd clip.
    DXContextSetRGBFillColor(m.c, 1, 0, 0, 1);
    DXContextAddRect(m.c, DXRectMake(0, 0, 10, 10));
    DXContextAddRect(m.c, DXRectMake(3, 3, 4, 4));
    DXContextEOClip(m.c);
    DXContextFillRect(m.c, DXRectMake(0, 0, 10, 10));
    EXPECT_EQ(m.red(1, 1), 255);
    EXPECT_EQ(m.red(5, 5), 0);
  }
}

TEST(DXContext, TransparencyLayersCompositeAsOne) {
  // Two overlapping half-transparent squares: drawn one by one, the
  // overlap is darker; inside a layer of alpha 0.5, it is not.
  for (bool layer : {false, true}) {
    // Drawn in a moved space, so that a layer put back in the wrong place
    // shows.
    Canvas k(6, 3);
    DXContextTranslateCTM(k.c, 1, 1);
    DXContextSetRGBFillColor(k.c, 1, 0, 0, 1);
    DXContextSetAlpha(k.c, 0.5);
    if (layer) DXContextBeginTransparencyLayer(k.c, nullptr);
    DXContextFillRect(k.c, DXRectMake(-1, -1, 3, 1));
    DXContextFillRect(k.c, DXRectMake(0, -1, 3, 1));
    if (layer) {
      EXPECT_EQ(DXContextGetAlpha(k.c), 1);  // the layer starts from full alpha
      DXContextEndTransparencyLayer(k.c);
      EXPECT_EQ(DXContextGetAlpha(k.c), 0.5);
    }
    EXPECT_EQ(k.alpha(0, 0), 128) << layer;
    EXPECT_EQ(k.alpha(1, 0), layer ? 128 : 192) << layer;
    EXPECT_EQ(k.alpha(3, 0), 128) << layer;
    EXPECT_EQ(k.alpha(4, 0), 0) << layer;
    EXPECT_EQ(k.alpha(1, 1), 0) << layer;
  }
  // An end without a begin does nothing.
  Canvas k(1, 1);
  DXContextEndTransparencyLayer(k.c);
  EXPECT_EQ(k.alpha(0, 0), 0);
}

TEST(DXContext, ShadowsFollowTheOffsetUpwardsAndTheColour) {
  Canvas k(12, 12);
  Ref<DXColor> blue = DXColorCreateGenericRGB(0, 0, 1, 1);
  DXContextSetShadowWithColor(k.c, DXSize{4, -4}, 0, blue.get());
  DXContextSetRGBFillColor(k.c, 1, 0, 0, 1);
  DXContextFillRect(k.c, DXRectMake(4, 4, 4, 4));
  EXPECT_EQ(k.red(5, 5), 255);       // the square over its shadow
  EXPECT_GT(k.blue(10, 1), 200);     // the shadow: right and down
  EXPECT_EQ(k.red(10, 1), 0);
  EXPECT_EQ(k.alpha(1, 10), 0);      // nothing up and left
  // A blurred shadow spreads past the shape's edge with falling alpha.
  Canvas b(40, 40);
  DXContextSetShadowWithColor(b.c, DXSize{0, 0}, 6, blue.get());
  DXContextSetRGBFillColor(b.c, 1, 0, 0, 1);
  DXContextFillRect(b.c, DXRectMake(15, 15, 10, 10));
  EXPECT_GT(b.alpha(13, 20), 0);
  EXPECT_GT(b.alpha(14, 20), b.alpha(12, 20));
  EXPECT_EQ(b.alpha(2, 20), 0);
  // A transparent colour turns the shadow off.
  Ref<DXColor> clear = DXColorCreateGenericRGB(0, 0, 1, 0);
  Canvas n(12, 12);
  DXContextSetShadowWithColor(n.c, DXSize{4, -4}, 0, clear.get());
  DXContextFillRect(n.c, DXRectMake(4, 4, 4, 4));
  EXPECT_EQ(n.alpha(10, 1), 0);
}

TEST(DXContext, LinesAndDashes) {
  Canvas k(10, 4);
  DXContextSetRGBStrokeColor(k.c, 1, 0, 0, 1);
  DXContextSetLineWidth(k.c, 2);
  DXContextMoveToPoint(k.c, 0, 2);
  DXContextAddLineToPoint(k.c, 10, 2);
  DXContextStrokePath(k.c);
  for (size_t y = 0; y < 4; ++y) EXPECT_EQ(k.alpha(5, y), (y == 1 || y == 2) ? 255 : 0) << y;

  Canvas d(10, 4);
  DXContextSetRGBStrokeColor(d.c, 1, 0, 0, 1);
  DXContextSetLineWidth(d.c, 2);
  const double dash[2] = {2, 3};
  DXContextSetLineDash(d.c, 0, dash, 2);
  DXContextMoveToPoint(d.c, 0, 2);
  DXContextAddLineToPoint(d.c, 10, 2);
  DXContextStrokePath(d.c);
  EXPECT_EQ(d.alpha(0, 2), 255);
  EXPECT_EQ(d.alpha(1, 2), 255);
  EXPECT_EQ(d.alpha(3, 2), 0);
  EXPECT_EQ(d.alpha(5, 2), 255);
  // Stroking a rectangle on half pixels with width 1 covers its edges only.
  Canvas r(6, 6);
  DXContextSetRGBStrokeColor(r.c, 0, 0, 1, 1);
  DXContextStrokeRect(r.c, DXRectMake(0.5, 0.5, 5, 5));
  EXPECT_EQ(r.alpha(0, 3), 255);
  EXPECT_EQ(r.alpha(3, 3), 0);
}

TEST(DXContext, BlendModesAndClearing) {
  Canvas k(2, 1);
  DXContextSetRGBFillColor(k.c, 1, 1, 0, 1);
  DXContextFillRect(k.c, DXRectMake(0, 0, 2, 1));
  DXContextSetBlendMode(k.c, kDXBlendModeMultiply);
  DXContextSetRGBFillColor(k.c, 1, 0, 1, 1);
  DXContextFillRect(k.c, DXRectMake(0, 0, 1, 1));
  EXPECT_EQ(k.at(0, 0)[2], 255);  // red survives
  EXPECT_EQ(k.at(0, 0)[1], 0);    // green is multiplied away
  DXContextSetBlendMode(k.c, kDXBlendModeCopy);
  DXContextSetRGBFillColor(k.c, 0, 0, 1, 0.5);
  DXContextFillRect(k.c, DXRectMake(1, 0, 1, 1));
  EXPECT_EQ(k.alpha(1, 0), 128);  // copied, not blended
  DXContextClearRect(k.c, DXRectMake(0, 0, 1, 1));
  EXPECT_EQ(k.alpha(0, 0), 0);
}

TEST(DXContext, ColoursAreMatchedIntoTheContextSpace) {
  Canvas k(1, 1);
  Ref<DXColor> gray = DXColorCreateGenericGray(0.5, 1);
  DXContextSetFillColorWithColor(k.c, gray.get());
  double rgb[4];
  DXContextGetFillColorComponents(k.c, rgb);
  EXPECT_NEAR(rgb[0], rgb[1], 1e-6);
  EXPECT_NEAR(rgb[1], rgb[2], 1e-6);
  EXPECT_GT(rgb[0], 0.3);
  EXPECT_LT(rgb[0], 0.7);
  EXPECT_EQ(rgb[3], 1);
  // A device colour in a device context stays as it was.
  Ref<DXColor> device = DXColorCreate(k.rgb.get(), std::vector<double>{0.2, 0.4, 0.6, 0.8}.data());
  DXContextSetStrokeColorWithColor(k.c, device.get());
  DXContextGetStrokeColorComponents(k.c, rgb);
  EXPECT_DOUBLE_EQ(rgb[0], 0.2);
  EXPECT_DOUBLE_EQ(rgb[3], 0.8);
}

// One red, half-transparent pixel in each layout, and where its red and
// alpha land.
struct LayoutCase {
  const char *name;
  size_t bpc;
  uint32_t info;
  bool alpha_only;
  size_t bytes;  // per pixel
  void (*check)(const uint8_t *pixel);
};

float f32(const uint8_t *p) {
  float f;
  std::memcpy(&f, p, 4);
  return f;
}
uint16_t u16(const uint8_t *p) { return uint16_t(p[0] | p[1] << 8); }

TEST(DXBitmapContext, EveryLayoutGetsTheSameColour) {
  const LayoutCase cases[] = {
      {"BGRA", 8, kBGRA, false, 4, [](const uint8_t *p) { EXPECT_EQ(p[2], 128); EXPECT_EQ(p[3], 128); }},
      {"ARGB", 8, kDXImageAlphaPremultipliedFirst, false, 4,
       [](const uint8_t *p) { EXPECT_EQ(p[0], 128); EXPECT_EQ(p[1], 128); EXPECT_EQ(p[3], 0); }},
      {"RGBA", 8, kDXImageAlphaPremultipliedLast, false, 4,
       [](const uint8_t *p) { EXPECT_EQ(p[0], 128); EXPECT_EQ(p[3], 128); }},
      {"ABGR", 8, kDXImageAlphaPremultipliedLast | kDXBitmapByteOrder32Little, false, 4,
       [](const uint8_t *p) { EXPECT_EQ(p[0], 128); EXPECT_EQ(p[3], 128); EXPECT_EQ(p[1], 0); }},
      {"RGBX", 8, kDXImageAlphaNoneSkipLast, false, 4,
       [](const uint8_t *p) { EXPECT_EQ(p[0], 128); EXPECT_EQ(p[1], 0); }},
      {"RGB", 8, kDXImageAlphaNone, false, 3, [](const uint8_t *p) { EXPECT_EQ(p[0], 128); EXPECT_EQ(p[2], 0); }},
      {"A8", 8, kDXImageAlphaOnly, true, 1, [](const uint8_t *p) { EXPECT_EQ(p[0], 128); }},
      {"RGBA16", 16, kDXImageAlphaPremultipliedLast | kDXBitmapByteOrder16Little, false, 8,
       [](const uint8_t *p) { EXPECT_NEAR(u16(p), 32896, 300); EXPECT_NEAR(u16(p + 6), 32896, 300); }},
      {"RGBAf", 32, kDXImageAlphaPremultipliedLast | kDXBitmapFloatComponents, false, 16,
       [](const uint8_t *p) { EXPECT_NEAR(f32(p), 0.5, 0.01); EXPECT_NEAR(f32(p + 12), 0.5, 0.01); }},
      {"Af", 32, kDXImageAlphaOnly | kDXBitmapFloatComponents, true, 4,
       [](const uint8_t *p) { EXPECT_NEAR(f32(p), 0.5, 0.01); }},
  };
  Ref<DXColorSpace> rgb = DXColorSpaceCreateDeviceRGB();
  for (const LayoutCase &t : cases) {
    SCOPED_TRACE(t.name);
    std::vector<uint8_t> memory(2 * 64, 0);
    DXContextRef c = DXBitmapContextCreate(memory.data(), 2, 2, t.bpc, 64, t.alpha_only ? nullptr : rgb.get(), t.info);
    ASSERT_TRUE(c);
    EXPECT_EQ(DXBitmapContextGetBitsPerPixel(c), t.bytes * 8);
    // Opaque layouts get half red, the others red at half alpha.
    const bool opaque = t.info == kDXImageAlphaNone || t.info == kDXImageAlphaNoneSkipLast;
    if (opaque) {
      DXContextSetRGBFillColor(c, 128 / 255.0, 0, 0, 1);
    } else {
      DXContextSetRGBFillColor(c, 1, 0, 0, 0.5);
    }
    // The bottom-left pixel is in the second row of memory.
    DXContextFillRect(c, DXRectMake(0, 0, 1, 1));
    DXContextFlush(c);
    t.check(&memory[64]);
    Ref<DXImage> image = DXBitmapContextCreateImage(c);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->bitsPerPixel(), t.bytes * 8);
    DXContextRelease(c);
  }
}

TEST(DXBitmapContext, TheImageIsACopyAndDrawsBackExactly) {
  Canvas k(3, 2);
  DXContextSetRGBFillColor(k.c, 0.2, 0.4, 0.6, 1);
  DXContextFillRect(k.c, DXRectMake(0, 0, 2, 1));
  DXContextSetRGBFillColor(k.c, 1, 1, 1, 0.5);
  DXContextFillRect(k.c, DXRectMake(2, 1, 1, 1));
  Ref<DXImage> image = DXBitmapContextCreateImage(k.c);
  ASSERT_TRUE(image);
  const std::vector<uint8_t> drawn = k.memory;
  DXContextClearRect(k.c, DXRectMake(0, 0, 3, 2));
  EXPECT_EQ(k.alpha(0, 0), 0);
  DXContextDrawImage(k.c, DXRectMake(0, 0, 3, 2), image.get());
  DXContextFlush(k.c);
  EXPECT_EQ(k.memory, drawn);

  // A context of its own memory.
  DXContextRef own = DXBitmapContextCreate(nullptr, 5, 3, 8, 0, k.rgb.get(), kBGRA);
  ASSERT_TRUE(own);
  EXPECT_GE(DXBitmapContextGetBytesPerRow(own), 20u);
  EXPECT_TRUE(DXBitmapContextGetData(own));
  DXContextRelease(own);
}

TEST(DXBitmapContext, ContextsCanBePointedAtOtherMemory) {
  std::vector<uint8_t> other(4 * 16);
  Canvas k(2, 2);
  DXContextTranslateCTM(k.c, 1, 0);
  ASSERT_TRUE(DXBitmapContextSetData(k.c, 0, 0, 4, 4, other.data(), 8, 32, 16));
  EXPECT_TRUE(DXAffineTransformIsIdentity(DXContextGetCTM(k.c)));
  DXContextSetRGBFillColor(k.c, 1, 0, 0, 1);
  DXContextFillRect(k.c, DXRectMake(3, 3, 1, 1));
  DXContextFlush(k.c);
  EXPECT_EQ(other[3 * 4 + 3], 255);  // top-right pixel: first row, last column
  EXPECT_FALSE(DXBitmapContextSetData(k.c, 0, 0, 4, 4, other.data(), 8, 32, 8));
}

TEST(DXContext, ImagesScaleByTheInterpolationQualityAndMasksPaintTheFill) {
  // Two pixels, black and white, stretched over eight.
  const uint8_t two[8] = {0, 0, 0, 255, 255, 255, 255, 255};
  Ref<DXDataProvider> provider = DXDataProviderCreateWithData(nullptr, two, 8, nullptr);
  Ref<DXColorSpace> rgb = DXColorSpaceCreateDeviceRGB();
  Ref<DXImage> image = DXImageCreate(2, 1, 8, 32, 8, rgb.get(), kBGRA, provider.get(), nullptr, true,
                                     kDXRenderingIntentDefault);
  ASSERT_TRUE(image);
  for (DXInterpolationQuality q : {kDXInterpolationNone, kDXInterpolationDefault}) {
    Canvas k(8, 1);
    DXContextSetInterpolationQuality(k.c, q);
    EXPECT_EQ(DXContextGetInterpolationQuality(k.c), q);
    DXContextDrawImage(k.c, DXRectMake(0, 0, 8, 1), image.get());
    const uint8_t middle = k.at(3, 0)[0];
    if (q == kDXInterpolationNone) {
      EXPECT_EQ(middle, 0);  // nearest: a hard edge between 3 and 4
      EXPECT_EQ(k.at(4, 0)[0], 255);
    } else {
      EXPECT_GT(middle, 0);  // blended towards the edge
      EXPECT_LT(middle, 255);
    }
  }
  // A mask paints the fill colour through its coverage.
  const uint8_t coverage[2] = {255, 0};
  Ref<DXDataProvider> samples = DXDataProviderCreateWithData(nullptr, coverage, 2, nullptr);
  Ref<DXImage> mask = DXImageMaskCreate(2, 1, 8, 8, 2, samples.get(), nullptr, false);
  ASSERT_TRUE(mask);
  Canvas m(2, 1);
  DXContextSetRGBFillColor(m.c, 0, 0, 1, 1);
  DXContextDrawImage(m.c, DXRectMake(0, 0, 2, 1), mask.get());
  // Mask samples are the paint's absence: 0 paints, 255 leaves alone.
  EXPECT_EQ(m.alpha(0, 0), 0);
  EXPECT_EQ(m.alpha(1, 0), 255);
  EXPECT_EQ(m.blue(1, 0), 255);
}

}  // namespace

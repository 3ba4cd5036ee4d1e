// Image-provider images: what a draw asks the provider for (the part inside
// the device clip, at the drawn size), the pixels drawn from the blocks,
// reading such an image whole, image properties, rectangles as
// dictionaries, and premultiplied 8-bit images read as they are.

#include "platform/dizuzi/image_provider.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/dizuzi/bitmap_context.h"
#include "platform/dizuzi/context.h"
#include "platform/dizuzi/image_pixels.h"
#include "platform/dizuzi/rect_dictionary.h"
#include "platform/razador/number.h"
#include "platform/razador/string.h"

namespace {

// A provider whose pixels are one colour per quadrant of the scaled image
// (red top-left, green top-right, blue bottom-left, white bottom-right),
// recording every request.
struct Requests {
  std::vector<std::pair<DXRect, DXSize>> asked;
};

void free_block(void *data) { std::free(data); }

DXImageBlockSetRef quadrants(void *info, DXImageProviderRef provider, DXRect rect, DXSize size, const MRDictionary *) {
  static_cast<Requests *>(info)->asked.push_back({rect, size});
  const auto w = size_t(rect.size.width), h = size_t(rect.size.height);
  auto *bytes = static_cast<uint8_t *>(std::calloc(w * h * 4, 1));
  for (size_t y = 0; y < h; y++)
    for (size_t x = 0; x < w; x++) {
      const bool right = rect.origin.x + double(x) >= size.width / 2, low = rect.origin.y + double(y) >= size.height / 2;
      uint8_t *p = bytes + (y * w + x) * 4;
      p[0] = !low ? (right ? 0 : 255) : (right ? 255 : 0);
      p[1] = right ? 255 : 0;
      p[2] = low ? 255 : 0;
      p[3] = 255;
    }
  static const DXImageBlockCallbacks block_callbacks = {0, free_block};
  DXImageBlockRef block = DXImageBlockCreate(bytes, w * 4, bytes, &block_callbacks, rect);
  return DXImageBlockSetCreate(provider, 1, &block, nullptr, rect, size, nullptr);
}

Ref<DXImage> provider_image(Requests *requests, size_t w, size_t h) {
  static const DXImageProviderCallbacks callbacks = {0, quadrants, nullptr};
  Ref<DXColorSpace> rgb = DXColorSpaceCreateDeviceRGB();
  Ref<DXImageProvider> provider = DXImageProviderCreate(w, h, 1, rgb.get(), requests, &callbacks, nullptr);
  return DXImageCreateWithImageProvider(provider.get(), nullptr, false, kDXRenderingIntentDefault);
}

struct Canvas {
  Canvas(int w, int h) : w(w), h(h), memory(size_t(w) * h * 4, 0) {
    Ref<DXColorSpace> rgb = DXColorSpaceCreateDeviceRGB();
    context = DXBitmapContextCreate(memory.data(), w, h, 8, w * 4, rgb.get(), kDXImageAlphaPremultipliedLast);
  }
  ~Canvas() { DXContextRelease(context); }
  const uint8_t *at(int x, int y) {  // y from the top
    DXContextFlush(context);
    return &memory[(size_t(y) * w + x) * 4];
  }
  int w, h;
  std::vector<uint8_t> memory;
  DXContextRef context = nullptr;
};

TEST(DXImageProvider, DrawAsksForTheDrawnSizeInsideTheClip) {
  Requests requests;
  Ref<DXImage> image = provider_image(&requests, 10, 10);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width(), 10u);
  {
    Canvas canvas(20, 20);
    DXContextScaleCTM(canvas.context, 2, 2);
    DXContextDrawImage(canvas.context, DXRect{{0, 0}, {10, 10}}, image.get());
    ASSERT_EQ(requests.asked.size(), 1u);
    EXPECT_EQ(requests.asked[0].second.width, 20);
    EXPECT_EQ(requests.asked[0].second.height, 20);
    EXPECT_EQ(requests.asked[0].first.size.width, 20);
    // Quadrants at device resolution: red top-left, white bottom-right.
    EXPECT_EQ(canvas.at(3, 3)[0], 255);
    EXPECT_EQ(canvas.at(3, 3)[1], 0);
    EXPECT_EQ(canvas.at(16, 3)[1], 255);
    EXPECT_EQ(canvas.at(3, 16)[2], 255);
    EXPECT_EQ(canvas.at(16, 16)[0], 255);
    EXPECT_EQ(canvas.at(16, 16)[2], 255);
  }
  requests.asked.clear();
  {
    // A clip to the left half (y up: the whole height) asks for that half
    // and a pixel of the filter's margin.
    Canvas canvas(20, 20);
    DXContextClipToRect(canvas.context, DXRect{{0, 0}, {10, 20}});
    DXContextDrawImage(canvas.context, DXRect{{0, 0}, {20, 20}}, image.get());
    ASSERT_EQ(requests.asked.size(), 1u);
    EXPECT_EQ(requests.asked[0].second.width, 20);
    EXPECT_EQ(requests.asked[0].first.origin.x, 0);
    EXPECT_LE(requests.asked[0].first.size.width, 11);
    EXPECT_EQ(canvas.at(15, 3)[3], 0);  // outside the clip
  }
  // Read whole, the image is asked for at its own size.
  requests.asked.clear();
  std::vector<uint8_t> bgra(10 * 10 * 4);
  ASSERT_TRUE(DXImageCopyPremultipliedBGRA(image.get(), nullptr, bgra.data(), 40));
  ASSERT_EQ(requests.asked.size(), 1u);
  EXPECT_EQ(requests.asked[0].second.width, 10);
  EXPECT_EQ(bgra[2], 255);  // red, top-left, in BGRA order
}

TEST(DXImageProvider, RefusedDescriptions) {
  static const DXImageProviderCallbacks callbacks = {0, quadrants, nullptr};
  static const DXImageProviderCallbacks none = {0, nullptr, nullptr};
  Ref<DXColorSpace> rgb = DXColorSpaceCreateDeviceRGB(), gray = DXColorSpaceCreateDeviceGray();
  EXPECT_FALSE(DXImageProviderCreate(0, 4, 1, rgb.get(), nullptr, &callbacks, nullptr));
  EXPECT_FALSE(DXImageProviderCreate(4, 4, 3, rgb.get(), nullptr, &callbacks, nullptr));
  EXPECT_FALSE(DXImageProviderCreate(4, 4, 1, gray.get(), nullptr, &callbacks, nullptr));
  EXPECT_FALSE(DXImageProviderCreate(4, 4, 1, rgb.get(), nullptr, &none, nullptr));
  EXPECT_FALSE(DXImageCreateWithImageProvider(nullptr, nullptr, true, kDXRenderingIntentDefault));
}

TEST(DXImageProperties, SetGetRemoveAndRects) {
  Ref<DXImage> image = provider_image(nullptr, 2, 2);
  Ref<MRNumber> one = MRNumber::numberWithInt(1);
  DXImageSetProperty(image.get(), "a", one.get());
  EXPECT_EQ(DXImageGetProperty(image.get(), "a"), one.get());
  EXPECT_EQ(DXImageGetProperty(image.get(), "b"), nullptr);
  DXImageSetProperty(image.get(), "a", nullptr);
  EXPECT_EQ(DXImageGetProperty(image.get(), "a"), nullptr);
  const DXRect r = {{1.5, -2}, {30, 0.25}};
  DXRect back{};
  ASSERT_TRUE(DXRectMakeWithDictionaryRepresentation(DXRectCreateDictionaryRepresentation(r).get(), &back));
  EXPECT_EQ(back.origin.x, 1.5);
  EXPECT_EQ(back.origin.y, -2);
  EXPECT_EQ(back.size.width, 30);
  EXPECT_EQ(back.size.height, 0.25);
  EXPECT_FALSE(DXRectMakeWithDictionaryRepresentation(one.get(), &back));
  EXPECT_FALSE(DXRectMakeWithDictionaryRepresentation(nullptr, &back));
}

// Premultiplied 8-bit RGB in each alpha place and byte order reads as the
// same BGRA bytes, transparent pixels as zeros.
TEST(DXImagePixels, PremultipliedBytesReadAsTheyAre) {
  // Pixels as red, green, blue, alpha.
  const uint8_t pixels[3][4] = {{200, 100, 50, 220}, {0, 0, 0, 0}, {30, 0, 9, 0}};
  const struct {
    uint32_t info;
    int place[4];  // byte of red, green, blue, alpha
  } layouts[] = {
      {kDXImageAlphaPremultipliedLast, {0, 1, 2, 3}},
      {kDXImageAlphaPremultipliedFirst, {1, 2, 3, 0}},
      {kDXImageAlphaPremultipliedFirst | kDXBitmapByteOrder32Little, {2, 1, 0, 3}},
      {kDXImageAlphaPremultipliedLast | kDXBitmapByteOrder32Little, {3, 2, 1, 0}},
  };
  Ref<DXColorSpace> rgb = DXColorSpaceCreateDeviceRGB();
  for (const auto &layout : layouts) {
    uint8_t bytes[12];
    for (int i = 0; i < 3; i++)
      for (int c = 0; c < 4; c++) bytes[i * 4 + layout.place[c]] = pixels[i][c];
    Ref<DXDataProvider> data = DXDataProviderCreateWithCopyOfData(bytes, sizeof bytes);
    Ref<DXImage> image = DXImageCreate(3, 1, 8, 32, 12, rgb.get(), layout.info, data.get(), nullptr, false,
                                       kDXRenderingIntentDefault);
    ASSERT_TRUE(image);
    uint8_t out[12];
    ASSERT_TRUE(DXImageCopyPremultipliedBGRA(image.get(), rgb.get(), out, 12));
    const uint8_t expected[12] = {50, 100, 200, 220, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(out, expected, 12), 0) << std::hex << layout.info;
  }
}

}  // namespace

// Bitmap contexts over caller memory and images drawn into them.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/dizuzi/bitmap_context.h"
#include "platform/dizuzi/image_mask.h"
#include "platform/dizuzi/image_notification.h"

namespace {

constexpr uint32_t kBGRA = kDXBitmapByteOrder32Little | kDXImageAlphaPremultipliedFirst;

TEST(DXBitmapContext, OnlyTheOfferedLayoutsAreMade) {
  std::vector<uint8_t> memory(64 * 4);
  Ref<DXColorSpace> rgb = DXColorSpaceCreateDeviceRGB();
  DXContextRef c = DXBitmapContextCreate(memory.data(), 4, 4, 8, 64, rgb.get(), kBGRA);
  EXPECT_TRUE(c);
  DXContextRelease(c);
  // Straight (not premultiplied) alpha is not offered.
  EXPECT_FALSE(DXBitmapContextCreate(memory.data(), 4, 4, 8, 64, rgb.get(), kDXImageAlphaLast));
  EXPECT_FALSE(DXBitmapContextCreate(memory.data(), 4, 4, 8, 8, rgb.get(), kBGRA));
  // Without memory the context makes its own.
  DXContextRef own = DXBitmapContextCreate(nullptr, 4, 4, 8, 64, rgb.get(), kBGRA);
  EXPECT_TRUE(own);
  DXContextRelease(own);
  EXPECT_FALSE(DXBitmapContextCreate(memory.data(), 4, 4, 16, 64, rgb.get(), kBGRA));
}

TEST(DXBitmapContext, ImagesAreConvertedAndDrawnUpright) {
  // A 1 × 2 big-endian ARGB image: red on top, half-transparent blue below.
  const uint8_t pixels[8] = {255, 255, 0, 0, 128, 0, 0, 128};
  Ref<DXDataProvider> provider = DXDataProviderCreateWithData(nullptr, pixels, 8, nullptr);
  Ref<DXColorSpace> rgb = DXColorSpaceCreateDeviceRGB();
  Ref<DXImage> image = DXImageCreate(1, 2, 8, 32, 4, rgb.get(), kDXImageAlphaPremultipliedFirst, provider.get(),
                                     nullptr, false, kDXRenderingIntentDefault);
  ASSERT_TRUE(image);
  std::vector<uint8_t> memory(64 * 2, 0xAA);
  DXContextRef c = DXBitmapContextCreate(memory.data(), 1, 2, 8, 64, rgb.get(), kBGRA);
  ASSERT_TRUE(c);
  DXContextSetBlendMode(c, kDXBlendModeCopy);
  DXContextDrawImage(c, DXRect{{0, 0}, {1, 2}}, image.get());
  DXContextRelease(c);
  EXPECT_EQ(memory[0], 0);
  EXPECT_EQ(memory[2], 255);
  EXPECT_EQ(memory[3], 255);
  EXPECT_EQ(memory[64 + 0], 128);
  EXPECT_EQ(memory[64 + 3], 128);
}

TEST(DXImageMask, MasksAndTheirAlpha) {
  const uint8_t samples[4] = {0, 255, 0, 255};
  Ref<DXDataProvider> provider = DXDataProviderCreateWithData(nullptr, samples, 4, nullptr);
  Ref<DXImage> mask = DXImageMaskCreate(4, 1, 8, 8, 4, provider.get(), nullptr, false);
  ASSERT_TRUE(mask);
  EXPECT_TRUE(mask->isMask());
  EXPECT_TRUE(DXImageHasAlpha(mask.get()));
  EXPECT_EQ(mask->colorSpace(), nullptr);
  EXPECT_FALSE(DXImageMaskCreate(5, 1, 8, 8, 4, provider.get(), nullptr, false));
  EXPECT_EQ(DXDataProviderGetBytePtr(provider.get()), samples);
}

TEST(DXImageNotification, WillDeallocateCallbacksSeeTheImage) {
  static DXImage *seen = nullptr;
  auto callback = [](DXImage *image, void *) { seen = image; };
  DXImageAddWillDeallocateCallback(callback, nullptr);
  const uint8_t samples[1] = {0};
  Ref<DXDataProvider> provider = DXDataProviderCreateWithData(nullptr, samples, 1, nullptr);
  Ref<DXImage> mask = DXImageMaskCreate(1, 1, 8, 8, 1, provider.get(), nullptr, false);
  DXImage *address = mask.get();
  mask = nullptr;
  EXPECT_EQ(seen, address);
  DXImageRemoveWillDeallocateCallback(callback, nullptr);
}

}  // namespace

// Bitmap contexts over caller memory and images drawn into them.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/dizuzi/bitmap_context.h"
#include "platform/dizuzi/geometry.h"
#include "platform/dizuzi/image_mask.h"
#include "platform/dizuzi/image_notification.h"

namespace {

// Alpha first in a 32-bit word that is stored little-endian puts the bytes in memory as blue,
// green, red, alpha. The drawing test further down indexes its rows in that order.
constexpr uint32_t kBGRA = kDXBitmapByteOrder32Little | kDXImageAlphaPremultipliedFirst;

TEST(DXBitmapContext, OnlyTheOfferedLayoutsAreMade) {
  // Four rows of 64 bytes. Four pixels need only 16 bytes, so the first context made here also
  // shows that padded rows are accepted.
  std::vector<uint8_t> memory(64 * 4);
  Ref<DXColorSpace> rgb = DXColorSpaceCreateDeviceRGB();
  DXContextRef c = DXBitmapContextCreate(memory.data(), 4, 4, 8, 64, rgb.get(), kBGRA);
  EXPECT_TRUE(c);
  // Contexts come back as raw references, unlike the colour space held in a Ref, so the test has
  // to release them by hand.
  DXContextRelease(c);
  // Straight (not premultiplied) alpha is not offered.
  EXPECT_FALSE(DXBitmapContextCreate(memory.data(), 4, 4, 8, 64, rgb.get(), kDXImageAlphaLast));
  // Four pixels of 4 bytes need 16 bytes a row, and 8 are offered.
  EXPECT_FALSE(DXBitmapContextCreate(memory.data(), 4, 4, 8, 8, rgb.get(), kBGRA));
  // Without memory the context makes its own.
  DXContextRef own = DXBitmapContextCreate(nullptr, 4, 4, 8, 64, rgb.get(), kBGRA);
  EXPECT_TRUE(own);
  DXContextRelease(own);
  // At 16 bits a component a row would take 4 × 8 = 32 bytes, which 64 holds, so it is the layout
  // that is refused here and not the row length.
  EXPECT_FALSE(DXBitmapContextCreate(memory.data(), 4, 4, 16, 64, rgb.get(), kBGRA));
}

// Row bytes shorter than the pixels, from a negative number, or beyond what
// the drawing and the conversion address (a signed 32-bit count) are refused
// when a context is made and when it is pointed at other memory, for the
// layouts drawn on the memory and those converted into it; nothing outside
// the memory given is written.
TEST(DXBitmapContext, RowBytesThatDoNotHoldTheRowsAreRefused) {
  constexpr size_t kSide = 16, kGuard = 4096;
  Ref<DXColorSpace> rgb = DXColorSpaceCreateDeviceRGB();
  const struct {
    const char *name;
    size_t bits_per_component, bits_per_pixel;
    uint32_t info;
  } layouts[] = {
      {"BGRA, drawn on", 8, 32, kBGRA},
      {"RGBA, converted", 8, 32, kDXImageAlphaPremultipliedLast},
      {"RGBA of 16 bits, converted", 16, 64, kDXImageAlphaPremultipliedLast | kDXBitmapByteOrder16Little},
  };
  for (const auto &l : layouts) {
    // 16 pixels give 64 bytes a row for the 32-bit layouts and 128 for the 64-bit one.
    const size_t row = kSide * l.bits_per_pixel / 8;
    // The rows sit between two guards of 4096 bytes, and the whole buffer starts as 0x5A, so a
    // stray write before or after the rows shows up as a changed byte.
    std::vector<uint8_t> memory(2 * kGuard + kSide * row, 0x5A);
    uint8_t *rows = memory.data() + kGuard;
    auto untouched = [&] {
      for (uint8_t b : memory)
        if (b != 0x5A) return false;
      return true;
    };
    // row - 4 is just too short: 60 of 64 bytes, or 124 of 128. The two subtractions from zero
    // wrap to what a negative int becomes as size_t, and 1 << 31 is the first value past the
    // signed 32-bit maximum.
    for (size_t bytes_per_row : {size_t{8}, row - 4, size_t(0) - 64, size_t(0) - row, size_t{1} << 31, SIZE_MAX}) {
      EXPECT_FALSE(DXBitmapContextCreate(rows, kSide, kSide, l.bits_per_component, bytes_per_row, rgb.get(), l.info))
          << l.name << " " << bytes_per_row;
      // With no memory and 0 row bytes the context picks its own, so it is valid before it is
      // pointed at the bad rows.
      DXContextRef c = DXBitmapContextCreate(nullptr, kSide, kSide, l.bits_per_component, 0, rgb.get(), l.info);
      ASSERT_TRUE(c) << l.name;
      EXPECT_FALSE(DXBitmapContextSetData(c, 0, 0, kSide, kSide, rows, l.bits_per_component, l.bits_per_pixel,
                                          bytes_per_row))
          << l.name << " " << bytes_per_row;
      // Drawing after the refusal matters: a context that returned false but had still taken the
      // pointer would now write into the guarded memory.
      DXContextSetRGBFillColor(c, 1, 0, 0, 1);
      DXContextFillRect(c, DXRectMake(0, 0, kSide, kSide));
      // Released before the scan, so that pixels written out as late as the release would be
      // noticed too.
      DXContextRelease(c);
      EXPECT_TRUE(untouched()) << l.name << " " << bytes_per_row;
    }
    // A row that holds the pixels is taken, and drawn into within it.
    DXContextRef c = DXBitmapContextCreate(nullptr, kSide, kSide, l.bits_per_component, 0, rgb.get(), l.info);
    ASSERT_TRUE(c);
    EXPECT_TRUE(DXBitmapContextSetData(c, 0, 0, kSide, kSide, rows, l.bits_per_component, l.bits_per_pixel, row))
        << l.name;
    DXContextSetRGBFillColor(c, 1, 0, 0, 1);
    DXContextFillRect(c, DXRectMake(0, 0, kSide, kSide));
    // The memory is read only after the release, so a converted layout has had its last chance to
    // write its pixels out.
    DXContextRelease(c);
    for (size_t i = 0; i < memory.size(); i++) {
      // For 64-byte rows the inside runs from 4096 up to, but not including, 4096 + 16 × 64 =
      // 5120.
      const bool inside = i >= kGuard && i < kGuard + kSide * row;
      if (!inside) {
        ASSERT_EQ(memory[i], 0x5A) << l.name << " " << i;
      }
    }
    // Opaque red makes the first byte 0 in BGRA (blue) and 255 in RGBA, so neither can be mistaken
    // for the 0x5A filling.
    EXPECT_NE(rows[0], 0x5A) << l.name;
  }
}

TEST(DXBitmapContext, ImagesAreConvertedAndDrawnUpright) {
  // A 1 × 2 big-endian ARGB image: red on top, half-transparent blue below.
  const uint8_t pixels[8] = {255, 255, 0, 0, 128, 0, 0, 128};
  Ref<DXDataProvider> provider = DXDataProviderCreateWithData(nullptr, pixels, 8, nullptr);
  Ref<DXColorSpace> rgb = DXColorSpaceCreateDeviceRGB();
  Ref<DXImage> image = DXImageCreate(1, 2, 8, 32, 4, rgb.get(), kDXImageAlphaPremultipliedFirst, provider.get(),
                                     nullptr, false, kDXRenderingIntentDefault);
  ASSERT_TRUE(image);
  // 0xAA occurs in none of the expected results, so a pixel that was not drawn cannot pass. The
  // second row starts at byte 64 although a row has only 4 bytes of pixels.
  std::vector<uint8_t> memory(64 * 2, 0xAA);
  DXContextRef c = DXBitmapContextCreate(memory.data(), 1, 2, 8, 64, rgb.get(), kBGRA);
  ASSERT_TRUE(c);
  // Copy replaces what is there, alpha included. Blending over the 0xAA filling would instead
  // leave the lower blue near 128 + 170 × 127 / 255, about 213.
  DXContextSetBlendMode(c, kDXBlendModeCopy);
  DXContextDrawImage(c, DXRect{{0, 0}, {1, 2}}, image.get());
  DXContextRelease(c);
  // The image's top row lands at the start of the memory, with its bytes turned from A, R, G, B
  // into B, G, R, A.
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
  // Five 8-bit samples do not fit in a row of 4 bytes.
  EXPECT_FALSE(DXImageMaskCreate(5, 1, 8, 8, 4, provider.get(), nullptr, false));
  // The provider hands back the caller's own pointer and not a copy, so the samples have to
  // outlive it.
  EXPECT_EQ(DXDataProviderGetBytePtr(provider.get()), samples);
}

TEST(DXImageNotification, WillDeallocateCallbacksSeeTheImage) {
  // Static, so that the lambda can reach it without a capture and still convert to a plain
  // function pointer.
  static DXImage *seen = nullptr;
  auto callback = [](DXImage *image, void *) { seen = image; };
  DXImageAddWillDeallocateCallback(callback, nullptr);
  const uint8_t samples[1] = {0};
  Ref<DXDataProvider> provider = DXDataProviderCreateWithData(nullptr, samples, 1, nullptr);
  Ref<DXImage> mask = DXImageMaskCreate(1, 1, 8, 8, 1, provider.get(), nullptr, false);
  // Saved first, because the Ref is empty after the reset. The address is only compared
  // afterwards, never followed.
  DXImage *address = mask.get();
  mask = nullptr;
  EXPECT_EQ(seen, address);
  // Removed with the same function and pointer it was added with; left in place it could be called
  // for images of later tests.
  DXImageRemoveWillDeallocateCallback(callback, nullptr);
}

}  // namespace

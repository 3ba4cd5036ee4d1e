// Images rebuilt from luma and half-size chroma planes through the exported
// function, its colour-space tagging, its refusals and its threads.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

#include "helvin/JXYCbCrImage.h"
#include "platform/dizuzi/color_space.h"
#include "platform/dizuzi/data_provider.h"
#include "platform/dizuzi/image.h"
#include "platform/dizuzi/image_pixels.h"
#include "platform/runtime/autorelease_pool.h"

namespace {

// Splits a small synthetic RGB picture into a luma plane and two chroma planes of half its width
// and height, then has JXCreateDXImageRefFromYCbCrData join them again. The first test compares
// the rebuilt pixels with the original RGB. The others look at the colour space attached to the
// result, at the null returned for unusable planes, and at calls made from several threads at
// once. Both sizes are even, so every chroma sample averages a full 2 x 2 block.
constexpr int W = 8, H = 6;

// Rows are packed, with width as the bytes per row. The copying provider matters because the
// vectors in fixture() are gone by the time the images are read.
Ref<DXImage> plane(const std::vector<uint8_t>& bytes, int width, int height) {
  Ref<DXDataProvider> provider = DXDataProviderCreateWithCopyOfData(bytes.data(), bytes.size());
  Ref<DXColorSpace> gray = DXColorSpaceCreateDeviceGray();
  return DXImageCreate(width, height, 8, 8, width, gray.get(), kDXImageAlphaNone, provider.get(), nullptr, false,
                       kDXRenderingIntentDefault);
}

// Rounds and clamps before narrowing: 255.6 becomes 256 and then 255, where a bare cast of 256
// would wrap to 0.
uint8_t clamp8(double v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

// An RGB fixture with varied luma and chroma that changes by one step a
// pixel, split into a luma plane and 2 x 2 averaged chroma planes.
struct Fixture {
  std::vector<uint8_t> rgb;
  Ref<DXImage> y, cb, cr;
};

Fixture fixture() {
  Fixture f;
  std::vector<uint8_t> Y(W * H), Cb((W / 2) * (H / 2)), Cr((W / 2) * (H / 2));
  std::vector<double> cbFull(W * H), crFull(W * H);
  for (int j = 0; j < H; ++j)
    for (int i = 0; i < W; ++i) {
      // Luma runs from 60 to 179, u from 118 to 130 and v from 133 to 145. That keeps R, G and B
      // inside 0 to 255, so rounding is the only loss.
      const double y = 60 + (i * 37 + j * 53) % 120, u = 118 + i + j, v = 140 - i + j;
      const double r = y + 1.402 * (v - 128), g = y - 0.344136 * (u - 128) - 0.714136 * (v - 128),
                   b = y + 1.772 * (u - 128);
      const uint8_t R = clamp8(r), G = clamp8(g), B = clamp8(b);
      f.rgb.insert(f.rgb.end(), {R, G, B});
      // The planes come from the rounded R, G, B, the values the result is compared with, and not
      // from y, u, v. The first pixel has y 60, u 118, v 140, which gives RGB (77, 55, 42) and a
      // stored luma of 60.
      Y[j * W + i] = clamp8(0.299 * R + 0.587 * G + 0.114 * B);
      cbFull[j * W + i] = 128 - 0.168736 * R - 0.331264 * G + 0.5 * B;
      crFull[j * W + i] = 128 + 0.5 * R - 0.418688 * G - 0.081312 * B;
    }
  for (int j = 0; j < H / 2; ++j)
    for (int i = 0; i < W / 2; ++i) {
      double su = 0, sv = 0;
      for (int dj = 0; dj < 2; ++dj)
        for (int di = 0; di < 2; ++di) {
          su += cbFull[(2 * j + dj) * W + 2 * i + di];
          sv += crFull[(2 * j + dj) * W + 2 * i + di];
        }
      // The four chroma values are summed unrounded, so each sample is rounded just once.
      Cb[j * (W / 2) + i] = clamp8(su / 4);
      Cr[j * (W / 2) + i] = clamp8(sv / 4);
    }
  f.y = plane(Y, W, H);
  f.cb = plane(Cb, W / 2, H / 2);
  f.cr = plane(Cr, W / 2, H / 2);
  return f;
}

TEST(JXYCbCrPixels, PlanesRebuildTheRGBFixture) {
  MRAutoreleasePool pool;
  Fixture f = fixture();
  ASSERT_TRUE(f.y && f.cb && f.cr);
  Ref<DXImage> out = Ref<DXImage>::adopt(JXCreateDXImageRefFromYCbCrData(f.y.get(), f.cb.get(), f.cr.get(), nullptr, 0, 0));
  ASSERT_TRUE(out);
  ASSERT_EQ(out->width(), size_t{W});
  ASSERT_EQ(out->height(), size_t{H});
  std::vector<uint8_t> bgra(W * H * 4);
  ASSERT_TRUE(DXImageCopyPremultipliedBGRA(out.get(), nullptr, bgra.data(), W * 4));
  int worst = 0;
  for (int p = 0; p < W * H; ++p)
    for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(bgra[p * 4 + 2 - c] - f.rgb[p * 3 + c]));
  // Two levels leave room for the rounding of the planes and for chroma shared between
  // neighbouring pixels.
  EXPECT_LE(worst, 2);
}

TEST(JXYCbCrImage, ColourSpaceTagging) {
  MRAutoreleasePool pool;
  Fixture f = fixture();
  Ref<DXImage> plain = Ref<DXImage>::adopt(JXCreateDXImageRefFromYCbCrData(f.y.get(), f.cb.get(), f.cr.get(), nullptr, 0, 0));
  ASSERT_TRUE(plain);
  Ref<DXColorSpace> generic = DXColorSpaceCreateWithName(kDXColorSpaceGenericRGB);
  // Without a colour space argument the image is tagged generic RGB.
  EXPECT_TRUE(DXColorSpaceEqualToColorSpace(plain->colorSpace(), generic.get()));
  Ref<DXColorSpace> srgb = DXColorSpaceCreateWithName(kDXColorSpaceSRGB);
  Ref<DXImage> tagged = Ref<DXImage>::adopt(JXCreateDXImageRefFromYCbCrData(f.y.get(), f.cb.get(), f.cr.get(), srgb.get(), 0, 0));
  ASSERT_TRUE(tagged);
  EXPECT_TRUE(DXColorSpaceEqualToColorSpace(tagged->colorSpace(), srgb.get()));
}

TEST(JXYCbCrImage, RefusalsAndBayer) {
  MRAutoreleasePool pool;
  Fixture f = fixture();
  DXImage* y = f.y.get();
  DXImage* cb = f.cb.get();
  DXImage* cr = f.cr.get();
  const struct {
    DXImage *y, *cb, *cr;
  } cases[] = {{nullptr, cb, cr}, {y, nullptr, cr}, {y, cb, nullptr}, {nullptr, nullptr, nullptr},
               // Chroma planes of different sizes.
               {y, cb, y}};
  for (const auto& c : cases) EXPECT_EQ(JXCreateDXImageRefFromYCbCrData(c.y, c.cb, c.cr, nullptr, 0, 0), nullptr);
  // The planes are valid here; the NaN alone causes the refusal.
  EXPECT_EQ(JXCreateDXImageRefFromYCbCrData(y, cb, cr, nullptr, std::nan(""), 0), nullptr);
  EXPECT_EQ(JXGetDXImageRefFromBayerData(), nullptr);
}

TEST(JXYCbCrImage, ThreadsEachGetTheirColourSpace) {
  Fixture f = fixture();
  Ref<DXColorSpace> spaces[2] = {DXColorSpaceCreateWithName(kDXColorSpaceSRGB),
                                 DXColorSpaceCreateWithName(kDXColorSpaceGenericRGBLinear)};
  std::vector<int> wrong(4, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      // Neighbouring threads ask for different spaces, so a space kept in shared state would turn
      // up in another thread's image.
      for (int k = 0; k < 10; ++k) {
        MRAutoreleasePool pool;
        DXColorSpace* want = spaces[t % 2].get();
        Ref<DXImage> out =
            Ref<DXImage>::adopt(JXCreateDXImageRefFromYCbCrData(f.y.get(), f.cb.get(), f.cr.get(), want, 0, 0));
        // Each thread counts in its own element, and the totals are checked after the joins.
        if (!out || !DXColorSpaceEqualToColorSpace(out->colorSpace(), want)) ++wrong[t];
      }
    });
  for (auto& t : threads) t.join();
  for (int w : wrong) EXPECT_EQ(w, 0);
}

}  // namespace

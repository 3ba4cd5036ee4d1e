/*
 * Checks when data providers, images and image blocks let go of the memory lent to them, and which
 * descriptions they refuse. The tests pass a counter as the info pointer, and the release
 * callbacks bump it, so a count read before and after the last reference goes shows when the
 * release ran. Providers and images are dropped by their Ref, and an image holds its provider, so
 * the provider's callback waits for the image. Blocks are plain references and need an explicit
 * release call.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/dizuzi/image.h"

namespace {

struct Released {
  int count = 0;
  const void *data = nullptr;
  size_t size = 0;
};

// Only records its arguments and frees nothing, because the buffers belong to vectors in the
// tests.
void note_release(void *info, const void *data, size_t size) {
  auto *r = static_cast<Released *>(info);
  r->count++;
  r->data = data;
  r->size = size;
}

TEST(DXDataProvider, WithDataCallsItsReleaseOnce) {
  Released released;
  std::vector<unsigned char> bytes(64, 1);
  {
    Ref<DXDataProvider> p = DXDataProviderCreateWithData(&released, bytes.data(), bytes.size(), note_release);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->bytes(), bytes.data());
    EXPECT_EQ(p->size(), 64u);
    // A second reference to the same provider, so two must go at the end of the scope and still
    // cause a single release.
    Ref<DXDataProvider> other = p;
    EXPECT_EQ(released.count, 0);
  }
  EXPECT_EQ(released.count, 1);
  EXPECT_EQ(released.data, bytes.data());
  EXPECT_EQ(released.size, 64u);
  // A refused creation does not call the release, so the count stays at 1 and the caller still
  // owns its data.
  EXPECT_FALSE(DXDataProviderCreateWithData(&released, nullptr, 4, note_release));
  EXPECT_EQ(released.count, 1);
}

TEST(DXDataProvider, CopyOfData) {
  std::vector<unsigned char> bytes = {1, 2, 3};
  Ref<DXDataProvider> p = DXDataProviderCreateWithCopyOfData(bytes.data(), 3);
  ASSERT_TRUE(p);
  EXPECT_NE(p->bytes(), bytes.data());
  // Changing the original after the copy must not show through the provider.
  bytes[0] = 9;
  EXPECT_EQ(static_cast<const unsigned char *>(p->bytes())[0], 1);
  EXPECT_FALSE(DXDataProviderCreateWithCopyOfData(nullptr, 3));
}

TEST(DXImage, CreateChecksTheDescription) {
  Ref<DXColorSpace> rgb = DXColorSpaceCreateDeviceRGB();
  // 48 bytes, exactly the 3 rows of 16 bytes that the 4 x 3 image needs. The case with 4 rows
  // would need 64 and is refused.
  std::vector<unsigned char> bytes(4 * 4 * 3);
  Ref<DXDataProvider> p = DXDataProviderCreateWithData(nullptr, bytes.data(), bytes.size(), nullptr);
  Ref<DXImage> image = DXImageCreate(4, 3, 8, 32, 16, rgb.get(), kDXImageAlphaPremultipliedFirst | kDXBitmapByteOrder32Little,
                                     p.get(), nullptr, true, kDXRenderingIntentDefault);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width(), 4u);
  EXPECT_EQ(image->height(), 3u);
  EXPECT_EQ(image->bytesPerRow(), 16u);
  EXPECT_EQ(image->dataProvider(), p.get());
  EXPECT_EQ(image->colorSpace(), rgb.get());
  EXPECT_TRUE(image->shouldInterpolate());
  EXPECT_EQ(image->decode(), nullptr);

  // Each entry spoils one value of a description that otherwise fits, so a refusal points to a
  // single check.
  struct Bad {
    size_t w, h, bpc, bpp, row;
    uint32_t info;
  } bad[] = {
      {0, 3, 8, 32, 16, 2},   // no pixels
      {4, 3, 3, 32, 16, 2},   // bits per component
      {4, 3, 8, 24, 16, 2},   // 24 bits cannot hold three components and alpha
      {4, 3, 8, 32, 15, 2},   // rows shorter than four pixels
      {4, 4, 8, 32, 16, 2},   // more rows than the provider has
      {4, 3, 8, 32, 16, 9},   // no such alpha placement
  };
  for (const Bad &b : bad) {
    EXPECT_FALSE(DXImageCreate(b.w, b.h, b.bpc, b.bpp, b.row, rgb.get(), b.info, p.get(), nullptr,
                               false, kDXRenderingIntentDefault));
  }
  EXPECT_FALSE(DXImageCreate(4, 3, 8, 32, 16, nullptr, 2, p.get(), nullptr, false, kDXRenderingIntentDefault));
  EXPECT_FALSE(DXImageCreate(4, 3, 8, 32, 16, rgb.get(), 2, nullptr, nullptr, false, kDXRenderingIntentDefault));
  // The image keeps the provider alive.
  Released released;
  Ref<DXDataProvider> q = DXDataProviderCreateWithData(&released, bytes.data(), bytes.size(), note_release);
  // Also shows that 24 bits per pixel is accepted when there is no alpha: 3 rows of 12 bytes take
  // 36 of the 48.
  Ref<DXImage> held = DXImageCreate(4, 3, 8, 24, 12, rgb.get(), kDXImageAlphaNone, q.get(), nullptr,
                                    false, kDXRenderingIntentDefault);
  ASSERT_TRUE(held);
  // Drops the test's own reference, leaving the image as the only holder.
  q = Ref<DXDataProvider>();
  EXPECT_EQ(released.count, 0);
  held = Ref<DXImage>();
  EXPECT_EQ(released.count, 1);
}

void count_block(void *info) { ++*static_cast<int *>(info); }

TEST(DXImageBlock, ReleaseCallsTheCallback) {
  int released = 0;
  unsigned char data[16];
  DXImageBlockCallbacks callbacks = {0, count_block};
  DXImageBlockRef block = DXImageBlockCreate(data, 8, &released, &callbacks, DXRect{{1, 2}, {2, 2}});
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(DXImageBlockGetData(block), data);
  EXPECT_EQ(DXImageBlockGetBytesPerRow(block), 8u);
  EXPECT_EQ(DXImageBlockGetRect(block).origin.y, 2);
  DXImageBlockRelease(block);
  EXPECT_EQ(released, 1);
  EXPECT_EQ(DXImageBlockCreate(nullptr, 8, &released, &callbacks, DXRect{}), nullptr);
}

}  // namespace

// Render images of platform images: which layouts are referenced, copied
// or redrawn, the logged reasons of copies, and the cache.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "helvin/LVDebug.h"
#include "platform/dizuzi/image_mask.h"
#include "render/images/image_from_dximage.h"
#include "render/images/pixel_format.h"
#include "tests/render/render_test_support.h"
#include "toolkit/color.h"
#include "toolkit/debug_flags.h"

namespace {

using namespace LV::Render;

// Builds small platform images over byte buffers, turns them into render images and checks whether
// the pixels are referenced or copied, and which reason is logged for a copy. The fixture switches
// copy logging on and compares the log captured around create_image whole, while the cache test
// goes through copy_image. A Source must stay alive, and be moved rather than copied, while its
// image is in use: the provider points straight into the vector's buffer without owning it.
struct Source {
  std::vector<uint8_t> bytes;
  Ref<DXDataProvider> provider;
  Ref<DXImage> image;
};

Source make_image(size_t w, size_t h, size_t bpc, size_t bpp, uint32_t info, DXColorSpace *space,
                  const double *decode = nullptr) {
  Source s;
  // Rows are padded to a multiple of 16 bytes: 10 pixels at 32 bpp take 40 bytes and become (40 +
  // 15) & ~15 = 48. Buffer size and image must use the same figure.
  const size_t rb = (w * bpp / 8 + 15) & ~size_t(15);
  // One value in all bytes looks the same in any component order, so a copy that only reorders
  // pixels still shows 0x40, while colour matching can be told apart.
  s.bytes.assign(rb * h, 0x40);
  s.provider = DXDataProviderCreateWithData(nullptr, s.bytes.data(), s.bytes.size(), nullptr);
  s.image = DXImageCreate(w, h, bpc, bpp, rb, space, info, s.provider.get(), decode, true, kDXRenderingIntentDefault);
  return s;
}

Source make_mask(size_t w, size_t h, const double *decode) {
  Source s;
  // Mask rows are not padded: one byte per pixel gives w bytes a row.
  s.bytes.assign(w * h, 0x80);
  s.provider = DXDataProviderCreateWithData(nullptr, s.bytes.data(), s.bytes.size(), nullptr);
  s.image = DXImageMaskCreate(w, h, 8, 8, w, s.provider.get(), decode, true);
  return s;
}

std::string pointer_text(const void *p) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%p", p);
  return buffer;
}

// Captures what a creation logs with copy logging on.
class ImageCopies : public testing::Test {
 protected:
  void SetUp() override { LVSetDebugFlags(kLVDebugLogImageCopies, kLVDebugLogImageCopies); }
  void TearDown() override { LVSetDebugFlags(kLVDebugLogImageCopies, 0); }

  std::string created(DXImage *image, DXColorSpace *space, bool mipmap, Ref<Image> *out = nullptr) {
    EXPECT_TRUE(image);
    Ref<Image> made;
    // The conversion runs on each call here, so a test can pass one image several times with
    // different targets and find the reason logged each time; copy_image could answer from the
    // cache.
    std::string log = render_test::captured_log([&] { made = create_image(image, space, mipmap); });
    EXPECT_TRUE(made);
    if (!made) ADD_FAILURE() << "no image";
    if (out) *out = made;
    return log;
  }
  // Includes the prefix and the newline because logs are compared whole: a second line or another
  // reason fails the test.
  std::string message(DXImage *image, const std::string &reason) {
    return "Lumavis: copied DXImageRef " + pointer_text(image) + " - " + reason + "\n";
  }
};

TEST_F(ImageCopies, NativeLayoutsAreReferenced) {
  DXColorSpace *rgb = LVGetColorSpace(kLVColorSpaceDeviceRGB);
  Source s = make_image(10, 4, 8, 32, kDXBitmapByteOrder32Little | kDXImageAlphaPremultipliedFirst, rgb);
  Ref<Image> image;
  EXPECT_EQ(created(s.image.get(), rgb, false, &image), "");
  EXPECT_EQ(image->format(), uint32_t(kFormatBGRA8888));
  EXPECT_EQ(image->data(0), s.bytes.data());
  EXPECT_FALSE(image->flags() & Texture::kFlagOwnMemory);
  Source x = make_image(10, 4, 8, 32, kDXBitmapByteOrder32Little | kDXImageAlphaNoneSkipFirst, rgb);
  EXPECT_EQ(created(x.image.get(), rgb, false, &image), "");
  EXPECT_EQ(image->format(), uint32_t(kFormatBRGX8888));
  Source p = make_image(10, 4, 5, 16, kDXBitmapByteOrder16Little | kDXImageAlphaNoneSkipFirst, rgb);
  EXPECT_EQ(created(p.image.get(), rgb, false, &image), "");
  EXPECT_EQ(image->format(), uint32_t(kFormatBGRX5551));
}

TEST_F(ImageCopies, MipmapsAreCopied) {
  DXColorSpace *rgb = LVGetColorSpace(kLVColorSpaceDeviceRGB);
  Source s = make_image(40, 20, 8, 32, kDXBitmapByteOrder32Little | kDXImageAlphaPremultipliedFirst, rgb);
  // The one-level image made first must not satisfy the mipmap request that follows for the same
  // platform image.
  Ref<Image> image = copy_image(s.image.get(), rgb, false);
  EXPECT_EQ(image->levels(), 1u);
  std::string log = render_test::captured_log([&] { image = copy_image(s.image.get(), rgb, true); });
  EXPECT_EQ(log, message(s.image.get(), "mipmap generation"));
  EXPECT_EQ(image->levels(), 3u);
  EXPECT_TRUE(image->flags() & Texture::kFlagOwnMemory);
  EXPECT_TRUE(image->flags() & Texture::kFlagMipmapRequest);
  EXPECT_NE(image->data(0), s.bytes.data());
  EXPECT_EQ(image->data(0)[0], 0x40);
  // Averaging equal bytes leaves them equal, so 0x40 at level 2 shows that the smaller levels were
  // filled too.
  EXPECT_EQ(image->data(2)[0], 0x40);
}

TEST_F(ImageCopies, EveryReasonIsLogged) {
  DXColorSpace *rgb = LVGetColorSpace(kLVColorSpaceDeviceRGB);
  DXColorSpace *srgb = LVGetColorSpace(kLVColorSpaceSRGB);
  DXColorSpace *generic = LVGetColorSpace(kLVColorSpaceGenericRGB);
  DXColorSpace *gray = LVGetColorSpace(kLVColorSpaceDeviceGray);
  // For a mask, decode {1, 0} makes a sample of 255 paint fully, so the samples already are
  // coverage and can be referenced. With {0, 1} a sample of 0 paints, and the pixels have to be
  // inverted.
  const double one_zero[2] = {1, 0}, zero_one[2] = {0, 1};
  // Maps each component onto itself, yet its mere presence is expected to force a copy.
  const double rgb_decode[6] = {0, 1, 0, 1, 0, 1};

  // Without a byte order flag alpha comes first in memory, the reverse of the little-endian
  // layout, so the pixels are reordered into a buffer the render image owns.
  Source big = make_image(4, 4, 8, 32, kDXImageAlphaPremultipliedFirst, rgb);
  Ref<Image> image;
  EXPECT_EQ(created(big.image.get(), rgb, false, &image), message(big.image.get(), "non-native format (0)"));
  EXPECT_EQ(image->format(), uint32_t(kFormatBGRA8888));
  EXPECT_TRUE(image->flags() & Texture::kFlagOwnMemory);

  Source last = make_image(4, 4, 8, 32, kDXImageAlphaPremultipliedLast, rgb);
  EXPECT_EQ(created(last.image.get(), rgb, false), message(last.image.get(), "bad image format (32 bpp, 8 bpc, 1 info)"));

  Source decoded = make_image(4, 4, 8, 32, kDXImageAlphaNoneSkipFirst, rgb, rgb_decode);
  EXPECT_EQ(created(decoded.image.get(), rgb, false), message(decoded.image.get(), "decode or mask"));

  Source grey = make_image(4, 4, 8, 8, kDXImageAlphaNone, gray);
  EXPECT_EQ(created(grey.image.get(), rgb, false), message(grey.image.get(), "non-RGB color model"));

  Source matched = make_image(4, 4, 8, 32, kDXBitmapByteOrder32Little | kDXImageAlphaNoneSkipFirst, generic);
  EXPECT_EQ(created(matched.image.get(), srgb, false, &image), message(matched.image.get(), "needs color matching"));
  EXPECT_EQ(image->format(), uint32_t(kFormatBRGX8888));
  EXPECT_TRUE(DXColorSpaceEqualToColorSpace(image->color_space(), srgb));
  // Matching generic RGB to sRGB has to alter the fill value; the device and null targets below
  // leave it at 0x40.
  EXPECT_NE(image->data(0)[0], 0x40);
  // With a device or null target the image is redrawn but its colours are
  // not matched.
  EXPECT_EQ(created(matched.image.get(), rgb, false, &image), message(matched.image.get(), "needs color matching"));
  EXPECT_EQ(image->data(0)[0], 0x40);
  EXPECT_EQ(created(matched.image.get(), nullptr, false, &image), message(matched.image.get(), "needs color matching"));
  EXPECT_EQ(image->data(0)[2], 0x40);
  EXPECT_EQ(image->color_space(), nullptr);

  Source mask = make_mask(4, 4, one_zero);
  EXPECT_EQ(created(mask.image.get(), rgb, false, &image), "");
  EXPECT_EQ(image->format(), uint32_t(kFormatS8));
  // A mask carries no colours, so the target space passed in is not kept.
  EXPECT_EQ(image->color_space(), nullptr);
  Source inverted = make_mask(4, 4, zero_one);
  EXPECT_EQ(created(inverted.image.get(), rgb, false, &image), message(inverted.image.get(), "bad decode array"));
  EXPECT_EQ(image->format(), uint32_t(kFormatBGRA8888));
  EXPECT_EQ(image->data(0)[3], 0x7F);  // coverage 1 - 0x80/255
}

TEST_F(ImageCopies, NothingIsLoggedWithTheFlagOff) {
  LVSetDebugFlags(kLVDebugLogImageCopies, 0);
  DXColorSpace *rgb = LVGetColorSpace(kLVColorSpaceDeviceRGB);
  Source big = make_image(4, 4, 8, 32, kDXImageAlphaPremultipliedFirst, rgb);
  EXPECT_EQ(created(big.image.get(), rgb, false), "");
}

TEST(ImageCache, SameImageSameResultUntilDeallocated) {
  DXColorSpace *rgb = LVGetColorSpace(kLVColorSpaceDeviceRGB);
  Source s = make_image(8, 8, 8, 32, kDXBitmapByteOrder32Little | kDXImageAlphaPremultipliedFirst, rgb);
  Ref<Image> a = copy_image(s.image.get(), rgb, false);
  Ref<Image> b = copy_image(s.image.get(), rgb, false);
  EXPECT_EQ(a.get(), b.get());
  // A null target is served by the entry made for device RGB.
  EXPECT_EQ(copy_image(s.image.get(), nullptr, false).get(), a.get());
  Ref<Image> mip = copy_image(s.image.get(), rgb, true);
  EXPECT_NE(mip.get(), a.get());
  // The mipmapped image has taken the first one's place in the cache and also serves requests
  // without mipmaps.
  EXPECT_EQ(copy_image(s.image.get(), rgb, false).get(), mip.get());
  // The referenced pixels stay valid while the render image lives.
  const uint32_t refs_before = a->refcount();
  s.image = nullptr;
  EXPECT_EQ(a->refcount(), refs_before);
  EXPECT_EQ(a->data(0), s.bytes.data());
  a = nullptr;
  b = nullptr;
  EXPECT_EQ(mip->refcount(), 1u);  // the cache let go of it
}

}  // namespace

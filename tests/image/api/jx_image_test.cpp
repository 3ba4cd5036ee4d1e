/*
 * Checks the basic behaviour of images: construction from a graphics image or a colour, the shared
 * empty and noise images, and the transforms, crops and composites derived from an image. Many
 * checks compare pointers, because an operation that changes nothing is expected to hand back its
 * receiver. Others read the extent of the result, and a few look at the engine image underneath
 * for its format and flags.
 */
#include "image/api/jx_image.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "image/api/jx_color.h"
#include "image/api/jx_filter_shape.h"
#include "image/api/noise_bytes.h"
#include "image/engine/format.h"
#include "image/engine/nodes/image_nodes.h"
#include "platform/dizuzi/geometry.h"
#include "tests/image/api/api_test_support.h"

using namespace api_test;

TEST(JXImage, MadeFromA2DGraphicsImage) {
  Ref<DXImage> source = rgba_image(10, 6);
  Ref<JXImage> img = JXImage::imageWithDXImage(source.get());
  ASSERT_TRUE(img);
  DXRect e = img->extent();
  EXPECT_EQ(e.size.width, 10);
  EXPECT_EQ(e.size.height, 6);
  EXPECT_EQ(img->colorSpace(), source->colorSpace());
  EXPECT_EQ(img->definition()->extent().size.width, 10);
  EXPECT_FALSE(img->opaqueShape());  // the image has alpha
  EXPECT_FALSE(JXImage::imageWithDXImage(nullptr));
  // Copying gives the same object, so user information or a cache hint set through the copy is
  // seen through the original too.
  EXPECT_EQ(img->copy().get(), img.get());
  Ref<MRObject> info = MRMake<MRObject>();
  img->setUserInfo(info.get());
  EXPECT_EQ(img->userInfo(), info.get());
  img->setCacheHint(false);
  EXPECT_FALSE(img->cacheHint());
}

TEST(JXImage, ColoursAndTheSharedImages) {
  // A fully transparent colour still gives an image object, but one with a null extent; only a
  // null colour gives no image.
  Ref<JXImage> clear = JXImage::imageWithColor(JXColor::colorWithRed(1, 0, 0, 0).get());
  ASSERT_TRUE(clear);
  EXPECT_TRUE(DXRectIsNull(clear->extent()));
  Ref<JXImage> red = JXImage::imageWithColor(JXColor::colorWithRed(1, 0, 0, 1).get());
  EXPECT_TRUE(DXRectIsInfinite(red->extent()));
  ASSERT_TRUE(red->opaqueShape());
  EXPECT_FALSE(JXImage::imageWithColor(nullptr));
  // Only an alpha above 0 covers anything: NaN is not, and negative alpha
  // is not either.
  for (double alpha : {std::nan(""), -std::nan(""), -0.5, -0.0}) {
    // NaN compares false with everything, so a test for alpha <= 0 would let it through as a
    // visible colour. Asking for alpha > 0 turns away NaN, negatives and -0.0 alike.
    Ref<JXImage> none = JXImage::imageWithColor(JXColor::colorWithRed(1, 0, 0, alpha).get());
    ASSERT_TRUE(none) << alpha;
    EXPECT_TRUE(DXRectIsNull(none->extent())) << alpha;
  }

  EXPECT_EQ(JXImage::emptyImage(), JXImage::emptyImage());
  EXPECT_EQ(JXImage::nullImage(), JXImage::emptyImage());
  EXPECT_TRUE(DXRectIsNull(JXImage::emptyImage()->extent()));
}

TEST(JXImage, DerivedImagesAndTheReceiverItself) {
  Ref<JXImage> img = image(10, 10);
  // The four calls here have nothing to do: an identity transform, no background, no region and an
  // unbounded shape. Each returns the receiver, not a new image.
  EXPECT_EQ(img->imageByApplyingTransform(DXAffineTransform{1, 0, 0, 1, 0, 0}).get(), img.get());
  EXPECT_EQ(img->imageByCompositingOverImage(nullptr).get(), img.get());
  EXPECT_EQ(img->imageByCroppingToRegion(nullptr).get(), img.get());
  EXPECT_EQ(img->imageByCroppingToShape(JXFilterShape::shapeWithRect(DXRectInfinite).get()).get(), img.get());

  // Scaling by 2 and shifting by 5 maps x from 0..10 to 5..25, hence origin 5 and width 20.
  Ref<JXImage> moved = img->imageByApplyingTransform(DXAffineTransform{2, 0, 0, 2, 5, 0});
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->extent().origin.x, 5);
  EXPECT_EQ(moved->extent().size.width, 20);
  Ref<JXImage> cropped = img->_imageByCroppingToRect(DXRect{{2, 2}, {3, 3}});
  ASSERT_TRUE(cropped);
  EXPECT_EQ(cropped->extent().size.width, 3);
  // This rectangle contains the whole extent, so nothing is cut and the receiver comes back. The
  // next one halves the width and must give a new image.
  EXPECT_EQ(img->imageByCroppingToRect(DXRect{{-1, -1}, {20, 20}}).get(), img.get());
  Ref<JXImage> whole = img->imageByCroppingToRect(DXRect{{0, 0}, {5, 10}});
  ASSERT_TRUE(whole);
  EXPECT_NE(whole.get(), img.get());
  EXPECT_EQ(whole->extent().size.width, 5);
  Ref<JXImage> by_shape = img->imageByCroppingToShape(JXFilterShape::shapeWithRect(DXRect{{0, 0}, {4, 4}}).get());
  ASSERT_TRUE(by_shape);
  EXPECT_EQ(by_shape->extent().size.height, 4);
  Ref<JXImage> over = img->imageByCompositingOverImage(moved.get());
  ASSERT_TRUE(over);
  // The composite covers both inputs: 0..10 and 5..25 together span 0..25.
  EXPECT_EQ(over->extent().size.width, 25);
  Ref<JXImage> promoted = img->promotedImage(FE_FORMAT_RGBA_F);
  ASSERT_TRUE(promoted);
  EXPECT_EQ(fe_image_get_format(promoted->_feImage()), static_cast<uint32_t>(FE_FORMAT_RGBA_F));
}

TEST(JXImage, ImagesThatHoldNo2DGraphicsImageHaveNoRepresentation) {
  Ref<JXImage> img = image(8, 8);
  EXPECT_FALSE(JXImage::imageWithColor(JXColor::colorWithRed(1, 0, 0).get())->dxImageRepresentation());
  // A transformed image is not its source, so it answers no graphics image.
  EXPECT_FALSE(img->imageByApplyingTransform(DXAffineTransform{2, 0, 0, 2, 0, 0})->dxImageRepresentation());
}

TEST(JXImage, NoiseIsTheSeededSequenceAndLeavesTheProcessGeneratorAlone) {
  JXImage* noise = JXImage::noiseImage();
  ASSERT_NE(noise, nullptr);
  // The noise image is shared: a second request gives the same object.
  EXPECT_EQ(JXImage::noiseImage(), noise);
  EXPECT_EQ(noise->extent().size.width, 256);
  EXPECT_EQ(noise->extent().size.height, 256);
  EXPECT_EQ(fe_image_get_format(noise->_feImage()), static_cast<uint32_t>(FE_FORMAT_ARGB_8));
  EXPECT_TRUE(noise->_feImage()->flags & FE_IMAGE_INFINITE_ROI);

  unsigned char bytes[64];
  // The first value after seeding with 7 is recorded, then the generator is seeded again. If
  // making the noise drew from it or reseeded it, the next random() would no longer give that
  // value.
  srandom(7);
  long expected_next = random();
  srandom(7);
  JXNoiseBytes(bytes, sizeof bytes);
  EXPECT_EQ(random(), expected_next);  // the process generator did not move
  srandom(42);
  // Each noise byte is the low 8 bits of one draw after seeding with 42, in order. Seeding here
  // has to wait until the check above, which needs the generator where it was left.
  for (unsigned char b : bytes) EXPECT_EQ(b, static_cast<unsigned char>(random() & 0xFF));
}

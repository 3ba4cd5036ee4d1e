/*
 * Checks images built over raw pixel memory: which layouts are accepted, what the colour-space
 * forms answer, how changed pixels reach a later render, and what the opaque area and source image
 * come back as. The tests that draw follow one path: bytes go into a data object, an image is made
 * over it, and a bitmap context renders that image into a vector. Null colour-space options on
 * both image and context let source bytes be compared directly with the result. Where pixels
 * change, the order is write, invalidate, render.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "helvin/JXImageFormats.h"
#include "image/api/jx_bitmap_context.h"
#include "image/api/jx_filter_shape.h"
#include "image/api/jx_image.h"
#include "platform/dizuzi/color_space.h"
#include "platform/razador/data.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/null.h"
#include "platform/razador/string.h"
#include "platform/runtime/autorelease_pool.h"
#include "tests/image/api/api_test_support.h"

using api_test::S;

// The layout must hold what it describes; anything else gives no image.
TEST(JXImageBitmapData, LayoutIsChecked) {
  MRAutoreleasePool pool;
  Ref<MRData> data = MRData::dataWithBytes(std::vector<uint8_t>(400).data(), 400);
  // Each layout is judged against the same 400 bytes. An RGBA8 row of 10 pixels needs 40 bytes, so
  // a stride of 39 fails. A stride of 44 fits 9 rows (396 bytes) but not 10 (440). RGBAf takes 16
  // bytes a pixel, so 160 is its smallest stride for this width and 150 is refused.
  struct Case {
    size_t rowBytes;
    double width, height;
    int32_t format;
    bool made;
  } cases[] = {
      {40, 10, 10, kJXFormatRGBA8, true},
      {40, 10.7, 3.2, kJXFormatRGBA8, true},
      {44, 10, 9, kJXFormatRGBA8, true},
      {44, 10, 10, kJXFormatRGBA8, false},       // data shorter than the rows
      {39, 10, 10, kJXFormatRGBA8, false},       // rows shorter than the width
      {10, 10, 10, kJXFormatI8, true},
      {160, 10, 2, kJXFormatRGBAf, true},
      {150, 10, 2, kJXFormatRGBAf, false},
      {40, 10, 10, 0, false},                    // no format
      {40, 10, 10, 35, false},                   // not a format
      {40, 10, 10, -3, false},
      {40, -1, 10, kJXFormatRGBA8, false},
      {40, 10, NAN, kJXFormatRGBA8, false},
      {40, 10, 1e12, kJXFormatRGBA8, false},
      {SIZE_MAX, 10, 10, kJXFormatRGBA8, false},
  };
  for (const Case& c : cases) {
    // Sizes are doubles, so NaN, negative and huge values can reach the factory. The SIZE_MAX
    // stride times 10 rows does not fit in size_t, so a size check cannot rely on a plain product.
    Ref<JXImage> image =
        JXImage::imageWithBitmapData(data.get(), c.rowBytes, DXSizeMake(c.width, c.height), c.format);
    EXPECT_EQ(static_cast<bool>(image), c.made) << c.rowBytes << " " << c.width << "x" << c.height << " " << c.format;
    // Testing c.made as well keeps a wrongly accepted layout to the one failure reported above,
    // without comparing an extent that has no expected value.
    if (image && c.made) {
      // Fractional sizes are cut down to whole pixels: 10.7 x 3.2 gives an extent of 10 x 3.
      EXPECT_TRUE(DXRectEqualToRect(image->extent(), DXRectMake(0, 0, std::floor(c.width), std::floor(c.height))));
      EXPECT_FALSE(image->dxImageRepresentation());
    }
  }
  EXPECT_FALSE(JXImage::imageWithBitmapData(nullptr, 40, DXSizeMake(1, 1), kJXFormatRGBA8));
}

// The colour-space form sets the option and the metadata; the data object
// lives as long as the pixels.
TEST(JXImageBitmapData, ColorSpaceAndDataLifetime) {
  MRAutoreleasePool pool;
  Ref<DXColorSpace> rgb = DXColorSpaceCreateDeviceRGB();
  std::vector<uint8_t> bytes(4 * 4 * 4, 0x80);
  Ref<JXImage> image;
  {
    // The test's own reference to the data ends with this block, so the colour-space query further
    // down runs on an image that has outlived it.
    Ref<MRData> data = MRData::dataWithBytes(bytes.data(), bytes.size());
    image = JXImage::imageWithBitmapData_colorSpace(data.get(), 16, DXSizeMake(4, 4), kJXFormatRGBA8, rgb.get());
    ASSERT_TRUE(image);
  }
  EXPECT_EQ(image->colorSpace(), rgb.get());
  // Passing a null colour space still makes an image; it just answers null for its colour space.
  Ref<JXImage> plain =
      JXImage::imageWithBitmapData_colorSpace(MRData::dataWithBytes(bytes.data(), 64).get(), 16, DXSizeMake(4, 4),
                                              kJXFormatRGBA8, nullptr);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->colorSpace(), nullptr);

  // The destination starts at 0 while the source is 0x80 throughout, so a render that draws
  // nothing cannot pass the comparison.
  std::vector<uint8_t> dest(64, 0);
  Ref<MRDictionary> options = MRDictionary::dictionaryWithPairs({{S("output_color_space").get(), MRNull::null()},
                                                                 {S("working_color_space").get(), MRNull::null()}});
  Ref<JXBitmapContext> context =
      JXBitmapContext::contextWithBitmap(dest.data(), 16, DXRectMake(0, 0, 4, 4), kJXFormatRGBA8, options.get());
  ASSERT_TRUE(context);
  // A null under this key leaves the image's values unmatched. Together with the null output and
  // working spaces of the context, it is what allows all 64 bytes to be compared exactly.
  Ref<MRDictionary> no_matching = MRDictionary::dictionaryWithPairs({{S("color_space").get(), MRNull::null()}});
  Ref<JXImage> unmatched = JXImage::imageWithBitmapData(MRData::dataWithBytes(bytes.data(), 64).get(), 16,
                                                        DXSizeMake(4, 4), kJXFormatRGBA8, no_matching.get());
  context->render(unmatched.get());
  EXPECT_EQ(dest, bytes);
}

// A changed rectangle of the pixels is drawn anew after it is invalidated.
TEST(JXImageBitmapData, InvalidatedPixelsAreReadAgain) {
  MRAutoreleasePool pool;
  // The data stays mutable and the test keeps its reference, so the same memory can be rewritten
  // behind the image between renders.
  Ref<MRMutableData> data = MRMutableData::dataWithLength(4 * 2 * 4);
  std::memset(data->mutableBytes(), 0x40, data->length());
  Ref<JXImage> image = JXImage::imageWithBitmapData(
      data.get(), 16, DXSizeMake(4, 2), kJXFormatRGBA8,
      MRDictionary::dictionaryWithPairs({{S("color_space").get(), MRNull::null()}}).get());
  ASSERT_TRUE(image);
  Ref<MRDictionary> options = MRDictionary::dictionaryWithPairs({{S("output_color_space").get(), MRNull::null()},
                                                                 {S("working_color_space").get(), MRNull::null()}});
  std::vector<uint8_t> dest(32, 0);
  Ref<JXBitmapContext> context =
      JXBitmapContext::contextWithBitmap(dest.data(), 16, DXRectMake(0, 0, 4, 2), kJXFormatRGBA8, options.get());
  ASSERT_TRUE(context);
  context->render(image.get());
  EXPECT_EQ(dest[0], 0x40);
  std::memset(data->mutableBytes(), 0x90, data->length());
  // Invalidating comes after the write and before the next render; the image has no other notice
  // that its memory changed.
  image->invalidateRect(DXRectMake(0, 0, 4, 2));
  context->render(image.get());
  EXPECT_EQ(dest[0], 0x90);
  // Byte 31 is the last of the second row (16 + 15), so together with byte 0 it shows that both
  // ends of the rectangle were redrawn.
  EXPECT_EQ(dest[31], 0x90);
  std::memset(data->mutableBytes(), 0x20, data->length());
  image->invalidateShape(nullptr);  // everything
  context->render(image.get());
  EXPECT_EQ(dest[17], 0x20);
}

// The opaque area given is the one the image answers; a shape without a
// region stands for the whole plane.
TEST(JXImageBitmapData, OpaqueShapeIsSet) {
  MRAutoreleasePool pool;
  Ref<MRData> data = MRData::dataWithBytes(std::vector<uint8_t>(64).data(), 64);
  Ref<JXImage> image = JXImage::imageWithBitmapData(data.get(), 16, DXSizeMake(4, 4), kJXFormatRGBA8);
  ASSERT_TRUE(image);
  // No opaque area is assumed for a format with alpha until one is set.
  EXPECT_FALSE(image->opaqueShape());
  image->setOpaqueShape(JXFilterShape::shapeWithRect(DXRectMake(1, 1, 2, 2)).get());
  Ref<JXFilterShape> opaque = image->opaqueShape();
  ASSERT_TRUE(opaque);
  EXPECT_TRUE(DXRectEqualToRect(opaque->extent(), DXRectMake(1, 1, 2, 2)));
  image->setOpaqueShape(JXFilterShape::shapeWithRect(DXRectInfinite).get());
  opaque = image->opaqueShape();
  ASSERT_TRUE(opaque);
  // Containment is tested instead of equality, so the test does not depend on how an unbounded
  // extent is represented.
  EXPECT_TRUE(DXRectContainsRect(opaque->extent(), DXRectMake(-1e6, -1e6, 2e6, 2e6)));
}

// An image made from a 2D-graphics image answers that image.
TEST(JXImageBitmapData, DXImageRepresentationOfASourceImage) {
  MRAutoreleasePool pool;
  Ref<DXImage> source = api_test::rgba_image(6, 4);
  Ref<JXImage> image = JXImage::imageWithDXImage(source.get());
  ASSERT_TRUE(image);
  // Pointer equality is meant: the source object itself comes back, not an equal copy.
  EXPECT_EQ(image->dxImageRepresentation().get(), source.get());
}

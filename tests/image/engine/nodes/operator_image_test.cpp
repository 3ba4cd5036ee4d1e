/*
 * Builds operator images through fe_image_operator_new and checks the extent, format, opaque flag
 * and shapes each one reports. The third argument changes its meaning with the operator: a
 * rectangle, region, colour, matrix, second image, or a format number stored in the pointer
 * itself. Shapes are read with fe_image_get_shape, where index 0 asks for the domain and index 1
 * for the opaque area; the answer is a plain rectangle or a region. Where an operation changes
 * nothing or leaves nothing, the tests compare pointers, because an existing image is expected
 * back. The last test draws a crop through the fake back end and compares pixels.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "image/engine/format.h"
#include "image/engine/bitmap.h"
#include "image/engine/nodes/image_render.h"
#include "tests/image/engine/engine_test_util.h"
#include "tests/image/engine/fake/fake_backend.h"

using namespace engine_test;

namespace {

// The address of the by-value parameter is passed on, and it dies when crop returns. The tests
// read the extent later, so the node has to hold its own copy of the rectangle.
fe_image_struct *crop(fe_image_struct *input, DXRect rect) {
  return fe_image_operator_new(input, FE_OPERATOR_CROP, &rect);
}

// Separate calls are expected to return the same pointer, which is why the tests can recognise an
// empty result by comparing with it.
fe_image_struct *black() { return fe_image_operator_new(nullptr, FE_OPERATOR_BLACK, nullptr); }

// The downcast is unchecked, so pass an operator image only. A shortcut that hands back a buffer
// image must be ruled out first.
int op_kind(fe_image_struct *image) { return static_cast<fe_image_operator_struct *>(image)->kind; }

}  // namespace

TEST(OperatorImage, CropShortcuts) {
  Held<fe_image_struct> image(buffer_image(100, 50));
  Held<fe_image_struct> empty(black());
  // The rectangle runs from -10 to 190 both ways and so covers the whole 100 × 50 image. Nothing
  // is cut, and the input itself comes back.
  Held<fe_image_struct> same(crop(image.get(), DXRectMake(-10, -10, 200, 200)));
  EXPECT_EQ(same.get(), image.get());
  // The rectangle starts at x = 500, past the right edge at 100, so the overlap is empty and the
  // result is the shared black image.
  Held<fe_image_struct> missed(crop(image.get(), DXRectMake(500, 500, 10, 10)));
  EXPECT_EQ(missed.get(), empty.get());
  Held<fe_image_struct> of_black(crop(empty.get(), DXRectMake(0, 0, 10, 10)));
  EXPECT_EQ(of_black.get(), empty.get());
  EXPECT_TRUE(DXRectIsNull(fe_image_get_extent(empty.get())));
  EXPECT_EQ(fe_image_get_format(empty.get()), FE_FORMAT_BGRA_8);
}

TEST(OperatorImage, CropsAndTheirShapes) {
  Held<fe_image_struct> image(buffer_image(100, 50));
  Held<fe_image_struct> cropped(crop(image.get(), DXRectMake(10, 10, 20, 20)));
  // This has to stop the test on failure, because op_kind below casts to an operator image.
  ASSERT_NE(cropped.get(), image.get());
  EXPECT_EQ(op_kind(cropped.get()), FE_OPERATOR_CROP);
  expect_rect(fe_image_get_extent(cropped.get()), 10, 10, 20, 20);
  EXPECT_EQ(fe_image_get_format(cropped.get()), fe_image_get_format(image.get()));
  // A crop to a region is a crop too; its domain is the region.
  Region two(DXSNewRegionWithRect(0, 0, 10, 10));
  DXSRegionRef joined = nullptr;
  DXRect far = DXRectMake(40, 0, 10, 10);
  // The two rectangles cover x 0 to 10 and x 40 to 50, with a hole 30 wide between them.
  DXSUnionRegionWithRect(two.r, &far, &joined);
  Region region(joined);
  Held<fe_image_struct> by_region(fe_image_operator_new(image.get(), FE_OPERATOR_CROP_REGION, region.r));
  EXPECT_EQ(op_kind(by_region.get()), FE_OPERATOR_CROP);
  // The extent is the box around both rectangles, 50 wide, and hides the hole; the domain region
  // below still shows it.
  expect_rect(fe_image_get_extent(by_region.get()), 0, 0, 50, 10);
  fe_shape domain;
  fe_image_get_shape(by_region.get(), 0, &domain);
  ASSERT_NE(domain.region, nullptr);
  EXPECT_EQ(rect_count(domain.region), 2);
  // With the flag clear the region is borrowed: the caller must not release it, and it should be
  // used only while the image is held.
  EXPECT_FALSE(domain.flags & FE_SHAPE_OWNS_REGION);
}

TEST(OperatorImage, OpaqueShapeOfCroppedOpaqueImage) {
  Held<fe_image_struct> image(buffer_image(100, 50, true));
  ASSERT_TRUE(image->flags & FE_IMAGE_OPAQUE);
  Held<fe_image_struct> cropped(crop(image.get(), DXRectMake(10, 10, 20, 20)));
  EXPECT_TRUE(cropped->flags & FE_IMAGE_OPAQUE);
  fe_shape opaque;
  fe_image_get_shape(cropped.get(), 1, &opaque);
  // A wholly opaque image answers with a bare rectangle and a null region, so callers have to
  // handle both forms of a shape.
  EXPECT_EQ(opaque.region, nullptr);
  expect_rect(opaque.rect, 10, 10, 20, 20);
  // Cropped to two rectangles, only they are opaque, not the box around them.
  Region two(DXSNewRegionWithRect(0, 0, 10, 10));
  DXSRegionRef joined = nullptr;
  DXRect far = DXRectMake(40, 0, 10, 10);
  DXSUnionRegionWithRect(two.r, &far, &joined);
  Region region(joined);
  Held<fe_image_struct> by_region(fe_image_operator_new(image.get(), FE_OPERATOR_CROP_REGION, region.r));
  // The flag speaks for the whole extent. The box includes the hole from x = 10 to 40, which is
  // not opaque, so the flag has to be off.
  EXPECT_FALSE(by_region->flags & FE_IMAGE_OPAQUE);
  fe_image_get_shape(by_region.get(), 1, &opaque);
  ASSERT_NE(opaque.region, nullptr);
  // x 20 to 30 lies inside the bounding box but outside both rectangles, so an answer made from
  // the box alone would fail here.
  DXRect gap = DXRectMake(20, 0, 10, 10);
  EXPECT_FALSE(DXSRectInRegion(opaque.region, &gap));
  EXPECT_EQ(rect_count(opaque.region), 2);
  // A translucent image cropped: its opaque area (given as an option) is cut too.
  Options options;
  options.add("opaque_shape", numbers({0, 0, 50, 50}));
  Held<fe_image_struct> translucent(buffer_image(100, 50, false, options.get()));
  // The crop covers x 40 to 70 and y 0 to 30, while the opaque area ends at x = 50. What they
  // share is x 40 to 50, y 0 to 30: a rectangle 10 × 30 at (40, 0).
  Held<fe_image_struct> cut(crop(translucent.get(), DXRectMake(40, 0, 30, 30)));
  fe_image_get_shape(cut.get(), 1, &opaque);
  ASSERT_NE(opaque.region, nullptr);
  expect_rect(bounds(opaque.region), 40, 0, 10, 30);
}

TEST(OperatorImage, Fill) {
  // The red component is 1 but alpha is 0, so the fill paints nothing and collapses to the shared
  // black image instead of a fill node.
  Ref<DXColor> clear = DXColorCreateGenericRGB(1, 0, 0, 0);
  Held<fe_image_struct> empty(black());
  Held<fe_image_struct> none(fe_image_operator_new(nullptr, FE_OPERATOR_FILL, clear.get()));
  EXPECT_EQ(none.get(), empty.get());
  Ref<DXColor> red = DXColorCreateGenericRGB(1, 0, 0, 1);
  Held<fe_image_struct> fill(fe_image_operator_new(nullptr, FE_OPERATOR_FILL, red.get()));
  EXPECT_EQ(op_kind(fill.get()), FE_OPERATOR_FILL);
  EXPECT_TRUE(fill->flags & FE_IMAGE_OPAQUE);
  // A fill has no input to bound it, so its extent is infinite; a crop gives it a size.
  EXPECT_TRUE(DXRectIsInfinite(fe_image_get_extent(fill.get())));
  EXPECT_EQ(fe_image_get_format(fill.get()), FE_FORMAT_BGRA_8);
  Ref<DXColor> half = DXColorCreateGenericRGB(1, 0, 0, 0.5);
  Held<fe_image_struct> translucent(fe_image_operator_new(nullptr, FE_OPERATOR_FILL, half.get()));
  EXPECT_FALSE(translucent->flags & FE_IMAGE_OPAQUE);
}

TEST(OperatorImage, SourceOverAndPromote) {
  Held<fe_image_struct> top(buffer_image(10, 10, true));
  // Only the bits under the mask are replaced. The format field carries flags in its other bits,
  // and a plain assignment would wipe them.
  top->format = (top->format & ~FE_IMAGE_FORMAT_MASK) | FE_FORMAT_ARGB_8;
  Held<fe_image_struct> base(buffer_image(20, 20));
  DXAffineTransform shift = DXAffineTransformMakeTranslation(100, 0);
  Held<fe_image_struct> moved(fe_image_operator_new(base.get(), FE_OPERATOR_MATRIX, &shift));
  // The format travels as an integer inside the pointer argument. Passing the address of a
  // variable here would be read as a format number.
  Held<fe_image_struct> wide(fe_image_operator_new(moved.get(), FE_OPERATOR_PROMOTE,
                                                   reinterpret_cast<void *>(uintptr_t{FE_FORMAT_RGBA_16})));
  EXPECT_EQ(fe_image_get_format(wide.get()), FE_FORMAT_RGBA_16);
  expect_rect(fe_image_get_extent(wide.get()), 100, 0, 20, 20);
  Held<fe_image_struct> over(fe_image_operator_new(top.get(), FE_OPERATOR_SOURCE_OVER, wide.get()));
  // The inputs differ, ARGB_8 on top and RGBA_16 below, and the composite takes the 16-bit one.
  EXPECT_EQ(fe_image_get_format(over.get()), FE_FORMAT_RGBA_16);
  // The top covers x 0 to 10 and the moved base x 100 to 120, so the union is 120 wide and as tall
  // as the base, 20.
  expect_rect(fe_image_get_extent(over.get()), 0, 0, 120, 20);
  EXPECT_FALSE(over->flags & FE_IMAGE_OPAQUE);
  fe_shape domain, opaque;
  fe_image_get_shape(over.get(), 0, &domain);
  ASSERT_NE(domain.region, nullptr);
  DXRect gap = DXRectMake(50, 0, 10, 10);
  EXPECT_FALSE(DXSRectInRegion(domain.region, &gap));
  fe_image_get_shape(over.get(), 1, &opaque);
  // Although the top image is marked opaque, the composite reports no opaque area: a null
  // rectangle together with a null region.
  EXPECT_TRUE(DXRectIsNull(opaque.rect));
  EXPECT_EQ(opaque.region, nullptr);
}

TEST(OperatorImage, MatrixShapes) {
  Held<fe_image_struct> opaque(buffer_image(1000, 1000, true));
  // Whole-pixel translation and scaling keep the image opaque.
  DXAffineTransform scale = DXAffineTransformMakeScale(2, 2);
  Held<fe_image_struct> scaled(fe_image_operator_new(opaque.get(), FE_OPERATOR_MATRIX, &scale));
  EXPECT_TRUE(scaled->flags & FE_IMAGE_OPAQUE);
  expect_rect(fe_image_get_extent(scaled.get()), 0, 0, 2000, 2000);
  // A rotation: a domain region of tiles, no opaque area.
  DXAffineTransform rotate = DXAffineTransformMakeRotation(M_PI / 4);
  Held<fe_image_struct> rotated(fe_image_operator_new(opaque.get(), FE_OPERATOR_MATRIX, &rotate));
  EXPECT_FALSE(rotated->flags & FE_IMAGE_OPAQUE);
  fe_shape domain, area;
  fe_image_get_shape(rotated.get(), 0, &domain);
  ASSERT_NE(domain.region, nullptr);
  // The exact number of tiles is left open; more than one shows that the domain follows the turned
  // square and is not just its bounding box.
  EXPECT_GT(rect_count(domain.region), 1);
  fe_image_get_shape(rotated.get(), 1, &area);
  EXPECT_EQ(area.region, nullptr);
  EXPECT_TRUE(DXRectIsNull(area.rect));
  // A half-pixel shift of an opaque image: opaque inside the whole pixels only.
  DXAffineTransform half = DXAffineTransformMakeTranslation(0.5, 0);
  Held<fe_image_struct> shifted(fe_image_operator_new(opaque.get(), FE_OPERATOR_MATRIX, &half));
  EXPECT_FALSE(shifted->flags & FE_IMAGE_OPAQUE);
  fe_image_get_shape(shifted.get(), 1, &area);
  ASSERT_NE(area.region, nullptr);
  // Shifted by 0.5 the image covers x 0.5 to 1000.5. Columns 0 and 1000 are half covered, which
  // leaves columns 1 to 999, or 999 of them; the rows are untouched.
  expect_rect(bounds(area.region), 1, 0, 999, 1000);
  // Operator 7 is not accepted and gives null, so there is no result to hold or release.
  EXPECT_EQ(fe_image_operator_new(opaque.get(), 7, nullptr), nullptr);
}

// An operator image drawn from end to end: a crop shows its input inside
// the crop rectangle and nothing around it.
TEST(OperatorImage, CropRendersItsInputInsideTheRectangle) {
  auto *log = new FakeLog;
  // The mask has one bit per format number, so this context offers BGRA_8 buffers alone. The
  // 64-bit constant leaves room for format numbers above 31.
  log->buffer_formats = 1ull << FE_FORMAT_BGRA_8;
  log->fill = 0;  // what the fake draws where there is no texture
  fake_context_struct *context = fake_context_new(log);
  Held<fe_image_struct> pixels(fake_pixel_image(4, 4));
  Held<fe_image_struct> cropped(crop(pixels.get(), DXRectMake(0, 0, 2, 3)));
  // The value 7 is neither a source pixel nor the fill, so a pixel that was never written shows up
  // in the comparison.
  std::vector<uint32_t> memory(16, 7);
  fe_bitmap_struct bitmap{};
  // The row length is 16 bytes: 4 pixels of 4 bytes each.
  ASSERT_TRUE(fe_bitmap_init_with_data(&bitmap, memory.data(), 16, 0, 4, 4, 1, FE_FORMAT_BGRA_8));
  DXAffineTransform identity = DXAffineTransformIdentity;
  fe_image_get_bitmap(context, cropped.get(), nullptr, &bitmap, 0, 0, &identity);
  // Pixel (1, 2) is inside the 2 × 3 crop and must be 0xFF000000 + 2 × 256 + 1 = 0xFF000201; pixel
  // (2, 2) is just outside and must be 0.
  for (uint32_t y = 0; y < 4; y++)
    for (uint32_t x = 0; x < 4; x++)
      EXPECT_EQ(memory[y * 4 + x], x < 2 && y < 3 ? 0xFF000000u + y * 256 + x : 0u) << x << "," << y;
  fe_release(context);
}

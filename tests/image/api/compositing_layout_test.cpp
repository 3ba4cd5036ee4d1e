// Compositing inputs whose textures lie differently: the source-over kernel
// reads both at the output position, whatever the extents of its inputs and
// however they were moved.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "helvin/JXImageFormats.h"
#include "image/api/jx_bitmap_context.h"
#include "image/api/jx_color.h"
#include "image/api/jx_image.h"
#include "platform/dizuzi/geometry.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/null.h"
#include "platform/runtime/autorelease_pool.h"
#include "tests/image/api/api_test_support.h"

using api_test::S;

namespace {

constexpr int kSide = 8;
// Packed as 0xRRGGBBAA. The grey is 0.5 * 255 = 127.5, expected to round up to 0x80.
constexpr uint32_t kGrey = 0x808080FFu, kRed = 0xFF0000FFu, kGreen = 0x00FF00FFu;

Ref<JXImage> colour(double r, double g, double b) {
  return JXImage::imageWithColor(JXColor::colorWithRed(r, g, b, 1.0).get());
}

// Covers the single pixel whose lower-left corner is (x, y), so one index in the drawing
// identifies it.
Ref<JXImage> square(double r, double g, double b, double x, double y) {
  return colour(r, g, b)->imageByCroppingToRect(DXRectMake(x, y, 1, 1));
}

// The 8 x 8 drawing, as 0xRRGGBBAA per pixel with working-space rows
// (row 0 at the bottom).
std::vector<uint32_t> draw(JXImage* image) {
  std::vector<uint8_t> bytes(kSide * kSide * 4, 0);
  // Null colour spaces turn colour matching off; the exact comparison of bytes in the test depends
  // on that.
  Ref<MRDictionary> plain = MRDictionary::dictionaryWithPairs(
      {{S("output_color_space").get(), MRNull::null()}, {S("working_color_space").get(), MRNull::null()}});
  Ref<JXBitmapContext> context = JXBitmapContext::contextWithBitmap(bytes.data(), kSide * 4,
                                                                    DXRectMake(0, 0, kSide, kSide), kJXFormatRGBA8,
                                                                    plain.get());
  std::vector<uint32_t> pixels(kSide * kSide, 0);
  // An ASSERT cannot be used in a function that returns a value. The all-transparent result fails
  // the comparison instead, as every case expects some grey.
  if (!context) return pixels;
  context->render(image);
  for (int y = 0; y < kSide; y++)
    for (int x = 0; x < kSide; x++) {
      // The bitmap's first row in memory is the top one, so rows are flipped here. Pixel (3, 2) is
      // read from memory row 8 - 1 - 2 = 5, at byte (5 * 8 + 3) * 4 = 172.
      const uint8_t* p = &bytes[((kSide - 1 - y) * kSide + x) * 4];
      pixels[y * kSide + x] = uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
    }
  return pixels;
}

}  // namespace

TEST(JXCompositingLayout, InputsOfOtherExtentsAndPlaces) {
  MRAutoreleasePool pool;
  Ref<JXImage> grey = colour(0.5, 0.5, 0.5)->imageByCroppingToRect(DXRectMake(0, 0, kSide, kSide));
  struct Case {
    const char* name;
    Ref<JXImage> image;
    // A mark of 3 + 16 is x 3, y 2. Marks are single pixels that differ from the ground.
    std::vector<std::pair<int, uint32_t>> marks;  // (x + 8 y, colour)
    int ground = 0;  // grey at x, y >= ground, transparent below
  };
  // Serves both as a case of its own and as the background of the next one, which makes that a
  // composite over a composite.
  Ref<JXImage> red_at_3_2 = square(1, 0, 0, 3, 2)->imageByCompositingOverImage(grey.get());
  // In the last case the 6 x 6 ground moved by (2, 2) covers 2 to 7 on both axes, so the green
  // square at (1, 1) lies wholly outside it. The result should be 36 grey pixels, 1 green and 27
  // transparent, which shows that neither input's extent cuts off the other.
  const Case cases[] = {
      {"square at the origin", square(1, 0, 0, 0, 0)->imageByCompositingOverImage(grey.get()), {{0, kRed}}},
      {"square away from the origin", red_at_3_2, {{3 + 16, kRed}}},
      {"square over a square over the ground",
       square(0, 1, 0, 4, 2)->imageByCompositingOverImage(red_at_3_2.get()),
       {{3 + 16, kRed}, {4 + 16, kGreen}}},
      {"moved square",
       square(1, 0, 0, 0, 0)->imageByApplyingTransform(DXAffineTransformMakeTranslation(5, 6))
           ->imageByCompositingOverImage(grey.get()),
       {{5 + 48, kRed}}},
      {"ground moved under a square",
       square(0, 1, 0, 1, 1)->imageByCompositingOverImage(
           colour(0.5, 0.5, 0.5)
               ->imageByCroppingToRect(DXRectMake(0, 0, kSide - 2, kSide - 2))
               ->imageByApplyingTransform(DXAffineTransformMakeTranslation(2, 2)).get()),
       {{1 + 8, kGreen}},
       2},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(c.image) << c.name;
    std::vector<uint32_t> expected(kSide * kSide, 0);
    for (int y = c.ground; y < kSide; y++)
      for (int x = c.ground; x < kSide; x++) expected[y * kSide + x] = kGrey;
    // Marks go in after the ground because they overwrite its grey wherever a square covers it.
    for (const auto& [at, value] : c.marks) expected[at] = value;
    const std::vector<uint32_t> drawn = draw(c.image.get());
    // The loop stops at the first wrong pixel and reports it as x,y: index 19 prints as 3,2.
    for (int i = 0; i < kSide * kSide; i++)
      ASSERT_EQ(drawn[i], expected[i]) << c.name << " at " << i % kSide << "," << i / kSide;
  }
}

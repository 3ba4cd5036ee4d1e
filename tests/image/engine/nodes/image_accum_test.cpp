// Image accumulators: queued images composited in the order of addition
// when the content is read.

#include "image/engine/nodes/image_accum.h"

#include <gtest/gtest.h>

#include <vector>

#include "image/engine/bitmap.h"
#include "image/engine/format.h"
#include "image/engine/nodes/image_render.h"
#include "platform/dizuzi/geometry.h"
#include "tests/image/engine/engine_test_util.h"
#include "tests/image/engine/fake/fake_backend.h"

namespace {

using namespace engine_test;

// A pixel's offset from its base is at most 4 * 256 + 4 = 0x404, well below the 0x100000 between
// bases, so a value tells both its image and its position. The top byte is 0xFF, which makes the
// pixels opaque and leaves 0 free to mean that nothing was drawn.
constexpr uint32_t kFirst = 0xFF000000u, kSecond = 0xFF100000u, kThird = 0xFF200000u;

// A fake context that renders every format as "BGRA_8", the one its quads
// write.
struct Accumulating : testing::Test {
  fake_context_struct *context = nullptr;
  fe_image_accum_struct *accum = nullptr;
  // The images made by add, each holding a reference that TearDown gives back.
  std::vector<fe_image_struct *> images;

  void SetUp() override {
    auto *log = new FakeLog;
    // The mask has one bit for each format number; only BGRA_8 is set.
    log->buffer_formats = 1ull << FE_FORMAT_BGRA_8;
    context = fake_context_new(log);
    // The rectangle runs from 0.5 to 10.5 on both axes. Rounded outwards it covers 0 to 11, hence
    // the 11 × 11 pixels used by all the tests.
    const DXRect extent = DXRectMake(0.5, 0.5, 10, 10);
    accum = fe_image_accum_new(FE_FORMAT_BGRA_8, nullptr, &extent);
    ASSERT_NE(accum, nullptr);
  }
  void TearDown() override {
    fe_release(accum);
    for (fe_image_struct *image : images) fe_release(image);
    fe_release(context);
  }
  // Adds a 5 × 5 image of the base's pixels at (x, y).
  void add(uint32_t base, double x, double y) {
    images.push_back(fake_pixel_image(5, 5, base));
    const DXRect rect = DXRectMake(x, y, 5, 5);
    const DXAffineTransform placed = DXAffineTransformMakeTranslation(x, y);
    // The image's pixels start at its own origin, so the matrix has to move them to the place that
    // the rectangle names.
    fe_image_accum_set_image(accum, images.back(), &rect, &placed);
  }
  // The image's pixels over the accumulator's 11 × 11 pixels.
  std::vector<uint32_t> read(fe_image_struct *image) {
    // The filler differs from 0 and from the pixels of all three bases, so a pixel that the render
    // never writes fails the comparison.
    std::vector<uint32_t> memory(11 * 11, 0x5A5A5A5Au);
    fe_bitmap_struct bitmap{};
    // A row takes 11 * 4 = 44 bytes.
    EXPECT_TRUE(fe_bitmap_init_with_data(&bitmap, memory.data(), 44, 0, 11, 11, 1, FE_FORMAT_BGRA_8));
    DXAffineTransform identity = DXAffineTransformIdentity;
    fe_image_get_bitmap(context, image, nullptr, &bitmap, 0, 0, &identity);
    return memory;
  }
  // What the image of base placed at (x, y) shows at (px, py), or 0.
  static uint32_t at(uint32_t base, double x, double y, int px, int py) {
    // For an image placed at (4, 4), the point (5, 6) gives dx = 1 and dy = 2, so the result is
    // base + 513.
    const int dx = px - static_cast<int>(x), dy = py - static_cast<int>(y);
    if (dx < 0 || dy < 0 || dx >= 5 || dy >= 5) return 0;
    return base + static_cast<uint32_t>(dy * 256 + dx);
  }
};

TEST_F(Accumulating, TwoUpdatesOverTheIntegralExtent) {
  expect_rect(fe_image_accum_get_extent(accum), 0, 0, 11, 11);
  EXPECT_EQ(fe_image_accum_get_format(accum), FE_FORMAT_BGRA_8);
  add(kFirst, 0, 0);
  add(kSecond, 6, 6);
  Held<fe_image_struct> image(fe_image_accum_get_image(accum));
  ASSERT_NE(image.get(), nullptr);
  expect_rect(fe_image_get_extent(image.get()), 0, 0, 11, 11);
  const std::vector<uint32_t> pixels = read(image.get());
  // The two images do not overlap: the first covers 0 to 4 and the second 6 to 10 on each axis. At
  // most one operand is therefore nonzero, and row and column 5 must read 0.
  for (int y = 0; y < 11; y++)
    for (int x = 0; x < 11; x++)
      EXPECT_EQ(pixels[y * 11 + x], at(kFirst, 0, 0, x, y) | at(kSecond, 6, 6, x, y)) << x << "," << y;
}

TEST_F(Accumulating, AnImageShowsTheUpdatesMadeBeforeIt) {
  add(kFirst, 0, 0);
  add(kSecond, 6, 6);
  Held<fe_image_struct> before(fe_image_accum_get_image(accum));
  // The same image until something is added.
  Held<fe_image_struct> again(fe_image_accum_get_image(accum));
  EXPECT_EQ(before.get(), again.get());
  // Added before the earlier image is read for the first time. That image must therefore be bound
  // to the queue as it stood when it was requested, not to what is queued when it is drawn.
  add(kThird, 0, 6);
  const std::vector<uint32_t> old = read(before.get());
  for (int y = 0; y < 11; y++)
    for (int x = 0; x < 11; x++)
      EXPECT_EQ(old[y * 11 + x], at(kFirst, 0, 0, x, y) | at(kSecond, 6, 6, x, y)) << x << "," << y;
  Held<fe_image_struct> after(fe_image_accum_get_image(accum));
  EXPECT_NE(after.get(), before.get());
  const std::vector<uint32_t> now = read(after.get());
  // The third image covers columns 0 to 4 and rows 6 to 10, apart from the other two, so combining
  // with "or" still works.
  for (int y = 0; y < 11; y++)
    for (int x = 0; x < 11; x++)
      EXPECT_EQ(now[y * 11 + x], at(kFirst, 0, 0, x, y) | at(kSecond, 6, 6, x, y) | at(kThird, 0, 6, x, y))
          << x << "," << y;
}

TEST_F(Accumulating, LaterUpdatesCoverEarlierOnesInOrder) {
  add(kFirst, 0, 0);
  add(kSecond, 2, 2);
  add(kThird, 4, 4);
  // Draws the queue at once instead of waiting for a read, which leaves nothing pending.
  fe_image_accum_sync(context, accum);
  EXPECT_EQ(accum->data->pending, nullptr);
  Held<fe_image_struct> image(fe_image_accum_get_image(accum));
  const std::vector<uint32_t> pixels = read(image.get());
  for (int y = 0; y < 11; y++) {
    for (int x = 0; x < 11; x++) {
      // Looked up from the last addition to the first, since the latest one lies on top. At (4, 4)
      // all three overlap and the third must win.
      uint32_t expected = at(kThird, 4, 4, x, y);
      if (expected == 0) expected = at(kSecond, 2, 2, x, y);
      if (expected == 0) expected = at(kFirst, 0, 0, x, y);
      EXPECT_EQ(pixels[y * 11 + x], expected) << x << "," << y;
    }
  }
}

TEST_F(Accumulating, AnEmptyRectangleQueuesNothingButDropsTheImage) {
  add(kFirst, 0, 0);
  Held<fe_image_struct> before(fe_image_accum_get_image(accum));
  const uint32_t count = accum->data->count;
  // Not made through add, so it is not in the fixture's list and is released in this test.
  fe_image_struct *ignored = fake_pixel_image(5, 5);
  // A width of 0 makes the rectangle empty even though its height is 5.
  const DXRect empty = DXRectMake(3, 3, 0, 5);
  fe_image_accum_set_image(accum, ignored, &empty, nullptr);
  fe_release(ignored);
  EXPECT_EQ(accum->data->count, count);
  // The accumulator forgets its current image although the queue did not grow, so the next request
  // has to make a new one.
  EXPECT_EQ(accum->image, nullptr);
}

TEST_F(Accumulating, ClearingKeepsExtentAndFormatAndEarlierImages) {
  add(kFirst, 0, 0);
  Held<fe_image_struct> before(fe_image_accum_get_image(accum));
  fe_image_accum_clear(accum);
  expect_rect(fe_image_accum_get_extent(accum), 0, 0, 11, 11);
  EXPECT_EQ(fe_image_accum_get_format(accum), FE_FORMAT_BGRA_8);
  Held<fe_image_struct> cleared(fe_image_accum_get_image(accum));
  // Empty content is drawn from the null texture, which the fake back end
  // paints in its fill colour.
  fake_log(context).fill = 0;
  for (uint32_t pixel : read(cleared.get())) EXPECT_EQ(pixel, 0u);
  // The image made before still shows the old content.
  const std::vector<uint32_t> old = read(before.get());
  EXPECT_EQ(old[0], kFirst);
  // The last corner of the 5 × 5 image, at (4, 4); together with the first pixel it shows that the
  // whole block is still there.
  EXPECT_EQ(old[4 * 11 + 4], kFirst + 4 * 256 + 4);
}

}  // namespace

// The tile cache: which images it applies to, reuse and resampling of its
// images, the filtering edges, and collection.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "render/images/image.h"
#include "render/images/pixel_format.h"
#include "render/images/tile_cache.h"

namespace {

using namespace LV::Render;

// Records the images handed back through the context's callback, in call order. The function is
// static because the cache takes a plain function with an info pointer, and the pointers are kept
// for comparison without taking a reference.
struct Released {
  std::vector<Image *> images;
  static void f(void *info, Image *image) { static_cast<Released *>(info)->images.push_back(image); }
};

// A flat image of the size and format, with mipmap levels when asked.
struct Source {
  std::vector<uint8_t> bytes;
  // Declared after bytes, so it is destroyed first and the pixel memory outlasts this reference to
  // the image built over it.
  Ref<Image> image;
  Source(uint32_t w, uint32_t h, bool mipmap, uint32_t format = kFormatBGRA8888, uint8_t value = 0x80) {
    size_t rowbytes[32];
    size_t total = 0;
    const uint32_t n = compute_image_levels(w, h, format, mipmap, rowbytes, &total);
    bytes.assign(total, value);
    image = Image::new_image(format, w, h, n, nullptr, bytes.data(), rowbytes, nullptr, nullptr);
  }
};

class TileCacheTest : public testing::Test {
 protected:
  Released released;
  // released comes before cache so that it is destroyed after it: a callback made while the cache
  // goes away still finds a live vector.
  TileCache cache{TileCacheContext{&released, Released::f}};
};

TEST_F(TileCacheTest, UsesTheSmallestLevelAtLeastTheTarget) {
  // The mipmap sides are 200, 100, 50 and so on. A target of 50.5 is more than 50, so the 100
  // level is taken; without levels the full 200 has to serve.
  Source mip(200, 200, true);
  ASSERT_GE(mip.image->levels(), 2u);
  Image *a = cache.get_image(mip.image.get(), 0, 0, 50.5, 50.5, 1);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->width(), 100u);
  EXPECT_EQ(a->height(), 100u);
  Source flat(200, 200, false);
  Image *b = cache.get_image(flat.image.get(), 0, 0, 50.5, 50.5, 1);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->width(), 200u);
  // The drawn area sits at the lower left; its edges are repeated.
  const size_t rb = b->rowbytes(0);
  // The target of 50.5 rounds up to 51 pixels, which fill the last 51 rows in memory, so the first
  // drawn row is 200 - 51 = 149. Row 148 repeats it, column 51 repeats column 50, and the corner
  // pixel repeats both ways.
  const uint8_t *first_drawn = b->data(0) + (200 - 51) * rb;
  EXPECT_NEAR(first_drawn[0], 0x80, 1);
  EXPECT_EQ(std::memcmp(first_drawn - rb, first_drawn, 51 * 4), 0);
  EXPECT_EQ(std::memcmp(first_drawn + 51 * 4, first_drawn + 50 * 4, 4), 0);
  EXPECT_EQ(std::memcmp(first_drawn - rb + 51 * 4, first_drawn + 50 * 4, 4), 0);
}

TEST_F(TileCacheTest, ReusesAndResamplesIntoTheSameImage) {
  Source s(100, 100, false);
  Image *a = cache.get_image(s.image.get(), 0, 0, 30, 30, 1);
  ASSERT_TRUE(a);
  const uint32_t seed = a->content_seed();
  // A shift of 0.0001 counts as the same placement, so nothing is redrawn. A shift of 0.01 redraws
  // into the same image, which raises its seed by one and reports it to the callback although it
  // stays in use.
  EXPECT_EQ(cache.get_image(s.image.get(), 0.0001, 0, 30, 30, 1), a);
  EXPECT_EQ(a->content_seed(), seed);
  EXPECT_TRUE(released.images.empty());
  EXPECT_EQ(cache.get_image(s.image.get(), 0.01, 0, 30, 30, 1), a);
  EXPECT_EQ(a->content_seed(), seed + 1);
  ASSERT_EQ(released.images.size(), 1u);
  EXPECT_EQ(released.images[0], a);
}

TEST_F(TileCacheTest, DoesNotApply) {
  Source wide(300, 10, false);
  EXPECT_FALSE(cache.get_image(wide.image.get(), 0, 0, 10, 5, 1));
  Source s(100, 100, false);
  // One side equal to the source is enough to refuse, even though the height is halved.
  EXPECT_FALSE(cache.get_image(s.image.get(), 0, 0, 100, 50, 1));
  EXPECT_FALSE(cache.get_image(s.image.get(), 0, 0, 150, 150, 1));
  EXPECT_FALSE(cache.get_image(s.image.get(), 0, 0, 0, 0, 1));
  Source alpha(100, 100, false, kFormatA8);
  EXPECT_FALSE(cache.get_image(alpha.image.get(), 0, 0, 10, 10, 1));
  EXPECT_EQ(cache.entry_count(), 0u);
}

TEST_F(TileCacheTest, CollectsIdleEntriesAndThoseOfDeletedImages) {
  Source s(100, 100, false);
  Source t(100, 100, false);
  Image *a = cache.get_image(s.image.get(), 0, 0, 30, 30, 10);
  ASSERT_TRUE(a);
  ASSERT_TRUE(cache.get_image(t.image.get(), 0, 0, 30, 30, 14));
  // The first entry was last used at 10. At 15 it is exactly five old and stays; at 15.5 it goes,
  // while the entry used at 14 remains.
  cache.collect(15);
  EXPECT_EQ(cache.entry_count(), 2u);
  cache.collect(15.5);
  EXPECT_EQ(cache.entry_count(), 1u);
  ASSERT_EQ(released.images.size(), 1u);
  EXPECT_EQ(released.images[0], a);
  // Deleting the source takes its entry out of the count at once, but the scaled image reaches the
  // callback at the next collect.
  t.image = nullptr;
  EXPECT_EQ(cache.entry_count(), 0u);
  EXPECT_EQ(released.images.size(), 1u);
  cache.collect(16);
  EXPECT_EQ(released.images.size(), 2u);
}

}  // namespace

/*
 * Exercises the buffer images that the buffer_image helper returns: their default state, the
 * effect of the creation options, and the changes made through the cache-hint and metadata calls.
 * Holders such as Held and Ref own the objects, so the tests release nothing by hand. The first
 * test relies on this: its images must be gone when the inner scope ends, because it then compares
 * the count of live buffers with the starting value.
 */
#include <gtest/gtest.h>

#include "image/engine/format.h"
#include "platform/razador/dictionary.h"
#include "tests/image/engine/engine_test_util.h"

using namespace engine_test;

TEST(BufferImage, MadeFromImage) {
  // Later counts are compared with this value and not with zero, so buffers that already exist do
  // not matter.
  int32_t before = fe_image_buffer_count();
  {
    Held<fe_image_struct> image(buffer_image(30, 20));
    EXPECT_EQ(fe_image_buffer_count(), before + 1);
    expect_rect(fe_image_get_extent(image.get()), 0, 0, 30, 20);
    EXPECT_EQ(fe_image_get_format(image.get()), FE_FORMAT_RGBA_8);
    EXPECT_TRUE(image->format & FE_IMAGE_FLIPPED);
    EXPECT_FALSE(image->format & FE_IMAGE_NOT_PREMULTIPLIED);
    EXPECT_FALSE(image->flags & FE_IMAGE_OPAQUE);
    EXPECT_EQ(fe_image_kind(image.get()), FE_IMAGE_KIND_LEAF);
    auto *buffer = static_cast<fe_image_buffer_struct *>(image.get());
    EXPECT_FLOAT_EQ(buffer->gc_delay, 60.0f);
    EXPECT_NE(buffer->color_space, nullptr);
    Held<fe_image_struct> opaque(buffer_image(4, 4, true));
    EXPECT_TRUE(opaque->flags & FE_IMAGE_OPAQUE);
  }
  EXPECT_EQ(fe_image_buffer_count(), before);
}

TEST(BufferImage, CommonOptions) {
  Options options;
  // The text "soon" is no number, so gc_delay becomes 0 and not the default 60. Switches take
  // numbers or words, and the unknown key changes nothing that is checked below.
  options.add("flipped", number(0))
      .add("gc_delay", text("soon"))
      .add("infinite_roi", text("yes"))
      .add("opaque", number(1))
      .add("opaque_shape", numbers({0, 0, 5, 5}))
      .add("origin", numbers({7, 8}))
      .add("premultiplied", text("no"))
      .add("unknown", number(3));
  Held<fe_image_struct> image(buffer_image(10, 10, false, options.get()));
  auto *buffer = static_cast<fe_image_buffer_struct *>(image.get());
  EXPECT_FALSE(image->format & FE_IMAGE_FLIPPED);
  EXPECT_FLOAT_EQ(buffer->gc_delay, 0.0f);
  EXPECT_TRUE(image->flags & FE_IMAGE_INFINITE_ROI);
  EXPECT_TRUE(image->flags & FE_IMAGE_OPAQUE);
  EXPECT_TRUE(image->format & FE_IMAGE_NOT_PREMULTIPLIED);
  // The origin option moves the 10 × 10 extent from (0, 0) to (7, 8).
  expect_rect(fe_image_get_extent(image.get()), 7, 8, 10, 10);
  ASSERT_NE(buffer->opaque_region, nullptr);
  // Opaque images answer their extent as opaque area.
  fe_shape opaque;
  fe_image_get_shape(image.get(), 1, &opaque);
  expect_rect(opaque.rect, 7, 8, 10, 10);
}

TEST(BufferImage, MetadataAndCacheHint) {
  Held<fe_image_struct> image(buffer_image(2, 2));
  EXPECT_TRUE(fe_image_get_cache_hint(image.get()));
  fe_image_set_cache_hint(image.get(), false);
  EXPECT_FALSE(fe_image_get_cache_hint(image.get()));
  // The hint is stored inverted: false sets the no-caching flag.
  EXPECT_TRUE(image->flags & FE_IMAGE_NO_CACHING);
  fe_image_set_cache_hint(image.get(), true);
  EXPECT_TRUE(fe_image_get_cache_hint(image.get()));
  // A null value for a key that was never set must not create a table.
  fe_image_set_metadata_for_key(image.get(), nullptr, text("key").get());
  EXPECT_EQ(image->metadata, nullptr);
  Ref<MRObject> key = text("key"), value = number(4);
  fe_image_set_metadata_for_key(image.get(), value.get(), key.get());
  ASSERT_NE(image->metadata, nullptr);
  EXPECT_EQ(image->metadata->objectForKey(key.get()), value.get());
}

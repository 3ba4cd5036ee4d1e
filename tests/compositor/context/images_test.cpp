#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "compositor/recording/recording_context.h"
#include "render/images/image.h"
#include "render/images/pixel_format.h"
#include "render/objects/notification.h"
#include "server/update/update.h"

namespace LV::OGL {
namespace {

// A renderer that logs which records it is asked to wait for and delete.
struct ImageRenderer : RecordingContext {
  void finish_image(Image *image) override { finished.push_back(image); }
  void delete_image(Image *image) override { deleted.push_back(image); }
  std::vector<Image *> finished, deleted;
};

void free_pixels(void *pixels, void *) { free(pixels); }

Ref<LV::Render::Image> one_pixel() {
  size_t const rowbytes = 4;
  void *pixels = calloc(1, 4);
  return LV::Render::Image::new_image(LV::Render::kFormatBGRA8888, 1, 1, 1, nullptr, pixels, &rowbytes, free_pixels,
                                      nullptr);
}

// An update with the seed and retired seed given.
struct TestUpdate : LV::Render::Update {
  TestUpdate(uint32_t id, uint32_t retired) : Update(nullptr, 0, 0.0, nullptr, retired, LV::Bounds{0, 0, 8, 8}) {
    seed = id;
  }
};

TEST(ContextImages, ARecordOutlivesItsImageUntilTheDestinationIsDoneWithIt) {
  ImageRenderer r;
  Ref<LV::Render::Image> image = one_pixel();
  ASSERT_TRUE(image);
  EXPECT_EQ(r.lookup_image(image.get(), false), nullptr);
  Image *record = r.lookup_image(image.get(), true);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(r.lookup_image(image.get(), true), record);
  EXPECT_EQ(record->key, image.get());
  record->last_use = 10;  // bound by update 10

  image = nullptr;  // deleted: out of the table at once
  EXPECT_EQ(r.image_count(), 0u);
  {
    TestUpdate u(11, 9);  // update 10 is still being drawn
    r.collect(&u);
    EXPECT_TRUE(r.deleted.empty());
  }
  {
    TestUpdate u(12, 10);  // now it has been retired
    r.collect(&u);
    EXPECT_EQ(r.deleted, std::vector<Image *>{record});
    EXPECT_TRUE(r.finished.empty());  // retired: nothing to wait for
  }
}

TEST(ContextImages, PurgeRetiresEveryRecordAfterWaitingForIt) {
  ImageRenderer r;
  Ref<LV::Render::Image> a = one_pixel(), b = one_pixel();
  Image *ra = r.lookup_image(a.get(), true);
  Image *rb = r.lookup_image(b.get(), true);
  ra->last_use = rb->last_use = 5;
  r.purge();
  EXPECT_EQ(r.image_count(), 0u);
  EXPECT_EQ(r.deleted.size(), 2u);
  EXPECT_EQ(r.finished.size(), 2u);
  // Deleting the images now reaches no record.
  a = nullptr;
  b = nullptr;
  r.collect(nullptr);
  EXPECT_EQ(r.deleted.size(), 2u);
}

TEST(ContextImages, BufferedRecordsLoseTheirTextureWhenNotDrawn) {
  ImageRenderer r;
  Ref<LV::Render::Image> image = one_pixel();
  Image *record = r.lookup_image(image.get(), true);
  record->last_use = 3;
  r.add_buffered_image(record);
  r.add_buffered_image(record);  // once only
  {
    TestUpdate u(3, 2);
    r.collect(&u);
    EXPECT_TRUE(r.deleted.empty());  // drawn by this update
  }
  {
    TestUpdate u(4, 3);
    r.collect(&u);
    EXPECT_EQ(r.deleted, std::vector<Image *>{record});
  }
  EXPECT_FALSE(record->flags & Image::kBuffered);
  EXPECT_EQ(r.lookup_image(image.get(), false), record);  // the record stays
}

TEST(ContextImages, ImagesOfOneBitmapBlockShareARecord) {
  ImageRenderer r;
  Ref<LV::Render::Shmem> block = LV::Render::Shmem::new_bitmap(LV::Render::kFormatBGRA8888, 4, 4, 1);
  ASSERT_TRUE(block);
  size_t const rowbytes = LV::Render::format_rowbytes(LV::Render::kFormatBGRA8888, 4);
  Ref<LV::Render::Image> a =
      LV::Render::Image::new_image(LV::Render::kFormatBGRA8888, 4, 4, 1, nullptr, block.get(), &rowbytes);
  Ref<LV::Render::Image> b =
      LV::Render::Image::new_image(LV::Render::kFormatBGRA8888, 4, 4, 1, nullptr, block.get(), &rowbytes);
  ASSERT_TRUE(a && b);
  Image *record = r.lookup_image(a.get(), true);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->key, block.get());
  EXPECT_EQ(r.lookup_image(b.get(), false), record);

  // The record holds a's pixels; a's deletion lets go of them once the
  // destination is done, and the record stays for b.
  a->retain_data();
  record->render_image = a.get();
  record->last_use = 7;
  a = nullptr;
  {
    TestUpdate u(8, 7);
    r.collect(&u);
  }
  EXPECT_EQ(record->render_image, nullptr);
  EXPECT_EQ(record->last_use, 0u);
  EXPECT_EQ(r.lookup_image(b.get(), false), record);
  EXPECT_TRUE(r.deleted.empty());

  // A block made volatile takes its record with it.
  LV::Render::post_notification(LV::Render::kNotificationShmemVolatilityChanged, block.get(), nullptr, false);
  EXPECT_EQ(r.image_count(), 0u);
  r.collect(nullptr);
  EXPECT_EQ(r.deleted, std::vector<Image *>{record});
}

}  // namespace
}  // namespace LV::OGL

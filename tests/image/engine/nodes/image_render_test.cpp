#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "image/engine/bitmap.h"
#include "image/engine/format.h"
#include "image/engine/nodes/image_render.h"
#include "tests/image/engine/engine_test_util.h"

using namespace engine_test;

namespace {

struct piece {
  double x, y;
  uint64_t width, height;
  const void *data;
};

void collect(fe_bitmap_struct *bitmap, double x, double y, void *info) {
  static_cast<std::vector<piece> *>(info)->push_back({x, y, bitmap->width, bitmap->height, bitmap->data});
}

}  // namespace

TEST(ImageRender, BitmapsTooBigForATextureAreHalved) {
  fe_context_struct *context = new_context();
  std::vector<uint8_t> memory(100000u * 100u * 4u);
  fe_bitmap_struct wide{};
  ASSERT_TRUE(fe_bitmap_init_with_data(&wide, memory.data(), 400000, 0, 100000, 100, 1, FE_FORMAT_BGRA_8));
  std::vector<piece> pieces;
  fe_bitmap_render_pieces(context, &wide, 10, 20, collect, &pieces);
  ASSERT_EQ(pieces.size(), 4u);
  for (size_t i = 0; i < 4; i++) {
    EXPECT_DOUBLE_EQ(pieces[i].x, 10 + 25000.0 * static_cast<double>(i));
    EXPECT_DOUBLE_EQ(pieces[i].y, 20);
    EXPECT_EQ(pieces[i].width, 25000u);
    EXPECT_EQ(pieces[i].height, 100u);
    EXPECT_EQ(pieces[i].data, memory.data() + 25000 * 4 * i);
  }
  // Rows run top-down, so the lowest piece is the last rows.
  fe_bitmap_struct tall{};
  ASSERT_TRUE(fe_bitmap_init_with_data(&tall, memory.data(), 400, 0, 100, 100000, 1, FE_FORMAT_BGRA_8));
  pieces.clear();
  fe_bitmap_render_pieces(context, &tall, 0, 0, collect, &pieces);
  ASSERT_EQ(pieces.size(), 4u);
  for (const piece &p : pieces) {
    EXPECT_EQ(p.height, 25000u);
    double rows_above = 100000 - 25000 - p.y;
    EXPECT_EQ(p.data, memory.data() + static_cast<size_t>(rows_above) * 400) << p.y;
  }
  // Too big and no more than 64 pixels on its shorter side: nothing is drawn.
  fe_bitmap_struct thin{};
  ASSERT_TRUE(fe_bitmap_init_with_data(&thin, memory.data(), 400000, 0, 100000, 50, 1, FE_FORMAT_BGRA_8));
  pieces.clear();
  fe_bitmap_render_pieces(context, &thin, 0, 0, collect, &pieces);
  EXPECT_TRUE(pieces.empty());
  fe_release(context);
}

// The test context has no back-end operations: the draw runs but nothing
// reaches the bitmap.
TEST(ImageRender, DrawWithoutABackEndLeavesTheBitmap) {
  fe_context_struct *context = new_context();
  Held<fe_image_struct> image(buffer_image(4, 4));
  std::vector<uint8_t> memory(16 * 4, 7);
  fe_bitmap_struct bitmap{};
  ASSERT_TRUE(fe_bitmap_init_with_data(&bitmap, memory.data(), 16, 0, 4, 4, 1, FE_FORMAT_BGRA_8));
  DXAffineTransform identity = DXAffineTransformIdentity;
  fe_image_get_bitmap(context, image.get(), nullptr, &bitmap, 0, 0, &identity);
  EXPECT_EQ(memory[0], 7);  // left as it was
  // A 2D-graphics image of the promoted format and the rounded size.
  testing::internal::CaptureStderr();
  Ref<DXImage> made = fe_image_get_DXImage(context, image.get(), 0, nullptr, DXRectMake(0.5, 0, 3, 2), &identity);
  testing::internal::GetCapturedStderr();
  ASSERT_NE(made.get(), nullptr);
  EXPECT_EQ(made->width(), 4u);
  EXPECT_EQ(made->height(), 2u);
  // Without a context only the image's own operation answers: a part of
  // the source inside the extent, nothing for a rectangle reaching out.
  Ref<DXImage> part = fe_image_get_DXImage(nullptr, image.get(), 0, nullptr, DXRectMake(0, 0, 1, 1), &identity);
  ASSERT_NE(part.get(), nullptr);
  EXPECT_EQ(part->width(), 1u);
  EXPECT_EQ(fe_image_get_DXImage(nullptr, image.get(), 0, nullptr, DXRectMake(2, 2, 4, 4), &identity).get(), nullptr);
  EXPECT_EQ(fe_image_get_DXImage(context, image.get(), 0, nullptr, DXRectMake(0, 0, 1e300, 1), &identity).get(),
            nullptr);
  fe_release(context);
}

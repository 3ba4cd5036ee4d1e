// Engine formats as OpenCL image formats and back, what a context takes as
// textures and destinations, loading textures from tiled bitmaps and
// reading images back.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "image/engine/bitmap_ops.h"
#include "image/engine/tiles/tiled_bitmap.h"
#include "tests/image/gpu/cl/cl_engine_fixture.h"

using cl_test::CLEngineTest;

namespace {

bool device_lists(const fe_context_cl_struct *c, cl_channel_order order, cl_channel_type type) {
  for (uint32_t i = 0; i < c->n_image_formats; i++)
    if (c->image_formats[i].image_channel_order == order && c->image_formats[i].image_channel_data_type == type)
      return true;
  return false;
}

bool half_float_on() {
  const char *value = std::getenv("FE_ENABLE_CL_HALF_FLOAT");
  return value == nullptr || std::atoi(value) != 0;
}

}  // namespace

class CLFormatsTest : public CLEngineTest {};

// Each engine format with its OpenCL format, where the table gives one and
// the device holds it; whether the context takes it as a texture and as a
// destination.
TEST_F(CLFormatsTest, FormatTable) {
  struct Row {
    uint32_t format;
    cl_channel_order order;  // 0: no OpenCL format on any device
    cl_channel_type type;
    bool texture, buffer;  // taken, given the device holds the format
  };
  const bool half = half_float_on();
  const Row rows[] = {
      {FE_FORMAT_INTEN_8, CL_INTENSITY, CL_UNORM_INT8, true, true},
      {FE_FORMAT_INTEN_16, 0, 0, false, false},  // no OpenCL format
      {FE_FORMAT_INTEN_H, CL_INTENSITY, CL_HALF_FLOAT, false, false},
      {FE_FORMAT_INTEN_F, CL_INTENSITY, CL_FLOAT, true, true},
      {FE_FORMAT_RGB_8, 0, 0, false, false},   // without CL_RGBx on this device
      {FE_FORMAT_RGB_16, 0, 0, false, false},  // the same
      {FE_FORMAT_BGRA_8, CL_BGRA, CL_UNORM_INT8, true, true},
      {FE_FORMAT_ARGB_8, CL_ARGB, CL_UNORM_INT8, true, true},
      {FE_FORMAT_RGBA_8, CL_RGBA, CL_UNORM_INT8, true, false},  // a texture, not a destination
      {FE_FORMAT_RGBA_16, CL_RGBA, CL_UNORM_INT16, true, true},
      {FE_FORMAT_RGBA_14, 0, 0, false, false},  // the 14-bit type is no device's
      {FE_FORMAT_RGBA_14v0, 0, 0, false, false},
      {FE_FORMAT_RGBA_H, half ? CL_RGBA : 0u, half ? CL_HALF_FLOAT : 0u, half, half},
      {FE_FORMAT_RGBA_F, CL_RGBA, CL_FLOAT, true, true},
      {FE_FORMAT_ALPHA_8, 0, 0, false, false},
      {FE_FORMAT_NIL, 0, 0, false, false},
      {63, 0, 0, false, false},
      {200, 0, 0, false, false},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.format);
    const bool held = r.order != 0 && device_lists(c, r.order, r.type);
    cl_image_format format = {0, 0};
    EXPECT_EQ(fe_cl_create_format(context, r.format, &format), held);
    if (held) {
      EXPECT_EQ(format.image_channel_order, r.order);
      EXPECT_EQ(format.image_channel_data_type, r.type);
    }
    EXPECT_EQ(fe_cl_texture_format_p(context, r.format), held && r.texture);
    EXPECT_EQ(fe_cl_buffer_format_p(context, r.format), held && r.buffer);
    if (r.format < 64) {
      EXPECT_EQ((context->texture_formats >> r.format) & 1, held && r.texture ? 1u : 0u);
    }
  }
  // What no context lists: the formats of the table, with no device check.
  cl_image_format f;
  EXPECT_TRUE(fe_cl_create_format(nullptr, FE_FORMAT_INTEN_8, &f));
  EXPECT_FALSE(fe_cl_create_format(nullptr, FE_FORMAT_INTEN_16, &f));
  EXPECT_FALSE(fe_cl_create_format(nullptr, FE_FORMAT_RGB_8, &f));
}

TEST_F(CLFormatsTest, FormatsBackAndSizes) {
  struct Row {
    cl_channel_order order;
    cl_channel_type type;
    uint32_t format, bits;
  };
  const Row rows[] = {
      {CL_INTENSITY, CL_FLOAT, FE_FORMAT_INTEN_F, 32},
      {CL_INTENSITY, CL_UNORM_INT8, FE_FORMAT_INTEN_8, 8},
      {CL_LUMINANCE, CL_UNORM_INT8, FE_FORMAT_ARGB_8, 8},
      {CL_LUMINANCE, CL_HALF_FLOAT, FE_FORMAT_RGBA_H, 16},
      {CL_RGBA, CL_UNORM_INT16, FE_FORMAT_RGBA_16, 64},
      {CL_BGRA, CL_UNORM_INT16, FE_FORMAT_RGBA_16, 64},
      {CL_RGBA, CL_FLOAT, FE_FORMAT_RGBA_F, 128},
      {CL_ARGB, CL_UNORM_INT8, FE_FORMAT_ARGB_8, 32},
      {CL_RGBx, CL_UNORM_INT8, FE_FORMAT_ARGB_8, 0},  // no CL_RGBx on this context
      {CL_RGBA, CL_SNORM_INT8, 0, 0},
      {CL_RGBA, CL_SFIXED14_DUZIDE, 0, 0},
      {CL_RG, CL_FLOAT, FE_FORMAT_RGBA_F, 0},
  };
  for (const Row &r : rows) {
    const cl_image_format format = {r.order, r.type};
    EXPECT_EQ(fe_format_from_cl_format(context, &format), r.format) << r.order << " " << r.type;
    EXPECT_EQ(fe_cl_format_get_num_bits_for_format(context, &format), r.bits) << r.order << " " << r.type;
  }
  EXPECT_EQ(fe_format_from_cl_format(context, nullptr), 0u);
}

// The image of a tile that holds the whole area is the tile's own memory;
// an area across two tiles is copied, its last column and row included.
TEST_F(CLFormatsTest, TexturesBorrowOrCopy) {
  auto fill = [](uint64_t x, uint64_t y, fe_bitmap_struct *tile, void *) {
    for (uint64_t j = 0; j < tile->height; j++)
      for (uint64_t i = 0; i < tile->width; i++) {
        auto *p = reinterpret_cast<float *>(static_cast<uint8_t *>(tile->data) + int64_t(j) * tile->rowbytes) + i * 4;
        p[0] = float(x + i);
        p[1] = float(y + j);
        p[2] = 0.5f;
        p[3] = 1.0f;
      }
  };
  fe_tiled_bitmap_struct *tiled = fe_tiled_bitmap_new(32, 16, 16, 16, FE_FORMAT_RGBA_F, fill, nullptr, nullptr);
  ASSERT_NE(tiled, nullptr);
  const DXRect inside = DXRectMake(2, 3, 5, 4);
  auto *borrowed = static_cast<fe_cl_texture_struct *>(fe_cl_load_texture(context, tiled, &inside, 1, 2, 3));
  ASSERT_NE(borrowed, nullptr);
  EXPECT_FALSE(borrowed->texture_flags & FE_CL_TEXTURE_OWNS_BITMAP);
  EXPECT_EQ(borrowed->width, 5u);
  EXPECT_EQ(borrowed->height, 4u);
  EXPECT_EQ(fe_cl_buffer_get_width(borrowed->buffer), 5u);
  // Across the tiles' seam at x = 16, with fractional edges: x 13 to 19
  // (the whole of 13.5 + 5.2), y 2 to 7.
  const DXRect across = DXRectMake(13.5, 2.25, 5.2, 4.5);
  auto *copied = static_cast<fe_cl_texture_struct *>(fe_cl_load_texture(context, tiled, &across, 1, 2, 3));
  ASSERT_NE(copied, nullptr);
  EXPECT_TRUE(copied->texture_flags & FE_CL_TEXTURE_OWNS_BITMAP);
  EXPECT_EQ(copied->width, 6u);
  EXPECT_EQ(copied->height, 5u);
  EXPECT_EQ(fe_cl_buffer_get_width(copied->buffer), 6u);
  EXPECT_EQ(fe_cl_buffer_get_height(copied->buffer), 5u);
  // The copy holds the pixels at their places, the last column included.
  std::vector<float> back(6 * 5 * 4, -1.0f);
  ASSERT_TRUE(fe_cl_context_read_buffer(context, copied->buffer, 6, 5, 6 * 16, back.data()));
  for (int y = 0; y < 5; y++)
    for (int x = 0; x < 6; x++) {
      ASSERT_EQ(back[size_t(y * 6 + x) * 4], float(13 + x)) << x << "," << y;
      ASSERT_EQ(back[size_t(y * 6 + x) * 4 + 1], float(2 + y)) << x << "," << y;
    }
  // Outside the bitmap: no texture.
  const DXRect outside = DXRectMake(40, 0, 4, 4);
  EXPECT_EQ(fe_cl_load_texture(context, tiled, &outside, 1, 2, 3), nullptr);
  fe_release(borrowed);
  fe_release(copied);
  fe_release(tiled);
}

// A tile in a format the device does not hold is copied into the first
// wider format it does, not read as another format.
TEST_F(CLFormatsTest, UnheldTileFormatIsWidened) {
  if (fe_cl_create_format(context, FE_FORMAT_INTEN_8, nullptr))
    GTEST_SKIP() << "this device holds intensity images";
  std::vector<uint8_t> bytes = {10, 200, 30, 40};
  fe_bitmap_struct bitmap;
  fe_bitmap_describe(&bitmap, bytes.data(), 4, 4, 4, 1, 1, FE_FORMAT_INTEN_8, nullptr);
  fe_tiled_bitmap_struct *tiled = fe_tiled_bitmap_new_with_bitmap(&bitmap, nullptr, nullptr);
  const DXRect whole = DXRectMake(0, 0, 4, 1);
  testing::internal::CaptureStderr();
  auto *texture = static_cast<fe_cl_texture_struct *>(fe_cl_load_texture(context, tiled, &whole, 1, 2, 3));
  const std::string log = testing::internal::GetCapturedStderr();
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(log.find("rendering artifacts"), std::string::npos) << log;
  EXPECT_TRUE(texture->texture_flags & FE_CL_TEXTURE_OWNS_BITMAP);
  const uint32_t wider = texture->flags & FE_TEXTURE_OBJECT_FORMAT_MASK;
  EXPECT_TRUE(fe_cl_texture_format_p(context, wider)) << wider;
  cl_image_format format;
  ASSERT_TRUE(fe_cl_create_format(context, wider, &format));
  EXPECT_EQ(fe_cl_buffer_get_format(texture->buffer)->image_channel_order, format.image_channel_order);
  fe_release(texture);
  fe_release(tiled);
}

// Reading back nothing writes nothing; a region beyond the image is refused.
TEST_F(CLFormatsTest, EmptyAndOversizedReadBacks) {
  std::vector<float> memory(4, 3.0f);
  EXPECT_TRUE(fe_cl_context_read_buffer(context, destination, 0, kH, 16, memory.data()));
  EXPECT_TRUE(fe_cl_context_read_buffer(context, destination, kW, 0, 16, memory.data()));
  for (float v : memory) EXPECT_EQ(v, 3.0f);
  std::vector<float> large(size_t(kW + 1) * kH * 4);
  EXPECT_FALSE(fe_cl_context_read_buffer(context, destination, kW + 1, kH, (kW + 1) * 16, large.data()));
  EXPECT_FALSE(fe_cl_context_read_buffer(context, nullptr, 1, 1, 16, memory.data()));
  // Memory rows shorter than the region's are refused.
  EXPECT_FALSE(fe_cl_context_read_buffer(context, destination, kW, kH, kW * 16 - 16, large.data()));
  // The accessors of no buffer.
  EXPECT_EQ(fe_cl_buffer_get_stream(nullptr), nullptr);
  EXPECT_EQ(fe_cl_buffer_bytes(nullptr), 0u);
  EXPECT_EQ(fe_cl_buffer_get_format(nullptr), nullptr);
  // Adopting the image a buffer already has changes nothing.
  const uint64_t bytes = fe_cl_buffer_bytes(destination);
  fe_cl_buffer_set_stream(destination, fe_cl_buffer_get_stream(destination));
  EXPECT_EQ(fe_cl_buffer_bytes(destination), bytes);
  EXPECT_EQ(bytes, uint64_t(kW) * 16 * kH);
}

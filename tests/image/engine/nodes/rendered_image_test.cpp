// Images rendered once when they are made: flattened images and images
// drawn by an OpenGL callback.

#include "image/engine/nodes/rendered_image.h"

#include <gtest/gtest.h>

#include <vector>

#include "image/engine/bitmap.h"
#include "image/engine/format.h"
#include "image/engine/nodes/image_operations.h"
#include "image/engine/nodes/image_render.h"
#include "platform/dizuzi/geometry.h"
#include "platform/dizuzi/gl/dxl.h"
#include "tests/image/engine/engine_test_util.h"
#include "tests/image/engine/fake/fake_backend.h"

namespace {

using namespace engine_test;

// Makes a fake context that offers BGRA_8 buffers alone. The caller owns it and has to release it.
fake_context_struct *bgra_context() {
  auto *log = new FakeLog;
  log->buffer_formats = 1ull << FE_FORMAT_BGRA_8;
  return fake_context_new(log);
}

TEST(RenderedImage, FlattenedImageTakesTheRectangle) {
  fake_context_struct *context = bgra_context();
  Held<fe_image_struct> pixels(fake_pixel_image(200, 100));
  // The rectangle spans x 10 to 110 and y 20 to 70, well inside the 200 × 100 source, so the
  // result must be smaller than its input.
  const DXRect rect = DXRectMake(10, 20, 100, 50);
  Held<fe_image_struct> flat(fe_image_flatten(context, pixels.get(), FE_FORMAT_BGRA_8, nullptr, &rect));
  ASSERT_NE(flat.get(), nullptr);
  expect_rect(fe_image_get_extent(flat.get()), 10, 20, 100, 50);
  // The bitmap knows only its size, 100 × 50. The origin (10, 20) is kept in the image's extent.
  fe_bitmap_struct *bitmap = fe_image_get_static_bitmap(flat.get());
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(bitmap->width, 100u);
  EXPECT_EQ(bitmap->height, 50u);
  EXPECT_EQ(bitmap->format, FE_FORMAT_BGRA_8);
  fe_release(context);
}

// The fake back end samples textures from their first texel whatever their
// rectangle, so the pixels are checked over a rectangle at the origin.
TEST(RenderedImage, FlattenedImageKeepsThePixels) {
  fake_context_struct *context = bgra_context();
  Held<fe_image_struct> pixels(fake_pixel_image(100, 50));
  const DXRect rect = DXRectMake(0, 0, 100, 50);
  Held<fe_image_struct> flat(fe_image_flatten(context, pixels.get(), FE_FORMAT_BGRA_8, nullptr, &rect));
  ASSERT_NE(flat.get(), nullptr);
  // Drawn anew, on the making context or another one.
  fake_context_struct *other = bgra_context();
  // The second reader did not make the image, so this round fails if the pixels can be reached
  // only through the making context.
  for (fake_context_struct *reader : {context, other}) {
    // Memory is made afresh for each reader and filled with 7, so the second round cannot pass on
    // pixels left by the first.
    std::vector<uint32_t> memory(100 * 50, 7);
    fe_bitmap_struct out{};
    // A row is 400 bytes: 100 pixels of 4 bytes.
    ASSERT_TRUE(fe_bitmap_init_with_data(&out, memory.data(), 400, 0, 100, 50, 1, FE_FORMAT_BGRA_8));
    DXAffineTransform identity = DXAffineTransformIdentity;
    fe_image_get_bitmap(reader, flat.get(), nullptr, &out, 0, 0, &identity);
    // Steps of 7 and 9 sample 8 rows and 12 columns, the last of each included. At x = 9, y = 7
    // the value is 0xFF000000 + 7 × 256 + 9 = 0xFF000709.
    for (uint32_t y = 0; y < 50; y += 7)
      for (uint32_t x = 0; x < 100; x += 9) EXPECT_EQ(memory[y * 100 + x], 0xFF000000u + y * 256 + x) << x << "," << y;
  }
  fe_release(other);
  fe_release(context);
}

// The test passes its address as the callback's info pointer, so it must outlive the call that
// makes the image.
struct CallbackCalls {
  std::vector<DXRect> tiles;
  std::vector<void *> contexts;
  bool programs_enabled = false;
};

// Matches the callback signature. The rectangle is copied, since the pointer need not stay valid
// after the call.
void record_tile(void *gl_context, void *info, const DXRect *rect) {
  auto *calls = static_cast<CallbackCalls *>(info);
  calls->tiles.push_back(*rect);
  calls->contexts.push_back(gl_context);
  const DXLDispatch *gl = DXLGetDispatch(static_cast<DXLContextObj>(gl_context));
  using enabled_fn = unsigned char (*)(unsigned);
  auto enabled = reinterpret_cast<enabled_fn>(gl->GetProcAddress("glIsEnabled"));
  // The flag is set and not cleared again, so one tile drawn with a program on is enough to fail
  // the check at the end.
  if (enabled != nullptr && (enabled(0x8620) || enabled(0x8804))) calls->programs_enabled = true;
}

TEST(RenderedImage, WithoutAnOpenGLContextTheCallbackIsNotCalled) {
  fake_context_struct *context = bgra_context();
  CallbackCalls calls;
  const DXRect rect = DXRectMake(10, 20, 100, 50);
  // The fake context was given no OpenGL context. An image with the requested extent is still
  // returned, but record_tile must not run.
  Held<fe_image_struct> image(fe_image_new_with_gl_callback(context, FE_FORMAT_BGRA_8, nullptr, record_tile, &calls, &rect));
  ASSERT_NE(image.get(), nullptr);
  expect_rect(fe_image_get_extent(image.get()), 10, 20, 100, 50);
  EXPECT_TRUE(calls.tiles.empty());
  fe_release(context);
}

TEST(RenderedImage, TheCallbackDrawsEachTileWithProgramsOff) {
  int32_t const attributes[] = {0};
  DXLPixelFormatObj format = nullptr;
  int32_t n = 0;
  // A machine without a suitable display skips the test instead of failing it.
  if (DXLChoosePixelFormat(attributes, &format, &n) != kDXLNoError) GTEST_SKIP() << "no surfaceless EGL display";
  DXLContextObj gl = nullptr;
  const DXLError made = DXLCreateContext(format, nullptr, &gl);
  // Released before the result is examined, so the skip below does not leak it.
  DXLReleasePixelFormat(format);
  if (made != kDXLNoError) GTEST_SKIP() << "no desktop OpenGL compatibility context";
  // OpenGL calls act on the current context, so this has to come before glEnable.
  ASSERT_EQ(DXLSetCurrentContext(gl), kDXLNoError);
  const DXLDispatch *dispatch = DXLGetDispatch(gl);
  using enable_fn = void (*)(unsigned);
  auto enable = reinterpret_cast<enable_fn>(dispatch->GetProcAddress("glEnable"));
  ASSERT_NE(enable, nullptr);
  enable(0x8804);  // a fragment program left on by whoever drew before

  fake_context_struct *context = bgra_context();
  // Both settings must be in place before the image is made, because the callback runs during that
  // call, not at drawing time.
  fake_log(context).gl_context = gl;
  fake_log(context).max_size = 32;  // tiles of at most 32 × 32
  CallbackCalls calls;
  const DXRect rect = DXRectMake(0, 0, 50, 40);
  Held<fe_image_struct> image(fe_image_new_with_gl_callback(context, FE_FORMAT_BGRA_8, nullptr, record_tile, &calls, &rect));
  ASSERT_NE(image.get(), nullptr);
  // With a limit of 32, a width of 50 needs two columns and a height of 40 needs two rows, which
  // makes 4 tiles.
  ASSERT_EQ(calls.tiles.size(), 4u);
  double area = 0;
  for (const DXRect &tile : calls.tiles) {
    EXPECT_LE(tile.size.width, 32);
    EXPECT_LE(tile.size.height, 32);
    area += tile.size.width * tile.size.height;
  }
  // The areas must add up to 2000. A strip left out or drawn twice would change the sum.
  EXPECT_DOUBLE_EQ(area, 50 * 40);
  for (void *passed : calls.contexts) EXPECT_EQ(passed, gl);
  EXPECT_FALSE(calls.programs_enabled);
  // The attributes come back after each call.
  using enabled_fn = unsigned char (*)(unsigned);
  auto enabled = reinterpret_cast<enabled_fn>(dispatch->GetProcAddress("glIsEnabled"));
  // The switch turned on before the call must be on again, although it was off inside the
  // callback.
  EXPECT_TRUE(enabled(0x8804));
  // The engine context goes first, while the OpenGL context it was given still exists; that one is
  // detached before it is destroyed.
  fe_release(context);
  DXLSetCurrentContext(nullptr);
  DXLDestroyContext(gl);
}

}  // namespace

// Images over a client's OpenGL texture, and shared surfaces.

#include "image/engine/nodes/texture_image.h"

#include <gtest/gtest.h>

#include <vector>

#include "image/engine/bitmap.h"
#include "image/engine/format.h"
#include "image/engine/nodes/image_render.h"
#include "image/engine/texture/texture_request.h"
#include "platform/dizuzi/geometry.h"
#include "platform/dizuzi/gl/dxl.h"
#include "tests/image/engine/engine_test_util.h"
#include "tests/image/engine/fake/fake_backend.h"

namespace {

using namespace engine_test;

// Rectangle textures are addressed in texels instead of the range 0 to 1.
constexpr uint32_t kGLTextureRectangle = 0x84F5;

TEST(TextureImage, KnownTargetsAndOptions) {
  // The target is checked when the image is made: an unknown one gives null, so there is nothing
  // to release.
  EXPECT_EQ(fe_image_new_with_gl_texture(7, FE_FORMAT_BGRA_8, 0x1234, nullptr, 4, 2), nullptr);
  Options options;
  // The origin moves the extent to (3, 5). A premultiplied value of 0 is recorded as a bit that
  // says "not premultiplied".
  options.add("flipped", number(1)).add("premultiplied", number(0)).add("origin", numbers({3, 5}));
  Held<fe_image_struct> image(
      fe_image_new_with_gl_texture(7, FE_FORMAT_BGRA_8, kGLTextureRectangle, options.get(), 4, 2));
  ASSERT_NE(image.get(), nullptr);
  auto *texture = static_cast<fe_image_texture_struct *>(image.get());
  // The node stores a small code of its own for the target, 1 for rectangle textures, not the
  // OpenGL constant.
  EXPECT_EQ(texture->target, 1u);
  EXPECT_EQ(texture->name, 7u);
  expect_rect(fe_image_get_extent(image.get()), 3, 5, 4, 2);
  EXPECT_EQ(fe_image_get_format(image.get()), FE_FORMAT_BGRA_8);
  // Both flags share the format field with the format number. fe_image_get_format returns the
  // number without them, as the check above shows.
  EXPECT_TRUE(image->format & FE_IMAGE_FLIPPED);
  EXPECT_TRUE(image->format & FE_IMAGE_NOT_PREMULTIPLIED);

  // A context without OpenGL has no texture of it.
  fake_context_struct *context = fake_context_new();
  DXRect rect = DXRectMake(3, 5, 4, 2);
  EXPECT_EQ(fe_image_texture_ref(context, image.get(), &rect, 1, 2, 3, nullptr), nullptr);
  fe_release(context);
}

TEST(TextureImage, SharedSurfacesFailWithALogLine) {
  testing::internal::CaptureStderr();
  int surface = 0;
  // The address of a local int merely serves as a non-null surface; it is refused with null and a
  // log line.
  EXPECT_EQ(fe_image_new_with_plexa(&surface, nullptr), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Rizod: shared surfaces are not available\n");
}

// Two contexts drawing through one OpenGL context share one read-back.
TEST(TextureImage, ReadBackOncePerOpenGLContext) {
  int32_t const attributes[] = {0};
  DXLPixelFormatObj format = nullptr;
  int32_t n = 0;
  if (DXLChoosePixelFormat(attributes, &format, &n) != kDXLNoError) GTEST_SKIP() << "no surfaceless EGL display";
  DXLContextObj gl = nullptr;
  const DXLError made = DXLCreateContext(format, nullptr, &gl);
  // Released ahead of the check, so that skipping the test does not leak the pixel format.
  DXLReleasePixelFormat(format);
  if (made != kDXLNoError) GTEST_SKIP() << "no desktop OpenGL compatibility context";
  // The texture calls below work on the current context, so it must be set before they run.
  ASSERT_EQ(DXLSetCurrentContext(gl), kDXLNoError);
  const DXLDispatch *dispatch = DXLGetDispatch(gl);
  auto gen = reinterpret_cast<void (*)(int, unsigned *)>(dispatch->GetProcAddress("glGenTextures"));
  auto bind = reinterpret_cast<void (*)(unsigned, unsigned)>(dispatch->GetProcAddress("glBindTexture"));
  auto upload = reinterpret_cast<void (*)(unsigned, int, int, int, int, int, unsigned, unsigned, const void *)>(
      dispatch->GetProcAddress("glTexImage2D"));
  auto drop = reinterpret_cast<void (*)(int, const unsigned *)>(dispatch->GetProcAddress("glDeleteTextures"));
  // A function that cannot be found comes back as null; the test has to stop before calling it.
  ASSERT_TRUE(gen && bind && upload && drop);
  // The values count up along x and by 256 per row, so all eight differ, and a swapped row or
  // column would be noticed. None equals the 7 used to prefill the output.
  const uint32_t texels[8] = {0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004,
                              0xFF000101, 0xFF000102, 0xFF000103, 0xFF000104};
  unsigned name = 0;
  gen(1, &name);
  bind(kGLTextureRectangle, name);
  upload(kGLTextureRectangle, 0, 0x8058 /* RGBA8 */, 4, 2, 0, 0x80E1 /* BGRA */, 0x8367, texels);

  Held<fe_image_struct> image(fe_image_new_with_gl_texture(name, FE_FORMAT_BGRA_8, kGLTextureRectangle, nullptr, 4, 2));
  ASSERT_NE(image.get(), nullptr);
  fake_context_struct *contexts[2] = {fake_context_new(), fake_context_new()};
  for (fake_context_struct *context : contexts) {
    // The two engine contexts are separate but are given the same OpenGL context, which is what
    // should let them share the texels.
    fake_log(context).gl_context = gl;
    fake_log(context).buffer_formats = 1ull << FE_FORMAT_BGRA_8;
    // Fresh memory in each round means the second context has to deliver the texels itself.
    std::vector<uint32_t> memory(8, 7);
    fe_bitmap_struct out{};
    ASSERT_TRUE(fe_bitmap_init_with_data(&out, memory.data(), 16, 0, 4, 2, 1, FE_FORMAT_BGRA_8));
    DXAffineTransform identity = DXAffineTransformIdentity;
    fe_image_get_bitmap(context, image.get(), nullptr, &out, 0, 0, &identity);
    for (int i = 0; i < 8; i++) EXPECT_EQ(memory[i], texels[i]) << i;
  }
  auto *texture = static_cast<fe_image_texture_struct *>(image.get());
  ASSERT_NE(texture->readbacks, nullptr);
  // Two draws through two engine contexts leave a single entry in the table. An entry per engine
  // context would make it 2.
  EXPECT_EQ(x_hash_table_size(texture->readbacks), 1u);
  // The order matters: the engine contexts go while their OpenGL context is alive, and the texture
  // is deleted while that context is still current, since glDeleteTextures acts on the current
  // one.
  for (fake_context_struct *context : contexts) fe_release(context);
  drop(1, &name);
  DXLSetCurrentContext(nullptr);
  DXLDestroyContext(gl);
}

}  // namespace

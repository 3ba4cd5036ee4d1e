// Video buffers as GL textures: the buffer's own texture of a rectangle,
// and images of buffers drawn by the GL back end, which then takes the
// buffer's texture, against the pixels a bitmap context draws.

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <vector>

#include "helvin/JXImageFormats.h"
#include "image/api/jx_bitmap_context.h"
#include "image/api/jx_context.h"
#include "image/api/jx_video_image.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/null.h"
#include "platform/razador/number.h"
#include "platform/runtime/autorelease_pool.h"
#include "tests/image/api/api_test_support.h"
#include "tests/image/gpu/gl/gl_backend_support.h"
#include "tests/image/gpu/gl_client_target.h"

using api_test::S;

namespace {

constexpr uint32_t kARGB = 0x20, kBGRA = 0x42475241u, k2vuy = 0x32767579u;

// A buffer over its own bytes: a pattern, opaque where the format has
// alpha.
struct Frame {
  std::vector<uint8_t> bytes;
  ZZAreraBufferRef buffer = nullptr;
  Frame(uint32_t type, size_t width, size_t height) {
    const size_t bpp = type == k2vuy ? 2 : 4;
    bytes.resize(width * height * bpp);
    for (size_t i = 0; i < bytes.size(); i++) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    if (bpp == 4)
      for (size_t i = 0; i < bytes.size(); i += 4) bytes[i + (type == kARGB ? 0 : 3)] = 0xFF;
    ZVPixelBufferCreateWithBytes(nullptr, width, height, type, bytes.data(), width * bpp, nullptr, nullptr, nullptr,
                                 &buffer);
  }
  ~Frame() { ZVPixelBufferRelease(buffer); }
};

// TexImage2D calls whose pixels lie in a watched range of memory.
const uint8_t *watched_begin = nullptr, *watched_end = nullptr;
int watched_uploads = 0;
void (*driver_tex_image)(unsigned, int, int, int, int, int, unsigned, unsigned, const void *) = nullptr;
void watching_tex_image(unsigned target, int level, int internal, int w, int h, int border, unsigned format,
                        unsigned type, const void *data) {
  const auto *p = static_cast<const uint8_t *>(data);
  if (p != nullptr && p >= watched_begin && p < watched_end) watched_uploads++;
  driver_tex_image(target, level, internal, w, h, border, format, type, data);
}

using api_test::unmatched_options;

class VideoTextures : public fe_gl_test::GLBackendTest {
 protected:
  void TearDown() override {
    watched_begin = watched_end = nullptr;
    watched_uploads = 0;
    GLBackendTest::TearDown();
  }
  void watch(const std::vector<uint8_t> &bytes) {
    DXLDispatch *d = DXLTestMutableDispatch(context);
    if (d->TexImage2D != watching_tex_image) {
      driver_tex_image = d->TexImage2D;
      d->TexImage2D = watching_tex_image;
    }
    watched_begin = bytes.data();
    watched_end = bytes.data() + bytes.size();
    watched_uploads = 0;
  }
};

}  // namespace

// The texture of a rectangle holds the buffer's pixels there, channel by
// channel, first row first; the caller's binding is kept; deleting it frees
// the name. Formats without a 32-bit layout, and rectangles outside the
// buffer, give no texture.
TEST_F(VideoTextures, TextureOfARectangle) {
  constexpr size_t W = 9, H = 6;
  for (uint32_t type : {kARGB, kBGRA}) {
    Frame frame(type, W, H);
    fe_gl_scoped_current current(context);
    const DXLDispatch *d = DXLGetDispatch(context);
    unsigned mine = 0;
    d->GenTextures(1, &mine);
    d->BindTexture(GL_TEXTURE_2D, mine);
    const DXRect bounds = DXRectMake(2, 1, 5, 4);
    const uint32_t name = ZZAreraBufferProvideImageTexture(frame.buffer, context, W, H, format, GL_TEXTURE_2D,
                                                           &bounds, nullptr);
    ASSERT_NE(name, 0u) << type;
    int bound = 0;
    d->GetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(unsigned(bound), mine);
    d->BindTexture(GL_TEXTURE_2D, name);
    std::vector<uint8_t> texels(5 * 4 * 4);
    d->PixelStorei(GL_PACK_ALIGNMENT, 1);
    d->GetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    const int red = type == kARGB ? 1 : 2, green = type == kARGB ? 2 : 1, blue = type == kARGB ? 3 : 0,
              alpha = type == kARGB ? 0 : 3;
    for (size_t y = 0; y < 4; y++)
      for (size_t x = 0; x < 5; x++) {
        const uint8_t *p = &frame.bytes[((y + 1) * W + x + 2) * 4];
        const uint8_t *t = &texels[(y * 5 + x) * 4];
        ASSERT_EQ(t[0], p[red]) << type << " " << x << "," << y;
        ASSERT_EQ(t[1], p[green]) << type << " " << x << "," << y;
        ASSERT_EQ(t[2], p[blue]) << type << " " << x << "," << y;
        ASSERT_EQ(t[3], p[alpha]) << type << " " << x << "," << y;
      }
    d->BindTexture(GL_TEXTURE_2D, mine);
    ZZAreraBufferDeleteImageTexture(frame.buffer, context, name, nullptr);
    auto is_texture = reinterpret_cast<unsigned char (*)(unsigned)>(d->GetProcAddress("glIsTexture"));
    if (is_texture != nullptr) {
      EXPECT_FALSE(is_texture(name)) << type;
    }
    d->DeleteTextures(1, &mine);
    const DXRect outside = DXRectMake(6, 0, 5, 2);
    EXPECT_EQ(ZZAreraBufferProvideImageTexture(frame.buffer, context, W, H, format, GL_TEXTURE_2D, &outside, nullptr),
              0u);
    EXPECT_EQ(ZZAreraBufferProvideImageTexture(frame.buffer, nullptr, W, H, format, GL_TEXTURE_2D, nullptr, nullptr),
              0u);
  }
  Frame yuv(k2vuy, 8, 2);
  EXPECT_EQ(ZZAreraBufferProvideImageTexture(yuv.buffer, context, 8, 2, format, GL_TEXTURE_2D, nullptr, nullptr), 0u);
}

// Images of 32-bit buffers drawn by the GL back end come from the buffer's
// texture (an upload straight from the buffer's bytes) and give the pixels
// a bitmap context gives.
TEST_F(VideoTextures, GLDrawsTheBitmapContextsPixels) {
  MRAutoreleasePool pool;
  constexpr int W = 12, H = 7;
  for (uint32_t type : {kARGB, kBGRA}) {
    Frame frame(type, W, H);
    Ref<JXImage> image = JXImageWithZZAreraBuffer(frame.buffer, nullptr);
    ASSERT_TRUE(image);
    std::vector<uint8_t> reference(size_t(W) * H * 4, 0);
    Ref<JXBitmapContext> cpu = JXBitmapContext::contextWithBitmap(reference.data(), W * 4, DXRectMake(0, 0, W, H),
                                                                  kJXFormatRGBA8, unmatched_options().get());
    ASSERT_TRUE(cpu);
    cpu->render(image.get());

    gl_client::Target target(context, W, H);
    ASSERT_TRUE(target.complete());
    Ref<JXContext> gl = JXContext::contextWithDXLContext(
        context, format, unmatched_options({{"required_speed", Ref<MRObject>(MRNumber::numberWithDouble(0))}}).get());
    ASSERT_TRUE(gl);
    watch(frame.bytes);
    gl->drawImage(image.get(), DXRectMake(0, 0, W, H), DXRectMake(0, 0, W, H));
    EXPECT_GE(watched_uploads, 1) << type;
    EXPECT_LE(gl_client::largest_difference_upright(target.bytes(), reference, W, H), 1) << type;
    gl->invalidate();
  }
}

/*
 * Draws render images through the OpenGL back end and checks both the pixels read back and the GL
 * calls made on the way. A test builds an image over bytes it owns, binds it to slot 0, emits a
 * rectangle into the vertex array, flushes it and reads the offscreen surface. Binding creates a
 * back-end record that holds the texture, its filters and the content seed of the upload, and the
 * tests look into that record and into the pending and committed state. Where calls matter, a
 * counting dispatch table replaces the real one, and it must go in after the frame's own surface
 * exists so that only image textures are counted.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "compositor/color/color_program_cache.h"
#include "compositor/color/lut_cache.h"
#include "compositor/context/filter_bits.h"
#include "platform/tevlin/half.h"
#include "render/images/image.h"
#include "render/images/pixel_format.h"
#include "platform/dizuzi/gl/dxl_test_seam.h"
#include "tests/compositor/ogl/gl_test_support.h"
#include "toolkit/color.h"

namespace LV::OGL::test {
namespace {

using LV::Render::Image;

// A dispatch table that counts the texture calls it forwards.
struct TextureCalls {
  // The replaced entries are lambdas without captures, so the real table and the counters have to
  // be static. They outlive a test, which is why make clears them.
  static DXLDispatch const *real;
  static std::map<std::string, int> calls;
  static std::vector<unsigned> deleted;

  // Copies the whole table and then replaces a few entries, so calls that are not counted go
  // straight to the real functions.
  static DXLDispatch make(DXLDispatch const *r) {
    real = r;
    calls.clear();
    deleted.clear();
    DXLDispatch d = *r;
    d.GenTextures = [](int n, unsigned *t) { calls["GenTextures"]++; real->GenTextures(n, t); };
    d.DeleteTextures = [](int n, unsigned const *t) {
      calls["DeleteTextures"]++;
      // Keeps the names themselves, not just a count, so a test can tell which texture went and
      // whether it went twice.
      deleted.insert(deleted.end(), t, t + n);
      real->DeleteTextures(n, t);
    };
    d.TexImage2D = [](unsigned t, int l, int i, int w, int h, int b, unsigned f, unsigned y, void const *p) {
      calls["TexImage2D"]++;
      real->TexImage2D(t, l, i, w, h, b, f, y, p);
    };
    d.TexSubImage2D = [](unsigned t, int l, int x, int y, int w, int h, unsigned f, unsigned ty, void const *p) {
      calls["TexSubImage2D"]++;
      real->TexSubImage2D(t, l, x, y, w, h, f, ty, p);
    };
    d.TexImage3D = [](unsigned t, int l, int i, int w, int h, int dd, int b, unsigned f, unsigned y,
                      void const *p) {
      calls["TexImage3D"]++;
      real->TexImage3D(t, l, i, w, h, dd, b, f, y, p);
    };
    d.TexParameteri = [](unsigned t, unsigned n, int v) {
      // Only the minification filter is counted, so one change of an image's filters counts once
      // although several parameters may be set with it.
      if (n == GL_TEXTURE_MIN_FILTER) calls["MinFilter"]++;
      real->TexParameteri(t, n, v);
    };
    return d;
  }
};
DXLDispatch const *TextureCalls::real = nullptr;
std::map<std::string, int> TextureCalls::calls;
std::vector<unsigned> TextureCalls::deleted;

// Pairs with the malloc of the pixel buffers below; the image calls it when it is done with them,
// and the second argument is unused.
void free_pixels(void *pixels, void *) { free(pixels); }

// A render image over a copy of the bytes (rows of rowbytes, levels one
// after the other).
Ref<Image> make_image(uint32_t format, uint32_t w, uint32_t h, std::vector<uint8_t> const &bytes, size_t rowbytes,
                      uint32_t levels = 1, DXColorSpace *space = nullptr) {
  void *pixels = malloc(bytes.size());
  memcpy(pixels, bytes.data(), bytes.size());
  std::vector<size_t> rows(levels);
  // Each level has half the row bytes of the one before, but never less than one pixel. A BGRA
  // image with 8 byte rows and three levels gets 8, 4 and 4, since 8 >> 2 would be 2.
  for (uint32_t l = 0; l < levels; l++) rows[l] = std::max<size_t>(rowbytes >> l, LV::Render::format_bpp(format) / 8);
  Ref<Image> image = Image::new_image(format, w, h, levels, space, pixels, rows.data(), free_pixels, nullptr);
  // Without an image nobody will call free_pixels, so the copy is freed here and the caller gets
  // null.
  if (!image) free(pixels);
  return image;
}

// Appends the value in the byte order of the host, which is how the floating point formats are
// laid out in these tests.
template <class T>
void put(std::vector<uint8_t> &out, T v) {
  uint8_t b[sizeof(T)];
  memcpy(b, &v, sizeof v);
  out.insert(out.end(), b, b + sizeof v);
}

class Images : public GLTest {
 protected:
  // Counts texture calls from here on; the frame's surface is made (and
  // pooled) before.
  void count_texture_calls() {
    { SurfaceFrame warm(*ctx, 4, 4); }
    // The table is a member because the context is handed its address and goes on calling through
    // it after this method returns.
    counting_ = TextureCalls::make(gl);
    ctx->set_dispatch(&counting_);
  }
  // Runs even when SetUp skipped the test, so ctx may be null. The real table goes back first,
  // because the base class destroys the context and its GL calls should no longer pass through
  // counting_.
  void TearDown() override {
    if (ctx) ctx->set_dispatch(gl);
    DXLTestReset();
    GLTest::TearDown();
  }
  DXLDispatch counting_{};

  // Binds the image to slot 0 and draws it over a size x size surface;
  // the pixels read back.
  std::vector<uint32_t> draw(Image *image, int size, Image **bound_record = nullptr,
                             TextureFilter filter = kFilterNearest) {
    // The frame lives for the whole call, so each draw opens and closes a frame of its own;
    // repeated calls therefore act as successive frames on one context.
    SurfaceFrame f(*ctx, size, size);
    EXPECT_TRUE(f.ok());
    if (!f.ok()) return {};
    float rect[4] = {0, 0, 0, 0};
    // Without kBindSubRect the rectangle is output only: binding fills in the texture coordinates
    // that cover the whole image, already turned for its row order.
    LV::OGL::Image *record = ctx->bind_image(0, image, kBindXShrinks, filter, filter, 0, nullptr, rect);
    // Image here names the render class, while the record is the back end's own Image. The cast
    // only carries the pointer out, and callers must cast it back before they use it.
    if (bound_record) *bound_record = reinterpret_cast<Image *>(record);
    // An image that could not be bound leaves the surface without a drawing, and the pixels are
    // still returned so that the caller can go on.
    if (!record) return f.read();
    ContextState &s = ctx->pending_state();
    s.function = kFunctionTextureColor;
    ctx->array_rect(0, 0, size, size);
    ctx->array_tex_rect(0, rect[0], rect[1], rect[2], rect[3]);
    // Full white with full alpha leaves the texels as they are, so the result can be compared with
    // the image's own colours.
    ctx->array_color(0xffffffff);
    f.flush();
    // Only after the flush, because the vertices still need the bound texture until they are
    // drawn.
    ctx->unbind_image(record, 0);
    return f.read();
  }
};

// Texels of a 2 x 2 image, row 0 first: the pixels each format should
// draw, and its bytes.
struct FormatCase {
  uint32_t format;
  // In the order row 0 left, row 0 right, row 1 left, row 1 right, packed as rgba() packs them,
  // which is also how the surface is read back.
  uint32_t expected[4];
  std::vector<uint8_t> bytes;
  size_t rowbytes;
};

// Builds the cases from a few shared pixel sets, so that formats differ only in how the bytes are
// packed. The bytes per row always describe two pixels: 8 for four-byte pixels, 4 for two-byte
// ones.
std::vector<FormatCase> format_cases() {
  std::vector<FormatCase> cases;
  uint32_t const red = rgba(255, 0, 0, 255), green = rgba(0, 255, 0, 255), blue = rgba(0, 0, 255, 255);
  uint32_t const grey = rgba(0x40, 0x40, 0x40, 0x80);  // premultiplied half alpha
  struct Px { uint8_t r, g, b, a; };
  Px const px[4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {0x40, 0x40, 0x40, 0x80}};
  // Hands each pixel to a lambda that appends its channels in the byte order of one format; red in
  // ARGB order becomes ff 00 00 preceded by the alpha ff.
  auto bytes_of = [&](auto order) {
    std::vector<uint8_t> b;
    for (Px const &p : px) order(b, p);
    return b;
  };
  cases.push_back({LV::Render::kFormatARGB8888, {red, green, blue, grey},
                   bytes_of([](auto &b, Px p) { b.insert(b.end(), {p.a, p.r, p.g, p.b}); }), 8});
  cases.push_back({LV::Render::kFormatBGRA8888, {red, green, blue, grey},
                   bytes_of([](auto &b, Px p) { b.insert(b.end(), {p.b, p.g, p.r, p.a}); }), 8});
  // The fourth byte of the X formats is padding. It is written as 0 while an alpha of 255 is
  // expected, so a back end that took it for alpha would fail here.
  uint32_t const grey_opaque = rgba(0x40, 0x40, 0x40, 255);
  cases.push_back({LV::Render::kFormatXRGB8888, {red, green, blue, grey_opaque},
                   bytes_of([](auto &b, Px p) { b.insert(b.end(), {0, p.r, p.g, p.b}); }), 8});
  cases.push_back({LV::Render::kFormatBRGX8888, {red, green, blue, grey_opaque},
                   bytes_of([](auto &b, Px p) { b.insert(b.end(), {p.b, p.g, p.r, 0}); }), 8});
  // 1-5-5-5 words: red, green, blue and white, big- and little-endian.
  uint16_t const w555[4] = {0x7c00, 0x03e0, 0x001f, 0x7fff};
  uint32_t const white = rgba(255, 255, 255, 255);
  // The same words in both byte orders: red, 0x7c00, is stored as 7c 00 in be and as 00 7c in le.
  std::vector<uint8_t> be, le;
  for (uint16_t w : w555) {
    be.insert(be.end(), {uint8_t(w >> 8), uint8_t(w)});
    le.insert(le.end(), {uint8_t(w), uint8_t(w >> 8)});
  }
  cases.push_back({LV::Render::kFormatXRGB1555, {red, green, blue, white}, be, 4});
  cases.push_back({LV::Render::kFormatBGRX5551, {red, green, blue, white}, le, 4});
  // Single channels: S8 covers (alpha only), A8 is an intensity.
  std::vector<uint8_t> const levels8 = {0, 85, 170, 255};
  // The same four bytes serve both formats. 85 must give 0, 0, 0, 85 as S8 but 85 in all four
  // channels as A8.
  cases.push_back({LV::Render::kFormatS8, {rgba(0, 0, 0, 0), rgba(0, 0, 0, 85), rgba(0, 0, 0, 170), rgba(0, 0, 0, 255)},
                   levels8, 2});
  cases.push_back({LV::Render::kFormatA8, {rgba(0, 0, 0, 0), rgba(85, 85, 85, 85), rgba(170, 170, 170, 170), white},
                   levels8, 2});
  // Floating point.
  float const fpx[4][4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {0.25f, 0.25f, 0.25f, 0.5f}};
  // Half and full floats of the same values, with four channels or one. Grey at 0.25 reads back as
  // about 64 and its alpha of 0.5 as about 128, within the tolerance of near_pixel.
  std::vector<uint8_t> h4, f4, h1, f1;
  for (auto const &p : fpx)
    for (float c : p) {
      put(h4, tvg::half_from_float(c));
      put(f4, c);
    }
  // Thirds are chosen because they match the 8-bit levels: 255 / 3 is 85 and 2 * 255 / 3 is 170.
  for (float v : {0.f, 1 / 3.f, 2 / 3.f, 1.f}) {
    put(h1, tvg::half_from_float(v));
    put(f1, v);
  }
  cases.push_back({LV::Render::kFormatRGBAh, {red, green, blue, grey}, h4, 16});
  cases.push_back({LV::Render::kFormatRGBAf, {red, green, blue, grey}, f4, 32});
  uint32_t const i3[4] = {rgba(0, 0, 0, 0), rgba(85, 85, 85, 85), rgba(170, 170, 170, 170), white};
  cases.push_back({LV::Render::kFormatAh, {i3[0], i3[1], i3[2], i3[3]}, h1, 4});
  cases.push_back({LV::Render::kFormatAf, {i3[0], i3[1], i3[2], i3[3]}, f1, 8});
  return cases;
}

TEST_F(Images, EveryMappedFormatDrawsItsPixels) {
  for (FormatCase const &c : format_cases()) {
    SCOPED_TRACE(LV::Render::format_name(c.format));
    Ref<Image> image = make_image(c.format, 2, 2, c.bytes, c.rowbytes);
    ASSERT_TRUE(image);
    ASSERT_TRUE(ctx->upload_supported(c.format));
    // Two texels over 16 pixels give blocks of 8 x 8. The samples at 2 and 13 lie well inside the
    // blocks 0 to 7 and 8 to 15, away from the edges between texels.
    auto const p = draw(image.get(), 16);
    ASSERT_EQ(p.size(), 256u);
    // Row 0 of an image is its top: drawn at the high y of the surface.
    uint32_t const at[4] = {p[13 * 16 + 2], p[13 * 16 + 13], p[2 * 16 + 2], p[2 * 16 + 13]};
    for (int i = 0; i < 4; i++)
      EXPECT_TRUE(near_pixel(at[i], c.expected[i])) << i << ": " << std::hex << at[i] << " want " << c.expected[i];
  }
  EXPECT_EQ(ctx->get(kPropertyError), 0u);
}

// Checks the texture target and the coordinates that binding returns. A rectangle of 0, 1, 1, 0
// runs from t = 1 at the low edge to t = 0 at the high one, which puts row 0 on top; a flipped
// image, or one bound with kBindFlip, swaps the two, and both together cancel out.
TEST_F(Images, TargetsRectanglesAndFlipsFollowTheImage) {
  std::vector<uint8_t> bytes(3 * 2 * 4, 0xff);
  Ref<Image> odd = make_image(LV::Render::kFormatBGRA8888, 3, 2, bytes, 12);
  Ref<Image> square = make_image(LV::Render::kFormatBGRA8888, 2, 2, std::vector<uint8_t>(16, 0xff), 8);
  // 4:2:2 takes two bytes per pixel, so 2 x 2 pixels are 8 bytes in rows of 4.
  Ref<Image> ycbcr = make_image(LV::Render::kFormatCbYCrY8, 2, 2, std::vector<uint8_t>(8, 0x80), 4);
  ASSERT_TRUE(odd && square && ycbcr);
  square->change_flags(LV::Render::Texture::kFlagFlipped, 0);  // rows need no flip
  SurfaceFrame f(*ctx, 8, 8);
  ASSERT_TRUE(f.ok());
  struct Case {
    Image *image;
    unsigned flags;
    uint16_t target;
    // Normalized for 2D targets but in texels for the rectangle target, hence the 2 for an image
    // two pixels high. The values are exact in floating point and are compared without a
    // tolerance.
    float rect[4];
  } const cases[] = {
      {odd.get(), 0, GL_TEXTURE_2D, {0, 1, 1, 0}},        // non-power-of-two sizes are 2D here
      {square.get(), 0, GL_TEXTURE_2D, {0, 0, 1, 1}},
      {square.get(), kBindFlip, GL_TEXTURE_2D, {0, 1, 1, 0}},
      {ycbcr.get(), 0, GL_TEXTURE_RECTANGLE_ARB, {0, 2, 2, 0}},  // 4:2:2 stays a rectangle
  };
  for (Case const &c : cases) {
    float rect[4];
    LV::OGL::Image *r = ctx->bind_image(0, c.image, c.flags, kFilterLinear, kFilterLinear, 0, nullptr, rect);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->target, c.target);
    EXPECT_EQ(ctx->pending_state().texture_target[0], c.target);
    EXPECT_EQ(ctx->pending_state().texture_name[0], r->texture);
    for (int i = 0; i < 4; i++) EXPECT_EQ(rect[i], c.rect[i]) << i;
    // Unbinding must clear the slot, or the next case could find the texture name of this one.
    ctx->unbind_image(r, 0);
    EXPECT_EQ(ctx->pending_state().texture_name[0], 0u);
  }

  // A sub-rectangle is taken as fractions of the image's rectangle.
  float rect[4] = {0.5f, 0, 1, 0.5f};
  // With kBindSubRect the rectangle is input as well as output. The image's own t runs from 1 down
  // to 0, so the fractions 0 and 0.5 become 1 - 0 = 1 and 1 - 0.5 = 0.5, while s keeps 0.5 and 1.
  LV::OGL::Image *r =
      ctx->bind_image(0, odd.get(), kBindSubRect, kFilterLinear, kFilterLinear, 0, nullptr, rect);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(rect[0], 0.5f);
  EXPECT_EQ(rect[1], 1.0f);
  EXPECT_EQ(rect[2], 1.0f);
  EXPECT_EQ(rect[3], 0.5f);
  ctx->unbind_image(r, 0);
}

TEST_F(Images, UploadedAgainOnlyWhenTheContentSeedMoves) {
  // The platform reports its 4:2:2 extension; hidden, the format has none.
  DXLTestHideExtension("GL_DUZIDE_ycbcr_422");
  count_texture_calls();
  std::vector<uint8_t> bytes = {0, 0, 255, 255};  // one red BGRA pixel
  Ref<Image> image = make_image(LV::Render::kFormatBGRA8888, 1, 1, bytes, 4);
  ASSERT_TRUE(image);
  // Pixel 5 of a 4 x 4 surface is column 1 of row 1, inside the drawn rectangle. Three frames may
  // cost only one upload, as the counts below check.
  for (int frame = 0; frame < 3; frame++) EXPECT_TRUE(near_pixel(draw(image.get(), 4)[5], rgba(255, 0, 0, 255)));
  EXPECT_EQ(TextureCalls::calls["GenTextures"], 1);
  EXPECT_EQ(TextureCalls::calls["TexImage2D"], 1);
  EXPECT_EQ(TextureCalls::calls["TexSubImage2D"], 0);
  EXPECT_EQ(TextureCalls::calls["MinFilter"], 1);  // filters are set when they change

  // New pixels in place, a new seed: one upload of the whole image.
  image->data(0)[0] = 255;
  image->data(0)[2] = 0;
  // The new bytes alone are not noticed: the record compares seeds, so the bump has to follow the
  // write for the next bind to upload again.
  image->bump_content_seed();
  EXPECT_TRUE(near_pixel(draw(image.get(), 4)[5], rgba(0, 0, 255, 255)));
  EXPECT_TRUE(near_pixel(draw(image.get(), 4)[5], rgba(0, 0, 255, 255)));
  // The size is unchanged, so the existing texture is refilled with TexSubImage2D and not
  // allocated anew; the second draw adds no call because the seed is then current.
  EXPECT_EQ(TextureCalls::calls["TexImage2D"], 1);
  EXPECT_EQ(TextureCalls::calls["TexSubImage2D"], 1);

  // A format whose extension is missing uploads nothing.
  Ref<Image> ycbcr = make_image(LV::Render::kFormatCbYCrY8, 2, 2, std::vector<uint8_t>(8, 0x80), 4);
  ASSERT_TRUE(ycbcr);
  ASSERT_FALSE(ctx->upload_supported(LV::Render::kFormatCbYCrY8));
  draw(ycbcr.get(), 4);
  // Still the one allocation of the first image, so the unsupported one never reached the upload.
  EXPECT_EQ(TextureCalls::calls["TexImage2D"], 1);
}

TEST_F(Images, AMipmappedImageUploadsEveryLevel) {
  count_texture_calls();
  // 32 x 32 black over a level of 16 x 16 white: drawn at 2 x 2 with
  // trilinear filtering the small level shows.
  size_t total = 0, rows[Image::kMaxLevels];
  // Fills rows with the row bytes of each level and total with the size of all levels, which lie
  // one after the other from the largest down.
  uint32_t const levels = LV::Render::compute_image_levels(32, 32, LV::Render::kFormatBGRA8888, true, rows, &total);
  ASSERT_GE(levels, 2u);
  std::vector<uint8_t> bytes(total, 0xff);
  std::fill(bytes.begin(), bytes.begin() + long(rows[0] * 32), 0);
  // Clearing level 0 cleared its alpha too. Every fourth byte is set back, so the level is opaque
  // black and differs from the white levels in colour only.
  for (size_t i = 3; i < rows[0] * 32; i += 4) bytes[i] = 0xff;
  // make_image halves the row bytes itself, so the image is made directly here to use the computed
  // rows.
  void *pixels = malloc(total);
  memcpy(pixels, bytes.data(), total);
  Ref<Image> image = Image::new_image(LV::Render::kFormatBGRA8888, 32, 32, levels, nullptr, pixels, rows,
                                      free_pixels, nullptr);
  ASSERT_TRUE(image);
  Image *record = nullptr;
  // 32 texels over 2 pixels is a reduction by 16, which selects a level near log2(16) = 4. Every
  // level after the first is white, so black would mean that only level 0 was sampled.
  auto const p = draw(image.get(), 2, &record, kFilterLinearMipmapLinear);
  ASSERT_NE(record, nullptr);
  EXPECT_TRUE(reinterpret_cast<LV::OGL::Image *>(record)->flags & LV::OGL::Image::kMipmapped);
  EXPECT_EQ(TextureCalls::calls["TexImage2D"], int(levels));
  EXPECT_TRUE(near_pixel(p[0], rgba(255, 255, 255, 255), 8)) << std::hex << p[0];
}

TEST_F(Images, AMipmappedCoverageTextureTakesEveryLevel) {
  // 64 x 64 texels of 0 over six smaller levels of 200: drawn into 4 x 4
  // only the smaller levels show.
  std::vector<uint8_t> data;
  // Runs through 64, 32, 16, 8, 4, 2 and 1, and stops when 1 / 2 gives 0. That makes the seven
  // levels passed below, 5461 bytes in all.
  for (unsigned s = 64; s >= 1; s /= 2) data.insert(data.end(), size_t(s) * s, s < 64 ? 200 : 0);
  SurfaceFrame f(*ctx, 4, 4);
  ASSERT_TRUE(f.ok());
  // Without data no texture is made and the name returned is 0.
  EXPECT_EQ(ctx->mipmapped_texture(0, 64, 7, nullptr), 0u);
  unsigned const t = ctx->mipmapped_texture(0, 64, 7, data.data());
  ASSERT_NE(t, 0u);
  EXPECT_EQ(ctx->pending_state().texture_target[0], GL_TEXTURE_2D);
  EXPECT_EQ(ctx->pending_state().texture_name[0], t);
  ctx->pending_state().function = kFunctionTextureColor;
  ctx->array_rect(0, 0, 4, 4);
  ctx->array_tex_rect(0, 0, 0, 1, 1);
  ctx->array_color(0xffffffff);
  f.flush();
  uint32_t const p = f.read()[1 * 4 + 1];
  EXPECT_TRUE(near_pixel(p, rgba(200, 200, 200, 200), 3)) << std::hex << p;
  // The test owns this texture. The slot is cleared and the state committed before the name is
  // deleted, so the context does not keep a deleted texture as its current one.
  ctx->pending_state().texture_target[0] = 0;
  ctx->pending_state().texture_name[0] = 0;
  ctx->update_state();
  gl->DeleteTextures(1, &t);
}

TEST_F(Images, ADeletedImageDropsItsRecordAndTexture) {
  count_texture_calls();
  Ref<Image> image = make_image(LV::Render::kFormatBGRA8888, 1, 1, {0, 0, 255, 255}, 4);
  Ref<Image> kept = make_image(LV::Render::kFormatBGRA8888, 1, 1, {255, 0, 0, 255}, 4);
  Image *record = nullptr;
  draw(image.get(), 4, &record);
  draw(kept.get(), 4);
  ASSERT_NE(record, nullptr);
  // The name is read while the record still exists; once the image is released below, record must
  // not be followed any more.
  unsigned const texture = reinterpret_cast<LV::OGL::Image *>(record)->texture;
  ASSERT_NE(texture, 0u);
  EXPECT_EQ(ctx->image_count(), 2u);

  image = nullptr;  // the last reference: the render notification retires the record
  EXPECT_EQ(ctx->image_count(), 1u);
  EXPECT_TRUE(TextureCalls::deleted.empty());  // the texture waits for collect
  ctx->collect(nullptr);
  // Counts how often one name was deleted, so a second deletion would show as well as a missing
  // one.
  auto const deleted = [&](unsigned t) {
    return std::count(TextureCalls::deleted.begin(), TextureCalls::deleted.end(), t);
  };
  EXPECT_EQ(deleted(texture), 1);
  // Passing false finds an existing record without asking for a new one, so this also shows that
  // the other image kept its record.
  EXPECT_EQ(deleted(reinterpret_cast<LV::OGL::Image *>(ctx->lookup_image(kept.get(), false))->texture), 0);
  EXPECT_EQ(ctx->image_count(), 1u);
  EXPECT_NE(ctx->lookup_image(kept.get(), false), nullptr);
}

TEST_F(Images, APixelExactImageIsSampledNearest) {
  Ref<Image> image = make_image(LV::Render::kFormatBGRA8888, 1, 1, {0, 0, 255, 255}, 4);
  image->change_flags(LV::Render::Texture::kFlagOpaque, 0);
  // A pure translation by 3 and 4 whole pixels. The unit square lands exactly on one pixel, so no
  // filter bits are needed and nearest sampling gives the same result as a filter would.
  LVTransform3D const at{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 4, 0, 1};
  uint32_t const flags = rect_transform_filter_bits(DXRect{{0, 0}, {1, 1}}, at, true);
  EXPECT_EQ(flags, 0u);
  SurfaceFrame f(*ctx, 4, 4);
  ASSERT_TRUE(f.ok());
  float rect[4];
  // Linear and best are asked for, yet the record must end up nearest because the flags are 0.
  LV::OGL::Image *r = ctx->bind_image(0, image.get(), flags, kFilterLinear, kFilterBest, 0, nullptr, rect);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->min_filter, GL_NEAREST);
  EXPECT_EQ(r->mag_filter, GL_NEAREST);
  EXPECT_TRUE(r->flags & LV::OGL::Image::kOpaque);
  ctx->unbind_image(r, 0);
  // Contents that do not cover opaquely and shrink are filtered; the best
  // filter of an image without levels is linear.
  r = ctx->bind_image(0, image.get(), kBindNotOpaque | kBindXShrinks, kFilterBest, kFilterLinear, 0, nullptr, rect);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->min_filter, GL_LINEAR);
  ctx->unbind_image(r, 0);
}

TEST_F(Images, TooLargeImagesAreRefusedAndLogged) {
  ASSERT_TRUE(ctx->update());
  // One pixel wider than the limit and a single row, to keep the allocation small. At one byte per
  // pixel, rows of the limit plus 64 bytes hold that width.
  Ref<Image> wide = make_image(LV::Render::kFormatA8, uint32_t(ctx->max_texture_size()) + 1, 1,
                               std::vector<uint8_t>(size_t(ctx->max_texture_size()) + 64, 0), size_t(ctx->max_texture_size()) + 64);
  ASSERT_TRUE(wide);
  EXPECT_TRUE(ctx->should_tile_image(wide.get()));
  SurfaceFrame f(*ctx, 4, 4);
  ASSERT_TRUE(f.ok());
  float rect[4];
  testing::internal::CaptureStderr();
  // Calls the inner method directly, since bind_image would divert this image to tiling and never
  // reach the refusal. Only this call is captured, so the log belongs to it.
  EXPECT_EQ(ctx->bind_image_impl(0, wide.get(), 0x2, kFilterLinear, kFilterLinear, 0, rect), nullptr);
  std::string const log = testing::internal::GetCapturedStderr();
  // With a limit of 16384 the message begins with 16385 by 1. It is searched for, not compared
  // whole, so other output on stderr does no harm.
  EXPECT_NE(log.find("Lumavis: " + std::to_string(ctx->max_texture_size() + 1) +
                     " by 1 image is too large for GPU, ignoring\n"),
            std::string::npos)
      << log;
  // bind_image sends it to tiling, which binds the visible part of it.
  LV::OGL::Image *tiled = ctx->bind_image(0, wide.get(), 0x2, kFilterLinear, kFilterLinear, 0, nullptr, rect);
  EXPECT_NE(tiled, nullptr);
  if (tiled) ctx->unbind_image(tiled, 0);
}

TEST_F(Images, TheLookupTableIsBoundForAProgramThatUsesIt) {
  Ref<DXColorSpace> generic = DXColorSpaceCreateWithName(kDXColorSpaceGenericRGB);
  ASSERT_TRUE(generic);
  SurfaceFrame f(*ctx, 4, 4);
  ASSERT_TRUE(f.ok());
  // The GL here has no lookup-table programs of its own: the cache is
  // told to make them.
  ctx->lookup_color_program(generic.get(), true, false);
  ColorProgram::Cache *cache = ctx->color_program_cache();
  ASSERT_NE(cache, nullptr);
  // Has to come before the bind below, which is where the program for the image's colour space is
  // chosen.
  cache->set_use_luts(true);

  // A mid grey in the source space, through the transform and through the
  // drawn program.
  Ref<Image> image = make_image(LV::Render::kFormatBGRA8888, 1, 1, {0x80, 0x80, 0x80, 0xff}, 4, 1, generic.get());
  ASSERT_TRUE(image);
  image->change_flags(LV::Render::Texture::kFlagOpaque, 0);
  float rect[4];
  LV::OGL::Image *r = ctx->bind_image(0, image.get(), 0x2, kFilterNearest, kFilterNearest, 0, nullptr, rect);
  ASSERT_NE(r, nullptr);
  auto const *program = static_cast<ColorProgram::Program const *>(ctx->pending_state().color_program[0]);
  ASSERT_NE(program, nullptr);
  ASSERT_TRUE(program->uses_lookup_table());
  ctx->pending_state().function = kFunctionTexture;
  ctx->array_rect(0, 0, 4, 4);
  ctx->array_tex_rect(0, rect[0], rect[1], rect[2], rect[3]);
  f.flush();

  ASSERT_NE(cache->lut_cache(), nullptr);
  // The table is itself a render image with a record like any other, so its texture is found by
  // the same lookup.
  LV::OGL::Image *table = ctx->lookup_image(cache->lut_cache()->image(), false);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->target, GL_TEXTURE_2D);
  EXPECT_NE(table->texture, 0u);
  // Equal seeds mean that the texture holds the current contents of the table.
  EXPECT_EQ(table->seed, cache->lut_cache()->image()->content_seed());
  // The unit after slot 0's texture.
  EXPECT_EQ(ctx->committed_state()->texture_target[1], GL_TEXTURE_2D);
  // The committed state is checked here because the flush has already sent the pending one to GL.
  EXPECT_EQ(ctx->committed_state()->texture_name[1], table->texture);

  Ref<DXColorTransform> transform = LVRetainColorTransform(ctx->color_space());
  // The expected colour is computed on the CPU from the same input, 0x80 or 128 of 255. Adding 0.5
  // before the cast below rounds to the nearest byte.
  double const in[4] = {128 / 255.0, 128 / 255.0, 128 / 255.0, 1};
  double out[4];
  ASSERT_TRUE(transform->convert(generic.get(), in, out));
  uint32_t const want = rgba(uint32_t(out[0] * 255 + 0.5), uint32_t(out[1] * 255 + 0.5), uint32_t(out[2] * 255 + 0.5), 255);
  EXPECT_TRUE(near_pixel(f.read()[5], want, 3)) << std::hex << f.read()[5] << " want " << want;
  ctx->unbind_image(r, 0);
  // The program must leave the slot with the image, or a later draw from the slot would still be
  // colour converted.
  EXPECT_EQ(ctx->pending_state().color_program[0], nullptr);
}

TEST_F(Images, AColourCubeIsBoundAfterItsSlotsTexture) {
  Ref<DXColorSpace> generic = DXColorSpaceCreateWithName(kDXColorSpaceGenericRGB);
  ASSERT_TRUE(generic);
  ctx->set_feature_flags(kFeatureAlwaysColorCubes);
  // The bytes are in BGRA order, so this is red 0xc0, green 0x80 and blue 0x30, as passed to the
  // transform below. Three different values make swapped channels visible, which a grey would
  // hide.
  Ref<Image> image = make_image(LV::Render::kFormatBGRA8888, 1, 1, {0x30, 0x80, 0xc0, 0xff}, 4, 1, generic.get());
  ASSERT_TRUE(image);
  image->change_flags(LV::Render::Texture::kFlagOpaque, 0);
  SurfaceFrame f(*ctx, 4, 4);
  ASSERT_TRUE(f.ok());
  float rect[4];
  LV::OGL::Image *r = ctx->bind_image(0, image.get(), 0x2, kFilterNearest, kFilterNearest, 0, nullptr, rect);
  ASSERT_NE(r, nullptr);
  auto const *program = static_cast<ColorProgram::Program const *>(ctx->pending_state().color_program[0]);
  ASSERT_NE(program, nullptr);
  ASSERT_TRUE(program->is_cube());
  // The cube is looked up by the image that the program refers to, and the bind must already have
  // made its record.
  LV::OGL::Image *cube = ctx->lookup_image(program->cube, false);
  ASSERT_NE(cube, nullptr);
  EXPECT_EQ(cube->target, GL_TEXTURE_3D);
  EXPECT_EQ(ctx->pending_state().texture_target[1], GL_TEXTURE_3D);
  // Slot 0 takes two units here, unit 0 for the image and unit 1 for the cube. This is the pending
  // state, so it is set before anything is drawn.
  EXPECT_EQ(ctx->pending_state().texture_name[1], cube->texture);

  ctx->pending_state().function = kFunctionTexture;
  ctx->array_rect(0, 0, 4, 4);
  ctx->array_tex_rect(0, rect[0], rect[1], rect[2], rect[3]);
  f.flush();
  Ref<DXColorTransform> transform = LVRetainColorTransform(ctx->color_space());
  double const in[4] = {0xc0 / 255.0, 0x80 / 255.0, 0x30 / 255.0, 1};
  double out[4];
  ASSERT_TRUE(transform->convert(generic.get(), in, out));
  uint32_t const want = rgba(uint32_t(out[0] * 255 + 0.5), uint32_t(out[1] * 255 + 0.5), uint32_t(out[2] * 255 + 0.5), 255);
  EXPECT_TRUE(near_pixel(f.read()[5], want, 4)) << std::hex << f.read()[5] << " want " << want;

  ctx->unbind_image(r, 0);
  // Unbinding slot 0 has to release the cube's unit too, both name and target.
  EXPECT_EQ(ctx->pending_state().texture_name[1], 0u);
  EXPECT_EQ(ctx->pending_state().texture_target[1], 0u);
}

}  // namespace
}  // namespace LV::OGL::test

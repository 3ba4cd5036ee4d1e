// The software context: limits, destination and surfaces, image binding and
// drawing through the span pipeline.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "compositor/ogl/gl_context.h"
#include "helvin/LVRenderOGL.h"
#include "platform/dozedo/tent_convolve.h"
#include "render/coding/shmem.h"
#include "tests/compositor/software/sw_fixture.h"

namespace LV::OGL {
namespace {

using test::make_image;
// Takes red, green, blue, alpha; rgba(255, 0, 0, 255) comes back from the frame as the word
// 0xFFFF0000, alpha in the top byte.
constexpr auto rgba = test::sw_rgba;
using test::SWFrame;

TEST(SWContext, LimitsAndRendererKind) {
  LVRenderOGLRef r = LVRenderOGLNew(&kLVRenderSoftwareCallbacks, nullptr, 0);
  ASSERT_NE(r, nullptr);
  // The handle is the context itself under an opaque type, so the limits can be read through the
  // C++ interface.
  auto *c = reinterpret_cast<Context *>(r);
  EXPECT_EQ(c->get(ContextProperty(1)), 4096u);
  EXPECT_EQ(c->get(ContextProperty(2)), 4096u);
  EXPECT_EQ(c->get(ContextProperty(3)), 3u);
  EXPECT_EQ(c->get(ContextProperty(4)), 1u);
  EXPECT_EQ(c->get(ContextProperty(14)), 32u);
  EXPECT_EQ(c->get(ContextProperty(5)), 0u);
  uint32_t pixel = 0;
  // Colour and alpha are given as one pointer with one row size: a 32-bit destination that carries
  // its alpha inside the pixel.
  EXPECT_TRUE(LVRenderSoftwareSetDestination(r, &pixel, 4, 32, &pixel, 4, 0, 0, 1, 1));
  LVRenderOGLDestroy(r);
}

TEST(SWContext, SurfacesAreMadeAndRecycled) {
  SWContext c;
  // Bounds are x, y, width, height. The first has no width and the second is one pixel wider than
  // 32768; both must give a null surface.
  LV::Bounds const empty{0, 0, 0, 10}, wide{0, 0, 32769, 1}, ten{0, 0, 10, 10};
  EXPECT_EQ(c.create_surface(&empty), nullptr);
  EXPECT_EQ(c.create_surface(&wide), nullptr);
  auto *s = static_cast<SWSurface *>(c.create_surface(&ten));
  ASSERT_NE(s, nullptr);
  // Rows are padded to a multiple of 16 bytes: 10 pixels take 40 bytes and get 48. Below, 5 pixels
  // take 20 and get 32.
  EXPECT_EQ(s->rowbytes, 48);
  EXPECT_TRUE(s->is_clear);
  // Leaves a mark and drops the clear flag, so that the recycled surface can be told from a fresh
  // one.
  s->pixels[0] = 0x5A;
  s->is_clear = false;
  c.release_surface(s);
  LV::Bounds const smaller{3, 4, 5, 5};
  auto *again = static_cast<SWSurface *>(c.create_surface(&smaller));
  // The released block is handed out again because the smaller surface fits in it: 5 rows of 32
  // bytes against 10 rows of 48. Only the layout is worked out anew.
  ASSERT_EQ(again, s);
  EXPECT_EQ(again->pixels[0], 0x5A);  // old pixels kept
  EXPECT_EQ(again->rowbytes, 32);
  // A clear asked for by the push is carried out when it is set.
  c.push_surface(again, true);
  c.set_surface(again);
  EXPECT_EQ(again->pixels[0], 0);
  EXPECT_TRUE(again->is_clear);
  // Setting a surface makes its bounds the target's: x0 is 3, and y1 is 4 + 5 = 9.
  EXPECT_EQ(c.target().x0, 3);
  EXPECT_EQ(c.target().y1, 9);
  c.pop_surface();
  c.set_surface(nullptr);
  c.release_surface(again);
  Surface *null = c.create_null_surface();
  EXPECT_EQ(static_cast<SWSurface *>(null)->capacity, 0u);
  c.finalize_surface(null);
}

TEST(SWContext, DestinationRowsFollowTheYAxisFlag) {
  for (uint32_t flags : {0u, unsigned(kFeatureFlippedDestination)}) {
    SWFrame f(4, 3, flags);
    f.ctx.pending_state().color = rgba(255, 0, 0, 255);
    f.rect(1, 0, 2, 1, rgba(255, 0, 0, 255));
    f.flush();
    // Without the flag y runs upwards, so the rectangle from y 0 to 1 lands in the last of the 3
    // rows; with it, in row 0. The mirrored row, 2 - row, must stay empty.
    int const row = flags ? 0 : 2;
    EXPECT_EQ(f.at(1, row), 0xFFFF0000u) << flags;
    EXPECT_EQ(f.at(1, 2 - row), 0u) << flags;
    EXPECT_EQ(f.at(0, row), 0u) << flags;
  }
  SWContext c;
  uint32_t px[4];
  // The alpha pointer equals the colour pointer, so no separate alpha plane is kept; the 32-bit
  // pixel already holds alpha.
  c.set_destination(px, 8, 32, px, 8, 0, 0, 2, 2);
  EXPECT_EQ(c.destination().alpha, nullptr);
  EXPECT_EQ(c.destination().bytes_per_pixel, 4u);
  // A negative width must end as an empty target with x1 at 0, not as a negative extent.
  c.set_destination(nullptr, 0, 32, nullptr, 0, 0, 0, -5, 2);
  EXPECT_EQ(c.destination().color, nullptr);
  EXPECT_EQ(c.destination().x1, 0);
}

TEST(SWContext, ImageBindingRectanglesSizeCheckAndUseCount) {
  bool released = false;
  size_t const rowbytes = 4;
  static uint32_t word = 0xFF00FF00u;
  // Held by pointer so that the test can end the context itself, after the frame scope and the
  // image reference are gone but while clip and root still live.
  auto c = std::make_unique<SWContext>();
  LV::Shape clip(LV::Bounds{0, 0, 1, 1});
  Gstate root;
  root.clip = &clip;
  {
    Context::FrameScope scope(*c, &root);
    // The callback runs when the last holder lets the image go; it sets the flag through the info
    // pointer.
    Ref<LV::Render::Image> image = LV::Render::Image::new_image(
        LV::Render::kFormatBGRA8888, 1, 1, 1, nullptr, &word, &rowbytes,
        [](void *, void *info) { *static_cast<bool *>(info) = true; }, &released);
    ASSERT_TRUE(image);
    float rect[4];
    ASSERT_TRUE(c->bind_image_impl(0, image.get(), kBindFlipped, kFilterNearest, kFilterNearest, 0, rect));
    EXPECT_EQ(rect[0], 0.0f);
    EXPECT_EQ(rect[1], 0.0f);
    EXPECT_EQ(rect[2], 1.0f);
    EXPECT_EQ(rect[3], 1.0f);
    // The same image bound without kBindFlipped gives the rectangle with its two t values
    // exchanged: 1 at index 1 and 0 at index 3.
    ASSERT_TRUE(c->bind_image_impl(0, image.get(), 0, kFilterNearest, kFilterNearest, 0, rect));
    EXPECT_EQ(rect[1], 1.0f);
    EXPECT_EQ(rect[3], 0.0f);
    EXPECT_EQ(c->pending_state().texture_target[0], kSWUnitImage);
    // Two binds of one image share one record.
    EXPECT_EQ(c->image_count(), 1u);
  }
  // The record keeps the pixels alive once, whatever the number of binds,
  // and gives them back when it ends.
  EXPECT_FALSE(released);
  c.reset();
  EXPECT_TRUE(released);
}

TEST(SWContext, CollectEndsTheRecordsOfImagesNoOneHolds) {
  bool released = false;
  size_t const rowbytes = 4;
  static uint32_t word = 0;
  SWContext c;
  LV::Shape clip(LV::Bounds{0, 0, 1, 1});
  Gstate root;
  root.clip = &clip;
  Context::FrameScope scope(c, &root);
  // This reference lasts to the end of the test, so the second record must survive both
  // collections.
  Ref<LV::Render::Image> kept = test::make_image(1, 1, {0});
  {
    Ref<LV::Render::Image> image = LV::Render::Image::new_image(
        LV::Render::kFormatBGRA8888, 1, 1, 1, nullptr, &word, &rowbytes,
        [](void *, void *info) { *static_cast<bool *>(info) = true; }, &released);
    float rect[4];
    ASSERT_TRUE(c.bind_image_impl(0, image.get(), 0, kFilterNearest, kFilterNearest, 0, rect));
    ASSERT_TRUE(c.bind_image_impl(1, kept.get(), 0, kFilterNearest, kFilterNearest, 0, rect));
    // The local reference to the image is still held here, so neither record may go.
    c.collect(nullptr);
    EXPECT_EQ(c.image_count(), 2u);
  }
  // The test's own reference is gone, yet the record still holds the image; only the next collect
  // gives it back.
  EXPECT_FALSE(released);
  c.collect(nullptr);
  EXPECT_TRUE(released);
  EXPECT_EQ(c.image_count(), 1u);
}

TEST(SWContext, ImagesOfOneBitmapBlockDrawTheirOwnPixels) {
  // Two images drawn from one shared bitmap block share a record; each
  // bind draws the image bound, not the first one the record saw.
  std::vector<uint8_t> bytes(64, 0);
  Ref<LV::Render::Shmem> block =
      LV::Render::Shmem::new_shmem(bytes.data(), bytes.size(), LV::Render::Shmem::kFlagBitmap, nullptr, nullptr);
  ASSERT_TRUE(block);
  Ref<LV::Render::Image> red = make_image(1, 1, {0xFFFF0000u});
  Ref<LV::Render::Image> green = make_image(1, 1, {0xFF00FF00u});
  // From here on both images name the same block, though each still has its own pixel.
  red->set_shmem(block.get());
  green->set_shmem(block.get());
  SWFrame f(2, 1);
  float rect[4];
  ContextState &s = f.ctx.pending_state();
  s.function = kFunctionTexture;
  ASSERT_TRUE(f.ctx.bind_image_impl(0, red.get(), kBindFlipped, kFilterNearest, kFilterNearest, 0, rect));
  f.rect(0, 0, 1, 1, rgba(255, 255, 255, 255), rect);
  // Draws the red quad while the red image is still the one bound; the next bind replaces it on
  // unit 0.
  f.flush();
  ASSERT_TRUE(f.ctx.bind_image_impl(0, green.get(), kBindFlipped, kFilterNearest, kFilterNearest, 0, rect));
  f.rect(1, 0, 2, 1, rgba(255, 255, 255, 255), rect);
  f.flush();
  EXPECT_EQ(f.ctx.image_count(), 1u);
  EXPECT_EQ(f.at(0, 0), 0xFFFF0000u);
  EXPECT_EQ(f.at(1, 0), 0xFF00FF00u);
}

TEST(SWContext, ImagesTooLargeAreRefusedWithAWarning) {
  SWFrame f(2, 2);
  // A8 takes one byte per pixel, so this single row serves both widths; the narrower image just
  // leaves the last byte unread.
  std::vector<uint8_t> row(32769, 7);
  size_t const rowbytes = row.size();
  Ref<LV::Render::Image> wide = LV::Render::Image::new_image(LV::Render::kFormatA8, 32769, 1, 1, nullptr, row.data(),
                                                             &rowbytes, nullptr, nullptr);
  Ref<LV::Render::Image> edge = LV::Render::Image::new_image(LV::Render::kFormatA8, 32768, 1, 1, nullptr, row.data(),
                                                             &rowbytes, nullptr, nullptr);
  ASSERT_TRUE(wide && edge);
  float rect[4];
  // Two attempts, because the warning must come with every refused bind and not only with the
  // first.
  for (int attempt = 0; attempt < 2; attempt++) {
    testing::internal::CaptureStderr();
    EXPECT_FALSE(f.ctx.bind_image_impl(0, wide.get(), 0, kFilterLinear, kFilterLinear, 0, rect));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Lumavis: 32769 by 1 image is too large for software renderer, ignoring\n");
  }
  // 32768 is the largest width accepted, one less than the refused image.
  EXPECT_TRUE(f.ctx.bind_image_impl(0, edge.get(), 0, kFilterLinear, kFilterLinear, 0, rect));
}

TEST(SWContext, TexturedAndColouredQuads) {
  SWFrame f(8, 8);
  // 2 x 2 texture: red, green / blue, half-transparent white.
  Ref<LV::Render::Image> image = make_image(2, 2, {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0x80808080u});
  float rect[4];
  ASSERT_TRUE(f.ctx.bind_image_impl(0, image.get(), kBindFlipped, kFilterNearest, kFilterNearest, 0, rect));
  ContextState &s = f.ctx.pending_state();
  s.function = kFunctionTexture;
  // Each texel covers 2 x 2 pixels, so the four corners of the 4 x 4 quad read the four texels.
  // Blending is off: 0x80808080 replaces the target unchanged.
  f.rect(0, 0, 4, 4, rgba(255, 255, 255, 255), rect);
  f.flush();
  EXPECT_EQ(f.at(0, 0), 0xFFFF0000u);
  EXPECT_EQ(f.at(3, 0), 0xFF00FF00u);
  EXPECT_EQ(f.at(0, 3), 0xFF0000FFu);
  EXPECT_EQ(f.at(3, 3), 0x80808080u);
  EXPECT_EQ(f.at(4, 0), 0u);
  // The same texture blended source-over onto opaque grey, tinted by half.
  s.blend = ContextState::kBlendEnabled | kBlendFunctionSourceOver;
  s.function = kFunctionTextureColor;
  std::fill(f.pixels.begin(), f.pixels.end(), 0xFF404040u);
  // The tint of 128 scales by 129/256: 255 * 129 / 256 = 128, so red becomes 0x80800000. Its alpha
  // of 128 leaves the grey 128/256: 0x40 becomes 0x20 and 0xFF becomes 0x7F.
  f.rect(0, 0, 4, 4, rgba(128, 128, 128, 128), rect);
  f.flush();
  // Red scaled by 129/256 over grey scaled by 256 - 128.
  EXPECT_EQ(f.at(0, 0), 0x80800000u + 0x7F202020u);
  EXPECT_EQ(f.at(5, 5), 0xFF404040u);
  // A flat fill with the scissor.
  s.function = kFunctionColor;
  s.blend = 0;
  f.ctx.pending_scissor_enabled_ = true;
  // A scissor of one pixel: the fill covers the whole frame, but (7, 7) lies just outside and
  // keeps its grey.
  f.ctx.pending_scissor_ = LV::Bounds{6, 6, 1, 1};
  f.rect(0, 0, 8, 8, rgba(0, 0, 255, 255));
  f.flush();
  EXPECT_EQ(f.at(6, 6), 0xFF0000FFu);
  EXPECT_EQ(f.at(7, 7), 0xFF404040u);
}

TEST(SWContext, PrimitiveModesAndCounts) {
  SWFrame f(16, 4);
  Vertex v[7] = {};
  // Even vertices lie at y 0 and odd ones at y 4, a zigzag two pixels apart.
  for (int i = 0; i < 7; i++) {
    v[i].x = i * 2;
    v[i].y = (i & 1) ? 4 : 0;
    v[i].w = 1;
    v[i].color = rgba(255, 255, 255, 255);
  }
  // A strip of 5 vertices: three triangles, covering x 1.25 to 6.75 in row 2.
  f.ctx.draw_elements(kPrimitiveTriangleStrip, 5, nullptr, v, 0, 5);
  int covered = 0;
  for (int x = 0; x < 16; x++) covered += f.at(x, 2) != 0;
  // Row 2 is sampled at y 2.5 and pixels at their centres: 1.5 to 6.5 fall between 1.25 and 6.75,
  // which makes six.
  EXPECT_EQ(covered, 6);
  // A quad list of 7 vertices draws one quad; mode 3 draws nothing.
  std::fill(f.pixels.begin(), f.pixels.end(), 0);
  Vertex q[7] = {};
  double const xy[4][2] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
  for (int i = 0; i < 7; i++) {
    // Vertices 4 to 6 start a second quad at x 8. It lacks its fourth corner and must be dropped,
    // so (9, 1) stays empty.
    q[i].x = xy[i % 4][0] + (i / 4) * 8;
    q[i].y = xy[i % 4][1];
    q[i].w = 1;
    q[i].color = rgba(255, 255, 255, 255);
  }
  f.ctx.draw_elements(kPrimitiveQuads, 7, nullptr, q, 0, 7);
  f.ctx.draw_elements(PrimitiveMode(3), 4, nullptr, q, 0, 4);
  EXPECT_EQ(f.at(1, 1), 0xFFFFFFFFu);
  EXPECT_EQ(f.at(9, 1), 0u);
}

TEST(SWContext, PerspectiveColoursAreCorrected) {
  // One quad whose vertices carry w = 1 on the left and w = 4 on the right,
  // positions given homogeneous; colour from red (left) to blue (right).
  SWFrame f(64, 4);
  Vertex q[4] = {};
  double const xy[4][3] = {{0, 0, 1}, {64, 0, 4}, {64, 4, 4}, {0, 4, 1}};
  for (int i = 0; i < 4; i++) {
    q[i].w = xy[i][2];
    // Multiplied by w here so that the division by w brings the corner back to its place on
    // screen: 64 * 4 / 4 = 64.
    q[i].x = xy[i][0] * q[i].w;
    q[i].y = xy[i][1] * q[i].w;
    q[i].color = i == 1 || i == 2 ? rgba(0, 0, 255, 255) : rgba(255, 0, 0, 255);
  }
  f.ctx.draw_elements(kPrimitiveQuads, 4, nullptr, q, 0, 4);
  // Halfway across the screen the perspective-correct mix is 1/5 blue
  // (1/w interpolates to (1 + 1/4) / 2), never above opaque.
  uint32_t const mid = f.at(32, 2);
  EXPECT_EQ(mid >> 24, 255u);
  // Blue is (0.5 / 4) / 0.625 = 1/5, or 51; plain linear mixing would give about 127. The
  // tolerance covers the pixel centre at 32.5, where the value is about 52.
  EXPECT_NEAR(double(mid & 0xFF), 255.0 / 5, 3.0);
  EXPECT_NEAR(double((mid >> 16) & 0xFF), 255.0 * 4 / 5, 3.0);
}

TEST(SWContext, AlphaOnlyAnd16BitTargets) {
  // 16-bit destination with an alpha plane.
  SWContext c;
  c.set_feature_flags(kFeatureFlippedDestination);
  // White in 5 bits per channel, with an alpha of 0x40 in its own plane, so a pixel that changes
  // shows in either plane.
  std::vector<uint16_t> px(4, 0x7FFF);
  std::vector<uint8_t> alpha(4, 0x40);
  c.set_destination(px.data(), 8, 16, alpha.data(), 2, 0, 0, 2, 2);
  LV::Shape clip(LV::Bounds{0, 0, 2, 2});
  Gstate root;
  root.clip = &clip;
  LVTransform3D identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  root.transform = &identity;
  root.translation_only = true;
  {
    Context::FrameScope scope(c, &root);
    ContextState &s = c.pending_state();
    s.blend = ContextState::kBlendEnabled | kBlendFunctionSourceOver;
    c.array_check(1);
    c.array_rect(0, 0, 1, 1);
    c.array_color(0);  // transparent: leaves the pixel as loaded
    c.array_rect(1, 0, 2, 1);
    c.array_color(rgba(255, 0, 0, 255));
    c.array_flush();
    c.array_empty();
  }
  // Source alpha 0 keeps the whole target, so the trip from 16 bits to 32 and back must return the
  // same value, and the alpha plane its 0x40.
  EXPECT_EQ(px[0], 0x7FFF);
  EXPECT_EQ(alpha[0], 0x40);
  // Red fills the top five of the 15 colour bits; the opaque alpha goes to the separate plane.
  EXPECT_EQ(px[1], 0x7C00);
  EXPECT_EQ(alpha[1], 0xFF);
  EXPECT_EQ(px[2], 0x7FFF);
}

TEST(SWContext, BlurDrawsTheConvolvedSurface) {
  SWFrame f(9, 9);
  LV::Bounds const b{0, 0, 9, 9};
  auto *s = static_cast<SWSurface *>(f.ctx.create_surface(&b));
  ASSERT_NE(s, nullptr);
  // A surface may come back with old pixels, so it is cleared before the single white one is set.
  std::memset(s->pixels, 0, s->capacity);
  // Row 4 is reached through rowbytes, since the padded row is longer than 9 pixels.
  reinterpret_cast<uint32_t *>(s->pixels + 4 * s->rowbytes)[4] = 0xFFFFFFFFu;
  ContextState &st = f.ctx.pending_state();
  st.function = kFunctionTexture;
  DXSize const zero{0, 0};
  // With radius zero the surface is drawn as it is: the white pixel stays whole and its neighbour
  // stays empty.
  f.ctx.blur_surface(s, &zero, nullptr);
  EXPECT_EQ(f.at(4, 4), 0xFFFFFFFFu);
  EXPECT_EQ(f.at(3, 4), 0u);
  std::fill(f.pixels.begin(), f.pixels.end(), 0);
  // Radius (1, 2): a tent 5 wide and 9 tall.
  DXSize const radius{1, 2};
  f.ctx.blur_surface(s, &radius, nullptr);
  // A radius r reaches 2r pixels to each side: x 2 is the last column touched and x 1 is clear,
  // while in y the tent reaches both row 0 and row 8.
  EXPECT_NE(f.at(2, 4), 0u);
  EXPECT_EQ(f.at(1, 4), 0u);
  EXPECT_NE(f.at(4, 0), 0u);
  EXPECT_NE(f.at(4, 8), 0u);
  EXPECT_GT(f.at(4, 4) & 0xFF, f.at(4, 2) & 0xFF);
  f.ctx.release_surface(s);
}

TEST(DozedoTent, WeightsEdgesAndArguments) {
  // One row of 5 pixels, a tent of 3 (weights 1, 2, 1) with the edges
  // extended.
  uint32_t in[5] = {0, 0, 0x04040404u, 0, 0x08080808u};
  uint32_t out[5] = {};
  // The buffer fields are data, height, width and row bytes: 5 pixels of 4 bytes make 20.
  DozedoBuffer const src{in, 1, 5, 20}, dst{out, 1, 5, 20};
  ASSERT_EQ(DozedoTentConvolve_ARGB8888(&src, &dst, nullptr, 0, 0, 1, 3, nullptr, kDozedoEdgeExtend),
            kDozedoNoError);
  // The weights add up to 4, so the lone 4 in the middle gives its neighbour 4 / 4 = 1 and itself
  // 2 * 4 / 4 = 2.
  EXPECT_EQ(out[1], 0x01010101u);
  EXPECT_EQ(out[2], 0x02020202u);
  EXPECT_EQ(out[3], 0x03030303u);  // (4 + 8) / 4
  EXPECT_EQ(out[4], 0x06060606u);  // (0 + 16 + 8) / 4: the edge extended
  // Here the kernel height is even and no edge flag is given; the call must be refused.
  EXPECT_EQ(DozedoTentConvolve_ARGB8888(&src, &dst, nullptr, 0, 0, 2, 3, nullptr, 0), kDozedoInvalidParameter);
  // A destination of 6 pixels from a source of 5. It describes 24 bytes over the 20 of out, so the
  // refusal has to come before anything is written.
  DozedoBuffer const big{out, 1, 6, 24};
  EXPECT_EQ(DozedoTentConvolve_ARGB8888(&src, &big, nullptr, 0, 0, 1, 3, nullptr, 0), kDozedoInvalidParameter);
}

}  // namespace
}  // namespace LV::OGL

/*
 * Draws small scenes with the OpenGL back end and compares the pixels read back with colours known
 * in advance or, for one frame, with a stored picture. A test sets the context's pending state,
 * queues quads with array_rect and the colours or texture coordinates that go with them, and
 * f.flush() draws the batch, so quads that need different state have a flush between them. The
 * buffer test instead passes indexed vertices to draw_elements, and the last test pops the frame's
 * surface to draw into the host's framebuffer. Pixels come back row by row, at y * width + x, with
 * red in the lowest byte.
 */
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "compositor/primitives/n_part.h"
#include "tests/compositor/ogl/gl_test_support.h"

namespace LV::OGL::test {
namespace {

using Drawing = GLTest;

constexpr uint32_t kRed = rgba(255, 0, 0, 255), kGreen = rgba(0, 255, 0, 255),
                   kBlue = rgba(0, 0, 255, 255), kClear = 0;

TEST_F(Drawing, ColouredQuadsWithCopyAndSourceOver) {
  SurfaceFrame f(*ctx, 64, 32);
  ASSERT_TRUE(f.ok());
  ContextState &s = ctx->pending_state();
  s.function = kFunctionColor;
  ctx->array_rect(0, 0, 32, 32);
  ctx->array_color(kRed);
  ctx->array_rect(32, 0, 64, 16);
  ctx->array_color(kBlue);
  // The two opaque quads are drawn here, before the blend state changes for the third.
  f.flush();
  // Half-transparent green (premultiplied) over the red quad's right half.
  s.blend = ContextState::kBlendEnabled | kBlendFunctionSourceOver;
  ctx->array_rect(16, 0, 32, 32);
  ctx->array_color(rgba(0, 128, 0, 128));
  f.flush();

  auto const p = f.read();
  auto at = [&](int x, int y) { return p[size_t(y * 64 + x)]; };
  EXPECT_TRUE(near_pixel(at(4, 4), kRed));
  // Source-over keeps 1 - 128/255 of the red, 255 down to 127, and adds the premultiplied green as
  // it is; alpha is 128 + 127 = 255.
  EXPECT_TRUE(near_pixel(at(20, 20), rgba(127, 128, 0, 255))) << std::hex << at(20, 20);
  EXPECT_TRUE(near_pixel(at(40, 8), kBlue));
  EXPECT_EQ(at(40, 24), kClear);  // the surface was cleared
  EXPECT_EQ(ctx->get(kPropertyError), 0u);
}

TEST_F(Drawing, TexturedQuadSamplesRectangleAndTwoDimensionalTextures) {
  std::vector<uint32_t> const texels = {kRed, kGreen, kBlue, rgba(255, 255, 255, 255)};
  for (unsigned target : {unsigned(GL_TEXTURE_RECTANGLE_ARB), unsigned(GL_TEXTURE_2D)}) {
    SCOPED_TRACE(target);
    unsigned const t = make_texture(target, 2, 2, texels);
    {
      SurfaceFrame f(*ctx, 16, 16);
      ASSERT_TRUE(f.ok());
      ContextState &s = ctx->pending_state();
      s.function = kFunctionTextureColor;
      s.texture_target[0] = uint16_t(target);
      s.texture_name[0] = t;
      bool const rect = target == GL_TEXTURE_RECTANGLE_ARB;
      ctx->array_rect(0, 0, 16, 16);
      // Rectangle textures are addressed in texels and two-dimensional ones from 0 to 1, so the
      // far corner of the same 2 x 2 image is 2 for one and 1 for the other.
      ctx->array_tex_rect(0, 0, 0, rect ? 2 : 1, rect ? 2 : 1);
      ctx->array_color(0xffffffff);
      f.flush();
      auto const p = f.read();
      // Pixel 2 has its centre at 2.5/16 of the quad, 0.31 texels in, and pixel 13 at 1.69, so the
      // four samples fall well inside four different texels. The first two texels are the row at
      // the low y.
      EXPECT_TRUE(near_pixel(p[2 * 16 + 2], kRed));
      EXPECT_TRUE(near_pixel(p[2 * 16 + 13], kGreen));
      EXPECT_TRUE(near_pixel(p[13 * 16 + 2], kBlue));
      EXPECT_TRUE(near_pixel(p[13 * 16 + 13], rgba(255, 255, 255, 255)));
      EXPECT_EQ(ctx->get(kPropertyError), 0u);
    }
    // The frame's block has ended, so the texture outlives the drawing that samples it.
    gl->DeleteTextures(1, &t);
  }
}

TEST_F(Drawing, NinePartGridStretchesTheCentreAndKeepsTheCorners) {
  // A 3 x 3 texture: one colour per cell of the grid.
  std::vector<uint32_t> texels(9);
  // Red climbs and green falls by 28 a cell, from (0, 255) to (224, 31), so no two cells share a
  // colour and a swapped row or column shows.
  for (int i = 0; i < 9; i++) texels[size_t(i)] = rgba(uint32_t(i * 28), uint32_t(255 - i * 28), 40, 255);
  unsigned const t = make_texture(GL_TEXTURE_RECTANGLE_ARB, 3, 3, texels);
  {
    SurfaceFrame f(*ctx, 64, 64);
    ASSERT_TRUE(f.ok());
    ContextState &s = ctx->pending_state();
    s.function = kFunctionTexture;
    s.texture_target[0] = GL_TEXTURE_RECTANGLE_ARB;
    s.texture_name[0] = t;
    DXRect const rect{{0, 0}, {64, 64}};
    // RectState keeps pointers to the rectangle and the matrix, so both have to live until the
    // grid has been emitted.
    RectState rs;
    rs.rect = &rect;
    rs.transform = &f.identity;
    rs.translation_only = true;
    // Grid lines in pixels, and below them the texel edges they map to. The middle column
    // stretches one texel over 48 pixels, 8 to 56, while the outer columns are 8 wide; the rows
    // are 4, 56 and 4 high.
    double const xs[4] = {0, 8, 56, 64}, ys[4] = {0, 4, 60, 64};
    float const tx[4] = {0, 1, 2, 3}, ty[4] = {0, 1, 2, 3};
    emit_nine_part_rect(*ctx, rs, xs, ys, tx, ty, nullptr, nullptr, 0);
    f.flush();
    auto const p = f.read();
    // One sample inside each cell: x of 3, 30 and 61 against the edges 8 and 56, y of 1, 30 and 62
    // against 4 and 60.
    int const cx[3] = {3, 30, 61}, cy[3] = {1, 30, 62};
    for (int j = 0; j < 3; j++)
      for (int i = 0; i < 3; i++)
        EXPECT_TRUE(near_pixel(p[size_t(cy[j] * 64 + cx[i])], texels[size_t(j * 3 + i)]))
            << "cell " << i << "," << j;
    EXPECT_EQ(ctx->get(kPropertyError), 0u);
  }
  gl->DeleteTextures(1, &t);
}

TEST_F(Drawing, ScissorLimitsDrawingToItsRectangle) {
  SurfaceFrame f(*ctx, 32, 32);
  ASSERT_TRUE(f.ok());
  ctx->pending_state().function = kFunctionColor;
  ctx->pending_scissor_enabled_ = true;
  // Origin and size, not two corners: the scissor covers 8 to 16 on both axes. The quad fills the
  // whole frame, so only the scissor can leave (4, 4) and (20, 20) clear.
  ctx->pending_scissor_ = LV::Bounds(8, 8, 8, 8);
  ctx->array_rect(0, 0, 32, 32);
  ctx->array_color(kGreen);
  f.flush();
  auto const p = f.read();
  EXPECT_EQ(p[4 * 32 + 4], kClear);
  EXPECT_TRUE(near_pixel(p[10 * 32 + 10], kGreen));
  EXPECT_EQ(p[20 * 32 + 20], kClear);
}

// The frame as a cairo image (premultiplied native words), GL row 0 at the
// bottom as the framebuffer shows it.
std::vector<uint32_t> as_cairo_words(std::vector<uint32_t> const &rgba_pixels, int w, int h) {
  std::vector<uint32_t> out(rgba_pixels.size());
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      uint32_t const p = rgba_pixels[size_t(y * w + x)];
      uint32_t const r = p & 0xff, g = (p >> 8) & 0xff, b = (p >> 16) & 0xff, a = p >> 24;
      // The first row goes to the last, and red and blue change places: opaque red 0xFF0000FF
      // becomes 0xFFFF0000.
      out[size_t((h - 1 - y) * w + x)] = a << 24 | r << 16 | g << 8 | b;
    }
  return out;
}

TEST_F(Drawing, AFrameOfQuadsATextureAGridAndACircleMatchesItsReferencePicture) {
  constexpr int kSize = 64;
  // A linearly filtered 4 x 4 texture and a 3 x 3 one for the grid.
  std::vector<uint32_t> ramp(16), cells(9);
  for (int i = 0; i < 16; i++) ramp[size_t(i)] = rgba(uint32_t(i * 17), 96, uint32_t(255 - i * 17), 255);
  for (int i = 0; i < 9; i++) cells[size_t(i)] = rgba(uint32_t(i * 30), 200, uint32_t(i * 10), 255);
  unsigned const tex = make_texture(GL_TEXTURE_2D, 4, 4, ramp);
  gl->BindTexture(GL_TEXTURE_2D, tex);
  // Filters belong to the texture object, so it is bound just long enough to set them. Linear
  // filtering blends the 4 x 4 ramp smoothly over the 28 pixel quad.
  gl->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  gl->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  gl->BindTexture(GL_TEXTURE_2D, 0);
  unsigned const grid = make_texture(GL_TEXTURE_RECTANGLE_ARB, 3, 3, cells);
  std::vector<uint32_t> drawn;
  {
    SurfaceFrame f(*ctx, kSize, kSize);
    ASSERT_TRUE(f.ok());
    ContextState &s = ctx->pending_state();
    // Coloured quads, the second blended over the first.
    s.function = kFunctionColor;
    ctx->array_rect(2, 2, 30, 20);
    ctx->array_color(kRed);
    f.flush();
    s.blend = ContextState::kBlendEnabled | kBlendFunctionSourceOver;
    ctx->array_rect(16, 10, 40, 28);
    ctx->array_color(rgba(0, 0, 160, 160));
    f.flush();
    // A textured quad.
    s.function = kFunctionTextureColor;
    s.texture_target[0] = GL_TEXTURE_2D;
    s.texture_name[0] = tex;
    ctx->array_rect(34, 2, 62, 30);
    ctx->array_tex_rect(0, 0, 0, 1, 1);
    ctx->array_color(0xffffffff);
    f.flush();
    // A nine-part grid.
    s.function = kFunctionTexture;
    s.texture_target[0] = GL_TEXTURE_RECTANGLE_ARB;
    s.texture_name[0] = grid;
    DXRect const rect{{2, 34}, {28, 28}};
    RectState rs;
    rs.rect = &rect;
    rs.transform = &f.identity;
    rs.translation_only = true;
    double const xs[4] = {2, 6, 26, 30}, ys[4] = {34, 40, 56, 62};
    float const tx[4] = {0, 1, 2, 3}, ty[4] = {0, 1, 2, 3};
    emit_nine_part_rect(*ctx, rs, xs, ys, tx, ty, nullptr, nullptr, 0);
    f.flush();
    // An analytic circle, anti-aliased, blended source-over.
    s.function = kFunctionTextureColor;
    float range[2];
    // bind_circle writes the range of texture coordinates into range, so it has to come before
    // array_tex_rect, which spans that range on both axes.
    ctx->bind_circle(0, range);
    ctx->array_rect(34, 34, 62, 62);
    ctx->array_tex_rect(0, range[0], range[0], range[1], range[1]);
    ctx->array_color(rgba(0, 200, 0, 255));
    f.flush();
    EXPECT_EQ(ctx->get(kPropertyError), 0u);
    // Read while the frame still exists; the vector is declared outside the block to outlast it.
    drawn = f.read();
  }
  gl->DeleteTextures(1, &tex);
  gl->DeleteTextures(1, &grid);

  std::vector<uint32_t> words = as_cairo_words(drawn, kSize, kSize);
  std::string const path = std::string(HELVIN_TEST_DATA) + "/ogl_frame.png";
  // With this variable set, the picture just drawn replaces the reference, and the comparison
  // below then reads that same file back.
  if (std::getenv("HELVIN_WRITE_REFERENCE")) {
    // The cairo surface borrows the vector's memory without copying it, so words must stay alive
    // and unresized until the surface is destroyed.
    cairo_surface_t *out = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char *>(words.data()), CAIRO_FORMAT_ARGB32, kSize, kSize, kSize * 4);
    cairo_surface_write_to_png(out, path.c_str());
    cairo_surface_destroy(out);
  }
  cairo_surface_t *reference = cairo_image_surface_create_from_png(path.c_str());
  // cairo reports a missing or unreadable file through the surface's status, not with a null
  // pointer.
  ASSERT_EQ(cairo_surface_status(reference), CAIRO_STATUS_SUCCESS) << path;
  ASSERT_EQ(cairo_image_surface_get_width(reference), kSize);
  ASSERT_EQ(cairo_image_surface_get_height(reference), kSize);
  cairo_surface_flush(reference);
  unsigned char const *ref = cairo_image_surface_get_data(reference);
  int const stride = cairo_image_surface_get_stride(reference);
  // Filtering and coverage may round differently between Mesa versions.
  int differing = 0;
  for (int y = 0; y < kSize; y++)
    for (int x = 0; x < kSize; x++) {
      // Rows are stepped by cairo's own stride, which may be wider than the 256 bytes of pixels.
      uint32_t word;
      memcpy(&word, ref + y * stride + x * 4, 4);
      if (!near_pixel(word, words[size_t(y * kSize + x)], 4)) differing++;
    }
  cairo_surface_destroy(reference);
  // Up to 8 of the 4096 pixels may differ by more than the tolerance of 4.
  EXPECT_LE(differing, 8);
}

TEST_F(Drawing, TheVertexTransformMovesWhatIsDrawn) {
  SurfaceFrame f(*ctx, 32, 32);
  ASSERT_TRUE(f.ok());
  ctx->pending_state().function = kFunctionColor;
  // The translation sits in the last four elements: the quad at 0 to 8 lands on 20 to 28 across
  // and 10 to 18 up, with (24, 14) at its middle.
  LVTransform3D const move{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 20, 10, 0, 1};
  ctx->vertex_transform_ = &move;
  // The transform pointer is written directly, so the generation is stepped by hand to mark the
  // state as changed.
  ctx->state_generation_++;
  ctx->array_rect(0, 0, 8, 8);
  ctx->array_color(kGreen);
  f.flush();
  // The context holds a pointer to a local variable. It is cleared after the flush that needs it
  // and before the variable goes out of scope.
  ctx->vertex_transform_ = nullptr;
  auto const p = f.read();
  EXPECT_EQ(p[4 * 32 + 4], kClear);
  EXPECT_TRUE(near_pixel(p[14 * 32 + 24], kGreen));
}

TEST_F(Drawing, VerticesAndIndicesFromABoundBuffer) {
  SurfaceFrame f(*ctx, 16, 16);
  ASSERT_TRUE(f.ok());
  ctx->pending_state().function = kFunctionColor;
  Buffer *b = ctx->create_buffer(6 * sizeof(uint16_t), 4 * sizeof(Vertex));
  ASSERT_NE(b, nullptr);
  // Twelve bytes of indices were asked for: the buffer's sizes are what was allocated, not what
  // was requested.
  EXPECT_EQ(b->index_bytes, 1024u);
  EXPECT_EQ(b->vertex_bytes, 4096u);
  ctx->map_buffer(b);
  ASSERT_TRUE(b->index_mapped && b->vertex_mapped);
  auto *v = static_cast<Vertex *>(b->vertex_data);
  double const corners[4][2] = {{0, 0}, {8, 0}, {8, 8}, {0, 8}};
  for (int i = 0; i < 4; i++) {
    // Fields not set below start at zero; w has to be 1, since a position with w of 0 has no
    // finite place on screen.
    v[i] = Vertex{};
    v[i].x = corners[i][0];
    v[i].y = corners[i][1];
    v[i].w = 1;
    v[i].color = kBlue;
  }
  uint16_t const quad[6] = {0, 1, 2, 0, 2, 3};
  memcpy(b->index_data, quad, sizeof quad);
  // OpenGL does not draw from a buffer that is still mapped, so the writes end here. The addresses
  // obtained while it was mapped still name the indices and vertices in the draws below.
  ctx->unmap_buffer(b);
  EXPECT_FALSE(b->index_mapped || b->vertex_mapped);
  ctx->draw_elements(kPrimitiveTriangles, 6, static_cast<uint16_t const *>(b->index_data), v, 0, 4);
  // Indices from memory while the buffer is bound draw the same quad moved
  // by its vertices: here the first three only.
  uint16_t const half[3] = {0, 1, 2};
  ctx->draw_elements(kPrimitiveTriangles, 3, half, v, 0, 3);
  ctx->set_buffer(nullptr);
  EXPECT_EQ(ctx->get(kPropertyError), 0u);
  auto const p = f.read();
  // Pixel (1, 6) lies in the second triangle, 0, 2, 3, which only the draw with six indices from
  // the buffer covers.
  EXPECT_TRUE(near_pixel(p[6 * 16 + 1], kBlue));
  EXPECT_EQ(p[12 * 16 + 12], kClear);
  ctx->finalize_buffer(b);
}

TEST_F(Drawing, TheHostsFramebufferMatricesAndViewportAreUsedAndKept) {
  // The host draws into a framebuffer of its own with an orthographic
  // projection of its own.
  unsigned const target = make_texture(GL_TEXTURE_2D, 32, 32, std::vector<uint32_t>(32 * 32, 0));
  unsigned fb = 0;
  gl->GenFramebuffers(1, &fb);
  gl->BindFramebuffer(GL_FRAMEBUFFER_EXT, fb);
  gl->FramebufferTexture2D(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, target, 0);
  ASSERT_EQ(gl->CheckFramebufferStatus(GL_FRAMEBUFFER_EXT), unsigned(GL_FRAMEBUFFER_COMPLETE_EXT));
  gl->Viewport(0, 0, 32, 32);
  // Column by column, as OpenGL takes it: x and y from 0 to 32 map to -1 to 1, so the red quad's
  // corner (4, 20) goes to (-0.75, 0.25).
  float const ortho[16] = {2.f / 32, 0, 0, 0, 0, 2.f / 32, 0, 0, 0, 0, -1, 0, -1, -1, 0, 1};
  gl->MatrixMode(GL_PROJECTION);
  gl->LoadMatrixf(ortho);
  gl->MatrixMode(GL_MODELVIEW);
  gl->LoadIdentity();
  {
    SurfaceFrame f(*ctx, 16, 16);  // an offscreen pass first, then the window
    ASSERT_TRUE(f.ok());
    ContextState &s = ctx->pending_state();
    s.function = kFunctionColor;
    ctx->array_rect(0, 0, 16, 16);
    ctx->array_color(kBlue);
    f.flush();
    // From here on the same pending state draws into the host's framebuffer, through the host's
    // own projection and viewport.
    ctx->pop_surface();
    ctx->array_rect(4, 20, 12, 28);
    ctx->array_color(kRed);
    f.flush();  // back in the host's framebuffer
  }
  // Starting at -1, a query that wrote nothing could not pass for the host's framebuffer.
  int bound = -1, viewport[4] = {};
  gl->GetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &bound);
  EXPECT_EQ(bound, int(fb));
  gl->GetIntegerv(GL_VIEWPORT, viewport);
  // The offscreen pass was 16 wide, so a viewport left over from it would show here.
  EXPECT_EQ(viewport[2], 32);
  std::vector<uint32_t> p(32 * 32);
  gl->ReadPixels(0, 0, 32, 32, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
  EXPECT_TRUE(near_pixel(p[24 * 32 + 8], kRed));
  // The blue quad covered 0 to 16 of the offscreen surface; blue at (8, 8) would mean that pass
  // had landed in the host's texture.
  EXPECT_EQ(p[8 * 32 + 8], kClear);
  gl->BindFramebuffer(GL_FRAMEBUFFER_EXT, 0);
  gl->DeleteFramebuffers(1, &fb);
  gl->DeleteTextures(1, &target);
}

}  // namespace
}  // namespace LV::OGL::test

// OpenCL rendering into GL textures: the tile plan, matching cached shared
// textures to tiles, the size of a texture's client memory, and the tiled
// render into an application's GL framebuffer (through JXCLContext) held
// against a bitmap-context render, with the GL state left as it was.

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <limits>

#include "image/api/jx_cl_context.h"
#include "image/engine/format.h"
#include "image/gpu/cl/cl_buffer.h"
#include "image/gpu/cl/cl_gl_texture.h"
#include "platform/runtime/autorelease_pool.h"
#include "tests/image/gpu/cl/cl_test_support.h"
#include "tests/image/gpu/gl/gl_backend_support.h"
#include "tests/image/gpu/gl_client_target.h"

namespace {

// The rectangle-texture limit GL reports, while a test changes it.
void (*driver_get_float)(unsigned, float *) = nullptr;
float reported_rect_limit = 0;
void limited_get_float(unsigned pname, float *out) {
  driver_get_float(pname, out);
  if (pname == GL_MAX_RECTANGLE_TEXTURE_SIZE_ARB && reported_rect_limit != 0) *out = reported_rect_limit;
}

TEST(CLGLTilePlan, Table) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char *name;
    double width, height;
    float max_rect;
    int64_t limit;
    uint64_t tile_w, tile_h, columns, rows, last_w, last_h;
  } rows[] = {
      {"1000 x 300, rectangles of 512", 1000, 300, 512, 0, 512, 512, 2, 1, 488, 300},
      {"tile limit 128", 1000, 300, 512, 128, 128, 128, 8, 3, 104, 44},
      {"a limit above the rectangles'", 1000, 300, 512, 4096, 512, 512, 2, 1, 488, 300},
      {"fractional sides round up", 511.2, 0.5, 512, 0, 512, 512, 1, 1, 512, 1},
      {"exact multiples", 1024, 512, 512, 0, 512, 512, 2, 1, 512, 512},
      {"device limits", 1000, 300, 512, 0, 256, 100, 4, 3, 232, 100},
  };
  for (const auto &row : rows) {
    const double device_w = std::string(row.name) == "device limits" ? 256 : 16384;
    const double device_h = std::string(row.name) == "device limits" ? 100 : 16384;
    const fe_cl_gl_tile_plan plan =
        fe_cl_gl_plan_tiles(row.width, row.height, row.max_rect, row.limit, device_w, device_h);
    EXPECT_EQ(plan.tile_width, row.tile_w) << row.name;
    EXPECT_EQ(plan.tile_height, row.tile_h) << row.name;
    EXPECT_EQ(plan.columns, row.columns) << row.name;
    EXPECT_EQ(plan.rows, row.rows) << row.name;
    EXPECT_EQ(plan.last_width, row.last_w) << row.name;
    EXPECT_EQ(plan.last_height, row.last_h) << row.name;
  }
  // Nothing is planned without rectangle textures or for sizes that are no
  // numbers.
  for (const auto &[w, h, max] : {std::tuple<double, double, float>{1000, 300, 0}, {1000, 300, -1}, {nan, 300, 512},
                                  {1000, -5, 512}, {1e300, 3, 512}}) {
    const fe_cl_gl_tile_plan plan = fe_cl_gl_plan_tiles(w, h, max, 0, 16384, 16384);
    EXPECT_EQ(plan.columns * plan.rows, 0u) << w << " x " << h << " max " << max;
  }
}

class CLGLTest : public fe_gl_test::GLBackendTest {
 protected:
  void SetUp() override {
    if (!cl_test::have_opencl()) GTEST_SKIP() << "no OpenCL platform with a CPU device on this machine";
    GLBackendTest::SetUp();
  }
  void TearDown() override {
    reported_rect_limit = 0;
    GLBackendTest::TearDown();
  }
  void report_rect_limit(float limit) {
    DXLDispatch *d = DXLTestMutableDispatch(context);
    reported_rect_limit = limit;
    if (d->GetFloatv == limited_get_float) return;
    driver_get_float = d->GetFloatv;
    d->GetFloatv = limited_get_float;
  }
  // A shared texture record of a size, format and flags (no GL storage).
  fe_cl_gl_texture_struct *record(uint64_t w, uint64_t h, uint32_t format, cl_mem_flags flags) {
    auto *t = static_cast<fe_cl_gl_texture_struct *>(fe_new(fe_cl_gl_texture_type_id()));
    t->gl_context = context;
    t->width = w;
    t->height = h;
    t->format = format;
    t->flags = flags;
    t->internal_format = fe_cl_gl_format_for(format).internal_format;
    return t;
  }
  static fe_cl_buffer_struct *tile(fe_context_struct *c, uint64_t w, uint64_t h, uint32_t format) {
    cl_image_format cl_format;
    EXPECT_TRUE(fe_cl_create_format(c, format, &cl_format));
    auto *cl = static_cast<fe_context_cl_struct *>(c);
    return fe_cl_buffer_new(cl->cl_ctx, cl->queue, CL_MEM_READ_WRITE, &cl_format, w, h, 1, w * 16,
                            fe_cl_gl_format_for(format).internal_format, 32, nullptr, nullptr, false);
  }
};

// A tile smaller than a cached texture takes it with the share of its area
// it covers; every other difference rules the texture out.
TEST_F(CLGLTest, MatchingScores) {
  fe_context_struct *c = cl_test::cpu_context();
  ASSERT_NE(c, nullptr);
  fe_cl_buffer_struct *buffer = tile(c, 256, 512, FE_FORMAT_RGBA_F);
  const struct {
    const char *name;
    uint64_t w, h;
    uint32_t format;
    cl_mem_flags flags;
    bool other_context;
    double score;
  } rows[] = {
      {"same size", 256, 512, FE_FORMAT_RGBA_F, CL_MEM_READ_WRITE, false, 1.0},
      {"twice as wide", 512, 512, FE_FORMAT_RGBA_F, CL_MEM_READ_WRITE, false, 0.5},
      {"too narrow", 128, 512, FE_FORMAT_RGBA_F, CL_MEM_READ_WRITE, false, 0.0},
      {"other format", 256, 512, FE_FORMAT_RGBA_8, CL_MEM_READ_WRITE, false, 0.0},
      {"other flags", 256, 512, FE_FORMAT_RGBA_F, CL_MEM_READ_ONLY, false, 0.0},
      {"other GL context", 256, 512, FE_FORMAT_RGBA_F, CL_MEM_READ_WRITE, true, 0.0},
  };
  for (const auto &row : rows) {
    fe_cl_gl_texture_struct *t = record(row.w, row.h, row.format, row.flags);
    DXLContextObj gl = row.other_context ? reinterpret_cast<DXLContextObj>(uintptr_t(8)) : context;
    EXPECT_DOUBLE_EQ(fe_cl_gl_texture_has_matching_properties(t, buffer, FE_FORMAT_RGBA_F, gl), row.score)
        << row.name;
    t->gl_context = nullptr;
    fe_release(t);
  }
  EXPECT_EQ(fe_cl_gl_texture_has_matching_properties(nullptr, buffer, FE_FORMAT_RGBA_F, context), 0.0);
  fe_release(buffer);
  fe_release(c);
}

// The cache serves a tile from the texture with the best score, and an
// exact match wins even when it comes later; the one taken moves to the
// head of the cache.
TEST_F(CLGLTest, CacheChoosesBestTexture) {
  fe_context_struct *c = cl_test::cpu_context();
  ASSERT_NE(c, nullptr);
  auto *cl = static_cast<fe_context_cl_struct *>(c);
  if (!(cl->cl_flags & FE_CL_IMAGE_CACHE)) GTEST_SKIP() << "image cache switched off";
  fe_cl_gl_texture_struct *wide = record(512, 512, FE_FORMAT_RGBA_F, CL_MEM_READ_WRITE);
  fe_cl_gl_texture_struct *wider = record(1024, 512, FE_FORMAT_RGBA_F, CL_MEM_READ_WRITE);
  fe_cl_gl_texture_struct *exact = record(256, 512, FE_FORMAT_RGBA_F, CL_MEM_READ_WRITE);
  for (auto *t : {wide, wider, exact}) t->name = 1;  // looks valid; never drawn
  cl->gl_textures[0] = wider;
  cl->gl_textures[1] = wide;
  fe_cl_buffer_struct *b = fe_cl_context_create_buffer_with_texture(c, CL_MEM_READ_WRITE, FE_FORMAT_RGBA_F, 256, 512,
                                                                    context);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(fe_cl_buffer_get_texture(b), wide) << "score 0.5 beats 0.25";
  EXPECT_EQ(cl->gl_textures[0], wide);
  fe_release(b);
  cl->gl_textures[2] = exact;
  b = fe_cl_context_create_buffer_with_texture(c, CL_MEM_READ_WRITE, FE_FORMAT_RGBA_F, 256, 512, context);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(fe_cl_buffer_get_texture(b), exact);
  EXPECT_EQ(cl->gl_textures[0], exact);
  fe_release(b);
  for (auto *&t : cl->gl_textures) {
    if (t != nullptr) t->name = 0;  // not GL's: nothing to delete
  }
  fe_release(c);
}

// The client memory holds every pixel GL reads for the texture, also for
// formats wider than the table's bit count (which was its size before).
TEST_F(CLGLTest, ClientMemoryHoldsEveryPixel) {
  fe_context_struct *c = cl_test::cpu_context();
  ASSERT_NE(c, nullptr);
  for (uint32_t format : {FE_FORMAT_INTEN_F, FE_FORMAT_RGB_16, FE_FORMAT_RGBA_16, FE_FORMAT_RGBA_H, FE_FORMAT_RGBA_F,
                          FE_FORMAT_RGBA_8}) {
    fe_cl_buffer_struct *b = tile(c, 37, 5, FE_FORMAT_RGBA_F);
    fe_cl_gl_texture_struct *t = fe_cl_gl_texture_new(context);
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(fe_cl_gl_texture_upload_texture(t, b, format, false)) << fe_format_name(format);
    const uint64_t needed = 37u * 5u * fe_format_bits_per_pixel(format) / 8;
    EXPECT_GE(t->row_bytes * t->height, needed) << fe_format_name(format);
    EXPECT_GE(t->client_size, needed) << fe_format_name(format);
    fe_release(t);
    fe_release(b);
  }
  fe_release(c);
}

// A pattern drawn through JXCLContext into the application's framebuffer
// in tiles matches a bitmap context's render: in one tile, and in tiles of
// 32 whose last row and column reuse larger cached textures. A second
// render of the same tiles makes no new texture.
TEST_F(CLGLTest, TiledRenderMatchesBitmapContext) {
  MRAutoreleasePool pool;
  constexpr int W = 70, H = 45;
  std::vector<uint8_t> bytes = cl_test::pattern(W, H, true);
  Ref<JXImage> image = cl_test::image_of(bytes, W, H);
  const std::vector<uint8_t> reference =
      cl_test::render(image.get(), DXRectMake(0, 0, W, H), kJXFormatRGBA8, 4, false);
  for (float limit : {0.0f, 32.0f}) {
    if (limit != 0) report_rect_limit(limit);
    gl_client::Target target(context, W, H);
    ASSERT_TRUE(target.complete());
    Ref<JXContext> c = JXCLContext::contextWithTargetDXLContext(context, cl_test::options(true).get());
    ASSERT_TRUE(c);
    JXCLContextImpl *impl = JXCLContext::clImpl(c.get());
    ASSERT_NE(impl, nullptr);
    ASSERT_TRUE(impl->hasRectangleTextures());
    if (limit != 0) {
      ASSERT_EQ(impl->maxRectangleTextureSize(), limit);
    }
    c->drawImage(image.get(), DXRectMake(0, 0, W, H), DXRectMake(0, 0, W, H));
    const int64_t textures = fe_instance_count(fe_cl_gl_texture_type_id());
    EXPECT_GT(textures, 0);
    const std::vector<uint8_t> got = target.bytes();
    int worst = 0;
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W * 4; x++)
        worst = std::max(worst,
                         std::abs(int(got[size_t(y) * W * 4 + x]) - int(reference[size_t(H - 1 - y) * W * 4 + x])));
    EXPECT_LE(worst, 2) << "limit " << limit;
    target.clear();
    c->drawImage(image.get(), DXRectMake(0, 0, W, H), DXRectMake(0, 0, W, H));
    EXPECT_EQ(fe_instance_count(fe_cl_gl_texture_type_id()), textures) << "limit " << limit;
    EXPECT_EQ(target.bytes(), got) << "limit " << limit;
    c->invalidate();
  }
}

// Without rectangle textures nothing is drawn, and the GL state the render
// touches is as the application left it, after renders that draw too.
TEST_F(CLGLTest, GLStateIsKept) {
  MRAutoreleasePool pool;
  constexpr int W = 20, H = 10;
  std::vector<uint8_t> bytes = cl_test::pattern(W, H);
  Ref<JXImage> image = cl_test::image_of(bytes, W, H);
  fe_context_struct *c = cl_test::cpu_context();
  ASSERT_NE(c, nullptr);
  gl_client::Target target(context, W, H);
  fe_gl_scoped_current current(context);
  const DXLDispatch *d = DXLGetDispatch(context);
  int framebuffer = 0;
  d->GetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &framebuffer);
  unsigned own = 0;
  d->GenTextures(1, &own);
  d->BindTexture(GL_TEXTURE_RECTANGLE_ARB, own);
  for (float max : {0.0f, 8.0f}) {
    fe_cl_context_set_GL_context(c, context);
    fe_cl_context_set_max_rect_GL_texture(c, max);
    fe_cl_context_render_with_gpu(c, JXRenderImage, FE_FORMAT_RGBA_F, FE_FORMAT_RGBA_F, image->_feImage(),
                                  DXRectMake(0, 0, W, H), DXAffineTransformIdentity);
    int value = -1;
    d->GetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &value);
    EXPECT_EQ(value, framebuffer) << max;
    d->GetIntegerv(GL_TEXTURE_BINDING_RECTANGLE_ARB, &value);
    EXPECT_EQ(value, int(own)) << max;
    EXPECT_FALSE(d->IsEnabled(GL_TEXTURE_RECTANGLE_ARB)) << max;
    const std::vector<uint8_t> got = target.bytes();
    bool drawn = false;
    for (uint8_t v : got) drawn = drawn || v != 0;
    EXPECT_EQ(drawn, max > 0) << max;
  }
  d->DeleteTextures(1, &own);
  fe_release(c);
}

}  // namespace

// The OpenGL image context on the software rasteriser: the choice between
// the GL back end and the CPU fallback, the fallback's bitmaps, textures and
// quads, the GL state it leaves as it found it, the software switch, display
// reconfigurations, the extension test and bad bounds.

#include "image/api/jx_opengl_context.h"

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "helvin/JXImageFormats.h"
#include "image/api/jx_bitmap_context.h"
#include "image/api/jx_color.h"
#include "image/api/jx_image.h"
#include "platform/dizuzi/gl/dxls.h"
#include "platform/razador/data.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/null.h"
#include "platform/razador/number.h"
#include "platform/runtime/autorelease_pool.h"
#include "tests/image/api/api_test_support.h"
#include "tests/image/gpu/gl/gl_backend_support.h"
#include "tests/image/gpu/gl_client_target.h"

using api_test::S;

namespace {

// The fallback's quads as drawn: every vertex given while a test records.
std::vector<std::array<float, 2>> recorded_vertices;
void (*driver_vertex)(const float *) = nullptr;
void recording_vertex(const float *v) {
  recorded_vertices.push_back({v[0], v[1]});
  driver_vertex(v);
}
void (*driver_get_float)(unsigned, float *) = nullptr;
float reported_rect_limit = 0;
void limited_get_float(unsigned pname, float *out) {
  driver_get_float(pname, out);
  if (pname == GL_MAX_RECTANGLE_TEXTURE_SIZE_ARB && reported_rect_limit != 0) *out = reported_rect_limit;
}

// No colour matching, so that every back end writes the same numbers.
Ref<MRDictionary> plain(std::initializer_list<std::pair<const char *, Ref<MRObject>>> more = {}) {
  return api_test::unmatched_options(more);
}

Ref<MRObject> number(double v) { return Ref<MRObject>(MRNumber::numberWithDouble(v)); }

// A pattern of W x H opaque RGBA_8 pixels, first row on top.
Ref<JXImage> pattern(int w, int h) {
  std::vector<uint8_t> bytes(size_t(w) * h * 4);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      uint8_t *p = &bytes[(size_t(y) * w + x) * 4];
      p[0] = uint8_t(x * 5 + 7);
      p[1] = uint8_t(y * 9 + 1);
      p[2] = uint8_t((x * y) & 0xFF);
      p[3] = 255;
    }
  Ref<MRData> data = MRData::dataWithBytes(bytes.data(), bytes.size());
  Ref<MRDictionary> options = MRDictionary::dictionaryWithPairs({{S("color_space").get(), MRNull::null()}});
  return JXImage::imageWithBitmapData(data.get(), size_t(w) * 4, DXSizeMake(w, h), kJXFormatRGBA8, options.get());
}

class JXOpenGLContextTest : public fe_gl_test::GLBackendTest {
 protected:
  void TearDown() override {
    recorded_vertices.clear();
    reported_rect_limit = 0;
    GLBackendTest::TearDown();
  }
  Ref<JXContext> make(const MRDictionary *options) {
    return JXContext::contextWithDXLContext(context, format, options);
  }
  static JXOpenGLContextImpl *impl(JXContext *c) { return dynamic_cast<JXOpenGLContextImpl *>(c->_impl()); }
  void record_vertices() {
    DXLDispatch *d = DXLTestMutableDispatch(context);
    if (d->Vertex4fv == recording_vertex) return;
    driver_vertex = d->Vertex4fv;
    d->Vertex4fv = recording_vertex;
  }
  void report_rect_limit(float limit) {
    DXLDispatch *d = DXLTestMutableDispatch(context);
    reported_rect_limit = limit;
    if (d->GetFloatv == limited_get_float) return;
    driver_get_float = d->GetFloatv;
    d->GetFloatv = limited_get_float;
  }
  // The quads' corners as (x0, y0, x1, y1), in the order drawn.
  static std::vector<std::array<float, 4>> quads() {
    std::vector<std::array<float, 4>> out;
    for (size_t i = 0; i + 3 < recorded_vertices.size(); i += 4)
      out.push_back({recorded_vertices[i][0], recorded_vertices[i][1], recorded_vertices[i + 2][0],
                     recorded_vertices[i + 2][1]});
    return out;
  }
};

// On llvmpipe (speed 1) the default required speed of 15 declines the GL
// back end, so the CPU renders and the bitmap is drawn as a texture; with
// a required speed of 0 the GL back end draws. Both put the same pixels
// into the application's framebuffer, and so does a bitmap context.
TEST_F(JXOpenGLContextTest, BothBackEndsDrawThePattern) {
  MRAutoreleasePool pool;
  constexpr int W = 40, H = 24;
  Ref<JXImage> image = pattern(W, H);
  ASSERT_TRUE(image);
  std::vector<uint8_t> reference(size_t(W) * H * 4, 0);
  Ref<JXBitmapContext> cpu =
      JXBitmapContext::contextWithBitmap(reference.data(), W * 4, DXRectMake(0, 0, W, H), kJXFormatRGBA8, plain().get());
  ASSERT_TRUE(cpu);
  cpu->render(image.get());

  const struct {
    const char *name;
    Ref<MRDictionary> options;
    bool accelerated;
  } rows[] = {
      {"default speed", plain(), false},
      {"required speed 0", plain({{"required_speed", number(0)}}), true},
  };
  for (const auto &row : rows) {
    gl_client::Target target(context, W, H);
    ASSERT_TRUE(target.complete());
    Ref<JXContext> c = make(row.options.get());
    ASSERT_TRUE(c) << row.name;
    c->drawImage(image.get(), DXRectMake(0, 0, W, H), DXRectMake(0, 0, W, H));
    ASSERT_NE(impl(c.get()), nullptr);
    EXPECT_EQ(impl(c.get())->isAccelerated(), row.accelerated) << row.name;
    EXPECT_LE(gl_client::largest_difference_upright(target.bytes(), reference, W, H), 1) << row.name;
    c->invalidate();
  }
}

// The fallback's tiling: rectangle textures up to 1024 pixels (even when
// GL reports more), tiles of 256 beyond, 512 from 2048 on, and tiles of
// the 2-D target without rectangle textures.
TEST_F(JXOpenGLContextTest, FallbackTilesAndQuads) {
  MRAutoreleasePool pool;
  Ref<JXImage> image = JXImage::imageWithColor(JXColor::colorWithRed(0.25, 0.5, 0.75, 1).get());
  const struct {
    const char *name;
    double w, h;
    bool rect;
    int32_t tile;
    uint64_t bw, bh;
    uint32_t target;
    int32_t textures;
    float last_width, last_height;
  } rows[] = {
      {"1500 x 800, limit 2048", 1500, 800, true, 256, 1536, 1024, GL_TEXTURE_RECTANGLE_ARB, 24, 220, 32},
      {"3000 x 100 without rectangles", 3000, 100, false, 512, 3072, 512, GL_TEXTURE_2D, 6, 440, 100},
      {"300 x 200 one rectangle", 300, 200, true, 0, 300, 200, GL_TEXTURE_RECTANGLE_ARB, 1, 300, 200},
  };
  for (const auto &row : rows) {
    if (!row.rect) DXLTestHideExtension("GL_EXT_texture_rectangle");
    report_rect_limit(2048);
    record_vertices();
    gl_client::Target target(context, 64, 64);
    Ref<JXContext> c = make(plain().get());
    ASSERT_TRUE(c);
    c->setBounds(DXRectMake(0, 0, row.w, row.h));
    c->render(image.get());
    JXOpenGLContextImpl *gl = impl(c.get());
    ASSERT_FALSE(gl->isAccelerated()) << row.name;
    EXPECT_EQ(gl->hasRectangleTextures(), row.rect) << row.name;
    if (row.tile != 0) {
      EXPECT_EQ(gl->textureTileSize(), row.tile) << row.name;
    }
    EXPECT_EQ(gl->bitmap(0).width, row.bw) << row.name;
    EXPECT_EQ(gl->bitmap(0).height, row.bh) << row.name;
    EXPECT_EQ(gl->textureTarget(0), row.target) << row.name;
    EXPECT_EQ(gl->textureCount(0), row.textures) << row.name;
    const auto q = quads();
    ASSERT_EQ(q.size(), size_t(row.textures)) << row.name;
    // Row by row from the bottom, columns from the left: the last quad is
    // the top-right one, clipped to the bounds.
    EXPECT_FLOAT_EQ(q.back()[2] - q.back()[0], row.last_width) << row.name;
    EXPECT_FLOAT_EQ(q.back()[3] - q.back()[1], row.last_height) << row.name;
    EXPECT_FLOAT_EQ(q.back()[2], float(row.w)) << row.name;
    EXPECT_FLOAT_EQ(q.back()[3], float(row.h)) << row.name;
    EXPECT_FLOAT_EQ(q.front()[0], 0) << row.name;
    c->invalidate();
    recorded_vertices.clear();
    DXLTestReset();
  }
}

// Renders of one size use bitmap 0, then 1, then 0 again, whose textures
// are then updated, not made anew; a new size frees that bitmap's textures
// and resizes it.
TEST_F(JXOpenGLContextTest, FallbackAlternatesBitmaps) {
  MRAutoreleasePool pool;
  gl_client::Target target(context, 64, 64);
  Ref<JXImage> image = JXImage::imageWithColor(JXColor::colorWithRed(1, 0, 0, 1).get());
  Ref<JXContext> c = make(plain().get());
  ASSERT_TRUE(c);
  JXOpenGLContextImpl *gl = impl(c.get());
  c->setBounds(DXRectMake(0, 0, 64, 32));
  std::vector<int> used;
  for (int i = 0; i < 3; i++) {
    used.push_back(gl->bitmapIndex());
    c->render(image.get());
  }
  EXPECT_EQ(used, (std::vector<int>{0, 1, 0}));
  EXPECT_EQ(gl->textureCount(0), 1);
  EXPECT_EQ(gl->textureCount(1), 1);
  EXPECT_EQ(gl->bitmapIndex(), 1);
  c->setBounds(DXRectMake(0, 0, 48, 16));
  c->render(image.get());
  EXPECT_EQ(gl->bitmap(1).width, 48u);
  EXPECT_EQ(gl->bitmap(1).height, 16u);
  EXPECT_EQ(gl->bitmap(0).width, 64u);
  const std::vector<uint8_t> got = target.bytes();
  EXPECT_EQ(got[0], 255);
  EXPECT_EQ(got[1], 0);
  EXPECT_EQ(got[3], 255);
}

// The fallback leaves the unpack state, the current colour, the texture
// binding and the enable state of its target as the application had them.
TEST_F(JXOpenGLContextTest, FallbackRestoresGLState) {
  MRAutoreleasePool pool;
  gl_client::Target target(context, 32, 32);
  const DXLDispatch *d = DXLGetDispatch(context);
  unsigned own = 0;
  {
    fe_gl_scoped_current current(context);
    d->PixelStorei(GL_UNPACK_ROW_LENGTH, 7);
    d->PixelStorei(GL_UNPACK_ALIGNMENT, 2);
    d->PixelStorei(GL_UNPACK_SKIP_ROWS, 3);
    reinterpret_cast<void (*)(float, float, float, float)>(d->GetProcAddress("glColor4f"))(0.5f, 0.25f, 0.125f, 1);
    d->GenTextures(1, &own);
    d->BindTexture(GL_TEXTURE_RECTANGLE_ARB, own);
  }
  Ref<JXContext> c = make(plain().get());
  ASSERT_TRUE(c);
  c->setBounds(DXRectMake(0, 0, 16, 16));
  c->render(JXImage::imageWithColor(JXColor::colorWithRed(0, 1, 0, 1).get()).get());
  ASSERT_EQ(impl(c.get())->textureCount(0), 1);
  fe_gl_scoped_current current(context);
  int value = 0;
  d->GetIntegerv(GL_UNPACK_ROW_LENGTH, &value);
  EXPECT_EQ(value, 7);
  d->GetIntegerv(GL_UNPACK_ALIGNMENT, &value);
  EXPECT_EQ(value, 2);
  d->GetIntegerv(GL_UNPACK_SKIP_ROWS, &value);
  EXPECT_EQ(value, 3);
  d->GetIntegerv(GL_TEXTURE_BINDING_RECTANGLE_ARB, &value);
  EXPECT_EQ(unsigned(value), own);
  EXPECT_FALSE(d->IsEnabled(GL_TEXTURE_RECTANGLE_ARB));
  float color[4] = {};
  d->GetFloatv(GL_CURRENT_COLOR, color);
  EXPECT_FLOAT_EQ(color[0], 0.5f);
  EXPECT_FLOAT_EQ(color[1], 0.25f);
  EXPECT_FLOAT_EQ(color[2], 0.125f);
  d->DeleteTextures(1, &own);
}

// Bounds that give no bitmap size draw nothing and make no bitmap: NaN,
// negative, infinite (the bounds of a context nobody limited) and sizes
// whose bytes overflow.
TEST_F(JXOpenGLContextTest, BadBoundsDrawNothing) {
  MRAutoreleasePool pool;
  gl_client::Target target(context, 8, 8);
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  const DXRect rows[] = {
      DXRectMake(0, 0, nan, 8), DXRectMake(0, 0, 8, -4),   DXRectMake(0, 0, inf, 8),
      DXRectInfinite,           DXRectMake(0, 0, 4e9, 4e9), DXRectMake(0, 0, 1e300, 2),
      DXRectMake(0, 0, 0, 8),
  };
  Ref<JXImage> image = JXImage::imageWithColor(JXColor::colorWithRed(1, 1, 1, 1).get());
  for (const DXRect &bounds : rows) {
    Ref<JXContext> c = make(plain().get());
    ASSERT_TRUE(c);
    c->setBounds(bounds);
    c->render(image.get());
    EXPECT_EQ(impl(c.get())->bitmap(0).data, nullptr) << bounds.size.width << " x " << bounds.size.height;
    EXPECT_EQ(impl(c.get())->textureCount(0), 0);
  }
  EXPECT_EQ(target.bytes()[3], 0);
}

// "software_renderer" set true on a context drawing with the GL back end
// drops its engine context; the next render makes a CPU one and draws
// through the fallback. Set false again, the GL back end returns.
TEST_F(JXOpenGLContextTest, SoftwareSwitchChangesBackEnd) {
  MRAutoreleasePool pool;
  gl_client::Target target(context, 16, 16);
  Ref<JXContext> c = make(plain({{"required_speed", number(0)}}).get());
  ASSERT_TRUE(c);
  JXOpenGLContextImpl *gl = impl(c.get());
  c->setBounds(DXRectMake(0, 0, 16, 16));
  Ref<JXImage> image = JXImage::imageWithColor(JXColor::colorWithRed(0, 0, 1, 1).get());
  c->render(image.get());
  ASSERT_TRUE(gl->isAccelerated());
  ASSERT_NE(gl->_feContext(), nullptr);
  c->setObject_forKey(MRNumber::trueValue(), S("software_renderer").get());
  // The GL engine context is gone; the option's own store already made the
  // CPU one.
  EXPECT_FALSE(gl->isAccelerated());
  c->render(image.get());
  EXPECT_FALSE(gl->isAccelerated());
  EXPECT_EQ(gl->textureCount(0), 1);
  EXPECT_EQ(target.bytes()[2], 255);
  c->setObject_forKey(MRNumber::falseValue(), S("software_renderer").get());
  c->render(image.get());
  EXPECT_TRUE(gl->isAccelerated());
}

// A reconfiguration of the main display that begins is counted; any other
// event is not. Without a GL context the next use rebuilds the engine
// context and consumes one event. A CPU context stays one while software
// rendering is asked for, even when the GL back end would accept.
TEST_F(JXOpenGLContextTest, DisplayReconfigurationRebuilds) {
  MRAutoreleasePool pool;
  const struct {
    const char *name;
    bool software;
  } rows[] = {{"accelerated", false}, {"software asked for", true}};
  for (const auto &row : rows) {
    Ref<JXContext> c = JXOpenGLContext::contextWithOptions(
        plain({{"required_speed", number(0)}, {"software_renderer", MRNumber::numberWithBool(row.software)}}).get());
    ASSERT_TRUE(c);
    JXOpenGLContextImpl *gl = impl(c.get());
    ASSERT_NE(gl->_lockfeContext(), nullptr) << row.name;
    EXPECT_EQ(gl->isAccelerated(), !row.software) << row.name;
    fe_context_struct *first = gl->_feContext();
    DXDisplayPostReconfiguration(DXMainDisplayID() + 1, kDXDisplayBeginConfigurationFlag);
    DXDisplayPostReconfiguration(DXMainDisplayID(), kDXDisplaySetModeFlag);
    EXPECT_EQ(gl->displayReconfigurationCount(), 0) << row.name;
    DXDisplayPostReconfiguration(DXMainDisplayID(), kDXDisplayBeginConfigurationFlag | kDXDisplaySetModeFlag);
    EXPECT_EQ(gl->displayReconfigurationCount(), 1) << row.name;
    ASSERT_NE(gl->_lockfeContext(), nullptr) << row.name;
    EXPECT_EQ(gl->displayReconfigurationCount(), 0) << row.name;
    EXPECT_EQ(gl->isAccelerated(), !row.software) << row.name;
    if (row.software) {
      EXPECT_EQ(gl->_feContext(), first) << row.name;
    }
    // An invalidated context is told nothing more.
    c->invalidate();
    DXDisplayPostReconfiguration(DXMainDisplayID(), kDXDisplayBeginConfigurationFlag);
  }
}

// After invalidation nothing renders and there is no engine context; the
// retained GL context has been let go.
TEST_F(JXOpenGLContextTest, InvalidateEndsEverything) {
  MRAutoreleasePool pool;
  Ref<JXOpenGLContextImpl> keep;
  {
    Ref<JXContext> c = make(plain().get());
    ASSERT_TRUE(c);
    keep = Ref<JXOpenGLContextImpl>(impl(c.get()));
    c->setBounds(DXRectMake(0, 0, 8, 8));
    gl_client::Target target(context, 8, 8);
    c->render(JXImage::imageWithColor(JXColor::colorWithRed(1, 1, 1, 1).get()).get());
    EXPECT_EQ(keep->textureCount(0), 1);
  }
  EXPECT_TRUE(keep->isDestroyed());
  EXPECT_EQ(keep->_lockfeContext(), nullptr);
  EXPECT_EQ(keep->textureCount(0), 0);
  EXPECT_EQ(keep->bitmap(0).data, nullptr);
}

// Without a GL context nothing is drawn, but images are still made, on the
// engine context made without one.
TEST(JXOpenGLContextWithoutGL, MakesImagesAndDrawsNothing) {
  MRAutoreleasePool pool;
  Ref<JXContext> c = JXOpenGLContext::contextWithOptions(nullptr);
  ASSERT_TRUE(c);
  Ref<JXImage> image = JXImage::imageWithColor(JXColor::colorWithRed(1, 0.5, 0, 1).get());
  c->setBounds(DXRectMake(0, 0, 4, 4));
  c->render(image.get());
  auto *gl = dynamic_cast<JXOpenGLContextImpl *>(c->_impl());
  ASSERT_NE(gl, nullptr);
  EXPECT_EQ(gl->bitmap(0).data, nullptr);
  Ref<DXImage> made = c->createDXImage(image.get(), DXRectMake(0, 0, 4, 4));
  ASSERT_TRUE(made);
  EXPECT_EQ(made->width(), 4u);
}

// A name counts when it is a whole word of the list: at its start or after
// a blank, and before the end or a blank, at any of its occurrences.
TEST(JXOpenGLContextExtensions, WholeWordsOnly) {
  const struct {
    const char *list;
    bool found;
  } rows[] = {
      {"GL_ARB_multitexture GL_EXT_texture_rectangle", true},
      {"GL_EXT_texture_rectangle", true},
      {"GL_EXT_texture_rectangle GL_ARB_multitexture", true},
      {"GL_EXT_texture_rectangleX", false},
      {"XGL_EXT_texture_rectangle", false},
      {"GL_EXT_texture_rectangle_hint GL_EXT_texture_rectangle", true},
      {"GL_EXT_texture_rectangleX GL_EXT_texture_rectangle", true},
      {"", false},
  };
  for (const auto &row : rows)
    EXPECT_EQ(JXOpenGLContextImpl::check_extension(row.list, "GL_EXT_texture_rectangle"), row.found) << row.list;
  EXPECT_FALSE(JXOpenGLContextImpl::check_extension(nullptr, "GL_EXT_texture_rectangle"));
}

// The software GL's context renders the same way, through its own table.
TEST_F(JXOpenGLContextTest, SoftwareGLContext) {
  MRAutoreleasePool pool;
  DXLContextObj dxls = nullptr;
  ASSERT_EQ(dxlsCreateContext(&dxls, nullptr, nullptr), kDXLNoError);
  {
    gl_client::Target target(dxls, 8, 8);
    Ref<JXOpenGLContext> c = JXOpenGLContext::contextWithDXLSContext(dxls, dxlsDefaultPixelFormat(), plain().get());
    ASSERT_TRUE(c);
    c->setBounds(DXRectMake(0, 0, 8, 8));
    c->render(JXImage::imageWithColor(JXColor::colorWithRed(0, 1, 0, 1).get()).get());
    EXPECT_EQ(target.bytes()[1], 255);
    c->invalidate();
  }
  dxlsDestroyContext(dxls, nullptr);
}

}  // namespace

// Gradient, shape and emitter layers drawn by both compositor back ends
// (the software rasteriser and OpenGL), which must agree within 3 levels a
// channel; a scene of all three also matches a reference picture.

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "helvin/LVAtom.h"
#include "render/animation/interpolator.h"
#include "render/images/image.h"
#include "render/images/pixel_format.h"
#include "render/layers/emitter_layer.h"
#include "render/layers/gradient_layer.h"
#include "render/layers/shape_layer.h"
#include "render/objects/path.h"
#include "tests/compositor/scene_renderers.h"
#include "tests/server/update/update_test_support.h"

namespace {

using namespace update_test;
using scene_renderers::Picture;

constexpr int kSize = 96;

Ref<GradientLayer> gradient(const char *type, DXPoint start, DXPoint end) {
  Ref<GradientLayer> g = GradientLayer::new_gradient(2, false);
  const float colors[8] = {1, 0.5f, 0, 1, 0, 0.25f, 1, 1};
  for (int i = 0; i < 8; i++) g->colors()[i] = colors[i];
  g->set_gradient_type(LVInternAtomWithCString(type, true));
  g->set_start_point(start);
  g->set_end_point(end);
  return g;
}

// A five-pointed star around (cx, cy), one subpath.
Ref<Path> star(double cx, double cy, double r_out, double r_in) {
  std::vector<uint8_t> codes;
  std::vector<DXPoint> points;
  for (int i = 0; i < 10; i++) {
    const double a = M_PI * i / 5 - M_PI / 2, r = (i & 1) ? r_in : r_out;
    codes.push_back(i ? 2 : 1);
    points.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
  }
  codes.push_back(0);
  return Path::new_path(uint32_t(codes.size()), codes.data(), uint32_t(points.size()), points.data(), 10);
}

struct Frames {
  Picture sw, gl;
};

template <class Setup>
Frames draw(Setup setup) {
  Tree tree;
  tree.commit(2, {DXRectMake(16, 16, 64, 64), 0, {}, setup});
  tree.commit(1, {DXRectMake(0, 0, kSize, kSize), 0x202020FFu, {2}, nullptr});
  tree.set_root(1);
  return {scene_renderers::draw_software(tree.context.get(), kSize, kSize),
          scene_renderers::draw_opengl(tree.context.get(), kSize, kSize)};
}

uint32_t at(const Picture &p, int x, int y) { return p[size_t(y) * kSize + size_t(x)]; }

TEST(KindFrames, GradientLayersAgreeOnBothBackEnds) {
  struct Case {
    const char *type;
    DXPoint start, end;
  } cases[] = {{"axial", {0, 0}, {0, 1}}, {"axial", {0, 0}, {1, 1}}, {"radial", {0.5, 0.5}, {1, 1}}};
  for (const Case &k : cases) {
    SCOPED_TRACE(k.type);
    Ref<GradientLayer> g = gradient(k.type, k.start, k.end);
    Frames f = draw([&](Layer *l) { l->set_subclass(g.get()); });
    ASSERT_FALSE(f.sw.empty());
    // The gradient changes across the layer and the root shows outside it.
    EXPECT_NE(at(f.sw, 48, 20), at(f.sw, 48, 76));
    EXPECT_EQ(at(f.sw, 5, 5), 0xFF202020u);
    if (f.gl.empty()) GTEST_SKIP() << "no OpenGL";
    EXPECT_EQ(scene_renderers::count_beyond(f.sw, f.gl, 3), 0) << k.type;
  }
}

TEST(KindFrames, StarShapeAgreesOnBothBackEnds) {
  Ref<ShapeLayer> s = ShapeLayer::new_shape();
  Ref<Path> p = star(32, 32, 30, 12);
  s->set_path(p.get());
  s->set_fill_color(0xFF8000FFu);
  s->set_stroke_color(0x0040FFFFu);
  s->set_line_width(2);
  Frames f = draw([&](Layer *l) { l->set_subclass(s.get()); });
  ASSERT_FALSE(f.sw.empty());
  EXPECT_EQ(at(f.sw, 48, 48), 0xFFFF8000u);  // the star's middle is filled
  EXPECT_EQ(at(f.sw, 18, 18), 0xFF202020u);  // a corner outside it is not
  if (f.gl.empty()) GTEST_SKIP() << "no OpenGL";
  EXPECT_EQ(scene_renderers::count_beyond(f.sw, f.gl, 3), 0);
}

// A w x h image of one premultiplied colour (0xAARRGGBB).
Ref<Image> solid(uint32_t w, uint32_t h, uint32_t argb) {
  auto *texels = new uint32_t[size_t(w) * h];
  for (size_t i = 0; i < size_t(w) * h; i++) texels[i] = argb;
  const size_t rowbytes = size_t(w) * 4;
  return Image::new_image(kFormatBGRA8888, w, h, 1, nullptr, texels, &rowbytes,
                          [](void *p, void *) { delete[] static_cast<uint32_t *>(p); }, nullptr);
}

TEST(KindFrames, InterpolatedContentsAgreeOnBothBackEnds) {
  // Red fading to blue at 0.5: images of one size mix in one pass, images
  // of different sizes (placed at the top left) add up in a surface.
  struct Case {
    const char *what;
    uint32_t bw, bh;
  } cases[] = {{"one pass", 4, 4}, {"through a surface", 8, 2}};
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    Ref<Image> a = solid(4, 4, 0xFFFF0000u), b = solid(k.bw, k.bh, 0xFF0000FFu);
    Ref<Object> mix = Interpolator::new_interpolator(a.get(), b.get(), 0.5f);
    Tree tree;
    tree.commit(2, {DXRectMake(16, 16, 64, 64), 0, {}, [&](Layer *l) {
                      l->set_contents(mix.get());
                      if (k.bw != 4) l->set_contents_gravity(kGravityResizeAspect);
                    }});
    tree.commit(1, {DXRectMake(0, 0, kSize, kSize), 0x202020FFu, {2}, nullptr});
    tree.set_root(1);
    Frames f = {scene_renderers::draw_software(tree.context.get(), kSize, kSize),
                scene_renderers::draw_opengl(tree.context.get(), kSize, kSize)};
    ASSERT_FALSE(f.sw.empty());
    // B by 128/256 plus A by 128/256 (k = 128: 0x80 and 0x7F).
    const uint32_t mid = at(f.sw, 48, 48);
    EXPECT_NEAR(int(mid >> 16 & 0xFF), 0x7F, 1);
    EXPECT_NEAR(int(mid & 0xFF), 0x80, 1);
    EXPECT_EQ(mid >> 24, 0xFFu);
    if (f.gl.empty()) GTEST_SKIP() << "no OpenGL";
    EXPECT_EQ(scene_renderers::count_beyond(f.sw, f.gl, 3), 0);
  }
}

// The picture's words as a PNG, or read back from one (empty when it
// cannot be read or has another size).
void write_png(const Picture &p, int w, int h, const std::string &path) {
  Picture words = p;
  cairo_surface_t *out = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char *>(words.data()),
                                                             CAIRO_FORMAT_ARGB32, w, h, w * 4);
  cairo_surface_write_to_png(out, path.c_str());
  cairo_surface_destroy(out);
}

Picture read_png(int w, int h, const std::string &path) {
  cairo_surface_t *s = cairo_image_surface_create_from_png(path.c_str());
  Picture p;
  if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS && cairo_image_surface_get_width(s) == w &&
      cairo_image_surface_get_height(s) == h) {
    cairo_surface_flush(s);
    p.resize(size_t(w) * size_t(h));
    const unsigned char *data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < h; y++) std::memcpy(&p[size_t(y) * size_t(w)], data + y * stride, size_t(w) * 4);
  }
  cairo_surface_destroy(s);
  return p;
}

// A 9 x 9 soft dot, transparent at its rim, so that the two back ends'
// edge rules do not matter.
Ref<Image> soft_dot() {
  static uint32_t texels[81];
  for (int y = 0; y < 9; y++)
    for (int x = 0; x < 9; x++) {
      const double r = std::hypot(x - 4.0, y - 4.0);
      const uint32_t a = uint32_t(std::lround(255 * std::max(0.0, 1 - r / 4.5)));
      texels[y * 9 + x] = a << 24 | a << 16 | a << 8 | a;  // white, premultiplied
    }
  const size_t rowbytes = 36;
  return Image::new_image(kFormatBGRA8888, 9, 9, 1, nullptr, texels, &rowbytes, nullptr, nullptr);
}

// Particles of one cell born at a rate along a line of the width centred
// on (x, y) of its layer, seed 7, stepped at 60 frames a second from 1 s
// to 2 s.
Ref<EmitterLayer> fountain(const char *render_mode, double x, double y, double width, float rate) {
  static Ref<Image> dot = soft_dot();
  Ref<EmitterCell> cell = EmitterCell::new_cell();
  cell->set_flags(EmitterCell::kFlagEnabled | 1 << 1 | 1 << 3);  // linear filters
  cell->set_contents(dot.get());
  float *k = cell->parameters();
  k[EmitterCell::kBirthRate] = rate;
  k[EmitterCell::kLifetime] = 1.5f;
  k[EmitterCell::kVelocity] = 20;
  k[EmitterCell::kEmissionRange] = float(2 * M_PI);
  k[EmitterCell::kScale] = 1;
  k[EmitterCell::kScaleRange] = 0.5f;
  k[EmitterCell::kSpin] = 1;
  k[EmitterCell::kSpinRange] = 3;
  const float rgba[4] = {1, 0.6f, 0.2f, 0.8f};
  for (int i = 0; i < 4; i++) k[EmitterCell::kRed + i] = rgba[i];
  k[EmitterCell::kGreenRange] = 0.4f;
  Ref<EmitterLayer> e = EmitterLayer::new_emitter();
  float *p = e->parameters();
  p[EmitterLayer::kBirthRate] = p[EmitterLayer::kLifetime] = p[EmitterLayer::kVelocity] = 1;
  p[EmitterLayer::kScale] = p[EmitterLayer::kSpin] = 1;
  p[EmitterLayer::kPositionX] = float(x);
  p[EmitterLayer::kPositionY] = float(y);
  p[EmitterLayer::kSizeWidth] = float(width);
  e->set_shape(LVInternAtomWithCString("line", true));
  e->set_seed(7);
  e->set_render_mode(LVInternAtomWithCString(render_mode, true));
  const void *cells[1] = {cell.get()};
  Ref<Array> list = Array::new_array(1, cells, true, 0);
  EXPECT_TRUE(e->set_cells(list.get()));
  EXPECT_TRUE(e->make_state());
  for (int f = 0; f <= 60; f++) e->update(nullptr, 1.0 + f / 60.0);
  return e;
}

TEST(KindFrames, EmitterParticlesAgreeOnBothBackEnds) {
  // Drawn at the time of the last step, which the frame update keeps. One
  // particle alone agrees within 3 levels; where several pile up, each
  // back end's rounding of every layer adds up, so those pixels may differ
  // by a little more.
  for (const char *mode : {"unordered", "additive", "oldestLast"}) {
    SCOPED_TRACE(mode);
    Ref<EmitterLayer> e = fountain(mode, 32, 32, 56, 12);
    ASSERT_GT(e->state()->cells.count, 10u);
    Tree tree;
    tree.commit(2, {DXRectMake(16, 16, 64, 64), 0, {}, [&](Layer *l) { l->set_subclass(e.get()); }});
    tree.commit(1, {DXRectMake(0, 0, kSize, kSize), 0x202020FFu, {2}, nullptr});
    tree.set_root(1);
    Frames f{scene_renderers::draw_software(tree.context.get(), kSize, kSize, 2.0),
             scene_renderers::draw_opengl(tree.context.get(), kSize, kSize, 2.0)};
    ASSERT_FALSE(f.sw.empty());
    int lit = 0;
    for (uint32_t px : f.sw) lit += px != 0xFF202020u;
    EXPECT_GT(lit, 100);  // particles were drawn
    EXPECT_EQ(at(f.sw, 2, 2), 0xFF202020u);
    if (f.gl.empty()) GTEST_SKIP() << "no OpenGL";
    EXPECT_EQ(scene_renderers::count_beyond(f.sw, f.gl, 6), 0);
    EXPECT_LE(scene_renderers::count_beyond(f.sw, f.gl, 3), lit / 100);
  }
}

TEST(KindFrames, SceneOfAllThreeKindsMatchesTheReference) {
  constexpr int kW = 128, kH = 96;
  Ref<GradientLayer> g = gradient("axial", {0, 0}, {1, 1});
  Ref<ShapeLayer> s = ShapeLayer::new_shape();
  Ref<Path> p = star(28, 24, 22, 9);
  s->set_path(p.get());
  s->set_fill_color(0x40C060FFu);
  s->set_stroke_color(0xFFFFFFFFu);
  s->set_line_width(1.5);
  s->set_fill_rule(1);  // even-odd
  Ref<EmitterLayer> e = fountain("additive", 56, 18, 100, 5);
  Tree tree;
  tree.commit(2, {DXRectMake(8, 8, 48, 40), 0, {}, [&](Layer *l) { l->set_subclass(g.get()); }});
  tree.commit(3, {DXRectMake(64, 2, 56, 48), 0, {}, [&](Layer *l) { l->set_subclass(s.get()); }});
  tree.commit(4, {DXRectMake(8, 54, 112, 36), 0, {}, [&](Layer *l) { l->set_subclass(e.get()); }});
  tree.commit(1, {DXRectMake(0, 0, kW, kH), 0x202020FFu, {2, 3, 4}, nullptr});
  tree.set_root(1);
  const Picture sw = scene_renderers::draw_software(tree.context.get(), kW, kH, 2.0);
  const Picture gl = scene_renderers::draw_opengl(tree.context.get(), kW, kH, 2.0);
  ASSERT_FALSE(sw.empty());
  const std::string path = std::string(HELVIN_TEST_DATA) + "/kinds_scene.png";
  if (std::getenv("HELVIN_WRITE_REFERENCE")) write_png(sw, kW, kH, path);
  const Picture reference = read_png(kW, kH, path);
  ASSERT_FALSE(reference.empty()) << path;
  EXPECT_EQ(scene_renderers::count_beyond(sw, reference, 2), 0) << "software against the reference";
  if (gl.empty()) GTEST_SKIP() << "no OpenGL";
  EXPECT_EQ(scene_renderers::count_beyond(sw, gl, 3), 0) << "software against OpenGL";
  EXPECT_EQ(scene_renderers::count_beyond(gl, reference, 3), 0) << "OpenGL against the reference";
}

}  // namespace

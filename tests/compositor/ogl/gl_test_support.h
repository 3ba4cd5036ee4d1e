#ifndef HELVIN_TESTS_COMPOSITOR_OGL_GL_TEST_SUPPORT_H
#define HELVIN_TESTS_COMPOSITOR_OGL_GL_TEST_SUPPORT_H

// A platform OpenGL context made current for one test, the OpenGL back end
// over it, and a frame drawn into an offscreen surface of the back end that
// is read back as RGBA bytes. Tests skip when no EGL display or desktop
// OpenGL context can be made.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "compositor/ogl/dxl_context.h"
#include "compositor/ogl/gl_names.h"
#include "platform/dizuzi/gl/dxl.h"
#include "toolkit/shape.h"

namespace LV::OGL::test {

class GLTest : public testing::Test {
 protected:
  void SetUp() override {
    int32_t const attrs[] = {0};
    int32_t n = 0;
    if (DXLChoosePixelFormat(attrs, &format_, &n) != kDXLNoError || n < 1)
      GTEST_SKIP() << "no surfaceless EGL display";
    if (DXLCreateContext(format_, nullptr, &dxl_) != kDXLNoError)
      GTEST_SKIP() << "no desktop OpenGL compatibility context";
    ASSERT_EQ(DXLSetCurrentContext(dxl_), kDXLNoError);
    gl = DXLGetDispatch(dxl_);
    ctx = std::make_unique<DXLContext>(dxl_);
  }
  void TearDown() override {
    ctx.reset();
    if (dxl_) {
      DXLSetCurrentContext(nullptr);
      DXLReleaseContext(dxl_);
    }
    if (format_) DXLReleasePixelFormat(format_);
  }

  // A rectangle texture of w x h RGBA pixels (bytes r, g, b, a), nearest
  // filtering.
  unsigned make_texture(unsigned target, int w, int h, std::vector<uint32_t> const &pixels) {
    unsigned t = 0;
    gl->GenTextures(1, &t);
    gl->BindTexture(target, t);
    gl->TexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl->TexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl->TexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl->TexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl->TexImage2D(target, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    gl->BindTexture(target, 0);
    return t;
  }

  DXLDispatch const *gl = nullptr;
  std::unique_ptr<DXLContext> ctx;

 private:
  DXLPixelFormatObj format_ = nullptr;
  DXLContextObj dxl_ = nullptr;
};

// One frame drawn into a w x h offscreen surface at the origin.
class SurfaceFrame {
 public:
  SurfaceFrame(DXLContext &c, int w, int h)
      : c_(c), w_(w), h_(h), clip_(LV::Bounds{0, 0, w, h}) {
    root_.clip = &clip_;
    root_.transform = &identity;
    root_.translation_only = true;
    ok_ = c.update();
    scope_.emplace(c, &root_);
    c.init_state();
    LV::Bounds const b{0, 0, w, h};
    surface_ = c.create_surface(&b);
    if (surface_) c.push_surface(surface_, true);
  }
  ~SurfaceFrame() {
    if (surface_) {
      c_.pop_surface();
      c_.set_surface(nullptr);
      c_.surface_set_ = nullptr;
    }
    c_.restore_state();
    if (surface_) c_.release_surface(surface_);
  }
  bool ok() const { return ok_ && surface_; }

  // Draws what the vertex array holds and empties it.
  void flush() {
    c_.array_flush();
    c_.array_empty();
  }
  // The pixels of the surface, row 0 at y = 0, as bytes r, g, b, a.
  std::vector<uint32_t> read() {
    std::vector<uint32_t> p(size_t(w_) * size_t(h_));
    c_.gl()->PixelStorei(GL_PACK_ALIGNMENT, 1);
    c_.gl()->ReadPixels(0, 0, w_, h_, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
    return p;
  }

  LVTransform3D identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

 private:
  DXLContext &c_;
  int w_, h_;
  LV::Shape clip_;
  Gstate root_;
  std::optional<Context::FrameScope> scope_;
  Surface *surface_ = nullptr;
  bool ok_ = false;
};

// Bytes r, g, b, a as one pixel word of memory order.
constexpr uint32_t rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  return r | g << 8 | b << 16 | a << 24;
}

// Whether two pixels differ by at most `tolerance` in every channel.
inline bool near_pixel(uint32_t a, uint32_t b, int tolerance = 2) {
  for (int s = 0; s < 32; s += 8) {
    int const d = int((a >> s) & 0xff) - int((b >> s) & 0xff);
    if (d > tolerance || d < -tolerance) return false;
  }
  return true;
}

}  // namespace LV::OGL::test

#endif

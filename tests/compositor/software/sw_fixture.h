#ifndef HELVIN_TESTS_COMPOSITOR_SOFTWARE_SW_FIXTURE_H
#define HELVIN_TESTS_COMPOSITOR_SOFTWARE_SW_FIXTURE_H

// A software context drawing one frame into a w x h bitmap of 32-bit
// pixels (rows top-down: the destination's y axis points down), and render
// images over test pixels.

#include <optional>
#include <vector>

#include "compositor/software/sw_context.h"
#include "render/images/image.h"
#include "render/images/pixel_format.h"
#include "toolkit/shape.h"

namespace LV::OGL::test {

class SWFrame {
 public:
  SWFrame(int w, int h, uint32_t feature_flags = kFeatureFlippedDestination)
      : w_(w), h_(h), pixels(size_t(w) * size_t(h), 0), clip_(LV::Bounds{0, 0, w, h}) {
    ctx.set_feature_flags(feature_flags);
    ctx.set_destination(pixels.data(), long(w) * 4, 32, pixels.data(), long(w) * 4, 0, 0, w, h);
    root_.clip = &clip_;
    root_.transform = &identity;
    root_.translation_only = true;
    scope_.emplace(ctx, &root_);
  }
  ~SWFrame() {
    scope_.reset();
  }

  // A quad from (x0, y0) to (x1, y1) with texture rectangle (s0, t0, s1, t1)
  // of slot 0 and one colour (bytes r, g, b, a).
  void rect(double x0, double y0, double x1, double y1, uint32_t color, float const *tex = nullptr) {
    ctx.array_check(1);
    ctx.array_rect(x0, y0, x1, y1);
    if (tex) ctx.array_tex_rect(0, tex[0], tex[1], tex[2], tex[3]);
    ctx.array_color(color);
  }
  void flush() {
    ctx.array_flush();
    ctx.array_empty();
  }
  uint32_t at(int x, int y) const { return pixels[size_t(y * w_ + x)]; }

  LVTransform3D identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  SWContext ctx;

 private:
  int w_, h_;

 public:
  std::vector<uint32_t> pixels;

 private:
  LV::Shape clip_;
  Gstate root_;
  std::optional<Context::FrameScope> scope_;
};

// A render image over a copy of the given 32-bit words (BGRA8888: the
// words are 0xAARRGGBB).
inline Ref<LV::Render::Image> make_image(uint32_t w, uint32_t h, std::vector<uint32_t> const &words,
                                         uint32_t format = LV::Render::kFormatBGRA8888) {
  size_t const rowbytes = size_t(w) * 4;
  auto *copy = new std::vector<uint32_t>(words);
  return LV::Render::Image::new_image(
      format, w, h, 1, nullptr, copy->data(), &rowbytes,
      [](void *, void *info) { delete static_cast<std::vector<uint32_t> *>(info); }, copy);
}

// Bytes r, g, b, a as a vertex colour.
constexpr uint32_t sw_rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return r | g << 8 | b << 16 | a << 24; }

}  // namespace LV::OGL::test

#endif

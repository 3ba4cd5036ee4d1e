#ifndef HELVIN_TESTS_IMAGE_GPU_GL_CLIENT_TARGET_H
#define HELVIN_TESTS_IMAGE_GPU_GL_CLIENT_TARGET_H

// What an application draws into with a GL image context: a framebuffer
// object with an RGBA_8 (or RGBA float) texture bound on the application's
// GL context, a viewport over it and an orthographic projection in pixels
// (origin at the bottom left, as the image engine places pixels).

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "image/gpu/gl/accel.h"
#include "platform/dizuzi/gl/dxl.h"

namespace gl_client {

class Target {
 public:
  Target(DXLContextObj context, int width, int height, bool float_pixels = false)
      : context_(context), width_(width), height_(height), float_(float_pixels) {
    fe_gl_scoped_current current(context_);
    const DXLDispatch *d = DXLGetDispatch(context_);
    d->GenTextures(1, &texture_);
    d->BindTexture(GL_TEXTURE_2D, texture_);
    d->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    d->TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    d->TexImage2D(GL_TEXTURE_2D, 0, float_ ? GL_RGBA32F_ARB : GL_RGBA8, width, height, 0, GL_RGBA,
                  float_ ? GL_FLOAT : GL_UNSIGNED_BYTE, nullptr);
    d->BindTexture(GL_TEXTURE_2D, 0);
    d->GenFramebuffers(1, &framebuffer_);
    d->BindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    d->FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
    complete_ = d->CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    d->Viewport(0, 0, width, height);
    d->MatrixMode(GL_PROJECTION);
    d->LoadIdentity();
    d->Ortho(0, width, 0, height, -1, 1);
    d->MatrixMode(GL_MODELVIEW);
    d->LoadIdentity();
    clear();
  }
  ~Target() {
    fe_gl_scoped_current current(context_);
    const DXLDispatch *d = DXLGetDispatch(context_);
    d->BindFramebuffer(GL_FRAMEBUFFER, 0);
    d->DeleteFramebuffers(1, &framebuffer_);
    d->DeleteTextures(1, &texture_);
  }
  Target(const Target &) = delete;
  Target &operator=(const Target &) = delete;

  bool complete() const { return complete_; }
  void clear() {
    fe_gl_scoped_current current(context_);
    const DXLDispatch *d = DXLGetDispatch(context_);
    d->ClearColor(0, 0, 0, 0);
    d->Clear(GL_COLOR_BUFFER_BIT);
  }
  // Bytes R, G, B, A (or floats for a float target), bottom row first.
  std::vector<uint8_t> bytes() const {
    std::vector<uint8_t> out(size_t(width_) * height_ * 4);
    fe_gl_scoped_current current(context_);
    const DXLDispatch *d = DXLGetDispatch(context_);
    d->BindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    d->ReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    return out;
  }
  std::vector<float> floats() const {
    std::vector<float> out(size_t(width_) * height_ * 4);
    fe_gl_scoped_current current(context_);
    const DXLDispatch *d = DXLGetDispatch(context_);
    d->BindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    d->ReadPixels(0, 0, width_, height_, GL_RGBA, GL_FLOAT, out.data());
    return out;
  }

 private:
  DXLContextObj context_;
  int width_, height_;
  bool float_;
  unsigned texture_ = 0, framebuffer_ = 0;
  bool complete_ = false;
};

// The largest difference of any byte between a target's bytes (bottom row
// first) and a width x height picture of 4-byte pixels in memory (top row
// first).
inline int largest_difference_upright(const std::vector<uint8_t> &bottom_first, const std::vector<uint8_t> &top_first,
                                      int width, int height) {
  int worst = 0;
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width * 4; x++) {
      const int a = bottom_first[size_t(y) * width * 4 + x], b = top_first[size_t(height - 1 - y) * width * 4 + x];
      worst = std::max(worst, std::abs(a - b));
    }
  return worst;
}

}  // namespace gl_client

#endif

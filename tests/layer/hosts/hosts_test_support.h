// Fixtures of the host tests: an application's OpenGL target (a
// surfaceless context drawing into a framebuffer object, set up as the
// compositor's tests set theirs), and a small committed tree.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <vector>

#include "layer/commit/context_class.h"
#include "layer/transaction/transaction_class.h"
#include "layer/tree/layer.h"
#include "platform/dizuzi/color.h"
#include "platform/dizuzi/geometry.h"
#include "platform/dizuzi/gl/dxl.h"
#include "tests/compositor/scene_renderers.h"
#include "tests/layer/commit/commit_walk_support.h"

namespace hosts_test {

// Gives a test a GL context that draws into a texture it can read back, and a layer tree with a
// known picture to draw there. The constructor leaves the context current and the framebuffer
// bound; ok() must hold before anything else is called. bind(), clear() and finish() act on
// whatever context is current, while read() first makes its own context current and binds the
// framebuffer, so it also works after make_current_none(). TwoSquares::attach() puts the tree into
// a context and commits it, ready for a renderer.
class GLTarget {
 public:
  GLTarget(int w, int h) : w_(w), h_(h) {
    const int32_t attributes[] = {0};
    int32_t formats = 0;
    // An early return leaves gl_ null, which is what ok() reports.
    if (DXLChoosePixelFormat(attributes, &format_, &formats) != kDXLNoError || formats < 1) return;
    if (DXLCreateContext(format_, nullptr, &ctx_) != kDXLNoError) return;
    DXLSetCurrentContext(ctx_);
    gl_ = DXLGetDispatch(ctx_);
    gl_->GenTextures(1, &texture_);
    gl_->BindTexture(GL_TEXTURE_2D, texture_);
    gl_->TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    gl_->BindTexture(GL_TEXTURE_2D, 0);
    gl_->GenFramebuffers(1, &framebuffer_);
    // The texture is attached to whichever framebuffer is bound, so this comes first.
    bind();
    gl_->FramebufferTexture2D(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, texture_, 0);
    gl_->Viewport(0, 0, w, h);
    // Column by column, this maps x from 0..w to -1..1 and y likewise: with w = 96, x = 48 lands
    // on 0. Depth is flattened to 0, and y = 0 is the bottom row.
    const float ortho[16] = {2.0f / float(w), 0, 0, 0, 0, 2.0f / float(h), 0, 0, 0, 0, 0, 0, -1, -1, 0, 1};
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    gl_->MatrixMode(GL_PROJECTION);
    gl_->LoadMatrixf(ortho);
    gl_->MatrixMode(GL_MODELVIEW);
    gl_->LoadMatrixf(identity);
    clear(0);
  }
  ~GLTarget() {
    if (!ctx_) {
      DXLReleasePixelFormat(format_);
      return;
    }
    // The names belong to this context, so it must be current while they are deleted.
    DXLSetCurrentContext(ctx_);
    gl_->BindFramebuffer(GL_FRAMEBUFFER_EXT, 0);
    gl_->DeleteFramebuffers(1, &framebuffer_);
    gl_->DeleteTextures(1, &texture_);
    DXLSetCurrentContext(nullptr);
    DXLReleaseContext(ctx_);
    DXLReleasePixelFormat(format_);
  }
  GLTarget(const GLTarget &) = delete;
  GLTarget &operator=(const GLTarget &) = delete;

  bool ok() const { return gl_ != nullptr; }
  DXLContextObj context() const { return ctx_; }
  void bind() { gl_->BindFramebuffer(GL_FRAMEBUFFER_EXT, framebuffer_); }
  void make_current_none() { DXLSetCurrentContext(nullptr); }
  void finish() { gl_->Finish(); }
  // A 0xAARRGGBB colour everywhere.
  void clear(uint32_t argb) {
    gl_->ClearColor(float((argb >> 16) & 0xFF) / 255.0f, float((argb >> 8) & 0xFF) / 255.0f,
                    float(argb & 0xFF) / 255.0f, float(argb >> 24) / 255.0f);
    gl_->Clear(GL_COLOR_BUFFER_BIT);
    // Back to GL's initial clear colour, so a later clear by a renderer does not inherit this one.
    gl_->ClearColor(0, 0, 0, 0);
  }
  // Premultiplied 0xAARRGGBB words, top row first.
  scene_renderers::Picture read() {
    DXLSetCurrentContext(ctx_);
    bind();
    std::vector<uint32_t> rgba(size_t(w_) * size_t(h_));
    gl_->Finish();
    gl_->PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl_->ReadPixels(0, 0, w_, h_, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    scene_renderers::Picture p(rgba.size());
    for (int y = 0; y < h_; y++)
      for (int x = 0; x < w_; x++) {
        // GL returns the bottom row first, so with h = 64 picture row 0 comes from row 63.
        const uint32_t q = rgba[size_t(h_ - 1 - y) * size_t(w_) + size_t(x)];
        // Swaps red and blue: opaque red, read as 0xFF0000FF on a little-endian machine, becomes
        // 0xFFFF0000.
        p[size_t(y) * size_t(w_) + size_t(x)] =
            (q & 0xFF000000u) | (q & 0xFFu) << 16 | (q & 0xFF00u) | ((q >> 16) & 0xFFu);
      }
    return p;
  }

 private:
  int w_, h_;
  DXLPixelFormatObj format_ = nullptr;
  DXLContextObj ctx_ = nullptr;
  const DXLDispatch *gl_ = nullptr;
  unsigned texture_ = 0, framebuffer_ = 0;
};

// An opaque blue root of the given size with a red 30 x 30 square in it.
struct TwoSquares {
  Ref<LVLayer> root = LVLayer::layer();
  Ref<LVLayer> square = LVLayer::layer();
  int w, h;
  TwoSquares(int w_, int h_) : w(w_), h(h_) {}

  void attach(LVContext *context) {
    LVTransaction::begin();
    LVTransaction::setDisableActions(true);
    root->setBounds({{0, 0}, {double(w), double(h)}});
    root->setPosition({w / 2.0, h / 2.0});
    root->setBackgroundColor(DXColorCreateGenericRGB(0, 0, 1, 1).get());
    square->setBounds({{0, 0}, {30, 30}});
    // Positions are centres, so the square covers 10 to 40 on both axes: whole pixels, exactly 900
    // of them.
    square->setPosition({25, 25});
    square->setBackgroundColor(DXColorCreateGenericRGB(1, 0, 0, 1).get());
    root->addSublayer(square.get());
    context->setLayer(root.get());
    commit_test::commitAll();
  }
};

}  // namespace hosts_test

// One frame of a render context's tree drawn by each of the server's
// renderers: the 2D-graphics renderer, the software rasteriser and the
// OpenGL back end (through an offscreen framebuffer of a surfaceless
// context). Every frame redraws the whole area, so one context serves all
// three. Pictures are premultiplied 0xAARRGGBB words, top row first
// (cairo's layout).
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "helvin/LVRenderDX.h"
#include "helvin/LVRenderOGL.h"
#include "helvin/LVRenderUpdate.h"
#include "platform/dizuzi/bitmap_context.h"
#include "platform/dizuzi/color_space.h"
#include "platform/dizuzi/geometry.h"
#include "platform/dizuzi/gl/dxl.h"
#include "render/context/context.h"

namespace scene_renderers {

using Picture = std::vector<uint32_t>;

// One update of the whole area at the media time, drawn by `draw` with
// the context locked.
template <class Draw>
void one_frame(LV::Render::Context *context, int w, int h, Draw draw, double time = 0) {
  const DXRect bounds = DXRectMake(0, 0, w, h);
  LVRenderUpdateRef update = LVRenderUpdateBegin(nullptr, 0, time, nullptr, 0, &bounds);
  context->lock();
  LVRenderUpdateAddContext(update, reinterpret_cast<LVRenderContextRef>(context));
  LVRenderUpdateAddRect(update, &bounds);
  draw(update);
  context->unlock();
  LVRenderUpdateFinish(update);
}

inline Picture draw_dx(LV::Render::Context *context, int w, int h) {
  Picture p(size_t(w) * size_t(h), 0);
  Ref<DXColorSpace> space = DXColorSpaceCreateDeviceRGB();
  DXContextRef c = DXBitmapContextCreate(p.data(), size_t(w), size_t(h), 8, size_t(w) * 4, space.get(),
                                         kDXBitmapByteOrder32Little | kDXImageAlphaPremultipliedFirst);
  if (!c) return {};
  LVRenderDXRef r = LVRenderDXNew(0);
  one_frame(context, w, h, [&](LVRenderUpdateRef u) { LVRenderDXRender(r, u, c); });
  LVRenderDXDestroy(r);
  DXContextFlush(c);
  DXContextRelease(c);
  return p;
}

// One frame composited by the renderer at the time.
inline void composite_frame(LVRenderOGLRef r, LV::Render::Context *context, int w, int h, double time) {
  one_frame(
      context, w, h,
      [&](LVRenderUpdateRef u) {
        LVRenderOGLRender(r, u);
        LVRenderOGLCollect(r, u);
      },
      time);
}

inline Picture draw_software(LV::Render::Context *context, int w, int h, double time = 0) {
  Picture p(size_t(w) * size_t(h), 0);
  LVRenderOGLRef r = LVRenderOGLNew(&kLVRenderSoftwareCallbacks, nullptr, 0);
  if (!r) return {};
  // Without the flipped-destination flag the first row in memory is the
  // top one.
  LVRenderSoftwareSetDestination(r, p.data(), w * 4, 32, p.data(), w * 4, 0, 0, w, h);
  composite_frame(r, context, w, h, time);
  LVRenderOGLDestroy(r);
  return p;
}

// Empty when no OpenGL context can be made.
inline Picture draw_opengl(LV::Render::Context *context, int w, int h, double time = 0) {
  const int32_t attributes[] = {0};
  DXLPixelFormatObj format = nullptr;
  int32_t formats = 0;
  if (DXLChoosePixelFormat(attributes, &format, &formats) != kDXLNoError || formats < 1) return {};
  DXLContextObj gl_context = nullptr;
  if (DXLCreateContext(format, nullptr, &gl_context) != kDXLNoError) {
    DXLReleasePixelFormat(format);
    return {};
  }
  DXLSetCurrentContext(gl_context);
  const DXLDispatch *gl = DXLGetDispatch(gl_context);
  unsigned texture = 0, framebuffer = 0;
  gl->GenTextures(1, &texture);
  gl->BindTexture(GL_TEXTURE_2D, texture);
  gl->TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  gl->BindTexture(GL_TEXTURE_2D, 0);
  gl->GenFramebuffers(1, &framebuffer);
  gl->BindFramebuffer(GL_FRAMEBUFFER_EXT, framebuffer);
  gl->FramebufferTexture2D(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, texture, 0);
  gl->Viewport(0, 0, w, h);
  gl->ClearColor(0, 0, 0, 0);
  gl->Clear(GL_COLOR_BUFFER_BIT);
  // Layer coordinates are pixels, y up; depth is flattened, so that layers
  // turned in 3D are not cut by the near and far planes.
  const float ortho[16] = {2.0f / float(w), 0, 0, 0, 0, 2.0f / float(h), 0, 0, 0, 0, 0, 0, -1, -1, 0, 1};
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  gl->MatrixMode(GL_PROJECTION);
  gl->LoadMatrixf(ortho);
  gl->MatrixMode(GL_MODELVIEW);
  gl->LoadMatrixf(identity);
  Picture p;
  if (LVRenderOGLRef r = LVRenderOGLNew(&kLVRenderDXLCallbacks, gl_context, 0)) {
    composite_frame(r, context, w, h, time);
    std::vector<uint32_t> rgba(size_t(w) * size_t(h));
    gl->Finish();
    gl->BindFramebuffer(GL_FRAMEBUFFER_EXT, framebuffer);
    gl->PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl->ReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    LVRenderOGLDestroy(r);
    // Rows come bottom first as bytes red, green, blue, alpha.
    p.resize(rgba.size());
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) {
        const uint32_t q = rgba[size_t(h - 1 - y) * size_t(w) + size_t(x)];
        p[size_t(y) * size_t(w) + size_t(x)] = (q & 0xFF000000u) | (q & 0xFFu) << 16 | (q & 0xFF00u) | ((q >> 16) & 0xFFu);
      }
  }
  gl->BindFramebuffer(GL_FRAMEBUFFER_EXT, 0);
  gl->DeleteFramebuffers(1, &framebuffer);
  gl->DeleteTextures(1, &texture);
  DXLSetCurrentContext(nullptr);
  DXLReleaseContext(gl_context);
  DXLReleasePixelFormat(format);
  return p;
}

// The largest channel difference of two pixels.
inline int difference(uint32_t a, uint32_t b) {
  int d = 0;
  for (int s = 0; s < 32; s += 8) d = std::max(d, std::abs(int((a >> s) & 0xFF) - int((b >> s) & 0xFF)));
  return d;
}

// How many pixels of two pictures of one size differ by more than
// `tolerance` in some channel.
inline int count_beyond(const Picture &a, const Picture &b, int tolerance) {
  int n = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); i++) n += difference(a[i], b[i]) > tolerance;
  return n;
}

}  // namespace scene_renderers

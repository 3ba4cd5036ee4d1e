// Pbuffers of the platform OpenGL context interface: EGL pbuffer surfaces.
// The driver binds no pbuffer as a texture, so texturing from one copies its
// pixels: the pbuffer becomes the read surface of the calling context and
// the bound texture is loaded from it.

#include <EGL/egl.h>

#include "platform/dizuzi/gl/dxl_internal.h"

namespace {

constexpr unsigned kGLFrontLeft = 0x0400;
constexpr unsigned kGLBack = 0x0405;
constexpr unsigned kGLFront = 0x0404;

std::atomic<uint32_t> next_surface_id{1};

}  // namespace

EGLSurface dxl_drawable_surface(DXLContextObj ctx) {
  return ctx->pbuffer != nullptr ? ctx->pbuffer->surface : EGL_NO_SURFACE;
}

void dxl_release_pbuffer(DXLPBufferObj pbuffer) {
  if (!pbuffer || pbuffer->count.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  if (pbuffer->surface != EGL_NO_SURFACE) eglDestroySurface(dxl_shared_display(), pbuffer->surface);
  delete pbuffer;
}

extern "C" {

DXLError DXLCreatePBuffer(int32_t width, int32_t height, uint32_t target, uint32_t internal_format,
                          int32_t max_level, DXLPBufferObj *out) {
  if (!out) return kDXLBadValue;
  *out = nullptr;
  if (width <= 0 || height <= 0 || max_level < 0) return kDXLBadValue;
  EGLDisplay d = dxl_shared_display();
  if (d == EGL_NO_DISPLAY) return kDXLNoDriver;
  EGLConfig config = dxl_choose_config(d);
  if (!config) return kDXLBadPixelFormat;
  const EGLint attribs[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
  EGLSurface surface = eglCreatePbufferSurface(d, config, attribs);
  if (surface == EGL_NO_SURFACE) return kDXLBadValue;
  auto *p = new DXLPBufferRec;
  p->width = width;
  p->height = height;
  p->target = target;
  p->internal_format = internal_format;
  p->surface = surface;
  p->config = config;
  p->id = next_surface_id.fetch_add(1, std::memory_order_relaxed);
  *out = p;
  return kDXLNoError;
}

DXLError DXLDestroyPBuffer(DXLPBufferObj pbuffer) {
  if (!pbuffer) return kDXLBadValue;
  dxl_release_pbuffer(pbuffer);
  return kDXLNoError;
}

DXLError DXLSetPBuffer(DXLContextObj ctx, DXLPBufferObj pbuffer, int32_t face, int32_t level, int32_t screen) {
  if (!ctx) return kDXLBadContext;
  if (!pbuffer || face != 0 || level != 0) return kDXLBadValue;
  if (screen != 0) return kDXLBadValue;  // one virtual screen
  pbuffer->count.fetch_add(1, std::memory_order_relaxed);
  dxl_forget_surface(ctx);
  DXLPBufferObj old = ctx->pbuffer;
  ctx->pbuffer = pbuffer;
  if (dxl_current_context == ctx && !eglMakeCurrent(dxl_shared_display(), pbuffer->surface, pbuffer->surface,
                                                    ctx->context)) {
    ctx->pbuffer = old;
    dxl_release_pbuffer(pbuffer);
    return kDXLBadValue;
  }
  dxl_release_pbuffer(old);
  return kDXLNoError;
}

DXLError DXLClearDrawable(DXLContextObj ctx) {
  if (!ctx) return kDXLBadContext;
  // A window-server surface gets what was drawn before the drawable goes.
  if (dxl_current_context == ctx) dxl_write_back_surface(ctx);
  dxl_forget_surface(ctx);
  DXLPBufferObj old = ctx->pbuffer;
  ctx->pbuffer = nullptr;
  if (dxl_current_context == ctx)
    eglMakeCurrent(dxl_shared_display(), EGL_NO_SURFACE, EGL_NO_SURFACE, ctx->context);
  dxl_release_pbuffer(old);
  return kDXLNoError;
}

DXLError DXLGetSurface(DXLContextObj ctx, uint32_t *surface_id) {
  if (!ctx) return kDXLBadContext;
  if (!surface_id) return kDXLBadValue;
  *surface_id = ctx->pbuffer ? ctx->pbuffer->id : 0;
  return kDXLNoError;
}

DXLError DXLTexImagePBuffer(DXLContextObj ctx, DXLPBufferObj pbuffer, uint32_t source) {
  if (!ctx) return kDXLBadContext;
  if (!pbuffer || (source != kGLFrontLeft && source != kGLFront && source != kGLBack)) return kDXLBadValue;
  if (dxl_current_context != ctx) return kDXLBadContext;
  using CopyTexImage = void (*)(unsigned, int, unsigned, int, int, int, int, int);
  using ReadBuffer = void (*)(unsigned);
  static auto copy = reinterpret_cast<CopyTexImage>(eglGetProcAddress("glCopyTexImage2D"));
  static auto read_buffer = reinterpret_cast<ReadBuffer>(eglGetProcAddress("glReadBuffer"));
  if (!copy || !read_buffer) return kDXLNoDriver;
  EGLDisplay d = dxl_shared_display();
  EGLSurface draw = dxl_drawable_surface(ctx);
  // A context without a drawable reads and draws the pbuffer meanwhile: EGL
  // pairs no surface with none only.
  EGLSurface draw_while = draw != EGL_NO_SURFACE ? draw : pbuffer->surface;
  if (!eglMakeCurrent(d, draw_while, pbuffer->surface, ctx->context)) return kDXLBadValue;
  // A pbuffer surface is single-buffered: its colour buffer is the back one.
  read_buffer(kGLBack);
  copy(pbuffer->target, 0, pbuffer->internal_format, 0, 0, pbuffer->width, pbuffer->height, 0);
  eglMakeCurrent(d, draw, draw, ctx->context);
  return kDXLNoError;
}
}

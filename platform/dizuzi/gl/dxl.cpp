// The platform OpenGL context interface over EGL.

#include "platform/dizuzi/gl/dxl.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <atomic>
#include <mutex>

namespace {

// One virtual screen: the surfaceless display, serving display 0.
constexpr uint32_t kMainDisplayMask = 0x1;
constexpr int32_t kRendererID = 0x00020400;

EGLDisplay shared_display() {
  static EGLDisplay display = [] {
    auto get = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!get) return EGL_NO_DISPLAY;
    EGLDisplay d = get(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (d == EGL_NO_DISPLAY || !eglInitialize(d, nullptr, nullptr)) return EGL_NO_DISPLAY;
    return d;
  }();
  return display;
}

template <class F>
F resolve(const char *name) {
  return reinterpret_cast<F>(eglGetProcAddress(name));
}

// Resolves one GL entry point into a dispatch slot of its own type;
// whether the driver has it.
template <class F>
bool bind(F &slot, const char *name) {
  slot = resolve<F>(name);
  return slot != nullptr;
}

thread_local DXLContextObj current_context = nullptr;

}  // namespace

struct DXLPixelFormatRec {
  std::atomic<int32_t> count{1};
  bool double_buffered = false;
  EGLConfig config = nullptr;  // null: a context without a config
};

struct DXLContextRec {
  std::atomic<int32_t> count{1};
  DXLPixelFormatObj format = nullptr;
  EGLContext context = EGL_NO_CONTEXT;
  int32_t virtual_screen = 0;
  std::recursive_mutex lock;
  DXLDispatch dispatch{};
};

extern "C" {

uint32_t DXLDisplayMaskForScreen(int32_t screen) { return screen == 0 ? kMainDisplayMask : 0; }

DXLError DXLChoosePixelFormat(const int32_t *attributes, DXLPixelFormatObj *out, int32_t *count) {
  if (!out || !count) return kDXLBadValue;
  *out = nullptr;
  *count = 0;
  bool double_buffered = false;
  uint32_t mask = 0;
  for (const int32_t *a = attributes; a && *a; a++) {
    switch (*a) {
      case kDXLPFADoubleBuffer: double_buffered = true; break;
      case kDXLPFAAccelerated: break;
      case kDXLPFADisplayMask:
      case kDXLPFARendererID:
        if (!a[1]) return kDXLBadAttribute;
        if (*a == kDXLPFADisplayMask) mask = uint32_t(a[1]);
        a++;
        break;
      default: return kDXLBadAttribute;
    }
  }
  // Formats only serve the displays of the one virtual screen.
  if (mask && !(mask & kMainDisplayMask)) return kDXLNoError;
  EGLDisplay d = shared_display();
  if (d == EGL_NO_DISPLAY || !eglBindAPI(EGL_OPENGL_API)) return kDXLNoDriver;
  const EGLint config_attribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_SURFACE_TYPE, 0,
                                   EGL_NONE};
  EGLConfig config = nullptr;
  EGLint n = 0;
  if (!eglChooseConfig(d, config_attribs, &config, 1, &n) || n < 1) config = nullptr;
  auto *f = new DXLPixelFormatRec;
  f->double_buffered = double_buffered;
  f->config = config;
  *out = f;
  *count = 1;
  return kDXLNoError;
}

DXLError DXLDescribePixelFormat(DXLPixelFormatObj format, int32_t screen, int32_t attribute,
                                int32_t *value) {
  if (!format) return kDXLBadPixelFormat;
  if (!value || screen != 0) return kDXLBadValue;
  switch (attribute) {
    case kDXLPFADoubleBuffer: *value = format->double_buffered; return kDXLNoError;
    case kDXLPFARendererID: *value = kRendererID; return kDXLNoError;
    case kDXLPFADisplayMask: *value = int32_t(kMainDisplayMask); return kDXLNoError;
    default: return kDXLBadAttribute;
  }
}

DXLPixelFormatObj DXLRetainPixelFormat(DXLPixelFormatObj f) {
  if (f) f->count.fetch_add(1, std::memory_order_relaxed);
  return f;
}

void DXLReleasePixelFormat(DXLPixelFormatObj f) {
  if (f && f->count.fetch_sub(1, std::memory_order_acq_rel) == 1) delete f;
}

DXLError DXLDestroyPixelFormat(DXLPixelFormatObj f) {
  if (!f) return kDXLBadPixelFormat;
  DXLReleasePixelFormat(f);
  return kDXLNoError;
}

DXLError DXLCreateContext(DXLPixelFormatObj format, DXLContextObj share, DXLContextObj *out) {
  if (!out) return kDXLBadValue;
  *out = nullptr;
  if (!format) return kDXLBadPixelFormat;
  EGLDisplay d = shared_display();
  if (d == EGL_NO_DISPLAY || !eglBindAPI(EGL_OPENGL_API)) return kDXLNoDriver;
  const EGLint attribs[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK,
                            EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};
  EGLContext c = eglCreateContext(d, format->config, share ? share->context : EGL_NO_CONTEXT,
                                  attribs);
  if (c == EGL_NO_CONTEXT) return kDXLNoDriver;
  auto *ctx = new DXLContextRec;
  ctx->context = c;
  ctx->format = DXLRetainPixelFormat(format);
  ctx->dispatch.GetProcAddress = [](const char *name) {
    return reinterpret_cast<void *>(eglGetProcAddress(name));
  };
  ctx->dispatch.GetError = resolve<unsigned (*)()>("glGetError");
  ctx->dispatch.GetIntegerv = resolve<void (*)(unsigned, int *)>("glGetIntegerv");
  ctx->dispatch.GetString = resolve<const unsigned char *(*)(unsigned)>("glGetString");
  ctx->dispatch.Flush = resolve<void (*)()>("glFlush");
  ctx->dispatch.Finish = resolve<void (*)()>("glFinish");
  // A driver without one of the entry points makes no context: the table
  // is complete, so no caller ever calls through a null slot.
  bool complete = ctx->dispatch.GetError && ctx->dispatch.GetIntegerv &&
                  ctx->dispatch.GetString && ctx->dispatch.Flush && ctx->dispatch.Finish;
  complete &= bind(ctx->dispatch.GetFloatv, "glGetFloatv");
  complete &= bind(ctx->dispatch.Enable, "glEnable");
  complete &= bind(ctx->dispatch.Disable, "glDisable");
  complete &= bind(ctx->dispatch.BlendFunc, "glBlendFunc");
  complete &= bind(ctx->dispatch.Scissor, "glScissor");
  complete &= bind(ctx->dispatch.Viewport, "glViewport");
  complete &= bind(ctx->dispatch.ClearColor, "glClearColor");
  complete &= bind(ctx->dispatch.Clear, "glClear");
  complete &= bind(ctx->dispatch.MatrixMode, "glMatrixMode");
  complete &= bind(ctx->dispatch.LoadMatrixf, "glLoadMatrixf");
  complete &= bind(ctx->dispatch.LoadIdentity, "glLoadIdentity");
  complete &= bind(ctx->dispatch.ActiveTexture, "glActiveTexture");
  complete &= bind(ctx->dispatch.BindTexture, "glBindTexture");
  complete &= bind(ctx->dispatch.GenTextures, "glGenTextures");
  complete &= bind(ctx->dispatch.DeleteTextures, "glDeleteTextures");
  complete &= bind(ctx->dispatch.TexParameteri, "glTexParameteri");
  complete &= bind(ctx->dispatch.TexImage2D, "glTexImage2D");
  complete &= bind(ctx->dispatch.TexSubImage2D, "glTexSubImage2D");
  complete &= bind(ctx->dispatch.PixelStorei, "glPixelStorei");
  complete &= bind(ctx->dispatch.TexParameterf, "glTexParameterf");
  complete &= bind(ctx->dispatch.TexParameterfv, "glTexParameterfv");
  complete &= bind(ctx->dispatch.TexImage3D, "glTexImage3D");
  complete &= bind(ctx->dispatch.TexSubImage3D, "glTexSubImage3D");
  complete &= bind(ctx->dispatch.ReadPixels, "glReadPixels");
  complete &= bind(ctx->dispatch.GenFramebuffers, "glGenFramebuffers");
  complete &= bind(ctx->dispatch.DeleteFramebuffers, "glDeleteFramebuffers");
  complete &= bind(ctx->dispatch.BindFramebuffer, "glBindFramebuffer");
  complete &= bind(ctx->dispatch.FramebufferTexture2D, "glFramebufferTexture2D");
  complete &= bind(ctx->dispatch.CheckFramebufferStatus, "glCheckFramebufferStatus");
  complete &= bind(ctx->dispatch.GenBuffers, "glGenBuffers");
  complete &= bind(ctx->dispatch.DeleteBuffers, "glDeleteBuffers");
  complete &= bind(ctx->dispatch.BindBuffer, "glBindBuffer");
  complete &= bind(ctx->dispatch.BufferData, "glBufferData");
  complete &= bind(ctx->dispatch.MapBuffer, "glMapBuffer");
  complete &= bind(ctx->dispatch.UnmapBuffer, "glUnmapBuffer");
  complete &= bind(ctx->dispatch.VertexAttribPointer, "glVertexAttribPointer");
  complete &= bind(ctx->dispatch.EnableVertexAttribArray, "glEnableVertexAttribArray");
  complete &= bind(ctx->dispatch.DisableVertexAttribArray, "glDisableVertexAttribArray");
  complete &= bind(ctx->dispatch.DrawRangeElements, "glDrawRangeElements");
  complete &= bind(ctx->dispatch.DrawArrays, "glDrawArrays");
  complete &= bind(ctx->dispatch.CreateShader, "glCreateShader");
  complete &= bind(ctx->dispatch.ShaderSource, "glShaderSource");
  complete &= bind(ctx->dispatch.CompileShader, "glCompileShader");
  complete &= bind(ctx->dispatch.GetShaderiv, "glGetShaderiv");
  complete &= bind(ctx->dispatch.GetShaderInfoLog, "glGetShaderInfoLog");
  complete &= bind(ctx->dispatch.DeleteShader, "glDeleteShader");
  complete &= bind(ctx->dispatch.CreateProgram, "glCreateProgram");
  complete &= bind(ctx->dispatch.AttachShader, "glAttachShader");
  complete &= bind(ctx->dispatch.BindAttribLocation, "glBindAttribLocation");
  complete &= bind(ctx->dispatch.LinkProgram, "glLinkProgram");
  complete &= bind(ctx->dispatch.GetProgramiv, "glGetProgramiv");
  complete &= bind(ctx->dispatch.GetProgramInfoLog, "glGetProgramInfoLog");
  complete &= bind(ctx->dispatch.DeleteProgram, "glDeleteProgram");
  complete &= bind(ctx->dispatch.UseProgram, "glUseProgram");
  complete &= bind(ctx->dispatch.GetUniformLocation, "glGetUniformLocation");
  complete &= bind(ctx->dispatch.Uniform1i, "glUniform1i");
  complete &= bind(ctx->dispatch.Uniform1f, "glUniform1f");
  complete &= bind(ctx->dispatch.Uniform1fv, "glUniform1fv");
  complete &= bind(ctx->dispatch.Uniform2fv, "glUniform2fv");
  complete &= bind(ctx->dispatch.Uniform3fv, "glUniform3fv");
  complete &= bind(ctx->dispatch.Uniform4fv, "glUniform4fv");
  complete &= bind(ctx->dispatch.UniformMatrix4fv, "glUniformMatrix4fv");
  // Submitting without waiting is what glFlush does on this platform.
  complete &= bind(ctx->dispatch.FlushRender, "glFlush");
  if (!complete) {
    DXLReleaseContext(ctx);
    return kDXLNoDriver;
  }
  *out = ctx;
  return kDXLNoError;
}

DXLContextObj DXLRetainContext(DXLContextObj ctx) {
  if (ctx) ctx->count.fetch_add(1, std::memory_order_relaxed);
  return ctx;
}

void DXLReleaseContext(DXLContextObj ctx) {
  if (!ctx || ctx->count.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  if (current_context == ctx) DXLSetCurrentContext(nullptr);
  eglDestroyContext(shared_display(), ctx->context);
  DXLReleasePixelFormat(ctx->format);
  delete ctx;
}

DXLError DXLDestroyContext(DXLContextObj ctx) {
  if (!ctx) return kDXLBadContext;
  DXLReleaseContext(ctx);
  return kDXLNoError;
}

DXLPixelFormatObj DXLGetPixelFormat(DXLContextObj ctx) { return ctx ? ctx->format : nullptr; }

DXLError DXLEnable(DXLContextObj ctx, int32_t code) {
  if (!ctx) return kDXLBadContext;
  return code == kDXLCESurfaceBackingSize ? kDXLNoError : kDXLBadValue;
}

DXLError DXLSetCurrentContext(DXLContextObj ctx) {
  EGLDisplay d = shared_display();
  if (d == EGL_NO_DISPLAY) return ctx ? kDXLNoDriver : kDXLNoError;
  if (!eglMakeCurrent(d, EGL_NO_SURFACE, EGL_NO_SURFACE, ctx ? ctx->context : EGL_NO_CONTEXT))
    return kDXLBadContext;
  current_context = ctx;
  return kDXLNoError;
}

DXLContextObj DXLGetCurrentContext() { return current_context; }

DXLError DXLGetVirtualScreen(DXLContextObj ctx, int32_t *screen) {
  if (!ctx) return kDXLBadContext;
  if (!screen) return kDXLBadValue;
  *screen = ctx->virtual_screen;
  return kDXLNoError;
}

DXLError DXLSetVirtualScreen(DXLContextObj ctx, int32_t screen) {
  if (!ctx) return kDXLBadContext;
  if (screen != 0) return kDXLBadValue;  // one virtual screen
  ctx->virtual_screen = screen;
  return kDXLNoError;
}

DXLError DXLFlushDrawable(DXLContextObj ctx) {
  if (!ctx) return kDXLBadContext;
  // Surfaceless: there is no drawable to swap; the commands are flushed.
  if (current_context == ctx && ctx->dispatch.Flush) ctx->dispatch.Flush();
  return kDXLNoError;
}

DXLError DXLLockContext(DXLContextObj ctx) {
  if (!ctx) return kDXLBadContext;
  ctx->lock.lock();
  return kDXLNoError;
}

DXLError DXLUnlockContext(DXLContextObj ctx) {
  if (!ctx) return kDXLBadContext;
  ctx->lock.unlock();
  return kDXLNoError;
}

const DXLDispatch *DXLGetDispatch(DXLContextObj ctx) { return ctx ? &ctx->dispatch : nullptr; }
}

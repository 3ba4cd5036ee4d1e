// The platform OpenGL context interface over EGL.

#include "platform/dizuzi/gl/dxl.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/dizuzi/gl/dxl_internal.h"
#include "platform/dizuzi/gl/dxl_test_seam.h"

namespace {

// One virtual screen: the surfaceless display, serving display 0.
constexpr uint32_t kMainDisplayMask = 0x1;
constexpr int32_t kRendererID = kDXLRendererIDSoftwareFloat;
// 64 << 20 is 67,108,864 bytes. The value is reported through an int32_t, so 2048 << 20 would no
// longer fit.
constexpr int32_t kVideoMemory = 64 << 20;

// The two glGetString names that get_string answers from the context's own strings; other names go
// straight to the driver.
constexpr unsigned kGLExtensions = 0x1F03;
constexpr unsigned kGLRenderer = 0x1F01;

}  // namespace

// The initialiser runs once, even when several threads call at the same time, and its result is
// kept for the life of the process. A failure is kept too: after one EGL_NO_DISPLAY, later calls
// return the same without another try.
EGLDisplay dxl_shared_display() {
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

// Contexts and pbuffers share one config, so that any context can draw into
// any pbuffer: 8-bit RGBA with pbuffer surfaces when the driver has it,
// else any desktop OpenGL config.
EGLConfig dxl_choose_config(EGLDisplay d) {
  // EGL treats the colour sizes as minimums, so the chosen config may have more than 8 bits per
  // channel.
  const EGLint pbuffer_attribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_SURFACE_TYPE, EGL_PBUFFER_BIT,
                                    EGL_RED_SIZE,        8,              EGL_GREEN_SIZE,   8,
                                    EGL_BLUE_SIZE,       8,              EGL_ALPHA_SIZE,   8,
                                    EGL_NONE};
  // The surface type of 0 must be spelt out: when it is left out, EGL asks for window support,
  // which a surfaceless display's configs may lack.
  const EGLint any_attribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_SURFACE_TYPE, 0, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint n = 0;
  // eglChooseConfig also succeeds when nothing matches, leaving n at 0, so both the result and the
  // count are tested.
  if (eglChooseConfig(d, pbuffer_attribs, &config, 1, &n) && n >= 1) return config;
  if (eglChooseConfig(d, any_attribs, &config, 1, &n) && n >= 1) return config;
  return nullptr;
}

namespace {

EGLDisplay shared_display() { return dxl_shared_display(); }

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


// What the test seam changes: the reported renderer id and string, and
// extensions hidden from or added to the driver's list. A generation count
// tells the contexts to rebuild their extension strings.
struct Seam {
  // Guards every field except generation, which is atomic so that build_strings can compare it
  // without taking the lock.
  std::mutex lock;
  bool renderer_id_set = false;
  int32_t renderer_id = 0;
  std::string renderer;
  bool renderer_set = false;
  std::vector<std::string> hidden, added;
  std::atomic<uint32_t> generation{1};
};

Seam &seam() {
  static Seam s;
  return s;
}

// Read under the lock at each call and not cached, so a new test id takes effect at once in
// choosing and describing formats.
int32_t reported_renderer_id() {
  Seam &s = seam();
  std::lock_guard<std::mutex> hold(s.lock);
  return s.renderer_id_set ? s.renderer_id : kRendererID;
}

// Whether the space-separated list holds the whole name.
bool has_name(const std::string &list, const char *name) {
  const size_t n = std::strlen(name);
  // A hit inside a longer word does not end the search. Looking for "GL_EXT_texture" in
  // "GL_EXT_texture_rectangle GL_EXT_texture" first hits position 0, where the next character is
  // '_', then goes on from position 1 and accepts the second word.
  for (size_t at = list.find(name); at != std::string::npos; at = list.find(name, at + 1)) {
    const bool starts = at == 0 || list[at - 1] == ' ';
    const bool ends = at + n == list.size() || list[at + n] == ' ';
    if (starts && ends) return true;
  }
  return false;
}

// One pointer for the whole process, set again by each DXLCreateContext. get_string and
// build_strings call through it, so it must be resolved before either can run.
const unsigned char *(*driver_get_string)(unsigned) = nullptr;

}  // namespace

// Each thread has its own current context, as in EGL. The pointer holds no reference;
// DXLReleaseContext clears it when the last reference goes on the thread where the context is
// current.
thread_local DXLContextObj dxl_current_context = nullptr;

struct DXLRendererInfoRec {
  int32_t count = 0;
};

namespace {

// The driver's extensions with the platform's own: client storage (uploads
// are plain copies, so the client's memory is never read later), flush
// render, float pixels where the driver has float textures and colour
// buffers, and the rectangle-texture name under the EXT prefix where the
// driver calls it ARB. The test seam's changes come last.
void build_strings(DXLContextObj ctx) {
  Seam &s = seam();
  // Read before the seam's lists. If a test changes them while the strings are being built, the
  // context records the older number and builds again at the next query, so the change is not
  // missed.
  const uint32_t generation = s.generation.load(std::memory_order_acquire);
  if (ctx->strings_generation == generation) return;
  // The driver answers for the context current on the calling thread, so ctx must be that context;
  // get_string sees to it by passing dxl_current_context.
  const char *driver = reinterpret_cast<const char *>(driver_get_string(kGLExtensions));
  std::string list = driver ? driver : "";
  // Appends a name once, with a space only between words, so a name the driver already lists is
  // not doubled.
  auto add = [&](const char *name) {
    if (has_name(list, name)) return;
    if (!list.empty()) list += ' ';
    list += name;
  };
  add("GL_DUZIDE_client_storage");
  add("GL_DUZIDE_flush_render");
  add("GL_DUZIDE_fence");
  add("GL_DUZIDE_ycbcr_422");
  if (has_name(list, "GL_ARB_texture_float") && has_name(list, "GL_ARB_color_buffer_float"))
    add("GL_DUZIDE_float_pixels");
  if (has_name(list, "GL_ARB_texture_rectangle")) add("GL_EXT_texture_rectangle");
  std::lock_guard<std::mutex> hold(s.lock);
  // Names are added before any are hidden, so a name that is both added and hidden ends up hidden.
  for (const std::string &name : s.added) add(name.c_str());
  for (const std::string &name : s.hidden) {
    std::string kept;
    size_t at = 0;
    // Rebuilds the list word by word without the hidden name. With "A B C" and B hidden, the words
    // start at 0, 2 and 4, B is skipped and kept becomes "A C"; at then reaches 6, past the size
    // of 5, and the loop ends. An empty hidden name matches no word.
    while (at < list.size()) {
      size_t end = list.find(' ', at);
      if (end == std::string::npos) end = list.size();
      std::string word = list.substr(at, end - at);
      if (!word.empty() && word != name) kept += (kept.empty() ? "" : " ") + word;
      at = end + 1;
    }
    list = kept;
  }
  // Replacing the text can invalidate pointers that get_string handed out earlier, so callers
  // should not keep them across a change of generation.
  ctx->extensions = list;
  const char *renderer = reinterpret_cast<const char *>(driver_get_string(kGLRenderer));
  ctx->renderer = s.renderer_set ? s.renderer : (renderer ? renderer : "");
  // Stores the number read at the start, not the present one, which may have moved on in the
  // meantime.
  ctx->strings_generation = generation;
}

// Stands in the dispatch table's GetString slot. The strings are built on the first query and
// again only after the seam's generation changes; without a current context the driver is asked
// directly.
const unsigned char *get_string(unsigned name) {
  DXLContextObj ctx = dxl_current_context;
  if (ctx == nullptr || (name != kGLExtensions && name != kGLRenderer)) return driver_get_string(name);
  build_strings(ctx);
  const std::string &text = name == kGLExtensions ? ctx->extensions : ctx->renderer;
  return reinterpret_cast<const unsigned char *>(text.c_str());
}

// Waiting for the commands is what glFinish does here.
void (*driver_finish)() = nullptr;
void finish_render() { driver_finish(); }

}  // namespace

extern "C" {

uint32_t DXLDisplayMaskForScreen(int32_t screen) { return screen == 0 ? kMainDisplayMask : 0; }

// Finding no format is not an error: a renderer id or display mask that cannot be served gives
// kDXLNoError with a null format and a count of 0, so callers must check the count too. A found
// format belongs to the caller, who releases it.
DXLError DXLChoosePixelFormat(const int32_t *attributes, DXLPixelFormatObj *out, int32_t *count) {
  if (!out || !count) return kDXLBadValue;
  *out = nullptr;
  *count = 0;
  bool double_buffered = false;
  // Stays 0 when no display mask is given, which means any display will do.
  uint32_t mask = 0;
  // Attributes that were not given read as 0 through operator[] below; one given twice keeps its
  // last value.
  std::map<int32_t, int32_t> buffers;
  // A null list counts as an empty one. Valued attributes step over their value with an extra a++,
  // so the list 5, 12, 24, 0 means double buffered with 24 depth bits. Without that step 24 would
  // be taken for an attribute and refused, and a depth of 0 would end the list early.
  for (const int32_t *a = attributes; a && *a; a++) {
    switch (*a) {
      case kDXLPFADoubleBuffer: double_buffered = true; break;
      // The one renderer serves any policy, recovery choice, remote or
      // offline request, and float colour.
      case kDXLPFAAccelerated:
      case kDXLPFAMinimumPolicy:
      case kDXLPFAColorFloat:
      case kDXLPFANoRecovery:
      case kDXLPFARemotePBuffer:
      case kDXLPFAAllowOfflineRenderers:
      case kDXLPFAVariant: break;
      case kDXLPFAColorSize:
        // The size must be positive but is not stored: DXLDescribePixelFormat reports 32 whatever
        // was asked for.
        if (a[1] <= 0) return kDXLBadAttribute;
        a++;
        break;
      case kDXLPFAAuxBuffers:
      case kDXLPFADepthSize:
      case kDXLPFAStencilSize:
      case kDXLPFAAccumSize:
      case kDXLPFASampleBuffers:
      case kDXLPFASamples:
        if (a[1] < 0) return kDXLBadAttribute;
        buffers[*a] = a[1];
        a++;
        break;
      case kDXLPFADisplayMask:
      case kDXLPFARendererID:
        // Zero is refused, which also catches a list that ends right after the attribute, before
        // the step over the value could run past the terminator.
        if (!a[1]) return kDXLBadAttribute;
        if (*a == kDXLPFADisplayMask) mask = uint32_t(a[1]);
        // Leaves at once, so mistakes later in the list are not reported when the renderer id does
        // not match.
        if (*a == kDXLPFARendererID && a[1] != reported_renderer_id()) return kDXLNoError;
        a++;
        break;
      default: return kDXLBadAttribute;
    }
  }
  // Formats only serve the displays of the one virtual screen.
  if (mask && !(mask & kMainDisplayMask)) return kDXLNoError;
  EGLDisplay d = shared_display();
  // EGL keeps the bound API per thread and starts with OpenGL ES, so it is bound here and again in
  // DXLCreateContext, which may run on another thread.
  if (d == EGL_NO_DISPLAY || !eglBindAPI(EGL_OPENGL_API)) return kDXLNoDriver;
  EGLConfig config = dxl_choose_config(d);
  auto *f = new DXLPixelFormatRec;
  f->double_buffered = double_buffered;
  f->depth = buffers[kDXLPFADepthSize];
  f->stencil = buffers[kDXLPFAStencilSize];
  f->aux = buffers[kDXLPFAAuxBuffers];
  f->accum = buffers[kDXLPFAAccumSize];
  f->sample_buffers = buffers[kDXLPFASampleBuffers];
  f->samples = buffers[kDXLPFASamples];
  f->config = config;
  *out = f;
  *count = 1;
  return kDXLNoError;
}

// The buffer sizes are those asked for in DXLChoosePixelFormat, not what the EGL config really
// has; the other answers are fixed or come from the seam.
DXLError DXLDescribePixelFormat(DXLPixelFormatObj format, int32_t screen, int32_t attribute,
                                int32_t *value) {
  if (!format) return kDXLBadPixelFormat;
  if (!value || screen != 0) return kDXLBadValue;
  switch (attribute) {
    case kDXLPFADoubleBuffer: *value = format->double_buffered; return kDXLNoError;
    case kDXLPFARendererID: *value = reported_renderer_id(); return kDXLNoError;
    case kDXLPFADisplayMask: *value = int32_t(kMainDisplayMask); return kDXLNoError;
    case kDXLPFAVirtualScreenCount: *value = 1; return kDXLNoError;
    case kDXLPFAColorSize: *value = 32; return kDXLNoError;
    case kDXLPFADepthSize: *value = format->depth; return kDXLNoError;
    case kDXLPFAStencilSize: *value = format->stencil; return kDXLNoError;
    case kDXLPFAAuxBuffers: *value = format->aux; return kDXLNoError;
    case kDXLPFAAccumSize: *value = format->accum; return kDXLNoError;
    case kDXLPFASampleBuffers: *value = format->sample_buffers; return kDXLNoError;
    case kDXLPFASamples: *value = format->samples; return kDXLNoError;
    // A software renderer: not accelerated, never lost, no remote or
    // offline renderers.
    case kDXLPFAAccelerated:
    case kDXLPFANoRecovery:
    case kDXLPFARemotePBuffer:
    case kDXLPFAAllowOfflineRenderers:
    // Zero is reported even when the format was chosen with one of these attributes, since
    // choosing accepts them without recording them.
    case kDXLPFAColorFloat: *value = 0; return kDXLNoError;
    default: return kDXLBadAttribute;
  }
}

DXLPixelFormatObj DXLRetainPixelFormat(DXLPixelFormatObj f) {
  // Relaxed order is enough because the caller already holds a reference, so the count cannot
  // reach zero meanwhile.
  if (f) f->count.fetch_add(1, std::memory_order_relaxed);
  return f;
}

void DXLReleasePixelFormat(DXLPixelFormatObj f) {
  // fetch_sub returns the count before the subtraction, so 1 means this was the last reference.
  // The acquire-release order makes other threads' earlier use of the format visible before it is
  // deleted.
  if (f && f->count.fetch_sub(1, std::memory_order_acq_rel) == 1) delete f;
}

// Drops one reference only: a context made from the format holds its own, so the format lives on
// until that context is gone.
DXLError DXLDestroyPixelFormat(DXLPixelFormatObj f) {
  if (!f) return kDXLBadPixelFormat;
  DXLReleasePixelFormat(f);
  return kDXLNoError;
}

// On success the caller owns one reference to the context. On any failure *out is null, and
// whatever was made on the way is released.
DXLError DXLCreateContext(DXLPixelFormatObj format, DXLContextObj share, DXLContextObj *out) {
  if (!out) return kDXLBadValue;
  *out = nullptr;
  if (!format) return kDXLBadPixelFormat;
  EGLDisplay d = shared_display();
  if (d == EGL_NO_DISPLAY || !eglBindAPI(EGL_OPENGL_API)) return kDXLNoDriver;
  // The compatibility profile is needed because the table includes fixed-function and
  // immediate-mode calls such as glMatrixMode and glBegin, which the core profile dropped.
  const EGLint attribs[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK,
                            EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};
  // With a share context, EGL lets both contexts use the same textures, buffers and programs.
  EGLContext c = eglCreateContext(d, format->config, share ? share->context : EGL_NO_CONTEXT,
                                  attribs);
  if (c == EGL_NO_CONTEXT) return kDXLNoDriver;
  auto *ctx = new DXLContextRec;
  ctx->context = c;
  // Retained before the entry points are checked, because the failure path goes through
  // DXLReleaseContext, which releases the format.
  ctx->format = DXLRetainPixelFormat(format);
  ctx->dispatch.GetProcAddress = [](const char *name) {
    return reinterpret_cast<void *>(eglGetProcAddress(name));
  };
  ctx->dispatch.GetError = resolve<unsigned (*)()>("glGetError");
  ctx->dispatch.GetIntegerv = resolve<void (*)(unsigned, int *)>("glGetIntegerv");
  driver_get_string = resolve<const unsigned char *(*)(unsigned)>("glGetString");
  // The slot takes the wrapper only when the driver's function was found; otherwise it stays null
  // and the completeness test below fails.
  ctx->dispatch.GetString = driver_get_string ? get_string : nullptr;
  ctx->dispatch.Flush = resolve<void (*)()>("glFlush");
  ctx->dispatch.Finish = resolve<void (*)()>("glFinish");
  // A driver without one of the entry points makes no context: the table
  // is complete, so no caller ever calls through a null slot.
  bool complete = ctx->dispatch.GetError && ctx->dispatch.GetIntegerv &&
                  ctx->dispatch.GetString && ctx->dispatch.Flush && ctx->dispatch.Finish;
  // The &= does not short-circuit, so each bind runs and sets its slot even after an earlier one
  // has failed.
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
  complete &= bind(ctx->dispatch.GenProgramsARB, "glGenProgramsARB");
  complete &= bind(ctx->dispatch.DeleteProgramsARB, "glDeleteProgramsARB");
  complete &= bind(ctx->dispatch.BindProgramARB, "glBindProgramARB");
  complete &= bind(ctx->dispatch.ProgramStringARB, "glProgramStringARB");
  complete &= bind(ctx->dispatch.GetProgramivARB, "glGetProgramivARB");
  complete &= bind(ctx->dispatch.ProgramLocalParameter4fvARB, "glProgramLocalParameter4fvARB");
  complete &= bind(ctx->dispatch.ColorMask, "glColorMask");
  complete &= bind(ctx->dispatch.DepthMask, "glDepthMask");
  complete &= bind(ctx->dispatch.StencilMask, "glStencilMask");
  complete &= bind(ctx->dispatch.TexEnvi, "glTexEnvi");
  complete &= bind(ctx->dispatch.Begin, "glBegin");
  complete &= bind(ctx->dispatch.End, "glEnd");
  complete &= bind(ctx->dispatch.Vertex4fv, "glVertex4fv");
  complete &= bind(ctx->dispatch.MultiTexCoord4fv, "glMultiTexCoord4fv");
  complete &= bind(ctx->dispatch.GetTexImage, "glGetTexImage");
  complete &= bind(ctx->dispatch.GetTexParameteriv, "glGetTexParameteriv");
  complete &= bind(ctx->dispatch.GetTexParameterfv, "glGetTexParameterfv");
  complete &= bind(ctx->dispatch.GetTexLevelParameteriv, "glGetTexLevelParameteriv");
  complete &= bind(ctx->dispatch.IsEnabled, "glIsEnabled");
  complete &= bind(ctx->dispatch.TexImage1D, "glTexImage1D");
  complete &= bind(ctx->dispatch.Ortho, "glOrtho");
  complete &= bind(ctx->dispatch.TexCoord2i, "glTexCoord2i");
  complete &= bind(ctx->dispatch.Vertex2i, "glVertex2i");
  // Like driver_get_string, this pointer is shared by all contexts; finish_render calls through
  // it.
  complete &= bind(driver_finish, "glFinish");
  ctx->dispatch.FinishRender = driver_finish ? finish_render : nullptr;
  complete &= ctx->dispatch.FinishRender != nullptr;
  // The two helpers count towards completeness like the slots above, so a failure in either also
  // refuses the context.
  complete &= dxl_bind_extensions(ctx);
  complete &= dxl_bind_buffer_entries(ctx);
  if (!complete) {
    // Drops the only reference, which destroys the EGL context and gives back the format's
    // reference.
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

// Only the last release tears down, and the order matters: the context is unbound from this thread
// first, what depends on it is cleaned up while the record still exists, and the record is deleted
// last.
void DXLReleaseContext(DXLContextObj ctx) {
  if (!ctx || ctx->count.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  // Keeps dxl_current_context from pointing at freed memory. Only the calling thread is looked at,
  // so the last reference must not be dropped while another thread still has the context current.
  if (dxl_current_context == ctx) DXLSetCurrentContext(nullptr);
  dxl_delete_fences(ctx);
  dxl_forget_plexa(ctx);
  eglDestroyContext(shared_display(), ctx->context);
  DXLReleasePixelFormat(ctx->format);
  dxl_release_pbuffer(ctx->pbuffer);
  delete ctx;
}

DXLError DXLDestroyContext(DXLContextObj ctx) {
  if (!ctx) return kDXLBadContext;
  DXLReleaseContext(ctx);
  return kDXLNoError;
}

DXLPixelFormatObj DXLGetPixelFormat(DXLContextObj ctx) { return ctx ? ctx->format : nullptr; }

// Accepts only the swap rectangle. The swap limit is refused here, so once DXLDisable has turned
// it off this call cannot turn it on again.
DXLError DXLEnable(DXLContextObj ctx, int32_t code) {
  if (!ctx) return kDXLBadContext;
  if (code != kDXLCESwapRectangle) return kDXLBadValue;
  ctx->swap_rectangle_enabled = true;
  return kDXLNoError;
}

DXLError DXLDisable(DXLContextObj ctx, int32_t code) {
  if (!ctx) return kDXLBadContext;
  if (code == kDXLCESwapLimit) {
    ctx->swap_limit = false;
    return kDXLNoError;
  }
  if (code != kDXLCESwapRectangle) return kDXLBadValue;
  ctx->swap_rectangle_enabled = false;
  return kDXLNoError;
}

// The number of values read depends on the parameter: four for the swap rectangle, one for the
// swap interval.
DXLError DXLSetParameter(DXLContextObj ctx, int32_t parameter, const int32_t *values) {
  if (!ctx) return kDXLBadContext;
  if (!values) return kDXLBadValue;
  if (parameter == kDXLCPSwapRectangle) {
    // Entries 2 and 3 are width and height; zero is allowed, and x and y may be negative.
    if (values[2] < 0 || values[3] < 0) return kDXLBadValue;
    std::copy(values, values + 4, ctx->swap_rectangle);
    // Records that a rectangle was given, which the stored numbers alone cannot show. Setting one
    // does not enable it; that takes DXLEnable.
    ctx->swap_rectangle_set = true;
    return kDXLNoError;
  }
  if (parameter != kDXLCPSwapInterval) return kDXLBadAttribute;
  // Stored as given, with no range check.
  ctx->swap_interval = values[0];
  return kDXLNoError;
}

DXLError DXLGetParameter(DXLContextObj ctx, int32_t parameter, int32_t *values) {
  if (!ctx) return kDXLBadContext;
  if (!values) return kDXLBadValue;
  // The caller's array needs room for four values here, but only one for the swap interval.
  if (parameter == kDXLCPSwapRectangle) {
    std::copy(ctx->swap_rectangle, ctx->swap_rectangle + 4, values);
    return kDXLNoError;
  }
  if (parameter != kDXLCPSwapInterval) return kDXLBadAttribute;
  values[0] = ctx->swap_interval;
  return kDXLNoError;
}

bool DXLSwapLimitEnabled(DXLContextObj ctx) { return ctx && ctx->swap_limit; }

// Unlike DXLChoosePixelFormat, a mask without the main display is an error here, not an empty
// result. The info is not reference counted: the caller frees it once with DXLDestroyRendererInfo.
DXLError DXLQueryRendererInfo(uint32_t display_mask, DXLRendererInfoObj *out, int32_t *count) {
  if (!out || !count) return kDXLBadValue;
  *out = nullptr;
  *count = 0;
  if (!(display_mask & kMainDisplayMask)) return kDXLBadValue;
  auto *info = new DXLRendererInfoRec;
  info->count = 1;
  *out = info;
  *count = 1;
  return kDXLNoError;
}

DXLError DXLDescribeRenderer(DXLRendererInfoObj info, int32_t renderer, int32_t property, int32_t *value) {
  if (!info || !value) return kDXLBadValue;
  // With a count of 1, index 0 is the only renderer that can be described.
  if (renderer < 0 || renderer >= info->count) return kDXLBadValue;
  switch (property) {
    case kDXLRPRendererID: *value = reported_renderer_id(); return kDXLNoError;
    case kDXLRPAccelerated: *value = 0; return kDXLNoError;
    case kDXLRPVideoMemory: *value = kVideoMemory; return kDXLNoError;
    case kDXLRPRendererCount: *value = info->count; return kDXLNoError;
    default: return kDXLBadAttribute;
  }
}

DXLError DXLDestroyRendererInfo(DXLRendererInfoObj info) {
  if (!info) return kDXLBadValue;
  delete info;
  return kDXLNoError;
}

// Takes no reference, so the caller must keep ctx alive while it is current. If EGL refuses the
// switch, dxl_current_context keeps its former value.
DXLError DXLSetCurrentContext(DXLContextObj ctx) {
  EGLDisplay d = shared_display();
  // Without a display no context can have been created, so asking for none succeeds and asking for
  // one fails.
  if (d == EGL_NO_DISPLAY) return ctx ? kDXLNoDriver : kDXLNoError;
  // One surface serves for both drawing and reading. With EGL_NO_SURFACE the context is bound
  // without a default framebuffer.
  EGLSurface surface = ctx ? dxl_drawable_surface(ctx) : EGL_NO_SURFACE;
  if (!eglMakeCurrent(d, surface, surface, ctx ? ctx->context : EGL_NO_CONTEXT)) return kDXLBadContext;
  dxl_current_context = ctx;
  // Runs after dxl_current_context is set because the queued GL objects can only be deleted with
  // ctx current.
  if (ctx) DXLDeletePendingObjects(ctx);
  return kDXLNoError;
}

DXLContextObj DXLGetCurrentContext() { return dxl_current_context; }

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
  // A pbuffer has no second buffer to swap: the commands are flushed, and
  // a window-server surface's drawable is copied into the surface.
  if (dxl_current_context == ctx && ctx->dispatch.Flush) ctx->dispatch.Flush();
  // Comes after the flush, so that the drawing commands have been submitted before the copy. When
  // ctx is not current on this thread nothing is done, and the call still reports success.
  if (dxl_current_context == ctx) dxl_write_back_surface(ctx);
  return kDXLNoError;
}

// Blocks while another thread holds the lock; each successful call needs a DXLUnlockContext from
// the same thread.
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

// Points into the context itself, so the table must not be used after the last reference to ctx is
// released.
const DXLDispatch *DXLGetDispatch(DXLContextObj ctx) { return ctx ? &ctx->dispatch : nullptr; }

// The same table DXLGetDispatch returns, but writable. Each context has its own, so replacing an
// entry affects that context alone.
DXLDispatch *DXLTestMutableDispatch(DXLContextObj ctx) { return ctx ? &ctx->dispatch : nullptr; }

// Leaves the generation alone, since the id is not part of the strings that contexts cache.
void DXLTestSetRendererID(int32_t id) {
  std::lock_guard<std::mutex> hold(seam().lock);
  seam().renderer_id_set = true;
  seam().renderer_id = id;
}

void DXLTestSetRendererString(const char *renderer) {
  Seam &s = seam();
  {
    std::lock_guard<std::mutex> hold(s.lock);
    s.renderer_set = true;
    s.renderer = renderer ? renderer : "";
  }
  // Counted up after the new text is in place, so a context that sees the new number also finds
  // the new text.
  s.generation.fetch_add(1, std::memory_order_acq_rel);
}

void DXLTestHideExtension(const char *name) {
  Seam &s = seam();
  {
    std::lock_guard<std::mutex> hold(s.lock);
    // Names pile up over several calls until DXLTestReset; a null name becomes an empty one, which
    // hides nothing.
    s.hidden.emplace_back(name ? name : "");
  }
  s.generation.fetch_add(1, std::memory_order_acq_rel);
}

void DXLTestAddExtension(const char *name) {
  Seam &s = seam();
  {
    std::lock_guard<std::mutex> hold(s.lock);
    // A name already in a context's list changes nothing, as build_strings adds only missing ones.
    s.added.emplace_back(name ? name : "");
  }
  s.generation.fetch_add(1, std::memory_order_acq_rel);
}

void DXLTestReset() {
  Seam &s = seam();
  {
    std::lock_guard<std::mutex> hold(s.lock);
    // Clearing the flag is enough; the old id stays in place but is no longer reported.
    s.renderer_id_set = false;
    s.renderer_set = false;
    s.renderer.clear();
    s.hidden.clear();
    s.added.clear();
  }
  // The count moves forward instead of going back to 1, because a context that built its strings
  // at an earlier number would otherwise take them for current and keep them.
  s.generation.fetch_add(1, std::memory_order_acq_rel);
}
}

// One OpenGL context for the compiler tests that load assembled ARB
// programs into a real driver (Mesa, surfaceless EGL platform, desktop
// compatibility profile). Tests skip with the reason where no such context
// can be made.
#pragma once

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "image/compiler/ir/program_limits.h"

struct gl_arb {
  PFNGLGENPROGRAMSARBPROC GenProgramsARB = nullptr;
  PFNGLBINDPROGRAMARBPROC BindProgramARB = nullptr;
  PFNGLPROGRAMSTRINGARBPROC ProgramStringARB = nullptr;
  PFNGLDELETEPROGRAMSARBPROC DeleteProgramsARB = nullptr;
  PFNGLGETPROGRAMIVARBPROC GetProgramivARB = nullptr;
  void(APIENTRY *GetIntegerv)(GLenum, GLint *) = nullptr;
  const GLubyte *(APIENTRY *GetString)(GLenum) = nullptr;
  GLenum(APIENTRY *GetError)() = nullptr;
};

// One EGL context for the whole test program.
class gl_context {
 public:
  // The context is made on the first call and kept until the program ends, so a failure is also
  // remembered and not tried again. EGL makes a context current for one thread only: GL calls must
  // come from the thread that called get() first.
  static gl_context &get() {
    static gl_context context;
    return context;
  }
  bool ok() const { return problem_.empty(); }
  const std::string &problem() const { return problem_; }
  const gl_arb &gl() const { return gl_; }

 private:
  // The member initialisers have run by now, so make() can fill display_, context_ and gl_ even
  // though they are declared further down.
  gl_context() { problem_ = make(); }

  // eglGetProcAddress may return a non-null pointer for a function the driver does not support. A
  // resolved pointer alone therefore proves little, and make() also looks for the extension name.
  template <class F>
  static F resolve(const char *name) {
    return reinterpret_cast<F>(eglGetProcAddress(name));
  }

  // Returns an empty string on success, otherwise the reason for the first step that failed; ok()
  // relies on that. The order is fixed by EGL and GL: display, API, config, context, make current,
  // and only then any GL query.
  std::string make() {
    auto get_display = resolve<PFNEGLGETPLATFORMDISPLAYEXTPROC>("eglGetPlatformDisplayEXT");
    if (!get_display) return "EGL has no eglGetPlatformDisplayEXT";
    display_ = get_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display_ == EGL_NO_DISPLAY) return "no surfaceless EGL display";
    if (!eglInitialize(display_, nullptr, nullptr)) return "eglInitialize failed";
    // EGL starts with OpenGL ES as the current API, so without this call eglCreateContext would
    // not make a desktop context.
    if (!eglBindAPI(EGL_OPENGL_API)) return "EGL cannot bind desktop OpenGL";
    // The surface type is given as 0 because its default asks for window support, which a
    // surfaceless display need not offer.
    const EGLint config_attribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_SURFACE_TYPE, 0, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    // eglChooseConfig also succeeds when nothing matches, so the count has to be checked as well.
    // In that case a context can still be made without a config if the display has the extension
    // for it.
    if (!eglChooseConfig(display_, config_attribs, &config, 1, &count) || count < 1) {
      const char *ext = eglQueryString(display_, EGL_EXTENSIONS);
      if (!ext || !strstr(ext, "EGL_KHR_no_config_context")) return "no EGL config for desktop OpenGL";
      config = nullptr;  // EGL_NO_CONFIG_KHR
    }
    const EGLint context_attribs[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                      EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};
    context_ = eglCreateContext(display_, config, EGL_NO_CONTEXT, context_attribs);
    if (context_ == EGL_NO_CONTEXT) return "no desktop OpenGL compatibility context";
    if (!eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_))
      return "cannot make the context current without a surface";
    gl_.GenProgramsARB = resolve<PFNGLGENPROGRAMSARBPROC>("glGenProgramsARB");
    gl_.BindProgramARB = resolve<PFNGLBINDPROGRAMARBPROC>("glBindProgramARB");
    gl_.ProgramStringARB = resolve<PFNGLPROGRAMSTRINGARBPROC>("glProgramStringARB");
    gl_.DeleteProgramsARB = resolve<PFNGLDELETEPROGRAMSARBPROC>("glDeleteProgramsARB");
    gl_.GetProgramivARB = resolve<PFNGLGETPROGRAMIVARBPROC>("glGetProgramivARB");
    gl_.GetIntegerv = resolve<decltype(gl_.GetIntegerv)>("glGetIntegerv");
    gl_.GetString = resolve<decltype(gl_.GetString)>("glGetString");
    gl_.GetError = resolve<decltype(gl_.GetError)>("glGetError");
    if (!gl_.GetString || !gl_.GetIntegerv || !gl_.GetError) return "no core OpenGL entry points";
    // Asking for all extensions as one string works in a compatibility profile; a core profile
    // returns null here, which is reported as a missing extension.
    const char *extensions = reinterpret_cast<const char *>(gl_.GetString(GL_EXTENSIONS));
    if (!extensions || !strstr(extensions, "GL_ARB_fragment_program")) return "no GL_ARB_fragment_program";
    if (!gl_.GenProgramsARB || !gl_.BindProgramARB || !gl_.ProgramStringARB || !gl_.DeleteProgramsARB ||
        !gl_.GetProgramivARB)
      return "ARB program entry points missing";
    return "";
  }

  EGLDisplay display_ = EGL_NO_DISPLAY;
  EGLContext context_ = EGL_NO_CONTEXT;
  gl_arb gl_;
  std::string problem_;
};

// Loads a program (a fragment program unless another target is given);
// returns the error position (-1 when it loaded) and the driver's message.
inline GLint load(const gl_arb &gl, const std::string &text, std::string *message,
                  GLenum target = GL_FRAGMENT_PROGRAM_ARB) {
  GLuint id = 0;
  gl.GenProgramsARB(1, &id);
  gl.BindProgramARB(target, id);
  // The length is passed explicitly, so the driver does not depend on a terminating zero. A syntax
  // error shows up in the position and message read below, not in a return value.
  gl.ProgramStringARB(target, GL_PROGRAM_FORMAT_ASCII_ARB, static_cast<GLsizei>(text.size()), text.data());
  GLint position = 0;
  gl.GetIntegerv(GL_PROGRAM_ERROR_POSITION_ARB, &position);
  const GLubyte *msg = gl.GetString(GL_PROGRAM_ERROR_STRING_ARB);
  *message = msg ? reinterpret_cast<const char *>(msg) : "";
  // A rejected program also raises a GL error. The loop empties the error state so that a later
  // check does not see errors from this load.
  while (gl.GetError() != GL_NO_ERROR) {
  }
  // Deleting the bound program puts the target back to the default program 0, so nothing from this
  // load stays bound.
  gl.DeleteProgramsARB(1, &id);
  return position;
}

// The driver's limits for fragment programs, in the order of the limits check.
inline void driver_limits(const gl_arb &gl, int32_t *limits) {
  // Entry i is stored in limits[i], so this table must follow the numbering of the SL_LIMIT
  // constants, and limits needs room for SL_LIMIT_COUNT values.
  const GLenum names[SL_LIMIT_COUNT] = {
      GL_MAX_PROGRAM_ATTRIBS_ARB,          GL_MAX_PROGRAM_PARAMETERS_ARB,
      GL_MAX_PROGRAM_TEMPORARIES_ARB,      GL_MAX_PROGRAM_LOCAL_PARAMETERS_ARB,
      GL_MAX_PROGRAM_INSTRUCTIONS_ARB,     GL_MAX_PROGRAM_ALU_INSTRUCTIONS_ARB,
      GL_MAX_PROGRAM_TEX_INSTRUCTIONS_ARB, GL_MAX_PROGRAM_TEX_INDIRECTIONS_ARB,
      GL_MAX_TEXTURE_COORDS_ARB,           GL_MAX_TEXTURE_IMAGE_UNITS_ARB,
  };
  for (int i = 0; i < SL_LIMIT_COUNT; i++) {
    GLint v = 0;
    // Texture coordinates and image units are limits of the whole context and come from
    // glGetIntegerv. The others belong to a program target and need glGetProgramivARB.
    if (i == SL_LIMIT_TEXCOORDS || i == SL_LIMIT_TEXUNITS)
      gl.GetIntegerv(names[i], &v);
    else
      gl.GetProgramivARB(GL_FRAGMENT_PROGRAM_ARB, names[i], &v);
    limits[i] = v;
  }
}


// The driver's limits for vertex programs: vertex programs have no
// separate arithmetic count and read no textures.
inline void vertex_limits(const gl_arb &gl, int32_t *limits) {
  // These are the first five names of the fragment table in the same order, so they fill limits[0]
  // to limits[4]. The remaining entries are set one by one below, which leaves the array complete
  // for the same check.
  const GLenum names[] = {GL_MAX_PROGRAM_ATTRIBS_ARB, GL_MAX_PROGRAM_PARAMETERS_ARB, GL_MAX_PROGRAM_TEMPORARIES_ARB,
                          GL_MAX_PROGRAM_LOCAL_PARAMETERS_ARB, GL_MAX_PROGRAM_INSTRUCTIONS_ARB};
  for (int i = 0; i < 5; i++) {
    GLint v = 0;
    gl.GetProgramivARB(GL_VERTEX_PROGRAM_ARB, names[i], &v);
    limits[i] = v;
  }
  // The total stands in for the missing arithmetic limit: with 1024 instructions allowed, the
  // arithmetic entry is 1024 too. It must come after the loop that reads the total.
  limits[SL_LIMIT_ALU_INSNS] = limits[SL_LIMIT_INSNS];
  limits[SL_LIMIT_TEX_INSNS] = 0;
  limits[SL_LIMIT_TEX_INDIRECTIONS] = 0;
  GLint v = 0;
  gl.GetIntegerv(GL_MAX_TEXTURE_COORDS_ARB, &v);
  limits[SL_LIMIT_TEXCOORDS] = v;
  limits[SL_LIMIT_TEXUNITS] = 0;
}

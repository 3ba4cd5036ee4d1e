// Runs an ARB fragment program over a small float destination on the
// compiler tests' OpenGL context: the inputs are rectangle textures of
// floats on units 0, 1, ..., texture coordinate set 0 carries the pixel
// centre in texels, and the destination is a float texture of a
// framebuffer object, read back with its rows from the bottom.
#pragma once

#include <string>
#include <type_traits>
#include <vector>

#include "tests/image/compiler/gl_context.h"
#include "tests/image/compiler/opencl/cl_test_run.h"

// Holds the GL entry points that gl_test_render draws with. They start null and are looked up by
// name through eglGetProcAddress, so none may be called until resolve has returned true.
struct gl_test_render_api {
  void(APIENTRY *GenTextures)(GLsizei, GLuint *) = nullptr;
  void(APIENTRY *DeleteTextures)(GLsizei, const GLuint *) = nullptr;
  void(APIENTRY *BindTexture)(GLenum, GLuint) = nullptr;
  void(APIENTRY *TexImage2D)(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void *) = nullptr;
  void(APIENTRY *TexParameteri)(GLenum, GLenum, GLint) = nullptr;
  void(APIENTRY *Enable)(GLenum) = nullptr;
  void(APIENTRY *Disable)(GLenum) = nullptr;
  void(APIENTRY *Viewport)(GLint, GLint, GLsizei, GLsizei) = nullptr;
  void(APIENTRY *Begin)(GLenum) = nullptr;
  void(APIENTRY *End)() = nullptr;
  void(APIENTRY *Vertex2f)(GLfloat, GLfloat) = nullptr;
  void(APIENTRY *ReadPixels)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void *) = nullptr;
  void(APIENTRY *Finish)() = nullptr;
  void(APIENTRY *MultiTexCoord2f)(GLenum, GLfloat, GLfloat) = nullptr;
  PFNGLACTIVETEXTUREPROC ActiveTexture = nullptr;
  PFNGLGENFRAMEBUFFERSPROC GenFramebuffers = nullptr;
  PFNGLDELETEFRAMEBUFFERSPROC DeleteFramebuffers = nullptr;
  PFNGLBINDFRAMEBUFFERPROC BindFramebuffer = nullptr;
  PFNGLFRAMEBUFFERTEXTURE2DPROC FramebufferTexture2D = nullptr;
  PFNGLCHECKFRAMEBUFFERSTATUSPROC CheckFramebufferStatus = nullptr;
  PFNGLPROGRAMLOCALPARAMETER4FVARBPROC ProgramLocalParameter4fvARB = nullptr;
  PFNGLCLAMPCOLORARBPROC ClampColorARB = nullptr;

  // Resolves the entry points; false when one is missing.
  bool resolve() {
    bool ok = true;
    // Taking the member by reference lets decltype recover its exact function pointer type for the
    // cast. A miss turns ok false for good, but the remaining names are still looked up.
    auto get = [&ok](auto &f, const char *name) {
      f = reinterpret_cast<std::remove_reference_t<decltype(f)>>(eglGetProcAddress(name));
      ok = ok && f;
    };
    get(GenTextures, "glGenTextures");
    get(DeleteTextures, "glDeleteTextures");
    get(BindTexture, "glBindTexture");
    get(TexImage2D, "glTexImage2D");
    get(TexParameteri, "glTexParameteri");
    get(Enable, "glEnable");
    get(Disable, "glDisable");
    get(Viewport, "glViewport");
    get(Begin, "glBegin");
    get(End, "glEnd");
    get(Vertex2f, "glVertex2f");
    get(ReadPixels, "glReadPixels");
    get(Finish, "glFinish");
    get(MultiTexCoord2f, "glMultiTexCoord2f");
    get(ActiveTexture, "glActiveTexture");
    get(GenFramebuffers, "glGenFramebuffers");
    get(DeleteFramebuffers, "glDeleteFramebuffers");
    get(BindFramebuffer, "glBindFramebuffer");
    get(FramebufferTexture2D, "glFramebufferTexture2D");
    get(CheckFramebufferStatus, "glCheckFramebufferStatus");
    get(ProgramLocalParameter4fvARB, "glProgramLocalParameter4fvARB");
    get(ClampColorARB, "glClampColorARB");
    return ok;
  }
};

// The program's output, or an empty image with the reason in error.
inline cl_test_image gl_test_render(const std::string &arb_text, int width, int height,
                                    const std::vector<cl_test_float4> &locals,
                                    const std::vector<cl_test_image> &inputs, std::string *error) {
  cl_test_image out;
  gl_context &context = gl_context::get();
  if (!context.ok()) {
    *error = context.problem();
    return out;
  }
  // The table is filled once, on the first call that finds a working context, and shared by later
  // calls. A failed lookup is remembered as well, so later calls fail in the same way without
  // trying again.
  static gl_test_render_api api;
  static const bool resolved = api.resolve();
  if (!resolved) {
    *error = "OpenGL entry points for rendering missing";
    return out;
  }
  const gl_arb &gl = context.gl();
  GLuint program = 0;
  gl.GenProgramsARB(1, &program);
  gl.BindProgramARB(GL_FRAGMENT_PROGRAM_ARB, program);
  gl.ProgramStringARB(GL_FRAGMENT_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB, static_cast<GLsizei>(arb_text.size()),
                      arb_text.data());
  GLint position = 0;
  // An error position of -1 means the program text was accepted; other values give the offset
  // where parsing failed. The message has to be copied before the program is deleted and control
  // returns.
  gl.GetIntegerv(GL_PROGRAM_ERROR_POSITION_ARB, &position);
  if (position != -1) {
    const GLubyte *msg = gl.GetString(GL_PROGRAM_ERROR_STRING_ARB);
    *error = std::string("the driver rejects the program: ") + (msg ? reinterpret_cast<const char *>(msg) : "");
    gl.DeleteProgramsARB(1, &program);
    return out;
  }
  // Entry l becomes program.local[l]. These parameters belong to the program object, so the loop
  // depends on the program still being bound.
  for (size_t l = 0; l < locals.size(); l++)
    api.ProgramLocalParameter4fvARB(GL_FRAGMENT_PROGRAM_ARB, static_cast<GLuint>(l), locals[l].data());
  // One name more than there are inputs: with two inputs, textures[0] and textures[1] are sources
  // and textures[2] is the destination.
  std::vector<GLuint> textures(inputs.size() + 1);
  api.GenTextures(static_cast<GLsizei>(textures.size()), textures.data());
  for (size_t u = 0; u < inputs.size(); u++) {
    api.ActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(u));
    api.BindTexture(GL_TEXTURE_RECTANGLE_ARB, textures[u]);
    // Nearest filtering hands the program stored texels without blending neighbours, and clamping
    // makes coordinates past the border read the edge texel.
    api.TexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    api.TexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    api.TexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    api.TexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // GL reads width * height * 4 floats from pixels, so the vector must hold at least that many.
    // Its first row lands at t = 0, the bottom row in GL terms.
    api.TexImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, GL_RGBA32F_ARB, inputs[u].width, inputs[u].height, 0, GL_RGBA,
                   GL_FLOAT, inputs[u].pixels.data());
  }
  api.ActiveTexture(GL_TEXTURE0);
  GLuint target = textures.back(), framebuffer = 0;
  api.BindTexture(GL_TEXTURE_2D, target);
  api.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  api.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  api.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F_ARB, width, height, 0, GL_RGBA, GL_FLOAT, nullptr);
  // The destination is unbound from the texture unit so that it is not a sampling source while it
  // is drawn to; the framebuffer attaches it by name.
  api.BindTexture(GL_TEXTURE_2D, 0);
  api.GenFramebuffers(1, &framebuffer);
  api.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  api.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
  if (api.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    *error = "the float framebuffer is incomplete";
  } else {
    // With both clamps off, results outside 0 to 1, such as -2 or 3.5, survive the drawing and the
    // read-back.
    api.ClampColorARB(GL_CLAMP_FRAGMENT_COLOR_ARB, GL_FALSE);
    api.ClampColorARB(GL_CLAMP_READ_COLOR_ARB, GL_FALSE);
    api.Viewport(0, 0, width, height);
    api.Enable(GL_FRAGMENT_PROGRAM_ARB);
    api.Begin(GL_QUADS);
    const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const auto &c : corners) {
      // The quad spans clip space from -1 to 1 while the coordinate runs from 0 to the size in
      // texels. For width 4 the pixel centres thus get 0.5, 1.5, 2.5 and 3.5. No matrix is set
      // here, so this relies on the context's transforms being identity.
      api.MultiTexCoord2f(GL_TEXTURE0, c[0] * static_cast<float>(width), c[1] * static_cast<float>(height));
      api.Vertex2f(c[0] * 2 - 1, c[1] * 2 - 1);
    }
    api.End();
    api.Disable(GL_FRAGMENT_PROGRAM_ARB);
    out.width = width;
    out.height = height;
    // ReadPixels writes straight into this storage, so it must have its full size first: a 2 by 3
    // image needs 24 floats.
    out.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0.0f);
    api.ReadPixels(0, 0, width, height, GL_RGBA, GL_FLOAT, out.pixels.data());
    api.Finish();
    // GL holds an error until it is asked for, so a failure in an earlier setup call also surfaces
    // here. The pixels are then dropped, and the caller gets an empty image.
    if (GLenum e = gl.GetError(); e != GL_NO_ERROR) {
      *error = "OpenGL error " + std::to_string(e);
      out = cl_test_image{};
    }
  }
  // Clears what is still pending, on the incomplete-framebuffer path too, so that the next render
  // is not blamed for this one's errors.
  while (gl.GetError() != GL_NO_ERROR) {
  }
  api.BindFramebuffer(GL_FRAMEBUFFER, 0);
  api.DeleteFramebuffers(1, &framebuffer);
  api.DeleteTextures(static_cast<GLsizei>(textures.size()), textures.data());
  gl.DeleteProgramsARB(1, &program);
  return out;
}

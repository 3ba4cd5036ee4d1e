#ifndef HELVIN_PLATFORM_DIZUZI_GL_DXL_H
#define HELVIN_PLATFORM_DIZUZI_GL_DXL_H

// The platform OpenGL context interface: pixel formats, contexts bound to
// one virtual screen, display masks and flushing, over EGL (surfaceless
// display, desktop OpenGL compatibility profile). Every GL call of the
// library goes through a context's dispatch table.

#include <cstdint>

#include "helvin/HelvinExport.h"

extern "C" {

typedef int32_t DXLError;  // 0 success
enum {
  kDXLNoError = 0,
  kDXLBadAttribute = 10000,
  kDXLBadPixelFormat = 10002,
  kDXLBadContext = 10006,
  kDXLBadValue = 10008,
  kDXLNoDriver = 10009,
};

// Pixel-format attributes (a list of attribute words, the valued ones
// followed by their value, ended by 0).
enum DXLPixelFormatAttribute {
  kDXLPFADoubleBuffer = 5,
  kDXLPFAAuxBuffers = 7,      // valued: auxiliary colour buffers
  kDXLPFADepthSize = 12,      // valued: bits
  kDXLPFAStencilSize = 13,    // valued: bits
  kDXLPFAAccumSize = 14,      // valued: bits
  kDXLPFASampleBuffers = 55,  // valued
  kDXLPFASamples = 56,        // valued: samples per pixel
  kDXLPFAColorSize = 8,       // valued: bits per pixel of the colour buffer
  kDXLPFAMinimumPolicy = 51,
  kDXLPFAColorFloat = 58,
  kDXLPFARendererID = 70,     // valued
  kDXLPFANoRecovery = 72,
  kDXLPFAAccelerated = 73,
  kDXLPFADisplayMask = 84,    // valued: the displays the format must serve
  kDXLPFARemotePBuffer = 91,
  kDXLPFAAllowOfflineRenderers = 96,
  kDXLPFAVirtualScreenCount = 128,  // described only
  kDXLPFAVariant = 1262,  // a variant its callers keep apart; the one renderer serves it
};

// Context enable codes and parameters.
enum {
  kDXLCPSwapRectangle = 200,  // four values: x, y, width, height (GL's)
  kDXLCESwapRectangle = 201,  // flushes copy only the swap rectangle
  kDXLCESwapLimit = 203,
  kDXLCPSwapInterval = 222,
};

// Renderer properties of DXLDescribeRenderer.
enum {
  kDXLRPRendererID = 70,
  kDXLRPAccelerated = 73,
  kDXLRPVideoMemory = 120,  // bytes
  kDXLRPRendererCount = 128,
};

// The renderer id and video memory of the one renderer (Mesa's software
// rasteriser, a floating-point capable software renderer).
enum { kDXLRendererIDSoftwareFloat = 0x00020400 };

// The entry points of one context.
struct DXLDispatch {
  void *(*GetProcAddress)(const char *name);
  unsigned (*GetError)();
  void (*GetIntegerv)(unsigned pname, int *out);
  const unsigned char *(*GetString)(unsigned name);
  void (*Flush)();
  void (*Finish)();

  // State, matrices, textures and blending.
  void (*GetFloatv)(unsigned pname, float *out);
  void (*Enable)(unsigned cap);
  void (*Disable)(unsigned cap);
  void (*BlendFunc)(unsigned sfactor, unsigned dfactor);
  void (*Scissor)(int x, int y, int w, int h);
  void (*Viewport)(int x, int y, int w, int h);
  void (*ClearColor)(float r, float g, float b, float a);
  void (*Clear)(unsigned mask);
  void (*MatrixMode)(unsigned mode);
  void (*LoadMatrixf)(const float *m);
  void (*LoadIdentity)();
  void (*ActiveTexture)(unsigned unit);
  void (*BindTexture)(unsigned target, unsigned name);
  void (*GenTextures)(int n, unsigned *names);
  void (*DeleteTextures)(int n, const unsigned *names);
  void (*TexParameteri)(unsigned target, unsigned pname, int value);
  void (*TexImage2D)(unsigned target, int level, int internal_format, int w, int h, int border,
                     unsigned format, unsigned type, const void *data);
  void (*TexSubImage2D)(unsigned target, int level, int x, int y, int w, int h, unsigned format,
                        unsigned type, const void *data);
  void (*PixelStorei)(unsigned pname, int value);
  void (*TexParameterf)(unsigned target, unsigned pname, float value);
  void (*TexParameterfv)(unsigned target, unsigned pname, const float *values);
  void (*TexImage3D)(unsigned target, int level, int internal_format, int w, int h, int d, int border,
                     unsigned format, unsigned type, const void *data);
  void (*TexSubImage3D)(unsigned target, int level, int x, int y, int z, int w, int h, int d,
                        unsigned format, unsigned type, const void *data);
  void (*ReadPixels)(int x, int y, int w, int h, unsigned format, unsigned type, void *out);

  // Framebuffer objects.
  void (*GenFramebuffers)(int n, unsigned *names);
  void (*DeleteFramebuffers)(int n, const unsigned *names);
  void (*BindFramebuffer)(unsigned target, unsigned name);
  void (*FramebufferTexture2D)(unsigned target, unsigned attachment, unsigned textarget,
                               unsigned texture, int level);
  unsigned (*CheckFramebufferStatus)(unsigned target);

  // Buffer objects and vertex attributes.
  void (*GenBuffers)(int n, unsigned *names);
  void (*DeleteBuffers)(int n, const unsigned *names);
  void (*BindBuffer)(unsigned target, unsigned name);
  void (*BufferData)(unsigned target, intptr_t size, const void *data, unsigned usage);
  void *(*MapBuffer)(unsigned target, unsigned access);
  unsigned char (*UnmapBuffer)(unsigned target);
  void (*VertexAttribPointer)(unsigned index, int size, unsigned type, unsigned char normalized,
                              int stride, const void *pointer);
  void (*EnableVertexAttribArray)(unsigned index);
  void (*DisableVertexAttribArray)(unsigned index);
  void (*DrawRangeElements)(unsigned mode, unsigned start, unsigned end, int count, unsigned type,
                            const void *indices);
  void (*DrawArrays)(unsigned mode, int first, int count);

  // Shader and program objects.
  unsigned (*CreateShader)(unsigned type);
  void (*ShaderSource)(unsigned shader, int count, const char *const *strings, const int *lengths);
  void (*CompileShader)(unsigned shader);
  void (*GetShaderiv)(unsigned shader, unsigned pname, int *out);
  void (*GetShaderInfoLog)(unsigned shader, int size, int *length, char *log);
  void (*DeleteShader)(unsigned shader);
  unsigned (*CreateProgram)();
  void (*AttachShader)(unsigned program, unsigned shader);
  void (*BindAttribLocation)(unsigned program, unsigned index, const char *name);
  void (*LinkProgram)(unsigned program);
  void (*GetProgramiv)(unsigned program, unsigned pname, int *out);
  void (*GetProgramInfoLog)(unsigned program, int size, int *length, char *log);
  void (*DeleteProgram)(unsigned program);
  void (*UseProgram)(unsigned program);
  int (*GetUniformLocation)(unsigned program, const char *name);
  void (*Uniform1i)(int location, int value);
  void (*Uniform1f)(int location, float value);
  void (*Uniform1fv)(int location, int count, const float *values);
  void (*Uniform2fv)(int location, int count, const float *values);
  void (*Uniform3fv)(int location, int count, const float *values);
  void (*Uniform4fv)(int location, int count, const float *values);
  void (*UniformMatrix4fv)(int location, int count, unsigned char transpose, const float *m);

  // The platform's flush-render call: submits the commands without waiting
  // for them.
  void (*FlushRender)();

  // ARB vertex and fragment programs.
  void (*GenProgramsARB)(int n, unsigned *names);
  void (*DeleteProgramsARB)(int n, const unsigned *names);
  void (*BindProgramARB)(unsigned target, unsigned name);
  void (*ProgramStringARB)(unsigned target, unsigned format, int length, const void *text);
  void (*GetProgramivARB)(unsigned target, unsigned pname, int *out);
  void (*ProgramLocalParameter4fvARB)(unsigned target, unsigned index, const float *values);

  // Fixed-function state set up for offscreen contexts.
  void (*ColorMask)(unsigned char r, unsigned char g, unsigned char b, unsigned char a);
  void (*DepthMask)(unsigned char flag);
  void (*StencilMask)(unsigned mask);
  void (*TexEnvi)(unsigned target, unsigned pname, int value);

  // Immediate mode and texture read-back.
  void (*Begin)(unsigned mode);
  void (*End)();
  void (*Vertex4fv)(const float *v);
  void (*MultiTexCoord4fv)(unsigned unit, const float *v);
  void (*GetTexImage)(unsigned target, int level, unsigned format, unsigned type, void *out);

  // The platform's finish-render call: waits until the commands have run.
  void (*FinishRender)();

  // Object fences: fences set in the command stream, and the test of
  // whether GL is done with an object (a texture, a buffer) it reads from
  // client memory.
  void (*GenFencesDUZIDE)(int n, unsigned *names);
  void (*DeleteFencesDUZIDE)(int n, const unsigned *names);
  void (*SetFenceDUZIDE)(unsigned name);
  unsigned char (*TestFenceDUZIDE)(unsigned name);
  void (*FinishFenceDUZIDE)(unsigned name);
  unsigned char (*TestObjectDUZIDE)(unsigned object, unsigned name);
  void (*FinishObjectDUZIDE)(unsigned object, int name);

  // Texture parameters read back and state queries; the 1-D image, the
  // orthographic projection and integer immediate mode the back end's
  // copies use.
  void (*GetTexParameteriv)(unsigned target, unsigned pname, int *out);
  void (*GetTexParameterfv)(unsigned target, unsigned pname, float *out);
  void (*GetTexLevelParameteriv)(unsigned target, int level, unsigned pname, int *out);
  unsigned char (*IsEnabled)(unsigned cap);
  void (*TexImage1D)(unsigned target, int level, int internal_format, int w, int border, unsigned format,
                     unsigned type, const void *data);
  void (*Ortho)(double left, double right, double bottom, double top, double near_value, double far_value);
  void (*TexCoord2i)(int s, int t);
  void (*Vertex2i)(int x, int y);

  // Renderbuffers, framebuffer attachments and blits of framebuffer
  // objects (the multisample extension's storage call included).
  void (*GenRenderbuffers)(int n, unsigned *names);
  void (*DeleteRenderbuffers)(int n, const unsigned *names);
  void (*BindRenderbuffer)(unsigned target, unsigned name);
  void (*RenderbufferStorage)(unsigned target, unsigned internal_format, int w, int h);
  void (*RenderbufferStorageMultisample)(unsigned target, int samples, unsigned internal_format, int w, int h);
  void (*FramebufferRenderbuffer)(unsigned target, unsigned attachment, unsigned renderbuffer_target,
                                  unsigned renderbuffer);
  void (*BlitFramebuffer)(int x0, int y0, int x1, int y1, int dx0, int dy0, int dx1, int dy1, unsigned mask,
                          unsigned filter);
};

// The platform's GL extensions: values of their enums.
enum {
  kGL_UNPACK_CLIENT_STORAGE_DUZIDE = 0x85B2,  // pixel-store parameter
  kGL_YCBCR_422_DUZIDE = 0x85B9,              // 4:2:2 pixel format
  kGL_UNSIGNED_SHORT_8_8_DUZIDE = 0x85BA,     // bytes Cb Y0 Cr Y1
  kGL_UNSIGNED_SHORT_8_8_REV_DUZIDE = 0x85BB, // bytes Y0 Cb Y1 Cr
  kGL_FENCE_DUZIDE = 0x8A0B,                  // object kind of TestObject
};

// Hosts of the OpenGL renderer make and bind their contexts with the
// exported calls.
typedef struct DXLPixelFormatRec *DXLPixelFormatObj;
typedef struct DXLContextRec *DXLContextObj;
typedef struct DXLPBufferRec *DXLPBufferObj;

HELVIN_EXPORT DXLError DXLChoosePixelFormat(const int32_t *attributes, DXLPixelFormatObj *out, int32_t *count);
DXLError DXLDescribePixelFormat(DXLPixelFormatObj format, int32_t screen, int32_t attribute,
                                int32_t *value);
DXLPixelFormatObj DXLRetainPixelFormat(DXLPixelFormatObj format);
HELVIN_EXPORT void DXLReleasePixelFormat(DXLPixelFormatObj format);
DXLError DXLDestroyPixelFormat(DXLPixelFormatObj format);

HELVIN_EXPORT DXLError DXLCreateContext(DXLPixelFormatObj format, DXLContextObj share, DXLContextObj *out);
DXLContextObj DXLRetainContext(DXLContextObj ctx);
HELVIN_EXPORT void DXLReleaseContext(DXLContextObj ctx);
DXLError DXLDestroyContext(DXLContextObj ctx);
DXLPixelFormatObj DXLGetPixelFormat(DXLContextObj ctx);
DXLError DXLEnable(DXLContextObj ctx, int32_t code);
DXLError DXLDisable(DXLContextObj ctx, int32_t code);
// Context parameters (one value for every parameter this platform knows).
DXLError DXLSetParameter(DXLContextObj ctx, int32_t parameter, const int32_t *values);
DXLError DXLGetParameter(DXLContextObj ctx, int32_t parameter, int32_t *values);
// Whether the swap limit is on (it is until DXLDisable turns it off).
bool DXLSwapLimitEnabled(DXLContextObj ctx);

// The renderers that serve the displays of a mask, and their properties.
typedef struct DXLRendererInfoRec *DXLRendererInfoObj;
DXLError DXLQueryRendererInfo(uint32_t display_mask, DXLRendererInfoObj *out, int32_t *count);
DXLError DXLDescribeRenderer(DXLRendererInfoObj info, int32_t renderer, int32_t property, int32_t *value);
DXLError DXLDestroyRendererInfo(DXLRendererInfoObj info);

// Makes ctx current on the calling thread (null: none).
HELVIN_EXPORT DXLError DXLSetCurrentContext(DXLContextObj ctx);
HELVIN_EXPORT DXLContextObj DXLGetCurrentContext();
DXLError DXLGetVirtualScreen(DXLContextObj ctx, int32_t *screen);
DXLError DXLSetVirtualScreen(DXLContextObj ctx, int32_t screen);
DXLError DXLFlushDrawable(DXLContextObj ctx);
// Makes the context draw into a drawable of the window-server surface's
// size; each DXLFlushDrawable copies what was drawn (the swap rectangle
// when swap rectangles are on and one is set) into the surface's memory,
// whose rows run top first. DXLUpdateContext follows a
// change of the surface's size; DXLClearDrawable (copying what was drawn
// first when ctx is current) or DXLSetPBuffer end it.
DXLError DXLSetSurface(DXLContextObj ctx, uint32_t connection, uint32_t window, uint32_t surface);
// Tells the context that its drawable changed size. Surfaceless contexts
// draw into framebuffers their owner sizes, so there is nothing to redo.
DXLError DXLUpdateContext(DXLContextObj ctx);
DXLError DXLLockContext(DXLContextObj ctx);
DXLError DXLUnlockContext(DXLContextObj ctx);
HELVIN_EXPORT const DXLDispatch *DXLGetDispatch(DXLContextObj ctx);

// Pbuffers: offscreen drawables of a size, a texture target and an internal
// format. A context set to a pbuffer draws into it while current; texturing
// from a pbuffer copies the chosen buffer into the texture bound on the
// pbuffer's target of the calling context, which must be current.
HELVIN_EXPORT DXLError DXLCreatePBuffer(int32_t width, int32_t height, uint32_t target, uint32_t internal_format,
                          int32_t max_level, DXLPBufferObj *out);
HELVIN_EXPORT DXLError DXLDestroyPBuffer(DXLPBufferObj pbuffer);
HELVIN_EXPORT DXLError DXLSetPBuffer(DXLContextObj ctx, DXLPBufferObj pbuffer, int32_t face, int32_t level, int32_t screen);
DXLError DXLTexImagePBuffer(DXLContextObj ctx, DXLPBufferObj pbuffer, uint32_t source);
// Detaches the context's drawable.
DXLError DXLClearDrawable(DXLContextObj ctx);
// The id of the surface the context draws into (every pbuffer has one,
// never 0); 0 without a drawable.
DXLError DXLGetSurface(DXLContextObj ctx, uint32_t *surface_id);

// Uploads the locked pixels of a plane of a Plexa surface (the only plane
// is 0) as the image of the texture bound on the target of ctx, which must
// be current: width x height pixels of 4 bytes, rows as the surface's.
typedef struct PlexaRec *PlexaRef;
DXLError DXLTexImagePlexa2D(DXLContextObj ctx, uint32_t target, uint32_t internal_format, int32_t width,
                            int32_t height, uint32_t format, uint32_t type, PlexaRef surface, uint32_t plane);

// The pixels of a texture given a Plexa surface's image go back into the
// surface's memory whenever the context flushes (FlushRender, Flush,
// DXLFlushDrawable), so that what was drawn into the texture through a
// framebuffer object can be read by the surface's other users.

// GL objects to delete with ctx current, queued from any thread (under the
// context's lock); they are deleted the next time a thread makes ctx
// current, or when its current thread calls DXLDeletePendingObjects.
enum { kDXLObjectFramebuffer = 1, kDXLObjectTexture = 2, kDXLObjectRenderbuffer = 3 };
DXLError DXLDeferDeletion(DXLContextObj ctx, int32_t kind, uint32_t name);
// Deletes the queued objects; ctx must be current on the calling thread.
DXLError DXLDeletePendingObjects(DXLContextObj ctx);
// The number of objects queued and not yet deleted.
int32_t DXLPendingDeletionCount(DXLContextObj ctx);

// The display mask of the one virtual screen this platform offers.
uint32_t DXLDisplayMaskForScreen(int32_t screen);
}

#endif

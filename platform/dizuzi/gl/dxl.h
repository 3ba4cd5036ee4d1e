#ifndef HELVIN_PLATFORM_DIZUZI_GL_DXL_H
#define HELVIN_PLATFORM_DIZUZI_GL_DXL_H

// The platform OpenGL context interface: pixel formats, contexts bound to
// one virtual screen, display masks and flushing, over EGL (surfaceless
// display, desktop OpenGL compatibility profile). Every GL call of the
// library goes through a context's dispatch table.

#include <cstdint>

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
  kDXLPFARendererID = 70,
  kDXLPFADisplayMask = 84,  // valued: the displays the format must serve
  kDXLPFAAccelerated = 73,
};

// Context enable codes and parameters.
enum { kDXLCESurfaceBackingSize = 201 };

// The entry points of one context.
struct DXLDispatch {
  void *(*GetProcAddress)(const char *name);
  unsigned (*GetError)();
  void (*GetIntegerv)(unsigned pname, int *out);
  const unsigned char *(*GetString)(unsigned name);
  void (*Flush)();
  void (*Finish)();
};

typedef struct DXLPixelFormatRec *DXLPixelFormatObj;
typedef struct DXLContextRec *DXLContextObj;

DXLError DXLChoosePixelFormat(const int32_t *attributes, DXLPixelFormatObj *out, int32_t *count);
DXLError DXLDescribePixelFormat(DXLPixelFormatObj format, int32_t screen, int32_t attribute,
                                int32_t *value);
DXLPixelFormatObj DXLRetainPixelFormat(DXLPixelFormatObj format);
void DXLReleasePixelFormat(DXLPixelFormatObj format);
DXLError DXLDestroyPixelFormat(DXLPixelFormatObj format);

DXLError DXLCreateContext(DXLPixelFormatObj format, DXLContextObj share, DXLContextObj *out);
DXLContextObj DXLRetainContext(DXLContextObj ctx);
void DXLReleaseContext(DXLContextObj ctx);
DXLError DXLDestroyContext(DXLContextObj ctx);
DXLPixelFormatObj DXLGetPixelFormat(DXLContextObj ctx);
DXLError DXLEnable(DXLContextObj ctx, int32_t code);

// Makes ctx current on the calling thread (null: none).
DXLError DXLSetCurrentContext(DXLContextObj ctx);
DXLContextObj DXLGetCurrentContext();
DXLError DXLGetVirtualScreen(DXLContextObj ctx, int32_t *screen);
DXLError DXLSetVirtualScreen(DXLContextObj ctx, int32_t screen);
DXLError DXLFlushDrawable(DXLContextObj ctx);
DXLError DXLLockContext(DXLContextObj ctx);
DXLError DXLUnlockContext(DXLContextObj ctx);
const DXLDispatch *DXLGetDispatch(DXLContextObj ctx);

// The display mask of the one virtual screen this platform offers.
uint32_t DXLDisplayMaskForScreen(int32_t screen);
}

#endif

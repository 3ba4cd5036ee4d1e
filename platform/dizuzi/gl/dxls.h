#ifndef HELVIN_PLATFORM_DIZUZI_GL_DXLS_H
#define HELVIN_PLATFORM_DIZUZI_GL_DXLS_H

// The platform's software OpenGL interface: contexts of the software
// renderer, made from software pixel formats, which are lists of
// virtual-screen descriptions that callers read directly. The contexts are
// platform OpenGL contexts (dxl.h) of the same renderer, so their dispatch
// tables come from DXLGetDispatch.

#include <cstddef>
#include <cstdint>

#include "platform/dizuzi/gl/dxl.h"

extern "C" {

// Colour-mode bits of a description, by class.
enum : uint32_t {
  kDXLSColorModes32 = 0xFC000,     // 8-bit and 10-bit integer channels
  kDXLSColorModes64 = 0x3F00000,   // 12-bit and 16-bit integer, 64-bit float
  kDXLSColorModes128 = 0xC000000,  // 128-bit float
  kDXLSColorModes256 = 0x30000000,
};

// One virtual screen of a software pixel format.
struct DXLSVirtualScreen {
  DXLSVirtualScreen *next;
  uint32_t renderer_id;
  uint32_t reserved0[2];
  uint32_t color_modes;
  uint8_t reserved1[14];
  int16_t rank;  // lower is preferred
  uint8_t reserved2[12];
  uint32_t display_mask;
};
static_assert(offsetof(DXLSVirtualScreen, next) == 0);
static_assert(offsetof(DXLSVirtualScreen, renderer_id) == 8);
static_assert(offsetof(DXLSVirtualScreen, color_modes) == 20);
static_assert(offsetof(DXLSVirtualScreen, rank) == 38);
static_assert(offsetof(DXLSVirtualScreen, display_mask) == 52);

typedef DXLSVirtualScreen *DXLSPixelFormatObj;

// The software pixel format of this platform: one virtual screen of the
// software renderer with 32-, 64- and 128-bit colour modes; shared, never
// freed.
DXLSPixelFormatObj dxlsDefaultPixelFormat();

// A context on the pixel format (the default one when none), or sharing the
// objects (and the pixel format) of share.
DXLError dxlsCreateContext(DXLContextObj *out, DXLSPixelFormatObj format, DXLContextObj share);
DXLError dxlsDestroyContext(DXLContextObj ctx, DXLSPixelFormatObj format);
DXLError dxlsGetPixelFormat(DXLContextObj ctx, DXLSPixelFormatObj *out);
// The position of the description the context is attached to.
int32_t dxlsGetVirtualScreen(DXLContextObj ctx);
// Attaches the context to no drawable (a surfaceless one) on the
// description at position screen.
DXLError dxlsAttachDrawable(DXLContextObj ctx, int32_t face, int32_t level, int32_t screen);
// Attaches the context to a pbuffer on the description at position screen
// (display is the index of a display the description serves).
DXLError dxlsAttachPBuffer(DXLContextObj ctx, DXLPBufferObj pbuffer, int32_t face, int32_t level, int32_t display,
                           int32_t screen);
DXLError dxlsCreatePBuffer(int32_t width, int32_t height, uint32_t target, uint32_t internal_format,
                           int32_t max_level, DXLPBufferObj *out);
DXLError dxlsTexImagePBuffer(DXLContextObj ctx, DXLPBufferObj pbuffer, uint32_t source);
DXLError dxlsDestroyPBuffer(DXLPBufferObj pbuffer);
DXLError dxlsSetInteger(DXLContextObj ctx, int32_t parameter, const int32_t *values);
}

#endif

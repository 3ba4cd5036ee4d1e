// Contexts drawing for a window-server surface: the drawable is a pbuffer
// of the surface's size, and each flush copies what was drawn into the
// surface's memory, where the window server and the surface's other users
// read it.

#include <algorithm>
#include <vector>

#include "platform/dizuzi/geometry.h"
#include "platform/dizuzi/gl/dxl_internal.h"
#include "platform/dizuzi/server/window_server.h"

namespace {

constexpr unsigned kGLTexture2D = 0x0DE1;
constexpr unsigned kGLRGBA = 0x1908;
constexpr unsigned kGLBGRA = 0x80E1;
constexpr unsigned kGLUnsignedInt8888Rev = 0x8367;
constexpr unsigned kGLFramebuffer = 0x8D40;

// The drawable's size for the surface, or false when it has none.
bool surface_size(uint32_t connection, uint32_t window, uint32_t surface, int32_t *width, int32_t *height) {
  DXRect bounds;
  if (DXSGetSurfaceBounds(connection, window, surface, &bounds) != kDXSErrorSuccess) return false;
  *width = int32_t(bounds.size.width);
  *height = int32_t(bounds.size.height);
  return *width > 0 && *height > 0;
}

// Points ctx at a new pbuffer of the size; false when none can be made.
bool attach_drawable(DXLContextObj ctx, int32_t width, int32_t height) {
  DXLPBufferObj pbuffer = nullptr;
  if (DXLCreatePBuffer(width, height, kGLTexture2D, kGLRGBA, 0, &pbuffer) != kDXLNoError) return false;
  // Setting the pbuffer forgets the surface: the caller records it after.
  const DXLError e = DXLSetPBuffer(ctx, pbuffer, 0, 0, 0);
  DXLDestroyPBuffer(pbuffer);  // the context holds it
  return e == kDXLNoError;
}

}  // namespace

void dxl_forget_surface(DXLContextObj ctx) {
  ctx->ws_connection = ctx->ws_window = ctx->ws_surface = 0;
}

void dxl_write_back_surface(DXLContextObj ctx) {
  if (!ctx->ws_surface || !ctx->pbuffer || !ctx->dispatch.ReadPixels) return;
  const int32_t width = ctx->pbuffer->width, height = ctx->pbuffer->height;
  DXRect r = DXRectMake(0, 0, width, height);
  if (ctx->swap_rectangle_enabled && ctx->swap_rectangle_set)
    r = DXRectIntersection(r, DXRectMake(ctx->swap_rectangle[0], ctx->swap_rectangle[1], ctx->swap_rectangle[2],
                                         ctx->swap_rectangle[3]));
  if (DXRectIsEmpty(r)) return;
  const auto x = int32_t(r.origin.x), y = int32_t(r.origin.y);
  const auto w = int32_t(r.size.width), h = int32_t(r.size.height);
  // The buffer stays with the context: a frame's flush would otherwise
  // allocate and fault in a whole frame of memory each time.
  std::vector<uint32_t> &pixels = ctx->readback;
  pixels.resize(size_t(w) * size_t(h));
  // Read what the window's framebuffer holds, whatever framebuffer object
  // the drawing left bound.
  if (ctx->dispatch.BindFramebuffer) ctx->dispatch.BindFramebuffer(kGLFramebuffer, 0);
  ctx->dispatch.ReadPixels(x, y, w, h, kGLBGRA, kGLUnsignedInt8888Rev, pixels.data());
  // GL's rows run bottom-up, the surface's top first.
  for (int32_t top = 0, bottom = h - 1; top < bottom; top++, bottom--)
    std::swap_ranges(pixels.begin() + ptrdiff_t(top) * w, pixels.begin() + ptrdiff_t(top + 1) * w,
                     pixels.begin() + ptrdiff_t(bottom) * w);
  const DXRect rows = DXRectMake(x, height - (y + h), w, h);
  DXSWriteSurfacePixels(ctx->ws_connection, ctx->ws_window, ctx->ws_surface, rows, pixels.data(), size_t(w) * 4);
}

extern "C" {

DXLError DXLSetSurface(DXLContextObj ctx, uint32_t connection, uint32_t window, uint32_t surface) {
  if (!ctx) return kDXLBadContext;
  int32_t width = 0, height = 0;
  if (!surface_size(connection, window, surface, &width, &height)) return kDXLBadValue;
  const bool same_size = ctx->pbuffer && ctx->pbuffer->width == width && ctx->pbuffer->height == height;
  if (!same_size && !attach_drawable(ctx, width, height)) return kDXLBadValue;
  ctx->ws_connection = connection;
  ctx->ws_window = window;
  ctx->ws_surface = surface;
  return kDXLNoError;
}

DXLError DXLUpdateContext(DXLContextObj ctx) {
  if (!ctx) return kDXLBadContext;
  if (!ctx->ws_surface) return kDXLNoError;
  int32_t width = 0, height = 0;
  if (!surface_size(ctx->ws_connection, ctx->ws_window, ctx->ws_surface, &width, &height)) return kDXLBadValue;
  if (ctx->pbuffer && ctx->pbuffer->width == width && ctx->pbuffer->height == height) return kDXLNoError;
  const uint32_t connection = ctx->ws_connection, window = ctx->ws_window, surface = ctx->ws_surface;
  if (!attach_drawable(ctx, width, height)) return kDXLBadValue;
  ctx->ws_connection = connection;
  ctx->ws_window = window;
  ctx->ws_surface = surface;
  return kDXLNoError;
}
}

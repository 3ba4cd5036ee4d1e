// The software OpenGL interface over the platform OpenGL contexts.

#include "platform/dizuzi/gl/dxls.h"

#include <map>
#include <mutex>

namespace {

// Keeps a pixel format and a screen position beside each platform context, in a map guarded by one
// mutex, and leaves the contexts and the drawing to the DXL calls. dxlsCreateContext adds the
// entry once the platform context exists, and dxlsDestroyContext removes it. The format query and
// the attach calls refuse a context without an entry, while dxlsGetVirtualScreen answers 0 for it.
// Pbuffer creation, texturing and parameters pass straight through without the lock.
struct SoftwareState {
  // Borrowed: nothing here frees it, so a caller's own list must live as long as contexts use it.
  DXLSPixelFormatObj format;
  int32_t screen;
};

std::mutex &state_lock() {
  static std::mutex lock;
  return lock;
}

// The pixel format and attached screen of every software context.
std::map<DXLContextObj, SoftwareState> &states() {
  static std::map<DXLContextObj, SoftwareState> map;
  return map;
}

int32_t list_length(DXLSPixelFormatObj format) {
  int32_t n = 0;
  for (; format != nullptr; format = format->next) n++;
  return n;
}

}  // namespace

extern "C" {

DXLSPixelFormatObj dxlsDefaultPixelFormat() {
  static DXLSVirtualScreen screen = [] {
    // Zeroed fields leave next null, so the list ends after this one description and 0 is the only
    // position that attaches.
    DXLSVirtualScreen s{};
    s.renderer_id = kDXLRendererIDSoftwareFloat;
    s.color_modes = kDXLSColorModes32 | kDXLSColorModes64 | kDXLSColorModes128;
    s.rank = 0;
    s.display_mask = DXLDisplayMaskForScreen(0);
    return s;
  }();
  return &screen;
}

DXLError dxlsCreateContext(DXLContextObj *out, DXLSPixelFormatObj format, DXLContextObj share) {
  if (out == nullptr) return kDXLBadValue;
  *out = nullptr;
  if (share != nullptr) {
    // The lock covers just the lookup, and share's format replaces the one passed in.
    std::lock_guard<std::mutex> hold(state_lock());
    auto found = states().find(share);
    if (found == states().end()) return kDXLBadContext;
    format = found->second.format;
  }
  if (format == nullptr) format = dxlsDefaultPixelFormat();
  // The list holds only its terminator, so no particular attribute is asked for.
  const int32_t attributes[] = {0};
  DXLPixelFormatObj platform_format = nullptr;
  int32_t count = 0;
  DXLError error = DXLChoosePixelFormat(attributes, &platform_format, &count);
  if (error != kDXLNoError) return error;
  if (count < 1) return kDXLBadPixelFormat;
  DXLContextObj ctx = nullptr;
  error = DXLCreateContext(platform_format, share, &ctx);
  // Released before the error check, so that success and failure both let go of the format.
  DXLReleasePixelFormat(platform_format);
  if (error != kDXLNoError) return error;
  std::lock_guard<std::mutex> hold(state_lock());
  states()[ctx] = SoftwareState{format, 0};
  *out = ctx;
  return kDXLNoError;
}

DXLError dxlsDestroyContext(DXLContextObj ctx, DXLSPixelFormatObj) {
  if (ctx == nullptr) return kDXLBadContext;
  {
    std::lock_guard<std::mutex> hold(state_lock());
    // The entry goes before the context: once released, its address could be reused by a new
    // context, whose entry would then be erased here.
    states().erase(ctx);
  }
  DXLReleaseContext(ctx);
  return kDXLNoError;
}

DXLError dxlsGetPixelFormat(DXLContextObj ctx, DXLSPixelFormatObj *out) {
  if (out == nullptr) return kDXLBadValue;
  *out = nullptr;
  std::lock_guard<std::mutex> hold(state_lock());
  auto found = states().find(ctx);
  if (found == states().end()) return kDXLBadContext;
  *out = found->second.format;
  return kDXLNoError;
}

int32_t dxlsGetVirtualScreen(DXLContextObj ctx) {
  std::lock_guard<std::mutex> hold(state_lock());
  auto found = states().find(ctx);
  return found == states().end() ? 0 : found->second.screen;
}

DXLError dxlsAttachDrawable(DXLContextObj ctx, int32_t, int32_t, int32_t screen) {
  std::lock_guard<std::mutex> hold(state_lock());
  auto found = states().find(ctx);
  if (found == states().end()) return kDXLBadContext;
  if (screen < 0 || screen >= list_length(found->second.format)) return kDXLBadValue;
  found->second.screen = screen;
  return DXLClearDrawable(ctx);
}

DXLError dxlsAttachPBuffer(DXLContextObj ctx, DXLPBufferObj pbuffer, int32_t face, int32_t level, int32_t display,
                           int32_t screen) {
  {
    // The scope drops the lock before DXLSetPBuffer runs.
    std::lock_guard<std::mutex> hold(state_lock());
    auto found = states().find(ctx);
    if (found == states().end()) return kDXLBadContext;
    // display is only held to 0 through 31; unlike screen, it is not stored.
    if (screen < 0 || screen >= list_length(found->second.format) || display < 0 || display >= 32)
      return kDXLBadValue;
    found->second.screen = screen;
  }
  // Every description is drawn by the one renderer of the platform's screen.
  return DXLSetPBuffer(ctx, pbuffer, face, level, 0);
}

DXLError dxlsCreatePBuffer(int32_t width, int32_t height, uint32_t target, uint32_t internal_format,
                           int32_t max_level, DXLPBufferObj *out) {
  return DXLCreatePBuffer(width, height, target, internal_format, max_level, out);
}

DXLError dxlsTexImagePBuffer(DXLContextObj ctx, DXLPBufferObj pbuffer, uint32_t source) {
  return DXLTexImagePBuffer(ctx, pbuffer, source);
}

DXLError dxlsDestroyPBuffer(DXLPBufferObj pbuffer) { return DXLDestroyPBuffer(pbuffer); }

DXLError dxlsSetInteger(DXLContextObj ctx, int32_t parameter, const int32_t *values) {
  return DXLSetParameter(ctx, parameter, values);
}
}

// The hardware accelerator function table over the platform OpenGL context
// interface (DXL). Platform error codes are not passed on and nothing is
// logged: entries answer none or false.

#include <GL/gl.h>
#include <GL/glext.h>

#include "image/engine/format.h"
#include "image/gpu/gl/accel_vtable.h"

namespace {

// The GL target of an engine texture-target code.
unsigned gl_target(int target) {
  // A code outside 2 to 5 counts as a rectangle texture, so no code is rejected here.
  switch (target) {
    case 2: return GL_TEXTURE_1D;
    case 3: return GL_TEXTURE_2D;
    case 4: return GL_TEXTURE_3D;
    case 5: return GL_TEXTURE_CUBE_MAP;
    default: return GL_TEXTURE_RECTANGLE_ARB;
  }
}

// Chooses a pixel format from the colour request and creates a context on
// it; hands the pixel format out, or destroys it.
DXLError allocate_context(int32_t color_size, bool is_float, bool no_recovery, DXLContextObj share,
                          DXLContextObj *out, DXLPixelFormatObj *out_format, bool allow_offline) {
  // At most six entries are filled, the closing 0 included: no recovery, the colour size and its
  // value, float, offline renderers, terminator. Check the length when adding an attribute.
  int32_t attributes[8];
  int n = 0;
  if (no_recovery) attributes[n++] = kDXLPFANoRecovery;
  attributes[n++] = kDXLPFAColorSize;
  attributes[n++] = color_size;
  if (is_float) attributes[n++] = kDXLPFAColorFloat;
  if (allow_offline) attributes[n++] = kDXLPFAAllowOfflineRenderers;
  attributes[n] = 0;
  DXLPixelFormatObj format = nullptr;
  int32_t count = 0;
  DXLError error = DXLChoosePixelFormat(attributes, &format, &count);
  if (error != kDXLNoError) return error;
  // Choosing can succeed without finding a match. The null format is turned into an error so that
  // the caller goes on to its next attempt.
  if (format == nullptr) return kDXLBadPixelFormat;
  DXLContextObj context = nullptr;
  error = DXLCreateContext(format, share, &context);
  if (error != kDXLNoError) {
    // The format is of no use without its context and nobody else knows of it yet.
    DXLDestroyPixelFormat(format);
    return error;
  }
  *out = context;
  // On success the caller owns the format it asked for and has to destroy it; the out parameters
  // are not written on failure.
  if (out_format != nullptr)
    *out_format = format;
  else
    DXLDestroyPixelFormat(format);
  return kDXLNoError;
}

// A pixel format that keeps the given one's renderers with the wanted colour,
// and a context on it.
DXLError allocate_context_with_pixel_format(int32_t color_size, bool is_float, DXLPixelFormatObj given,
                                            DXLContextObj share, DXLContextObj *out) {
  // Describes the given format screen by screen, then builds a new request from what was found.
  // The given format is only read and stays the caller's.
  int32_t screens = 0, no_recovery = 0;
  DXLError error = DXLDescribePixelFormat(given, 0, kDXLPFAVirtualScreenCount, &screens);
  if (error == kDXLNoError) error = DXLDescribePixelFormat(given, 0, kDXLPFANoRecovery, &no_recovery);
  if (error != kDXLNoError) return error;
  uint32_t mask = 0;
  int32_t renderer_id = 0;
  bool software_screen = false, allow_offline = false;
  for (int32_t screen = 0; screen < screens; screen++) {
    int32_t id = 0, accelerated = 0, display_mask = 0, offline = 0;
    DXLDescribePixelFormat(given, screen, kDXLPFARendererID, &id);
    // Holds the last screen's renderer after the loop. It is used only when there is exactly one
    // screen, where last and sole are the same.
    renderer_id = id;
    DXLDescribePixelFormat(given, screen, kDXLPFAAccelerated, &accelerated);
    if (accelerated) {
      DXLDescribePixelFormat(given, screen, kDXLPFADisplayMask, &display_mask);
      // Collects the displays of the accelerated screens: masks 0x1 and 0x2 give 0x3.
      // Unaccelerated screens add nothing, and a mask of 0 leaves the display attribute out of the
      // request.
      mask |= uint32_t(display_mask);
    } else {
      // One unaccelerated screen is enough to drop the accelerated attribute below, which would
      // otherwise exclude that screen's renderer.
      software_screen = true;
    }
    // The remote-pbuffer question belongs to the window server's first
    // connection, which this platform does not have.
    if (DXLDescribePixelFormat(given, screen, kDXLPFAAllowOfflineRenderers, &offline) == kDXLNoError && offline)
      allow_offline = true;
  }
  // The longest request takes twelve entries with its terminator, which leaves four spare.
  int32_t attributes[16];
  int n = 0;
  attributes[n++] = kDXLPFAMinimumPolicy;
  attributes[n++] = kDXLPFAColorSize;
  attributes[n++] = color_size;
  if (is_float) attributes[n++] = kDXLPFAColorFloat;
  // A renderer can be pinned only when there is one screen; with several, naming one renderer
  // would lose the others.
  if (screens == 1) {
    attributes[n++] = kDXLPFARendererID;
    attributes[n++] = renderer_id;
  }
  if (mask != 0) {
    attributes[n++] = kDXLPFADisplayMask;
    attributes[n++] = int32_t(mask);
  }
  if (no_recovery) attributes[n++] = kDXLPFANoRecovery;
  if (!software_screen) attributes[n++] = kDXLPFAAccelerated;
  if (allow_offline) attributes[n++] = kDXLPFAAllowOfflineRenderers;
  attributes[n] = 0;
  DXLPixelFormatObj format = nullptr;
  int32_t count = 0;
  error = DXLChoosePixelFormat(attributes, &format, &count);
  if (error != kDXLNoError) return error;
  if (format == nullptr) return kDXLBadPixelFormat;
  DXLContextObj context = nullptr;
  error = DXLCreateContext(format, share, &context);
  // Destroyed whether or not the context was made, since only the context is handed out. The
  // caller's record of a made format therefore stays null on this path.
  DXLDestroyPixelFormat(format);
  if (error == kDXLNoError) *out = context;
  return error;
}

void dxl_destroy_context(DXLContextObj context, void *pixel_format) {
  if (context == nullptr) return;
  // The drawable is detached before the reference is dropped. Releasing rather than destroying
  // lets another holder that retained the context keep it.
  DXLClearDrawable(context);
  DXLReleaseContext(context);
  // Null means that the pixel format belongs to someone else, as accel_context_finalize passes it
  // for the caller's own format.
  if (pixel_format != nullptr) DXLDestroyPixelFormat(static_cast<DXLPixelFormatObj>(pixel_format));
}

void *dxl_create_pbuffer(uint32_t format, int target, double width, double height) {
  DXLPBufferObj pbuffer = nullptr;
  // Sizes are cut to whole pixels: a width of 100.7 asks for 100. The internal format comes from
  // the engine format, and a failure is answered with null.
  if (DXLCreatePBuffer(int32_t(width), int32_t(height), gl_target(target), fe_format_gl_internal_format(format), 0,
                       &pbuffer) != kDXLNoError)
    return nullptr;
  return pbuffer;
}

bool dxl_set_pbuffer(void *, DXLContextObj context, void *pbuffer, uint32_t, int32_t screen, uint32_t) {
  // The pixel format, format and display mask are unnamed because only the software entry needs
  // them to pick a screen; here the caller's screen number is used directly. A null pbuffer
  // detaches whatever drawable the context has.
  if (pbuffer != nullptr) return DXLSetPBuffer(context, static_cast<DXLPBufferObj>(pbuffer), 0, 0, screen) == 0;
  return DXLClearDrawable(context) == kDXLNoError;
}

bool dxl_texture_pbuffer(DXLContextObj context, void *pbuffer) {
  return DXLTexImagePBuffer(context, static_cast<DXLPBufferObj>(pbuffer), GL_FRONT_LEFT) == kDXLNoError;
}

void dxl_destroy_pbuffer(void *pbuffer) {
  if (pbuffer != nullptr) DXLDestroyPBuffer(static_cast<DXLPBufferObj>(pbuffer));
}

void dxl_set_integer(DXLContextObj context, int32_t parameter, const int32_t *values) {
  DXLSetParameter(context, parameter, values);
}

// Adds up the video memory of the accelerated renderers behind the mask. With 256 MiB and 512 MiB
// on two accelerated renderers and a software one beside them, the answer is 768 MiB. A failed
// query gives 0.
uint32_t dxl_total_vram(uint32_t display_mask) {
  DXLRendererInfoObj info = nullptr;
  int32_t count = 0;
  if (DXLQueryRendererInfo(display_mask, &info, &count) != kDXLNoError) return 0;
  uint32_t total = 0;
  for (int32_t i = 0; i < count; i++) {
    int32_t accelerated = 0, memory = 0;
    // A renderer that cannot be described is skipped like a software one, so one failure does not
    // spoil the sum.
    if (DXLDescribeRenderer(info, i, kDXLRPAccelerated, &accelerated) != kDXLNoError || accelerated == 0) continue;
    if (DXLDescribeRenderer(info, i, kDXLRPVideoMemory, &memory) == kDXLNoError) total += uint32_t(memory);
  }
  DXLDestroyRendererInfo(info);
  return total;
}

int32_t dxl_context_screen(DXLContextObj context) {
  int32_t screen = 0;
  // A failure gives 0, which is also the number of the first screen, so callers cannot tell the
  // two apart.
  if (DXLGetVirtualScreen(context, &screen) != kDXLNoError) return 0;
  return screen;
}

bool dxl_screen_info(void *pixel_format, int32_t screen, uint32_t *display_mask, uint32_t *renderer_id) {
  auto *format = static_cast<DXLPixelFormatObj>(pixel_format);
  int32_t mask = 0, id = 0;
  if (DXLDescribePixelFormat(format, screen, kDXLPFADisplayMask, &mask) != kDXLNoError) return false;
  if (DXLDescribePixelFormat(format, screen, kDXLPFARendererID, &id) != kDXLNoError) return false;
  // Both queries have succeeded by now, so the outputs are written together or not at all. Either
  // pointer may be null.
  if (display_mask != nullptr) *display_mask = uint32_t(mask);
  if (renderer_id != nullptr) *renderer_id = uint32_t(id);
  return true;
}

void dxl_context_set_virtual_screen(DXLContextObj context, int32_t screen) {
  if (context != nullptr) DXLSetVirtualScreen(context, screen);
}

void dxl_release_context(DXLContextObj context) { DXLReleaseContext(context); }
void dxl_retain_context(DXLContextObj context) { DXLRetainContext(context); }

}  // namespace

uint32_t fe_main_display_mask() { return DXLDisplayMaskForScreen(0); }

// Works through a series of attempts, from the closest match to the loosest, each one run only if
// those before it failed. Returns null when all fail; otherwise the context is already on its
// screen.
DXLContextObj fe_dxl_create_context(void *pixel_format, uint32_t format, DXLContextObj share,
                                    void **out_pixel_format) {
  const int32_t color_size = fe_format_bits_per_pixel(format);
  const bool is_float = fe_format_float_p(format);
  auto *given = static_cast<DXLPixelFormatObj>(pixel_format);
  // Without a pixel format the share context's own serves as the model, so that the new context
  // lands on the same renderers. It is borrowed and never destroyed here.
  if (given == nullptr && share != nullptr) given = DXLGetPixelFormat(share);
  DXLContextObj context = nullptr;
  DXLPixelFormatObj made = nullptr;
  DXLError error = kDXLBadPixelFormat;
  if (given != nullptr) error = allocate_context_with_pixel_format(color_size, is_float, given, share, &context);
  // The general attempts allow offline renderers first and do without them afterwards. Within each
  // pair, the request without the no-recovery attribute is made only for a share context.
  if (error != kDXLNoError) error = allocate_context(color_size, is_float, true, share, &context, &made, true);
  if (error != kDXLNoError && share != nullptr)
    error = allocate_context(color_size, is_float, false, share, &context, &made, true);
  if (error != kDXLNoError) error = allocate_context(color_size, is_float, true, share, &context, &made, false);
  if (error != kDXLNoError && share != nullptr)
    error = allocate_context(color_size, is_float, false, share, &context, &made, false);
  // The last resort takes the given format exactly as it is and ignores the colour size and float
  // request.
  if (error != kDXLNoError && share != nullptr && given != nullptr) error = DXLCreateContext(given, share, &context);
  if (error != kDXLNoError || context == nullptr) {
    if (made != nullptr) DXLDestroyPixelFormat(made);
    return nullptr;
  }
  fe_dxl_context_reset_virtual_screen(context, share);
  // A null result tells the caller that no new format was made and that its own still applies. If
  // the caller passed no pointer, a made format is destroyed here, since nobody else could do it.
  if (out_pixel_format != nullptr)
    *out_pixel_format = made;
  else if (made != nullptr)
    DXLDestroyPixelFormat(made);
  DXLDisable(context, kDXLCESwapLimit);
  return context;
}

void fe_dxl_context_reset_virtual_screen(DXLContextObj context, DXLContextObj share) {
  if (context == nullptr) return;
  int32_t screen = 0;
  // A shared context follows the screen of its share context. Otherwise the first screen that
  // drives the main display is taken: with screen masks 0x2 and 0x1 and a main mask of 0x1, that
  // is screen 1. Screen 0 remains when none matches.
  if (share != nullptr) {
    DXLGetVirtualScreen(share, &screen);
  } else if (DXLPixelFormatObj format = DXLGetPixelFormat(context)) {
    int32_t screens = 0;
    if (DXLDescribePixelFormat(format, 0, kDXLPFAVirtualScreenCount, &screens) == kDXLNoError) {
      const uint32_t main_mask = fe_main_display_mask();
      for (int32_t s = 0; s < screens; s++) {
        int32_t mask = 0;
        if (DXLDescribePixelFormat(format, s, kDXLPFADisplayMask, &mask) == kDXLNoError &&
            (uint32_t(mask) & main_mask) != 0) {
          screen = s;
          break;
        }
      }
    }
  }
  DXLSetVirtualScreen(context, screen);
}

const fe_accel_vtable *fe_accel_dxl_vtable() {
  // The values are matched to fe_accel_vtable by position, so their order must follow the struct.
  // The compiler does not catch every slip: release and retain have the same signature and would
  // swap silently.
  static const fe_accel_vtable table = {
      1,
      fe_dxl_create_context,
      dxl_destroy_context,
      dxl_create_pbuffer,
      dxl_set_pbuffer,
      dxl_texture_pbuffer,
      dxl_destroy_pbuffer,
      dxl_set_integer,
      dxl_total_vram,
      dxl_context_screen,
      dxl_screen_info,
      dxl_context_set_virtual_screen,
      dxl_release_context,
      dxl_retain_context,
      fe_dxl_context_reset_virtual_screen,
  };
  return &table;
}

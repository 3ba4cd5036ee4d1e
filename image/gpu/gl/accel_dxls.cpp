// The software accelerator function table over the software OpenGL
// interface (DXLS). Failures are logged with the entry's name and the code.

#include <GL/gl.h>
#include <GL/glext.h>

#include "image/engine/format.h"
#include "image/gpu/gl/accel_vtable.h"
#include "platform/dizuzi/gl/dxls.h"
#include "platform/libsystem/log.h"

namespace {

// The four colour-mode classes by bits per pixel. class_of picks the first choice and next_class
// the substitute when no screen offers it.
constexpr uint32_t kClass32 = kDXLSColorModes32;
constexpr uint32_t kClass64 = kDXLSColorModes64;
constexpr uint32_t kClass128 = kDXLSColorModes128;
constexpr uint32_t kClass256 = kDXLSColorModes256;
// Only colour modes within this mask are recorded as observed, and so only they can steer the
// choice of a substitute class.
constexpr uint32_t kObservedClasses = 0x3C0FC000;

// Has to agree with the function of the same name in the hardware table, since the back end passes
// the same codes to either.
unsigned gl_target(int target) {
  switch (target) {
    case 2: return GL_TEXTURE_1D;
    case 3: return GL_TEXTURE_2D;
    case 4: return GL_TEXTURE_3D;
    case 5: return GL_TEXTURE_CUBE_MAP;
    default: return GL_TEXTURE_RECTANGLE_ARB;
  }
}

void dxls_destroy_context(DXLContextObj context, void *pixel_format) {
  dxlsDestroyContext(context, static_cast<DXLSPixelFormatObj>(pixel_format));
}

void *dxls_create_pbuffer(uint32_t format, int target, double width, double height) {
  DXLPBufferObj pbuffer = nullptr;
  DXLError error = dxlsCreatePBuffer(int32_t(width), int32_t(height), gl_target(target),
                                     fe_format_gl_internal_format(format), 0, &pbuffer);
  if (error != kDXLNoError) {
    // The log is the only place where the error code survives; the caller just sees null.
    x_log_warn("%s: failed: %d\n", "fe_dxls_create_pbuffer", error);
    return nullptr;
  }
  return pbuffer;
}

bool dxls_texture_pbuffer(DXLContextObj context, void *pbuffer) {
  DXLError error = dxlsTexImagePBuffer(context, static_cast<DXLPBufferObj>(pbuffer), GL_FRONT_LEFT);
  if (error != kDXLNoError) x_log_warn("%s: failed: %d\n", "fe_dxls_texture_pbuffer", error);
  return error == kDXLNoError;
}

void dxls_destroy_pbuffer(void *pbuffer) {
  if (pbuffer != nullptr) dxlsDestroyPBuffer(static_cast<DXLPBufferObj>(pbuffer));
}

void dxls_set_integer(DXLContextObj context, int32_t parameter, const int32_t *values) {
  dxlsSetInteger(context, parameter, values);
}

// A fixed 64 MiB, 67108864 bytes, whatever display mask is asked about.
uint32_t dxls_total_vram(uint32_t) { return 64u << 20; }

int32_t dxls_context_screen(DXLContextObj context) { return dxlsGetVirtualScreen(context); }

bool dxls_screen_info(void *pixel_format, int32_t screen, uint32_t *display_mask, uint32_t *renderer_id) {
  auto *description = static_cast<DXLSPixelFormatObj>(pixel_format);
  // The pixel format is a linked list with one entry per screen, so screen 2 is found by following
  // two links. A list that ends too soon leaves null, and a negative screen skips the loop and is
  // refused by the next test.
  for (int32_t i = 0; description != nullptr && i < screen; i++) description = description->next;
  if (description == nullptr || screen < 0) return false;
  if (display_mask != nullptr) *display_mask = description->display_mask;
  if (renderer_id != nullptr) *renderer_id = description->renderer_id;
  return true;
}

// Fills both the release and the retain entry. Callers call table entries without testing them for
// null, so each needs a function. On this table, retaining a share context therefore does nothing
// to its lifetime.
void dxls_nothing(DXLContextObj) {}
void dxls_set_screen_nothing(DXLContextObj, int32_t) {}
void dxls_reset_nothing(DXLContextObj, DXLContextObj) {}

// The class of colour modes that a format of that many bits per pixel needs.
uint32_t class_of(uint32_t bits) {
  // Sizes other than 64, 128 and 256, such as 16 or 32 bits, use the 32-bit class.
  switch (bits) {
    case 64: return kClass64;
    case 128: return kClass128;
    case 256: return kClass256;
    default: return kClass32;
  }
}

// The class to try after a failed match of the class, among the observed
// ones; 0 when none remains.
uint32_t next_class(uint32_t tried, uint32_t observed) {
  // Wider classes are preferred to the 32-bit one, and the 64-bit class is never a substitute. If
  // 64 was tried and only 256 and 32 were observed, the answer is 256.
  auto seen = [&](uint32_t c) { return (observed & c) != 0; };
  switch (tried) {
    case kClass32: return seen(kClass128) ? kClass128 : seen(kClass256) ? kClass256 : 0;
    case kClass64:
      return seen(kClass128) ? kClass128 : seen(kClass256) ? kClass256 : seen(kClass32) ? kClass32 : 0;
    case kClass128: return seen(kClass256) ? kClass256 : seen(kClass32) ? kClass32 : 0;
    default: return seen(kClass128) ? kClass128 : seen(kClass32) ? kClass32 : 0;
  }
}

// __builtin_ctz is undefined for 0, so that case gets 32, one past the highest bit. A mask of 0x4
// gives 2.
int lowest_bit(uint32_t mask) { return mask == 0 ? 32 : __builtin_ctz(mask); }

}  // namespace

// The format is ignored here; the screen is matched to it later, in fe_dxls_set_pbuffer. With a
// share context, the given pixel format is not passed on either.
DXLContextObj fe_dxls_create_context(void *pixel_format, uint32_t, DXLContextObj share, void **out_pixel_format) {
  if (out_pixel_format != nullptr) *out_pixel_format = nullptr;
  DXLContextObj context = nullptr;
  DXLError error = share == nullptr
                       ? dxlsCreateContext(&context, static_cast<DXLSPixelFormatObj>(pixel_format), nullptr)
                       : dxlsCreateContext(&context, nullptr, share);
  // Only when the caller brought no pixel format is the context's own one handed out;
  // fe_accel_context_create then records it as the actual format.
  if (pixel_format == nullptr && out_pixel_format != nullptr && context != nullptr) {
    DXLSPixelFormatObj made = nullptr;
    error = dxlsGetPixelFormat(context, &made);
    *out_pixel_format = made;
  }
  if (error != kDXLNoError) x_log_warn("%s: failed: %d\n", "fe_dxls_create_context", error);
  if (context != nullptr && share != nullptr) {
    // Puts the new context on the share context's current screen, with no window or surface behind
    // it.
    error = dxlsAttachDrawable(context, 0, 0, dxlsGetVirtualScreen(share));
    if (error != kDXLNoError) x_log_warn("%s: failed: %d\n", "fe_dxls_create_context", error);
  }
  if (error != kDXLNoError) {
    if (context != nullptr) dxlsDestroyContext(context, nullptr);
    // Clears the output again, so a failed call never leaves a pixel format behind for the caller
    // to use.
    if (out_pixel_format != nullptr) *out_pixel_format = nullptr;
    return nullptr;
  }
  return context;
}

// Picks a screen from the list by display and colour mode, then attaches the pbuffer there. The
// caller's screen number is unnamed because the position found replaces it.
bool fe_dxls_set_pbuffer(void *pixel_format, DXLContextObj context, void *pbuffer, uint32_t format, int32_t,
                         uint32_t display_mask) {
  const uint32_t bits = fe_format_bits_per_pixel(format);
  uint32_t wanted_class = class_of(bits);
  // Integer formats take the integer modes of their class, float formats the
  // float ones; what is left may be nothing.
  uint32_t wanted = wanted_class & (fe_format_float_p(format) ? 0x3F000000u : 0xFFFFFCu);
  uint32_t observed = 0;
  int32_t chosen = -1;
  // Makes at most two passes: the first with the class that suits the format, the second with one
  // substitute class.
  for (bool first = true;; first = false) {
    int16_t best_rank = 0;
    int32_t position = 0;
    // The position advances for skipped entries too, because it is the screen number given to the
    // attach call.
    for (auto *d = static_cast<DXLSPixelFormatObj>(pixel_format); d != nullptr; d = d->next, position++) {
      if ((d->display_mask & display_mask) == 0) continue;
      // Gathered in the first pass only, over the screens on the wanted displays, before the mode
      // test can skip them.
      if (first) observed |= d->color_modes & kObservedClasses;
      if (wanted == 0 || (d->color_modes & wanted) == 0) continue;
      // The lowest rank wins, and the earlier screen wins a tie: ranks 3, 1, 1 choose position 1.
      // Testing chosen first lets the first match in, whatever its rank.
      if (chosen < 0 || d->rank < best_rank) {
        chosen = position;
        best_rank = d->rank;
      }
    }
    if (chosen >= 0 || !first) break;
    // Nothing observed means that no screen on these displays has a usable mode. A display mask of
    // 0 ends here as well.
    if (observed == 0) return false;
    wanted_class = next_class(wanted_class, observed);
    if (wanted_class == 0) return false;
    // The second pass takes the whole class and no longer separates integer from float modes.
    wanted = wanted_class;
  }
  if (chosen < 0) return false;
  DXLError error = pbuffer != nullptr ? dxlsAttachPBuffer(context, static_cast<DXLPBufferObj>(pbuffer), 0, 0,
                                                          lowest_bit(display_mask), chosen)
                                      : dxlsAttachDrawable(context, 0, 0, chosen);
  if (error != kDXLNoError) x_log_warn("%s: failed: %d\n", "fe_dxls_set_pbuffer", error);
  return error == kDXLNoError;
}

const fe_accel_vtable *fe_accel_dxls_vtable() {
  // The leading 0 marks the table as software, which makes real_format answer 0 and lets accel
  // contexts be reused across formats.
  static const fe_accel_vtable table = {
      0,
      fe_dxls_create_context,
      dxls_destroy_context,
      dxls_create_pbuffer,
      fe_dxls_set_pbuffer,
      dxls_texture_pbuffer,
      dxls_destroy_pbuffer,
      dxls_set_integer,
      dxls_total_vram,
      dxls_context_screen,
      dxls_screen_info,
      dxls_set_screen_nothing,
      dxls_nothing,
      dxls_nothing,
      dxls_reset_nothing,
  };
  return &table;
}

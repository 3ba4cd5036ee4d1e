/*
 * Reads the pixels of a rectangle texture into a BGRA bitmap by attaching the texture to a
 * temporary framebuffer. The bitmap is checked first, before any GL state changes. The given
 * context is then made current, the entry points are resolved through its dispatch table, and the
 * pixels are read. Afterwards the framebuffer binding and the previously current context are put
 * back, whether or not the read worked.
 */
#include "image/engine/texture/gl_read_texture.h"

#include "image/engine/bitmap.h"
#include "image/engine/bitmap_ops.h"
#include "image/engine/format.h"
#include "platform/dizuzi/gl/dxl.h"

namespace {

// The OpenGL values used here.
constexpr unsigned kFramebuffer = 0x8D40;
constexpr unsigned kFramebufferBinding = 0x8CA6;
constexpr unsigned kColorAttachment0 = 0x8CE0;
constexpr unsigned kTextureRectangle = 0x84F5;
constexpr unsigned kFramebufferComplete = 0x8CD5;
constexpr unsigned kPackAlignment = 0x0D05;
constexpr unsigned kPackRowLength = 0x0D02;
constexpr unsigned kBGRA = 0x80E1;
constexpr unsigned kUnsignedInt8888Rev = 0x8367;

// Entry points looked up at run time. They may be called only after load has returned true, since
// load stops at the first name that does not resolve and leaves the rest null.
struct gl_calls {
  void (*GenFramebuffers)(int, unsigned *);
  void (*DeleteFramebuffers)(int, const unsigned *);
  void (*BindFramebuffer)(unsigned, unsigned);
  void (*FramebufferTexture2D)(unsigned, unsigned, unsigned, unsigned, int);
  unsigned (*CheckFramebufferStatus)(unsigned);
  void (*PixelStorei)(unsigned, int);
  void (*ReadPixels)(int, int, int, int, unsigned, unsigned, void *);

  template <class F>
  static bool resolve(const DXLDispatch *dispatch, const char *name, F *out) {
    *out = reinterpret_cast<F>(dispatch->GetProcAddress(name));
    return *out != nullptr;
  }
  bool load(const DXLDispatch *dispatch) {
    return resolve(dispatch, "glGenFramebuffers", &GenFramebuffers) &&
           resolve(dispatch, "glDeleteFramebuffers", &DeleteFramebuffers) &&
           resolve(dispatch, "glBindFramebuffer", &BindFramebuffer) &&
           resolve(dispatch, "glFramebufferTexture2D", &FramebufferTexture2D) &&
           resolve(dispatch, "glCheckFramebufferStatus", &CheckFramebufferStatus) &&
           resolve(dispatch, "glPixelStorei", &PixelStorei) && resolve(dispatch, "glReadPixels", &ReadPixels);
  }
};

}  // namespace

bool fe_gl_read_texture(fe_context_struct *, void *gl_context, uint32_t name, fe_bitmap_struct *bitmap) {
  auto context = static_cast<DXLContextObj>(gl_context);
  const DXLDispatch *dispatch = context != nullptr ? DXLGetDispatch(context) : nullptr;
  if (dispatch == nullptr || dispatch->GetProcAddress == nullptr || dispatch->GetIntegerv == nullptr) return false;
  if ((bitmap->format & 0x3F) != FE_FORMAT_BGRA_8 || bitmap->width == 0 || bitmap->height == 0) return false;
  // GL takes the sizes as signed ints and the row length in pixels, so both sides must fit in 31
  // bits and a row must be a whole number of 4-byte pixels.
  if (bitmap->width > 0x7FFFFFFF || bitmap->height > 0x7FFFFFFF || bitmap->rowbytes % 4 != 0) return false;
  if (!fe_bitmap_ensure_data(bitmap) || fe_bitmap_flipped_p(bitmap)) return false;
  gl_calls gl{};
  DXLContextObj previous = DXLGetCurrentContext();
  if (previous != context) DXLSetCurrentContext(context);
  bool read = false;
  if (gl.load(dispatch)) {
    int bound = 0;
    // Remembers the caller's framebuffer so that it can be bound again below.
    dispatch->GetIntegerv(kFramebufferBinding, &bound);
    unsigned framebuffer = 0;
    gl.GenFramebuffers(1, &framebuffer);
    gl.BindFramebuffer(kFramebuffer, framebuffer);
    gl.FramebufferTexture2D(kFramebuffer, kColorAttachment0, kTextureRectangle, name, 0);
    if (gl.CheckFramebufferStatus(kFramebuffer) == kFramebufferComplete) {
      // Reached only with a complete framebuffer, so a failed attachment leaves the pixels
      // untouched.
      fe_bitmap_mark_dirty(bitmap);
      gl.PixelStorei(kPackAlignment, 4);
      // Lets rows carry padding: with 4160 bytes per row and a width of 1000, GL steps 1040 pixels
      // between rows and writes 1000.
      gl.PixelStorei(kPackRowLength, static_cast<int>(bitmap->rowbytes / 4));
      gl.ReadPixels(0, 0, static_cast<int>(bitmap->width), static_cast<int>(bitmap->height), kBGRA,
                    kUnsignedInt8888Rev, bitmap->data);
      // Zero is GL's default and means that rows are as long as the width read; a leftover value
      // would skew later reads in this context.
      gl.PixelStorei(kPackRowLength, 0);
      read = dispatch->GetError == nullptr || dispatch->GetError() == 0;
    }
    gl.BindFramebuffer(kFramebuffer, static_cast<unsigned>(bound));
    // Deletes only the framebuffer; the texture that was attached to it stays.
    gl.DeleteFramebuffers(1, &framebuffer);
  }
  if (previous != context) DXLSetCurrentContext(previous);
  return read;
}

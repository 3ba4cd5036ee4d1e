// Accel buffers as destinations: activation by the back-end context,
// attaching planes to an accel context's framebuffer object or pbuffer
// (viewport, projection, clearing, blending), detaching, moving
// framebuffer-object textures into pbuffers, and reading pixels back.

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>
#include <vector>

#include "image/engine/bitmap.h"
#include "image/engine/bitmap_ops.h"
#include "image/engine/buffer/render_buffer.h"
#include "image/engine/format.h"
#include "image/engine/format_lookups.h"
#include "image/gpu/gl/accel_buffer_internal.h"
#include "image/gpu/gl/gl_context.h"
#include "image/gpu/gl/gl_texture.h"
#include "platform/libsystem/log.h"

namespace {

fe_context_gl_struct *gl(fe_context_struct *context) { return static_cast<fe_context_gl_struct *>(context); }

// Ortho accepts bottom greater than top, which is how flipped buffers are drawn upside down. The
// matrix mode is left at GL_PROJECTION on return.
void set_projection(const DXLDispatch *d, double left, double right, double bottom, double top) {
  d->MatrixMode(GL_PROJECTION);
  d->LoadIdentity();
  d->Ortho(left, right, bottom, top, -1, 1);
}

// Rectangle textures take texel coordinates, not 0 to 1, so the same w and h serve both as texture
// coordinates and as vertices. With a w by h viewport and projection each texel lands on exactly
// one pixel.
void draw_copy_quad(const DXLDispatch *d, int w, int h) {
  d->Begin(GL_QUADS);
  d->TexCoord2i(0, 0);
  d->Vertex2i(0, 0);
  d->TexCoord2i(w, 0);
  d->Vertex2i(w, 0);
  d->TexCoord2i(w, h);
  d->Vertex2i(w, h);
  d->TexCoord2i(0, h);
  d->Vertex2i(0, h);
  d->End();
}

}  // namespace

uint32_t pbuffer_display_mask(const fe_accel_struct *accel, const fe_accel_context_struct *c) {
  if (accel->display_mask != 0) return accel->display_mask;
  // A software accelerator serves no display: the pbuffer goes on the
  // displays of the screen its context was made on.
  uint32_t mask = 0, id = 0;
  // The screen's mask counts only when the query succeeds and the mask is not 0; otherwise the
  // main display's mask is the last resort.
  if (c->vtable->screen_info(c->actual_pixel_format, c->virtual_screen, &mask, &id) && mask != 0) return mask;
  return fe_main_display_mask();
}

void fe_accel_context_mark(fe_accel_context_struct *context) {
  if (context != nullptr) context->flags |= FE_ACCEL_CONTEXT_DRAWN;
}

// Unhooks the texture while the framebuffer object is still bound, because FramebufferTexture2D
// acts on the bound object; only then is framebuffer 0 bound. The object's name stays in
// c->framebuffer for the next attach. attached_plane is left as it was, which is harmless since it
// is compared only together with attached_buffer.
void detach_fbo(fe_accel_context_struct *c) {
  fe_gl_scoped_current current(c->gl_context);
  const DXLDispatch *d = DXLGetDispatch(c->gl_context);
  auto *b = static_cast<fe_accel_buffer_struct *>(c->attached_buffer);
  d->FramebufferTexture2D(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT,
                          b != nullptr ? fe_gl_target(b->target) : GL_TEXTURE_RECTANGLE_ARB, 0, 0);
  d->BindFramebuffer(GL_FRAMEBUFFER_EXT, 0);
  c->flags &= uint8_t(~FE_ACCEL_CONTEXT_FBO_ATTACHED);
  c->attached_buffer = nullptr;
}

// Detaches whatever c has attached, by framebuffer object or by pbuffer. The buffer passed in
// serves only to find the display mask, so it must still be alive here.
void fe_accel_buffer_detach(fe_accel_buffer_struct *b, fe_accel_context_struct *c) {
  if (b == nullptr || c == nullptr || c->gl_context == nullptr) return;
  if ((c->flags & FE_ACCEL_CONTEXT_FBO_ATTACHED) != 0) {
    detach_fbo(c);
  } else {
    // Flushed while the old pbuffer is still the drawable, so that pending drawing goes there.
    fe_accel_context_flush(c);
    c->vtable->set_pbuffer(c->actual_pixel_format, c->gl_context, nullptr, 0, 0, pbuffer_display_mask(b->accel, c));
    c->attached_buffer = nullptr;
  }
  c->attached_plane = FE_ACCEL_NO_PLANE;
}

// Moves the plane textures into new pbuffers by drawing each as a quad, then lets go of the
// textures and their owner and marks the buffer pbuffer-only. If no context can be had for the
// texture owner it returns early, with the textures kept and the mark not set. A buffer without
// textures needs no context and is just marked.
void fe_accel_buffer_drop_fbos(fe_accel_buffer_struct *b, fe_accel_context_struct *context) {
  fe_accel_struct *accel = b->accel;
  pthread_mutex_lock(&accel->lock);
  fe_accel_context_struct *copier = nullptr;
  bool flushed = false;
  for (int plane = 0; plane < 2; plane++) {
    if (b->textures[plane] == 0) continue;
    // The copier is fetched at the first plane that has a texture and kept for the second. It must
    // come from the owner's share group, since the textures are visible only there.
    if (copier == nullptr) {
      copier = accel_context_for_owner(b);
      if (copier == nullptr) {
        x_log("couldn't get context to copy FBO\n");
        pthread_mutex_unlock(&accel->lock);
        return;
      }
    }
    // The caller's context may have drawn into these textures without submitting it yet. One flush
    // before the first copy covers both planes.
    if (context != nullptr && context != copier && !flushed) {
      fe_accel_context_flush(context);
      flushed = true;
    }
    b->pbuffers[plane] = accel->vtable->create_pbuffer(b->storage_format, b->target, double(b->width), double(b->height));
    fe_gl_scoped_current current(copier->gl_context);
    const DXLDispatch *d = DXLGetDispatch(copier->gl_context);
    // A bound framebuffer object would receive the drawing instead of the pbuffer, so it goes
    // first.
    if ((copier->flags & FE_ACCEL_CONTEXT_FBO_ATTACHED) != 0) detach_fbo(copier);
    fe_accel_context_flush(copier);
    copier->vtable->set_pbuffer(copier->actual_pixel_format, copier->gl_context, b->pbuffers[plane], b->storage_format,
                                copier->virtual_screen, pbuffer_display_mask(accel, copier));
    copier->attached_buffer = b;
    copier->attached_plane = uint8_t(plane);
    const int w = int(b->width), h = int(b->height);
    d->Viewport(0, 0, w, h);
    set_projection(d, 0, w, 0, h);
    // With both programs off the quad goes through fixed-function texturing, and with blending off
    // the texels replace the pbuffer's contents instead of mixing with them.
    fe_gl_disable_program(&copier->state, copier->gl_context, 0);
    fe_gl_disable_program(&copier->state, copier->gl_context, 1);
    fe_gl_active_texture(&copier->state, copier->gl_context, 0);
    fe_gl_enable_texture_RECT(&copier->state, copier->gl_context);
    fe_gl_bind_texture_RECT(&copier->state, copier->gl_context, b->textures[plane]);
    d->Disable(GL_BLEND);
    draw_copy_quad(d, w, h);
    fe_gl_bind_texture_RECT(&copier->state, copier->gl_context, 0);
    // Submits the copy before the texture is released and before another context uses the pbuffer.
    d->FlushRender();
    copier->flags &= uint8_t(~FE_ACCEL_CONTEXT_DRAWN);
  }
  if (copier != nullptr) {
    // Only after both planes are copied may the textures go. Other contexts still attached to this
    // buffer are detached so that their next attach picks up the pbuffer; the copier already has
    // the last copied plane's pbuffer attached.
    fe_accel_buffer_release_textures(b, copier->gl_context);
    for (fe_accel_context_struct *c = accel->contexts; c != nullptr; c = c->next)
      if (c->attached_buffer == b && c != copier) fe_accel_buffer_detach(b, c);
    fe_accel_context_release(copier);
  }
  pthread_mutex_unlock(&accel->lock);
  if (b->texture_owner != nullptr && accel->contexts != nullptr) accel->contexts->vtable->release_context(b->texture_owner);
  b->texture_owner = nullptr;
  // From here on fe_accel_buffer_attach_ makes no textures for this buffer, only pbuffers.
  b->flags |= FE_ACCEL_BUFFER_PBUFFER_ONLY;
}

// Makes the plane the context's drawing destination, creating its storage on first use. Returns
// true when the attachment was set, in which case the caller has to set the viewport, and false
// when this plane was already attached. Any plane other than 0 counts as 1.
bool fe_accel_buffer_attach_(fe_accel_buffer_struct *b, int plane, fe_accel_context_struct *c, int32_t screen) {
  plane = plane == 0 ? 0 : 1;
  // Textures cannot be reached from a context outside their owner's share group, so a buffer that
  // moves to such a context is first turned into pbuffers. This has to precede the
  // already-attached test below, because it can change what c has attached.
  if ((b->flags & FE_ACCEL_BUFFER_ATTACHED) != 0 && (b->flags & FE_ACCEL_BUFFER_PBUFFER_ONLY) == 0 &&
      b->texture_owner != c->share_context && b->textures[0] != 0)
    fe_accel_buffer_drop_fbos(b, c);
  if (c->attached_buffer == b && c->attached_plane == plane) return false;
  fe_gl_scoped_current current(c->gl_context);
  const DXLDispatch *d = DXLGetDispatch(c->gl_context);
  if (b->pbuffers[plane] == nullptr && b->textures[plane] == 0 && b->target == 1 &&
      (b->flags & FE_ACCEL_BUFFER_PBUFFER_ONLY) == 0) {
    // The spare textures belong to the accelerator, hence its lock. If they suit, the plane now
    // has a texture and the creation below is skipped.
    pthread_mutex_lock(&b->accel->lock);
    fe_accel_take_spare(b, c);
    pthread_mutex_unlock(&b->accel->lock);
  }
  if (b->pbuffers[plane] == nullptr && b->textures[plane] == 0) {
    if (b->target == 1 && (b->flags & FE_ACCEL_BUFFER_PBUFFER_ONLY) == 0) {
      // The caller's rectangle binding is put back after the texture is set up, so that creating
      // storage does not disturb the textures it is drawing with.
      const uint32_t previous = fe_gl_texture_binding_RECT(&c->state, c->gl_context);
      d->GenTextures(1, &b->textures[plane]);
      fe_gl_bind_texture_RECT(&c->state, c->gl_context, b->textures[plane]);
      // Null data allocates the storage without filling it, so the contents are undefined until
      // the plane is drawn or cleared.
      d->TexImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, int(fe_format_gl_internal_format(b->storage_format)), int(b->width),
                    int(b->height), 0, GL_RGBA, fe_format_gl_type(b->storage_format), nullptr);
      d->TexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      d->TexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
      fe_gl_bind_texture_RECT(&c->state, c->gl_context, previous);
      if (plane == 0) {
        // The owner is recorded with plane 0 and stands for both planes. The new owner is retained
        // before the old one is released, so the count cannot reach zero in between when they are
        // the same.
        if (c->share_context != nullptr) c->vtable->retain_context(c->share_context);
        if (b->texture_owner != nullptr) c->vtable->release_context(b->texture_owner);
        b->texture_owner = c->share_context;
        b->texture_users = 1;
      }
    } else {
      b->pbuffers[plane] = b->accel->vtable->create_pbuffer(b->storage_format, b->target, double(b->width),
                                                            double(b->height));
    }
  }
  // A texture takes precedence over a pbuffer when a plane has both.
  if (b->textures[plane] == 0) {
    if (b->pbuffers[plane] != nullptr) {
      if ((c->flags & FE_ACCEL_CONTEXT_FBO_ATTACHED) != 0) detach_fbo(c);
      fe_accel_context_flush(c);
      c->vtable->set_pbuffer(c->actual_pixel_format, c->gl_context, b->pbuffers[plane], b->storage_format, screen,
                             pbuffer_display_mask(b->accel, c));
    }
  } else {
    c->vtable->context_set_virtual_screen(c->gl_context, screen);
    // Each context has one framebuffer object, generated on first need. If it is already bound,
    // changing plane or buffer only replaces its color attachment.
    if ((c->flags & FE_ACCEL_CONTEXT_FBO_ATTACHED) == 0) {
      if (c->framebuffer == 0) d->GenFramebuffers(1, &c->framebuffer);
      d->BindFramebuffer(GL_FRAMEBUFFER_EXT, c->framebuffer);
      c->flags |= FE_ACCEL_CONTEXT_FBO_ATTACHED;
    }
    d->FramebufferTexture2D(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_RECTANGLE_ARB, b->textures[plane],
                            0);
  }
  b->flags |= FE_ACCEL_BUFFER_ATTACHED;
  c->attached_buffer = b;
  c->attached_plane = uint8_t(plane);
  c->virtual_screen = screen;
  return true;
}

// Prepares a plane for drawing: chooses textures or pbuffers, attaches, then sets the projection
// for the region, carries out a pending clear and sets blending. The projection is set even if the
// plane was already attached, since the region may have changed.
void fe_accel_buffer_attach(fe_accel_buffer_struct *b, int plane, fe_accel_context_struct *c, int32_t screen,
                            bool use_fbos, const DXRect *region) {
  if (b == nullptr || c == nullptr || c->gl_context == nullptr) return;
  // Without framebuffer objects the buffer must be pbuffer-only before it is attached, or the
  // attach would create or reuse a texture. Existing textures are copied over; otherwise the flag
  // is enough.
  if (!use_fbos && (b->flags & FE_ACCEL_BUFFER_PBUFFER_ONLY) == 0) {
    if (b->textures[0] != 0 || b->textures[1] != 0)
      fe_accel_buffer_drop_fbos(b, c);
    else
      b->flags |= FE_ACCEL_BUFFER_PBUFFER_ONLY;
  }
  fe_gl_scoped_current current(c->gl_context);
  const DXLDispatch *d = DXLGetDispatch(c->gl_context);
  if (fe_accel_buffer_attach_(b, plane, c, screen)) d->Viewport(0, 0, int(b->width), int(b->height));
  const bool flipped = (b->flags & FE_ACCEL_BUFFER_FLIPPED) != 0;
  // The span comes from the buffer's size, not the region's, so one unit is one pixel even if the
  // buffer is larger than the region.
  float left = float(region->origin.x), right = left + float(b->width);
  float bottom, top;
  if (!flipped) {
    bottom = float(region->origin.y);
    top = bottom + float(b->height);
  } else {
    bottom = float(region->origin.y + region->size.height);
    top = bottom - float(b->height);
  }
  // Shifts the region one pixel inward past the border. For origin (10, 20), size 100 by 50 and a
  // 102 by 52 buffer, left and right go from 10 and 112 to 9 and 111, and bottom and top from 20
  // and 72 to 19 and 71, so x = 10 falls on pixel 1. Flipped, 70 and 18 become 71 and 19.
  if ((b->flags & FE_ACCEL_BUFFER_BORDERED) != 0) {
    left -= 1;
    right -= 1;
    const float step = flipped ? 1.0f : -1.0f;
    bottom += step;
    top += step;
  }
  set_projection(d, left, right, bottom, top);
  // Each plane has its own pending-clear bit, carried out at its first attach here and then
  // dropped, so later attaches keep what was drawn. It must follow the attach, since Clear acts on
  // the current destination.
  const uint8_t clear_bit = plane == 0 ? FE_ACCEL_BUFFER_CLEAR_0 : FE_ACCEL_BUFFER_CLEAR_1;
  if ((b->flags & clear_bit) != 0) {
    const float v = float(fe_gl_zero_encoding(b->format, fe_accel_buffer_split_p(b) ? (plane == 0 ? 0 : 1) : -1));
    d->ClearColor(v, v, v, v);
    d->Clear(GL_COLOR_BUFFER_BIT);
    b->flags &= uint8_t(~clear_bit);
  }
  if (b->blend_mode == 1)
    d->Enable(GL_BLEND);
  else
    d->Disable(GL_BLEND);
  fe_accel_context_mark(c);
}

// Switches the context's destination but defers the attaching: it records the region, format and
// orientation and sets the needs-update flag for fe_gl_buffer_update. A null buffer or storage
// only lets go of a differing old destination. Activating the same storage again refreshes the
// recorded values.
void fe_gl_buffer_activate(fe_context_struct *context, fe_buffer_struct *buffer, void *storage) {
  auto *c = gl(context);
  auto *b = static_cast<fe_accel_buffer_struct *>(storage);
  if (b != static_cast<fe_accel_buffer_struct *>(static_cast<void *>(c->destination))) {
    // A deferred update of the old destination is done first, so that the flush and detach that
    // follow apply to it.
    if ((c->gl_flags & FE_GL_DESTINATION_NEEDS_UPDATE) != 0) fe_gl_buffer_update(c);
    auto *old = static_cast<fe_accel_buffer_struct *>(c->destination);
    // What was drawn is submitted before other contexts read the buffer.
    if (old != nullptr) fe_gl_flush(c);
    if (old != nullptr && c->accel_context != nullptr) fe_accel_buffer_detach(old, c->accel_context);
    c->current_gl_context = nullptr;
    c->current_state = nullptr;
    c->destination = nullptr;
    // Balances the retain taken when the destination was set, and comes after the detach, which
    // still reads the old buffer's accelerator.
    fe_release(old);
  }
  if (buffer == nullptr || b == nullptr) return;
  if (c->destination == nullptr) c->destination = fe_retain(static_cast<fe_object_struct *>(b));
  c->destination_region = buffer->bounds;
  c->destination_format = buffer->format;
  c->destination_flipped = (buffer->flags & FE_BUFFER_FLIPPED) != 0;
  c->gl_flags |= FE_GL_DESTINATION_NEEDS_UPDATE;
}

// Carries out the attach that activation deferred. Without a destination it instead unhooks any
// framebuffer object and gives the accel context back.
void fe_gl_buffer_update(fe_context_gl_struct *c) {
  auto *b = static_cast<fe_accel_buffer_struct *>(c->destination);
  if (b == nullptr) {
    if (c->accel_context != nullptr) {
      if ((c->accel_context->flags & FE_ACCEL_CONTEXT_FBO_ATTACHED) != 0) detach_fbo(c->accel_context);
      fe_gl_release_context(c);
    }
    return;
  }
  // Needed before accel_context is used below. On failure the needs-update flag stays set, so a
  // later call tries again.
  if (fe_gl_current_context(c) == nullptr) return;
  fe_accel_buffer_attach(b, int(c->output_plane), c->accel_context, int32_t(c->virtual_screen),
                         (c->gl_flags & FE_GL_ENABLE_FBOS) != 0, &c->destination_region);
  c->gl_flags &= uint8_t(~FE_GL_DESTINATION_NEEDS_UPDATE);
}

// Reads from whatever plane gl_context has attached, so the caller attaches it first. The bitmap's
// own format decides the pixel layout that GL delivers.
void fe_accel_read_bitmap(fe_accel_struct *accel, DXLContextObj gl_context, fe_bitmap_struct *bitmap) {
  if (accel == nullptr || gl_context == nullptr || bitmap == nullptr) return;
  bitmap->flags &= 8;
  if (!fe_bitmap_ensure_data(bitmap)) return;
  pthread_mutex_lock(&accel->lock);
  int ox = 0, oy = 0;
  // Looks up the context's attached buffer only to learn whether it has a border; if so reading
  // starts at (1, 1) to leave the border out.
  for (fe_accel_context_struct *c = accel->contexts; c != nullptr; c = c->next)
    if (c->gl_context == gl_context) {
      auto *b = static_cast<fe_accel_buffer_struct *>(c->attached_buffer);
      if (b != nullptr && (b->flags & FE_ACCEL_BUFFER_BORDERED) != 0) ox = oy = 1;
      break;
    }
  const uint32_t format = bitmap->format & 0x3F;
  const unsigned gl_format = fe_format_gl_format(format), gl_type = fe_format_gl_type(format);
  const int bpp = fe_format_bits_per_pixel(format) / 8;
  const int64_t rowbytes = bitmap->rowbytes < 0 ? -bitmap->rowbytes : bitmap->rowbytes;
  // GL_PACK_ROW_LENGTH counts whole pixels, so a row must be a multiple of the pixel size: at 4
  // bytes per pixel, 416 bytes gives 104, while 410 is turned away. Nothing is read in that case.
  if (gl_format == 0 || bpp == 0 || rowbytes % bpp != 0 || bitmap->rowbytes < 0) {
    pthread_mutex_unlock(&accel->lock);
    return;
  }
  fe_gl_scoped_current current(gl_context);
  const DXLDispatch *d = DXLGetDispatch(gl_context);
  static const unsigned kPackParams[8] = {GL_PACK_SWAP_BYTES,  GL_PACK_LSB_FIRST,   GL_PACK_ROW_LENGTH,
                                          GL_PACK_IMAGE_HEIGHT, GL_PACK_SKIP_ROWS,   GL_PACK_SKIP_PIXELS,
                                          GL_PACK_SKIP_IMAGES,  GL_PACK_ALIGNMENT};
  int saved[8];
  // The pack settings are state of a context that others use too, so all eight are saved, set for
  // this bitmap and restored after the read.
  for (int i = 0; i < 8; i++) d->GetIntegerv(kPackParams[i], &saved[i]);
  const int values[8] = {0, 0, int(rowbytes / bpp), 0, 0, 0, 0, fe_format_gl_align(format, uint64_t(rowbytes))};
  for (int i = 0; i < 8; i++) d->PixelStorei(kPackParams[i], values[i]);
  d->ReadPixels(ox, oy, int(bitmap->width), int(bitmap->height), gl_format, gl_type, bitmap->data);
  for (int i = 0; i < 8; i++) d->PixelStorei(kPackParams[i], saved[i]);
  fe_bitmap_mark_dirty(bitmap);
  pthread_mutex_unlock(&accel->lock);
}

// Prefers an idle context that already has the plane attached, and otherwise borrows one for the
// texture owner and attaches it. With no context the bitmap is left untouched.
// fe_accel_read_bitmap takes the same lock while it is held here, so the lock has to be recursive.
void accel_buffer_read_bitmap(fe_accel_buffer_struct *b, int plane, fe_bitmap_struct *bitmap) {
  fe_accel_struct *accel = b->accel;
  pthread_mutex_lock(&accel->lock);
  fe_accel_context_struct *c = nullptr;
  bool owned = false;
  for (fe_accel_context_struct *x = accel->contexts; x != nullptr; x = x->next)
    if (x->attached_buffer == b && x->attached_plane == plane && !x->in_use && x->gl_context != nullptr) {
      c = x;
      break;
    }
  if (c == nullptr) {
    c = accel_context_for_owner(b);
    if (c != nullptr) {
      owned = true;
      // The bare attach is enough, as ReadPixels depends on neither viewport nor projection.
      fe_accel_buffer_attach_(b, plane, c, c->virtual_screen);
    }
  }
  if (c != nullptr) fe_accel_read_bitmap(accel, c->gl_context, bitmap);
  // Only a borrowed context was retained; one found in the list was not and must not be released.
  if (owned) fe_accel_context_release(c);
  pthread_mutex_unlock(&accel->lock);
}

// A split buffer is read as two 8-bit bitmaps that are then joined into 16-bit channels, so its
// destination bitmap must hold four 16-bit components per pixel. If a temporary bitmap cannot be
// made, the destination is not touched.
void fe_accel_buffer_read_bitmap(fe_accel_buffer_struct *b, fe_bitmap_struct *bitmap) {
  if (!fe_accel_buffer_split_p(b)) {
    accel_buffer_read_bitmap(b, 0, bitmap);
    return;
  }
  fe_bitmap_struct high = {}, low = {};
  if (!fe_bitmap_init(&high, bitmap->width, bitmap->height, 1, FE_FORMAT_BGRA_8)) return;
  if (!fe_bitmap_init(&low, bitmap->width, bitmap->height, 1, FE_FORMAT_BGRA_8)) {
    fe_bitmap_free(&high);
    return;
  }
  accel_buffer_read_bitmap(b, 1, &low);
  accel_buffer_read_bitmap(b, 0, &high);
  bitmap->flags &= 8;
  if (fe_bitmap_ensure_data(bitmap) && high.data != nullptr && low.data != nullptr) {
    for (uint64_t y = 0; y < bitmap->height; y++) {
      auto *out = reinterpret_cast<uint16_t *>(static_cast<uint8_t *>(bitmap->data) + int64_t(y) * bitmap->rowbytes);
      const auto *h = static_cast<const uint8_t *>(high.data) + int64_t(y) * high.rowbytes;
      const auto *l = static_cast<const uint8_t *>(low.data) + int64_t(y) * low.rowbytes;
      for (uint64_t x = 0; x < bitmap->width; x++) {
        // Planes hold bytes B, G, R, A; the result is R, G, B, A.
        static const int kOrder[4] = {2, 1, 0, 3};
        // Plane 0 gives the high byte and plane 1 the low byte: 0x12 and 0x34 make 256 * 18 + 52 =
        // 4660, which is 0x1234. For k = 0 the source byte is at offset 2, the red one.
        for (int k = 0; k < 4; k++)
          out[4 * x + uint64_t(k)] = uint16_t(256 * h[4 * x + uint64_t(kOrder[k])] + l[4 * x + uint64_t(kOrder[k])]);
      }
    }
    fe_bitmap_mark_dirty(bitmap);
  }
  fe_bitmap_free(&high);
  fe_bitmap_free(&low);
}

// Attaches the context's output plane, submits pending drawing and then reads, in that order, so
// that the pixels include everything drawn so far. Returns 0 when there is no accelerator or no
// current GL context.
int fe_gl_get_bitmap(fe_context_struct *context, fe_bitmap_struct *bitmap, const DXRect *) {
  auto *c = gl(context);
  auto *accel = static_cast<fe_accel_struct *>(c->accelerator);
  if (accel == nullptr) return 0;
  fe_gl_buffer_update(c);
  auto *gl_context = static_cast<DXLContextObj>(fe_gl_current_context(c));
  if (gl_context == nullptr) return 0;
  fe_gl_flush(c);
  fe_accel_read_bitmap(accel, gl_context, bitmap);
  return 1;
}

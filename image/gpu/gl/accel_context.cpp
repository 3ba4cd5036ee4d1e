// Accel contexts: the offscreen GL contexts of an accelerator, found again
// by format, pixel format and share context, or made with the initial state
// every GL back-end context expects.

#include <GL/gl.h>
#include <GL/glext.h>

#include "image/engine/format.h"
#include "image/gpu/gl/accel.h"

namespace {

// Tears down in a fixed order: pending drawing is flushed and the framebuffer object is deleted
// while the GL context still exists, and only then does the table that made the context destroy
// it.
void accel_context_finalize(fe_object_struct *object) {
  auto *c = static_cast<fe_accel_context_struct *>(object);
  if (c->gl_context == nullptr) return;
  fe_accel_context_flush(c);
  if (c->framebuffer != 0) {
    // A framebuffer name means something only in its own context, so that context is made current
    // for the deletion.
    fe_gl_scoped_current current(c->gl_context);
    DXLGetDispatch(c->gl_context)->DeleteFramebuffers(1, &c->framebuffer);
    c->framebuffer = 0;
  }
  if (c->share_context != nullptr) c->vtable->release_context(c->share_context);
  // A pixel format the table made goes with its context; the caller's stays.
  c->vtable->destroy_context(c->gl_context,
                             c->actual_pixel_format != c->requested_pixel_format ? c->actual_pixel_format : nullptr);
  c->gl_context = nullptr;
}

const fe_class_struct kAccelContextClass = {"fe-accel-context", sizeof(fe_class_struct),
                                            sizeof(fe_accel_context_struct), accel_context_finalize,
                                            nullptr, nullptr, nullptr, 0, nullptr};

// The format an accel context is made for: the 14-bit formats are drawn as
// 16-bit ones, split 16-bit channels as 8-bit ones; any format does on
// software GL (0).
uint32_t real_format(const fe_accel_struct *accel, uint32_t format) {
  // The two substitutions chain. On hardware with FE_ACCEL_SPLIT_16, RGBA_14 becomes RGBA_16 here
  // and then BGRA_8 on the next line; without that capability it stays RGBA_16.
  if (format == FE_FORMAT_RGBA_14v0 || format == FE_FORMAT_RGBA_14) format = FE_FORMAT_RGBA_16;
  if (format == FE_FORMAT_RGBA_16 && (accel->capabilities & FE_ACCEL_SPLIT_16) != 0) format = FE_FORMAT_BGRA_8;
  return accel->vtable->hardware ? format : 0;
}

void initial_state(DXLContextObj context) {
  const DXLDispatch *gl = DXLGetDispatch(context);
  fe_gl_scoped_current current(context);
  gl->Disable(GL_ALPHA_TEST);
  gl->Disable(GL_DEPTH_TEST);
  gl->Disable(GL_SCISSOR_TEST);
  gl->Disable(GL_BLEND);
  // Set although blending is off, because fe_gl_set_blend later only switches GL_BLEND on and
  // relies on this function. It is source-over for premultiplied colour: a source of 0.25 with
  // alpha 0.5 over a destination of 1.0 gives 0.25 + 0.5 * 1.0 = 0.75.
  gl->BlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  gl->Disable(GL_DITHER);
  gl->Disable(GL_CULL_FACE);
  gl->ColorMask(1, 1, 1, 1);
  gl->DepthMask(0);
  gl->StencilMask(0);
  gl->ClearColor(0, 0, 0, 0);
  gl->MatrixMode(GL_MODELVIEW);
  gl->LoadIdentity();
  // With GL_REPLACE the texture's colour is written as it is, not multiplied by the current vertex
  // colour.
  gl->TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
}

fe_accel_context_struct *search_or_create(fe_accel_struct *accel, uint32_t format, void *pixel_format,
                                          DXLContextObj share, bool retry);

}  // namespace

FE_DEFINE_TYPE_ID(fe_accel_context_type_id, kAccelContextClass, fe_object_type_id())

fe_accel_context_struct *fe_accel_context_create(const fe_accel_vtable *vtable, uint32_t format, void *pixel_format,
                                                 DXLContextObj share) {
  void *actual = nullptr;
  DXLContextObj gl_context = vtable->create_context(pixel_format, format, share, &actual);
  // A failed creation still gets a record, with a null gl_context, so that search_or_create can
  // remember the failure.
  if (gl_context != nullptr) initial_state(gl_context);
  auto *c = static_cast<fe_accel_context_struct *>(fe_new(fe_accel_context_type_id()));
  if (c == nullptr) {
    // No record will own the new GL context, so it is destroyed here together with any pixel
    // format the table made for it.
    if (gl_context != nullptr) vtable->destroy_context(gl_context, actual);
    return nullptr;
  }
  c->vtable = vtable;
  c->gl_context = gl_context;
  c->format = uint8_t(format);
  c->requested_pixel_format = pixel_format;
  // When the table hands out no pixel format of its own, both fields hold the caller's. The
  // finaliser compares them to decide whether there is a pixel format to destroy.
  c->actual_pixel_format = actual != nullptr ? actual : pixel_format;
  fe_gl_state_view_init(&c->state, &c->state);
  c->virtual_screen = gl_context != nullptr ? vtable->context_screen(gl_context) : 0;
  return c;
}

namespace {

// Runs with the accelerator's lock held by fe_accel_context. May return a record whose gl_context
// is null, which the caller has to check.
fe_accel_context_struct *search_or_create(fe_accel_struct *accel, uint32_t format, void *pixel_format,
                                          DXLContextObj share, bool retry) {
  const uint32_t real = real_format(accel, format);
  for (fe_accel_context_struct *c = accel->contexts; c != nullptr; c = c->next) {
    // A record in use belongs to one holder and is passed over. The format is compared only when
    // real is not 0, so on software GL a record made for one format serves another.
    if (c->in_use || (real != 0 && c->format != real) || c->requested_pixel_format != pixel_format ||
        c->share_context != share)
      continue;
    if (c->gl_context != nullptr) {
      // The share context may have moved to another screen since the last use, so the screen is
      // chosen again before the context is handed out.
      accel->vtable->context_reset_virtual_screen(c->gl_context, share);
      fe_gl_scoped_current current(c->gl_context);
      // An earlier holder may have left blending on through fe_gl_set_blend; a new holder expects
      // it off, as after creation.
      DXLGetDispatch(c->gl_context)->Disable(GL_BLEND);
    }
    return c;
  }
  // Without a share context, the new one shares GL objects with a live context of the same pixel
  // format that was itself made without one.
  DXLContextObj objects = share;
  if (objects == nullptr) {
    for (fe_accel_context_struct *c = accel->contexts; c != nullptr; c = c->next)
      if (c->share_context == nullptr && c->requested_pixel_format == pixel_format && c->gl_context != nullptr) {
        objects = c->gl_context;
        break;
      }
  }
  fe_accel_context_struct *made =
      fe_accel_context_create(accel->vtable, real != 0 ? real : FE_FORMAT_BGRA_8, pixel_format, objects);
  if (made != nullptr) {
    made->share_context = share;
    if (share != nullptr) accel->vtable->retain_context(share);
    if (made->gl_context != nullptr) {
      // Usable contexts go to the front and failed ones to the tail, so a search meets a usable
      // match before a remembered failure.
      made->next = accel->contexts;
      accel->contexts = made;
    } else {
      fe_accel_context_struct **tail = &accel->contexts;
      while (*tail != nullptr) tail = &(*tail)->next;
      *tail = made;
    }
  }
  // The second attempt passes retry as false, so the fallback to BGRA_8 happens at most once.
  if (retry && (made == nullptr || made->gl_context == nullptr) && format != FE_FORMAT_BGRA_8)
    return search_or_create(accel, FE_FORMAT_BGRA_8, pixel_format, share, false);
  return made;
}

}  // namespace

fe_accel_context_struct *fe_accel_context(fe_accel_struct *accel, uint32_t format, void *pixel_format,
                                          DXLContextObj share, bool retry, fe_accel_context_struct *held) {
  if (accel == nullptr) return nullptr;
  // A held context that still fits is returned without another retain. One that does not fit is
  // released first, so the caller's old pointer must not be used afterwards.
  if (held != nullptr) {
    const uint32_t real = real_format(accel, format);
    if ((real == 0 || real == held->format) && held->requested_pixel_format == pixel_format &&
        held->share_context == share)
      return held;
    fe_accel_context_release(held);
  }
  pthread_mutex_lock(&accel->lock);
  fe_accel_context_struct *c = search_or_create(accel, format, pixel_format, share, retry);
  // A remembered failure is reported as null and is neither retained nor marked in use.
  if (c != nullptr && c->gl_context == nullptr) c = nullptr;
  if (c != nullptr) {
    fe_retain(c);
    // Set before the lock is dropped; otherwise another thread's search could pick the same
    // context. The reference taken just above is the one fe_accel_context_release gives back.
    c->in_use = 1;
  }
  pthread_mutex_unlock(&accel->lock);
  return c;
}

void fe_accel_context_release(fe_accel_context_struct *context) {
  if (context == nullptr) return;
  // Detaching an attached framebuffer object belongs to the accel buffers.
  fe_accel_context_flush(context);
  // Cleared before the reference is dropped, since the record may not outlive fe_release.
  context->in_use = 0;
  fe_release(context);
}

void fe_accel_context_flush(fe_accel_context_struct *context) {
  // Without drawing since the last flush there is nothing to submit, and the switch of current
  // context is saved.
  if (context == nullptr || (context->flags & FE_ACCEL_CONTEXT_DRAWN) == 0 || context->gl_context == nullptr) return;
  fe_gl_scoped_current current(context->gl_context);
  DXLGetDispatch(context->gl_context)->FlushRender();
  context->flags &= uint8_t(~FE_ACCEL_CONTEXT_DRAWN);
}

DXLContextObj fe_accel_context_dxl_ctx(fe_accel_context_struct *context, fe_gl_state_view **state) {
  if (context == nullptr) return nullptr;
  // The view lies inside the record, so the pointer is good only while the context is held. For a
  // null context the state pointer is left untouched.
  if (state != nullptr) *state = &context->state;
  return context->gl_context;
}

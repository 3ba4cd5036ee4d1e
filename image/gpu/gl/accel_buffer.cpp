// Accel buffers: making and matching them, the accelerator's cache of
// released buffers, sharing their plane textures, and the engine buffer's
// GPU copy.

#include "image/gpu/gl/accel_buffer.h"

#include <cmath>

#include "image/engine/buffer/render_buffer.h"
#include "image/engine/format.h"
#include "image/gpu/gl/accel_buffer_internal.h"
#include "platform/libsystem/log.h"

namespace {

// Supplies offscreen buffers for drawing and saves the costly parts of released ones for reuse.
// fe_buffer_ensure_accel keeps an engine buffer's GPU copy when it still fits, and otherwise calls
// fe_accel_buffer_new, which prefers a cached buffer to a fresh one. When the last reference goes,
// a buffer without plane textures enters the accelerator's cache whole; one with textures is
// finalized, and keep_spare may save its textures for fe_accel_take_spare. Cache and spares belong
// to the accelerator, whose recursive lock lets a release made under it run a finalizer that locks
// again.
void accel_buffer_finalize(fe_object_struct *object);
void accel_buffer_last_unref(fe_object_struct *object);
bool keep_spare(fe_accel_buffer_struct *b);

const fe_class_struct kAccelBufferClass = {"fe-accel-buffer", sizeof(fe_class_struct),
                                           sizeof(fe_accel_buffer_struct), accel_buffer_finalize,
                                           accel_buffer_last_unref, nullptr, nullptr, 0, nullptr};

// On a renderer with split 16-bit storage these formats are kept in BGRA_8 planes instead. The
// storage format then differs from the format, which is how fe_accel_buffer_split_p later
// recognises such a buffer.
bool split_storage(const fe_accel_struct *accel, uint32_t format) {
  return (accel->capabilities & FE_ACCEL_SPLIT_16) != 0 &&
         (format == FE_FORMAT_RGBA_16 || format == FE_FORMAT_RGBA_14v0 || format == FE_FORMAT_RGBA_14);
}

// A bordered buffer is two pixels larger each way, so a request for 100 by 50 is handled as 102 by
// 52.
bool needs_border(const fe_accel_struct *accel, uint32_t format) {
  return accel->renderer_class == 4 && fe_format_float_p(format);
}

// Releases the cached buffer of a slot (with the accelerator's lock held).
void drop_slot(fe_accel_struct *accel, int slot) {
  fe_object_struct *cached = accel->cached_buffers[slot];
  // Emptied before the release because the buffer's finalizer ends in fe_accel_release, which
  // compares the number of filled slots with the retain count.
  accel->cached_buffers[slot] = nullptr;
  fe_release(cached);
}

// The slot nearest to expiry, the lower index on a tie, or -1 when the cache is empty.
int lowest_age_slot(const fe_accel_struct *accel) {
  int best = -1;
  for (int i = 0; i < FE_ACCEL_CACHED_BUFFERS; i++)
    if (accel->cached_buffers[i] != nullptr && (best < 0 || accel->buffer_countdown[i] < accel->buffer_countdown[best]))
      best = i;
  return best;
}

void accel_buffer_last_unref(fe_object_struct *object) {
  auto *b = static_cast<fe_accel_buffer_struct *>(object);
  fe_accel_struct *accel = b->accel;
  b->age = 8;
  pthread_mutex_lock(&accel->lock);
  // Buffers with plane textures are not cached whole. They go on to the finalizer, where
  // keep_spare can still save the textures.
  if (b->textures[0] != 0 || (b->flags & FE_ACCEL_BUFFER_PBUFFER_ONLY) != 0) {
    pthread_mutex_unlock(&accel->lock);
    fe_release(object);
    return;
  }
  int slot = -1;
  for (int i = 0; i < FE_ACCEL_CACHED_BUFFERS && slot < 0; i++)
    if (accel->cached_buffers[i] == nullptr) slot = i;
  if (slot < 0) {
    // Every slot is filled at this point, so a slot is always found.
    slot = lowest_age_slot(accel);
    drop_slot(accel, slot);
  }
  accel->cached_buffers[slot] = object;
  accel->buffer_countdown[slot] = 8;
  // Drops the buffers nearest to expiry until the rest fit in a quarter of the video memory. With
  // 64 MiB the budget is 16 MiB, which one 2048 by 2048 buffer at 32 bits per pixel fills exactly.
  // The buffer just added counts too and can itself be dropped.
  for (;;) {
    uint64_t bytes = 0;
    for (fe_object_struct *cached : accel->cached_buffers)
      if (cached != nullptr) bytes += fe_accel_buffer_bytes(static_cast<fe_accel_buffer_struct *>(cached));
    if (bytes <= uint64_t(accel->video_memory) / 4) break;
    const int victim = lowest_age_slot(accel);
    if (victim < 0) break;
    drop_slot(accel, victim);
  }
  pthread_mutex_unlock(&accel->lock);
}

void accel_buffer_finalize(fe_object_struct *object) {
  auto *b = static_cast<fe_accel_buffer_struct *>(object);
  fe_accel_struct *accel = b->accel;
  if (accel == nullptr) return;
  pthread_mutex_lock(&accel->lock);
  // Contexts still attached to the buffer are flushed and detached while its pbuffers and textures
  // exist; these are destroyed only afterwards.
  for (fe_accel_context_struct *c = accel->contexts; c != nullptr; c = c->next)
    if (c->attached_buffer == object) {
      fe_accel_context_flush(c);
      fe_accel_buffer_detach(b, c);
      c->attached_plane = FE_ACCEL_NO_PLANE;
    }
  for (void *&pbuffer : b->pbuffers)
    if (pbuffer != nullptr) {
      accel->vtable->destroy_pbuffer(pbuffer);
      pbuffer = nullptr;
    }
  // When keep_spare succeeds it has taken the names and the owner reference out of the buffer, so
  // neither is released below.
  if ((b->textures[0] != 0 || b->textures[1] != 0) && !keep_spare(b)) {
    fe_accel_context_struct *owner = accel_context_for_owner(b);
    if (owner == nullptr) {
      x_log("couldn't get context to delete FBO\n");
    } else {
      fe_gl_scoped_current current(owner->gl_context);
      for (uint32_t &name : b->textures)
        if (name != 0) DXLGetDispatch(owner->gl_context)->DeleteTextures(1, &name), name = 0;
      fe_accel_context_release(owner);
    }
  }
  // Comes after the deletion, because accel_context_for_owner uses the owner to find a context
  // that can delete the names.
  if (b->texture_owner != nullptr) accel->vtable->release_context(b->texture_owner);
  b->texture_owner = nullptr;
  // Unlocked before fe_accel_release, which may finalize the accelerator and destroy this very
  // mutex.
  pthread_mutex_unlock(&accel->lock);
  b->accel = nullptr;
  fe_accel_release(accel);
}

}  // namespace

FE_DEFINE_TYPE_ID(fe_accel_buffer_type_id, kAccelBufferClass, fe_object_type_id())

namespace {

// The context returned is in use and has to be given back with fe_accel_context_release. A share
// context that no accel context has gives null, even when the accelerator has others.
fe_accel_context_struct *accel_context_for_share(fe_accel_struct *accel, DXLContextObj share, uint32_t format) {
  // The pixel format of the contexts that share the owner's objects; a
  // context not in use is found among them or made.
  // A buffer without plane textures has no owner: its pbuffers are read on
  // a context of any share group, made with the pixel format of the
  // accelerator's contexts.
  void *pixel_format = nullptr;
  bool found = false;
  for (fe_accel_context_struct *c = accel->contexts; c != nullptr && !found; c = c->next)
    if (c->share_context == share) {
      pixel_format = c->requested_pixel_format;
      found = true;
    }
  if (!found && share == nullptr && accel->contexts != nullptr) {
    pixel_format = accel->contexts->requested_pixel_format;
    found = true;
  }
  if (!found) return nullptr;
  return fe_accel_context(accel, format, pixel_format, share, true, nullptr);
}

// Spare plane textures are kept up to this many bytes in all and for this
// many collections of the back end.
constexpr uint64_t kSpareBytes = uint64_t(128) << 20;
constexpr uint8_t kSpareAge = 4;

// Counts storage rather than format, doubled for a second plane: 1024 by 1024 at 32 bits with two
// planes is 8 MiB.
uint64_t spare_bytes(const fe_accel_spare_planes &s) {
  return s.width * s.height * (fe_format_bits_per_pixel(s.storage_format) / 8u) * (s.textures[1] != 0 ? 2 : 1);
}

// Deletes one slot's spare plane textures (with the accelerator's lock held).
void drop_spare(fe_accel_struct *accel, fe_accel_spare_planes &s) {
  if (s.textures[0] == 0 && s.textures[1] == 0) return;
  if (fe_accel_context_struct *owner = accel_context_for_share(accel, s.owner, s.storage_format)) {
    fe_gl_scoped_current current(owner->gl_context);
    DXLGetDispatch(owner->gl_context)->DeleteTextures(s.textures[1] != 0 ? 2 : 1, s.textures);
    fe_accel_context_release(owner);
  } else {
    x_log("couldn't get context to delete FBO\n");
  }
  // The slot's own reference to the owner goes last, after the deletion that needed it to find a
  // context.
  if (s.owner != nullptr && accel->vtable != nullptr) accel->vtable->release_context(s.owner);
  s = fe_accel_spare_planes{};
}

// Moves a finalized buffer's plane textures and their owner into a spare
// slot (with the accelerator's lock held), making room by deleting the
// oldest spares; false when the buffer's are not kept.
bool keep_spare(fe_accel_buffer_struct *b) {
  fe_accel_struct *accel = b->accel;
  fe_accel_spare_planes kept{{b->textures[0], b->textures[1]}, b->texture_owner, b->width, b->height,
                             b->storage_format, kSpareAge};
  // A split buffer's spare holds both planes, any other one plane: the
  // second name is what marks the textures made from a buffer split.
  if (b->target != 1 || b->textures[0] == 0 || (b->flags & FE_ACCEL_BUFFER_PBUFFER_ONLY) != 0 ||
      (b->textures[1] != 0) != fe_accel_buffer_split_p(b) || spare_bytes(kept) > kSpareBytes)
    return false;
  // Each pass either finds room or deletes one spare and counts again. With spares of 64 and 32
  // MiB, keeping 48 more would make 144, over the limit of 128; if the 64 is the oldest it goes,
  // and 80 fits.
  for (;;) {
    uint64_t bytes = spare_bytes(kept);
    int empty = -1, oldest = -1;
    for (int i = 0; i < FE_ACCEL_SPARE_PLANES; i++) {
      const fe_accel_spare_planes &s = accel->spares[i];
      if (s.textures[0] == 0) {
        if (empty < 0) empty = i;
        continue;
      }
      bytes += spare_bytes(s);
      // Ages count down, so the lowest one marks the oldest spare.
      if (oldest < 0 || s.age < accel->spares[oldest].age) oldest = i;
    }
    if (empty >= 0 && bytes <= kSpareBytes) {
      accel->spares[empty] = kept;
      break;
    }
    // There is always an oldest here: either all slots are full, or the total is over the limit
    // although the new textures alone are within it.
    drop_spare(accel, accel->spares[oldest]);
  }
  // The names and the owner reference now belong to the slot. Clearing them keeps the finalizer
  // from deleting textures that the slot holds.
  b->textures[0] = b->textures[1] = 0;
  b->texture_owner = nullptr;
  return true;
}

}  // namespace

fe_accel_context_struct *accel_context_for_owner(fe_accel_buffer_struct *b) {
  return accel_context_for_share(b->accel, b->texture_owner, b->storage_format);
}

// Fills a buffer that has no textures yet from a matching spare. Texture names are valid only
// within their share group, so the owner must be the context's share context, and size, storage
// format and number of planes must agree exactly.
bool fe_accel_take_spare(fe_accel_buffer_struct *b, fe_accel_context_struct *c) {
  if (b->textures[0] != 0 || b->textures[1] != 0) return false;
  for (fe_accel_spare_planes &s : b->accel->spares) {
    if (s.textures[0] == 0 || s.owner != c->share_context || s.width != b->width || s.height != b->height ||
        s.storage_format != b->storage_format || (s.textures[1] != 0) != fe_accel_buffer_split_p(b))
      continue;
    b->textures[0] = s.textures[0];
    b->textures[1] = s.textures[1];
    // The buffer's earlier owner reference is released, and the one held by the spare moves over
    // without a new retain.
    if (b->texture_owner != nullptr) c->vtable->release_context(b->texture_owner);
    b->texture_owner = s.owner;
    // The count starts at 1 for the buffer itself; fe_accel_buffer_retain_textures adds to it.
    b->texture_users = 1;
    s = fe_accel_spare_planes{};
    return true;
  }
  return false;
}

void fe_accel_drop_spare(fe_accel_struct *accel, DXLContextObj share) {
  if (accel == nullptr) return;
  pthread_mutex_lock(&accel->lock);
  for (fe_accel_spare_planes &s : accel->spares)
    if (share == nullptr || s.owner == share) drop_spare(accel, s);
  pthread_mutex_unlock(&accel->lock);
}

void fe_accel_age_spare(fe_accel_struct *accel) {
  if (accel == nullptr) return;
  pthread_mutex_lock(&accel->lock);
  // Lowered before it is tested, so a spare kept with age 4 is deleted by the fourth call.
  for (fe_accel_spare_planes &s : accel->spares)
    if (s.textures[0] != 0 && (s.age == 0 || --s.age == 0)) drop_spare(accel, s);
  pthread_mutex_unlock(&accel->lock);
}

fe_accel_buffer_struct *fe_accel_buffer_new(fe_accel_struct *accel, uint32_t format, int target, bool flipped,
                                            int wrap, double width, double height) {
  // Sizes are divided by and grown from below: only finite positive sizes
  // make a buffer.
  if (accel == nullptr || !std::isfinite(width) || !std::isfinite(height) || width <= 0 || height <= 0) return nullptr;
  // The border is added before the cache search, so cached sizes, which include it, are compared
  // like with like.
  const bool bordered = needs_border(accel, format);
  if (bordered) {
    width += 2;
    height += 2;
  }
  const bool exact = wrap == 2 || wrap == 3;
  fe_accel_buffer_struct *b = nullptr;
  pthread_mutex_lock(&accel->lock);
  int winner = -1;
  // For wrap modes 2 and 3 only the exact size passes, since smaller buffers are skipped below and
  // a larger one scores over 1. Other modes accept an average excess of 10 per cent: for 100 by
  // 100, a cached 108 by 110 scores 1.09 and passes, while 105 by 120 scores 1.125 and does not.
  double best = exact ? 1.0 : 1.1;
  for (int i = 0; i < FE_ACCEL_CACHED_BUFFERS; i++) {
    auto *cached = static_cast<fe_accel_buffer_struct *>(accel->cached_buffers[i]);
    if (cached == nullptr || cached->format != format || cached->target != target) continue;
    if (double(cached->width) < width || double(cached->height) < height) continue;
    const double score = (double(cached->width) / width + double(cached->height) / height) / 2;
    if (score <= best) {
      best = score;
      winner = i;
    }
  }
  if (winner >= 0) {
    b = static_cast<fe_accel_buffer_struct *>(fe_resurrect(accel->cached_buffers[winner]));
    accel->cached_buffers[winner] = nullptr;
    // A cached buffer may still be attached to a context from its former use. It is detached so
    // that the new user starts with a buffer attached nowhere.
    for (fe_accel_context_struct *c = accel->contexts; c != nullptr; c = c->next)
      if (c->attached_buffer == b) {
        if ((c->flags & FE_ACCEL_CONTEXT_FBO_ATTACHED) != 0) detach_fbo(c);
        c->attached_buffer = nullptr;
        c->attached_plane = FE_ACCEL_NO_PLANE;
      }
  }
  pthread_mutex_unlock(&accel->lock);
  if (b == nullptr) {
    // Room to grow lets later, slightly larger requests use the same buffer: 100 becomes 108,
    // which is still within the cache's tolerance for a request of 100.
    if (!exact) {
      width = std::ceil(1.075f * width);
      height = std::ceil(1.075f * height);
    }
    width = std::fmin(width, accel->max_width);
    height = std::fmin(height, accel->max_height);
    // Written with negations so that NaN fails too. It also stops an exact size below 1, which
    // would turn into 0 in the integer fields.
    if (!(width >= 1) || !(height >= 1)) return nullptr;
    b = static_cast<fe_accel_buffer_struct *>(fe_new(fe_accel_buffer_type_id()));
    if (b == nullptr) return nullptr;
    // Each buffer holds its accelerator, the cached ones included; fe_accel_release relies on this
    // when it counts them.
    b->accel = fe_retain(accel);
    b->width = uint64_t(width);
    b->height = uint64_t(height);
    b->format = uint8_t(format);
    b->storage_format = uint8_t(split_storage(accel, format) ? FE_FORMAT_BGRA_8 : format);
    b->target = uint8_t(target);
  }
  // Both bits are set afresh because a buffer from the cache carries those of its former use; its
  // other flags stay.
  b->flags = uint8_t((b->flags & ~(FE_ACCEL_BUFFER_FLIPPED | FE_ACCEL_BUFFER_BORDERED)) |
                     (flipped ? FE_ACCEL_BUFFER_FLIPPED : 0) | (bordered ? FE_ACCEL_BUFFER_BORDERED : 0));
  b->blend_mode = 0;
  b->wrap = uint8_t(wrap);
  b->texture_filter = 3;
  return b;
}

// Unlike the cache search this sets no upper bound on the size for inexact wrap modes, so a buffer
// is kept while the engine buffer's bounds still fit in it.
bool fe_accel_buffer_matches(const fe_accel_buffer_struct *b, const fe_accel_struct *accel, int target,
                             bool flipped, int wrap, double width, double height) {
  if (b == nullptr || accel == nullptr) return false;
  const bool border = needs_border(accel, b->format);
  if (border) {
    width += 2;
    height += 2;
  }
  if (border != ((b->flags & FE_ACCEL_BUFFER_BORDERED) != 0)) return false;
  const bool exact = wrap == 2 || wrap == 3;
  if (exact ? (double(b->width) != width || double(b->height) != height)
            : (double(b->width) < width || double(b->height) < height))
    return false;
  return b->accel == accel && b->target == target && ((b->flags & FE_ACCEL_BUFFER_FLIPPED) != 0) == flipped;
}

void fe_accel_buffer_size(const fe_accel_buffer_struct *b, double size[2]) {
  size[0] = double(b->width);
  size[1] = double(b->height);
}
uint32_t fe_accel_buffer_format(const fe_accel_buffer_struct *b) { return b->format; }
bool fe_accel_buffer_split_p(const fe_accel_buffer_struct *b) { return b->storage_format != b->format; }
bool fe_accel_buffer_has_border_p(const fe_accel_buffer_struct *b) {
  return (b->flags & FE_ACCEL_BUFFER_BORDERED) != 0;
}
// Uses the format, not the storage format, so no doubling for a second plane is needed here.
uint64_t fe_accel_buffer_bytes(const fe_accel_buffer_struct *b) {
  return b->width * b->height * (fe_format_bits_per_pixel(b->format) / 8u);
}
int fe_accel_buffer_blend_mode(const fe_accel_buffer_struct *b) { return b->blend_mode; }
void fe_accel_buffer_set_blend_mode(fe_accel_buffer_struct *b, int mode) { b->blend_mode = uint8_t(mode); }
// Only marks both planes as to be cleared; no GL call is made here.
void fe_accel_buffer_clear(fe_accel_buffer_struct *b) {
  b->flags |= FE_ACCEL_BUFFER_CLEAR_0 | FE_ACCEL_BUFFER_CLEAR_1;
}

// The engine buffer owns the result through gpu_copy, and the caller borrows it. Without
// FE_BUFFER_MODE_CREATE only a copy that already matches is returned.
fe_accel_buffer_struct *fe_buffer_ensure_accel(fe_buffer_struct *buffer, fe_accel_struct *accel, int target,
                                               bool flipped, uint32_t flags, int wrap) {
  if (buffer == nullptr || accel == nullptr) return nullptr;
  const double width = buffer->bounds.size.width, height = buffer->bounds.size.height;
  auto *current = static_cast<fe_accel_buffer_struct *>(buffer->gpu_copy);
  if (current != nullptr && fe_accel_buffer_matches(current, accel, target, flipped, wrap, width, height)) {
    if ((flags & 1) != 0) fe_accel_buffer_clear(current);
    return current;
  }
  if ((flags & FE_BUFFER_MODE_CREATE) == 0) return nullptr;
  // Bit 2 without bit 1 means that the old contents matter. They are brought into the bitmap and
  // marked for upload before the old GPU copy is replaced.
  if ((flags & 3) == 2) {
    fe_buffer_ensure_bitmap(buffer, flags & ~1u);
    buffer->flags |= FE_BUFFER_UPLOAD;
  }
  fe_accel_buffer_struct *made = fe_accel_buffer_new(accel, buffer->format, target, flipped, wrap, width, height);
  if (made == nullptr) return nullptr;
  bool clear = (flags & 1) != 0;
  // In wrap mode 1 a larger buffer is cleared as well: bounds of 100 in a buffer 108 wide leave 8
  // columns that might hold old pixels.
  if (wrap == 1 && (double(made->width) > width || double(made->height) > height)) clear = true;
  // Reached only once the new buffer exists, so a failure above leaves the old GPU copy in place.
  fe_buffer_invalidate(buffer, true);
  buffer->gpu_copy = made;
  if (clear) fe_accel_buffer_clear(made);
  return made;
}

bool fe_accel_buffer_retain_textures(fe_accel_buffer_struct *b, DXLContextObj share, uint32_t names[2], int filter) {
  if ((b->flags & FE_ACCEL_BUFFER_PBUFFER_ONLY) != 0) return false;
  bool ok = false;
  pthread_mutex_lock(&b->accel->lock);
  // A count of 1 is the buffer's own use, so the filter may still change. Once the textures are
  // shared, another user must ask for the same filter. The names are written only on success, and
  // each success needs a matching fe_accel_buffer_release_textures.
  if (b->textures[0] != 0 && b->texture_owner == share && (b->texture_users == 1 || b->texture_filter == filter)) {
    b->texture_users++;
    b->texture_filter = uint8_t(filter);
    names[0] = b->textures[0];
    names[1] = b->textures[1];
    ok = true;
  }
  pthread_mutex_unlock(&b->accel->lock);
  return ok;
}

// Ends one counted use. The names are deleted when the count reaches 0, which cannot happen while
// the buffer's own use stands. The GL context has to be of the share group that the names belong
// to.
void fe_accel_buffer_release_textures(fe_accel_buffer_struct *b, DXLContextObj gl_context) {
  if (b == nullptr) return;
  pthread_mutex_lock(&b->accel->lock);
  if (b->texture_users > 0 && --b->texture_users == 0) {
    if (gl_context == nullptr) {
      x_log("unable to find dxl_ctx in order to delete textures ...\n");
    } else {
      fe_gl_scoped_current current(gl_context);
      for (uint32_t name : b->textures)
        if (name != 0) DXLGetDispatch(gl_context)->DeleteTextures(1, &name);
    }
    b->textures[0] = b->textures[1] = 0;
  }
  pthread_mutex_unlock(&b->accel->lock);
}

bool fe_accel_texture_buffer(fe_accel_buffer_struct *b, fe_accel_context_struct *context, DXLContextObj gl_context,
                             int plane) {
  if ((b->flags & FE_ACCEL_BUFFER_PBUFFER_ONLY) == 0) fe_accel_buffer_drop_fbos(b, context);
  // Plane 0 reads the first pbuffer and any other value the second; a plane without a pbuffer
  // answers false.
  void *pbuffer = b->pbuffers[plane == 0 ? 0 : 1];
  if (pbuffer == nullptr) return false;
  return b->accel->vtable->texture_pbuffer(gl_context, pbuffer);
}
